#pragma once
// Host projects read from glTF 2.0 files (.glb or .gltf, in metres). glTF is Y-up and the
// host Z-up: a glTF point (x, y, z) is the host point (x, -z, y). Every direct child of the
// scene root that carries geometry or `extras.guid` is one element. Camera nodes become
// camera elements, and point and spot lights (KHR_lights_punctual) the lights of lamps.
#include "Modeler.hpp"
#include "ModelerAPIData.hpp"
#include "hostsim/host.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

// The 3D view the project opens with: the camera the scene's `extras.view` names, or its
// first camera.
struct GltfView {
    std::string name; // the camera node's name
    Modeler::Camera camera;
    bool perspective = true;
};

// A project read whole from one file: elements (lamps included) and materials in the model,
// camera elements beside it.
struct GltfProject {
    std::filesystem::path file;
    std::shared_ptr<ModelerAPI::Data::Model> model = std::make_shared<ModelerAPI::Data::Model>();
    std::vector<GltfElementInfo> elements; // in the model's element order
    std::vector<CameraElement> cameras;    // in the scene's node order
    std::optional<GltfView> view;          // none when the file has no camera
};

// The one error of a file that cannot be read: "<file>: <fault>", on one line.
class GltfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the file or throws GltfError; nothing is returned half-read.
GltfProject ReadGltfProject(const std::filesystem::path& file);

// Opens the project in the host: its model, its camera elements and its 3D view; then the
// host tells the add-on that a project was opened.
void OpenProject(Host& host, const GltfProject& project);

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
