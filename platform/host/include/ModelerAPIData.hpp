#pragma once
// What a host model is made of, for the host itself (the simulated host builds models from
// these records); the add-on reads models only through ModelerAPI.hpp.
#include "HostElements.hpp"
#include "ModelerAPI.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ModelerAPI::Data {

struct Texture {
    GS::UniString name;
    double xSize = 1.0;
    double ySize = 1.0;
    bool mirroredX = false;
    bool mirroredY = false;
    Int32 pixelXSize = 0;
    Int32 pixelYSize = 0;
    // Normally pixelXSize x pixelYSize pixels, row by row from the top.
    std::vector<ModelerAPI::Texture::ARGBPixel> pixels;
    // The host raises its error when the pixels are read.
    bool failPixelRead = false;
};

struct Material {
    Int32 index = 0; // the attribute index in the model
    GS::UniString name;
    Int32 type = 0;
    double transparency = 0.0;
    Color surfaceColor;
    Color emissionColor;
    double specularReflection = 0.0;
    double textureRotationAngle = 0.0;
    std::shared_ptr<const Texture> texture;
};

// Texture coordinates are a linear map of the world point: u = p·uAxis + uOffset.
struct TextureMapping {
    Vector uAxis{1.0, 0.0, 0.0};
    Vector vAxis{0.0, 1.0, 0.0};
    double uOffset = 0.0;
    double vOffset = 0.0;
};

struct ConvexPolygon {
    std::vector<Int32> vertices; // body vertex indices, from 1
    std::vector<Vector> normals; // one per vertex, element-local
};

struct Polygon {
    bool invisible = false;
    Int32 materialIndex = 0;           // a material of the model, from 1
    bool materialIndexInvalid = false; // the host reports the index as not valid
    std::vector<ConvexPolygon> parts;
    std::shared_ptr<const Texture> texture;
    TextureMapping mapping;
    // The host raises its error when a texture coordinate is read.
    bool failTextureCoordinate = false;
};

struct MeshBody {
    std::vector<Vertex> vertices; // element-local
    std::vector<Polygon> polygons;
};

struct Parameter {
    Int32 type = 0; // the host's type code
    GS::UniString text;
    double value = 0.0;
};

// Element-local position and directions.
struct Light {
    Vertex position;
    Vector direction{0.0, 0.0, -1.0};
    Vector upVector{0.0, 1.0, 0.0};
    std::vector<Parameter> parameters;
};

// One sub-element array of an element's memo.
struct SubElements {
    std::vector<GS::Guid> guids;
    // The count the element record gives for the array; -1: the number of GUIDs.
    Int32 recordCount = -1;
};

struct Element {
    GS::Guid guid;
    UInt32 genId = 1;
    bool invalid = false;
    bool failMeshRead = false; // reading a mesh body raises the host's error
    uint64_t baseElemId = 0;
    Transformation localToWorld;
    std::vector<std::shared_ptr<const MeshBody>> bodies;
    std::vector<std::shared_ptr<const Light>> lights;

    // What the host's element records say of the element.
    Int32 typeCode = 0;
    Int32 layer = 0;
    // The memo's info text (the export's model title).
    GS::UniString title;
    std::map<HostMemoArray, SubElements> subElements;
    // A box the host reports instead of the one around the vertices.
    std::optional<Box3D> bounds;
    // The host cannot read the element's record.
    bool failRecordRead = false;
};

// A layer attribute of the project.
struct Layer {
    Int32 index = 0;
    GS::UniString name;
    bool deleted = false;
};

// The host is asked for an element by GUID for every element of every pass.
struct GuidWordsHash {
    size_t operator()(const GS::Guid& guid) const {
        uint64_t low = 0, high = 0;
        std::memcpy(&low, guid.bytes, sizeof low);
        std::memcpy(&high, guid.bytes + sizeof low, sizeof high);
        const uint64_t mixed = (low ^ (high * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(mixed ^ (mixed >> 31));
    }
};

// On a cache line of its own: a model is made shared, and the count of its owners, which
// every thread reading meshes changes, would otherwise share a line with `elements`, which
// every thread reads.
struct alignas(64) Model {
    std::vector<Element> elements;
    std::vector<Layer> layers;
    std::vector<std::shared_ptr<const Material>> materials;
    // Element indices (from 1) by GUID; when it does not cover every element, lookups scan.
    std::unordered_map<GS::Guid, Int32, GuidWordsHash> indexByGuid;
};

// The index (from 1) of the element with this GUID; 0 when the model has none. For the host's
// own lookups, which need no model object and so start no pass.
Int32 ElementIndex(const Model& model, const GS::Guid& guid);

// One pass's model, to which what is read from it refers. Its model object (ModelerAPI::Model)
// ends it as it goes; a read of anything of an ended pass aborts.
struct Pass {
    explicit Pass(std::shared_ptr<const Model> model) : model(std::move(model)) {}
    std::shared_ptr<const Model> model;
    std::atomic<bool> ended{false};
};

// Marks the calling thread as inside a read of the model for its life; aborts when the pass
// (if given) has ended. The model's reads make one each; the host's UI calls ask
// OtherThreadReadsModel.
class ReadScope {
public:
    ReadScope(const Pass* pass, const char* what);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    std::atomic<int>& depth_;
};

// True when a thread other than the caller is inside a read of any model.
bool OtherThreadReadsModel();
// True when the calling thread has read a model.
bool ThreadHasReadModel();

} // namespace ModelerAPI::Data
