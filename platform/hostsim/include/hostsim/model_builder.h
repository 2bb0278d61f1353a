#pragma once
// Host models made in code, for tests and benchmarks: a small builder, and a generator of
// large procedural models.
#include "ModelerAPI.hpp"
#include "ModelerAPIData.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hostsim {

namespace MD = ModelerAPI::Data;
using ARGBPixel = ModelerAPI::Texture::ARGBPixel;

// A texture of width x height pixels coloured by `pixel`(x, y); without it, a pattern
// that differs from pixel to pixel.
std::shared_ptr<MD::Texture> MakeTexture(const std::string& name, Int32 width, Int32 height,
                                         const std::function<ARGBPixel(Int32, Int32)>& pixel = {});

// A light at `position` (element-local) whose parameter 1 is the kind text ("Omni", "Spot",
// "Area") and whose further parameters, up to `parameterCount`, are zero numbers. Tests
// set single parameters afterwards.
std::shared_ptr<MD::Light> MakeLight(const std::string& kind, Int32 parameterCount = 1,
                                     ModelerAPI::Vertex position = {});

ModelerAPI::Transformation Translation(double x, double y, double z);

class BodyBuilder {
public:
    // Answers the vertex's index (from 1).
    Int32 AddVertex(double x, double y, double z);
    // A polygon of one convex part per list of body vertex indices, every corner with the
    // given element-local normal. The reference is valid until the next AddPolygon.
    MD::Polygon& AddPolygon(Int32 material, const std::vector<std::vector<Int32>>& parts,
                            ModelerAPI::Vector normal = {0.0, 0.0, 1.0});
    std::shared_ptr<const MD::MeshBody> Build() const;

    MD::MeshBody body;
};

class ModelBuilder {
public:
    // Answers the material's attribute index (from 1).
    Int32 AddMaterial(MD::Material material);
    // The reference is valid until the next AddElement. A null GUID is replaced by a fresh one.
    MD::Element& AddElement(std::vector<std::shared_ptr<const MD::MeshBody>> bodies,
                            const ModelerAPI::Transformation& localToWorld = {});
    // Checks that every polygon names existing vertices and has a normal per corner.
    ModelerAPI::Model Build() const;
    // The same, as the host keeps it (Host::SetModel).
    std::shared_ptr<const MD::Model> BuildData() const;
    // Answers the layer's index.
    Int32 AddLayer(Int32 index, const std::string& name, bool deleted = false);

private:
    MD::Model model_;
};

struct GeneratedModelOptions {
    Int32 elements = 100;
    Int32 polygonsPerElement = 100;
    Int32 materials = 16;
    // The first materials carry textures, and their polygons carry them as polygon textures.
    Int32 texturedMaterials = 0;
    Int32 textureSize = 64;
    // Elements share this many distinct bodies (and base element ids); 0 means none shared.
    Int32 distinctBodies = 0;
    // This many elements, spread evenly, are copies of one lamp: each holds one "Omni" light.
    Int32 lamps = 0;
    // The generation id of every element; the first `changedElements` get one more.
    UInt32 genId = 1;
    Int32 changedElements = 0;
    // Elements go round these layers ("Layer 1", ...) in turn; 0: no layers.
    Int32 layers = 0;
    // Every element has the memo title "Element <n>".
    bool titled = false;
    // Elements take the type codes of a building in a fixed round (walls, doors, slabs, beams,
    // windows, columns, curtain-wall parts, objects, meshes, stairs, railings) with a curtain
    // wall (37) now and then, and are moved, turned about z and some mirrored, so that
    // elements sharing a body lie in varied placements.
    bool mixedTypes = false;
};

// The type code that `mixedTypes` gives the element of this index (from 0).
Int32 GeneratedTypeCode(Int32 index);

// Every element is a grid of quads (every seventh split into two triangular parts), moved
// to its own place; element and material order, GUIDs and pixels are the same every run.
ModelerAPI::Model GenerateModel(const GeneratedModelOptions& options);
std::shared_ptr<const MD::Model> GenerateModelData(const GeneratedModelOptions& options);

// Fills the model's element index by GUID.
void IndexElements(MD::Model& model);

} // namespace hostsim
