#pragma once
// Host projects read from glTF 2.0 files (.glb or .gltf, in metres). glTF is Y-up and the
// host Z-up: a glTF point (x, y, z) is the host point (x, -z, y). Every direct child of the
// scene root that carries geometry or `extras.guid` is one element.
#include "ModelerAPIData.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostsim {

// What the file says of an element beyond its geometry; later host features (element
// types, layers, storeys) read it.
struct GltfElementInfo {
    GS::Guid guid;
    std::string name;      // the node's name
    Int32 elementType = 0; // the host's element type code, 0 when the file gives none
    std::string layer;
    std::string storey;
};

// A project read whole from one file. Cameras and lights are read into further members
// by the reader's later steps; the model holds only elements and materials.
struct GltfProject {
    std::filesystem::path file;
    std::shared_ptr<ModelerAPI::Data::Model> model = std::make_shared<ModelerAPI::Data::Model>();
    std::vector<GltfElementInfo> elements; // in the model's element order
};

// The one error of a file that cannot be read: "<file>: <fault>", on one line.
class GltfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the file or throws GltfError; nothing is returned half-read.
GltfProject ReadGltfProject(const std::filesystem::path& file);

struct ModelSummary {
    size_t elements = 0;
    size_t bodies = 0;
    size_t triangles = 0; // as the renderer would draw them: m - 2 per convex part of m corners
    size_t materials = 0;
};
ModelSummary Summarize(const ModelerAPI::Data::Model& model);

// The axis change between glTF and the host, for points and directions.
ModelerAPI::Vertex GltfToHost(double x, double y, double z);
ModelerAPI::Vertex HostToGltf(const ModelerAPI::Vertex& host);

} // namespace hostsim
