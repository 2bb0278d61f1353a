#pragma once
// What one session of the stand-in bridge received as geometry, and the writer that turns
// its final scene into a glTF 2.0 binary.
#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// One MaxAddTriangles call: renderer axes, 9 floats per triangle for positions and
// normals, 6 for texture coordinates.
struct TriangleList {
    std::string material;
    int count = 0;
    int mode = 0;
    std::vector<float> positions, normals, uvs;
};

struct Node {
    std::string name, name2;
    std::vector<float> transform;
    bool isElement = false;
    bool ended = false;
    std::vector<TriangleList> triangles;
};

// A node placed as a copy of a prototype node: the renderer's 4 x 4 row-vector transform
// takes the prototype's local points (renderer axes) to world points.
struct Copy {
    std::string name;
    const Node* prototype = nullptr;
    std::vector<float> transform;
};

// A material as AddMaterial gave it: its name and its XML description.
using Material = std::pair<std::string, std::string>;

// A point the renderer received (its axes, its units) in glTF's axes and metres.
std::array<float, 3> ToGltf(const float* point, double metresPerUnit);
// What a node draws, or a copy with its prototype's triangles under its transform: 9 floats
// per triangle in glTF's axes and metres, whole triangles only. A copy without its prototype
// draws nothing.
std::vector<float> DrawnCorners(const Node& node, double metresPerUnit);
std::vector<float> DrawnCorners(const Copy& copy, double metresPerUnit);

// Writes the nodes as one glTF node each, named by its key, back in glTF's axes (Y up)
// and metres; `metresPerUnit` is the length of one received unit. Each copy follows as a
// node that uses its prototype's mesh under its own matrix. Colours come from the
// materials' descriptions. Answers false when the file cannot be written.
bool WriteSceneGlb(const std::filesystem::path& file, const std::vector<const Node*>& nodes,
                   const std::vector<Material>& materials, double metresPerUnit,
                   const std::vector<Copy>& copies = {});

} // namespace standin
