#pragma once
// The host's 3D model as the add-on reads it: elements, mesh bodies, polygons, materials
// and textures. A model is immutable once built; every read is const and may run on many
// threads at once. Indices of elements, materials, bodies, polygons, convex parts and
// vertices run from 1.
//
// A model object is made for one pass and ends it: the host builds it afresh for every pass.
// Elements, mesh bodies, polygons, convex polygons and lights read from it may be read only
// while some copy of that model object lives; a read after that aborts, as the real host
// would crash on it. Polygons and convex polygons are light views: they stay valid while the
// mesh body they were read from lives. Materials and textures hold a share of their data.
#include "GSRoot.hpp"
#include "Geometry.hpp"

#include <cstdint>
#include <memory>

namespace ModelerAPI {

namespace Data {
struct Model;
struct Pass;
struct Element;
struct MeshBody;
struct Polygon;
struct ConvexPolygon;
struct Material;
struct Texture;
struct Light;
struct Parameter;
} // namespace Data

// The host's coordinate-system values.
enum class CoordinateSystem : int32_t { ElemLocal = 0, World = 1 };

struct Vertex {
    double x = 0.0, y = 0.0, z = 0.0;
};

struct Vector {
    double x = 0.0, y = 0.0, z = 0.0;
};

// An axis-aligned box; a box with a minimum above its maximum on an axis is inverted.
struct Box3D {
    double xMin = 0.0, yMin = 0.0, zMin = 0.0;
    double xMax = 0.0, yMax = 0.0, zMax = 0.0;
};

struct TextureCoordinate {
    double u = 0.0, v = 0.0;
};

struct Color {
    double red = 0.0, green = 0.0, blue = 0.0;
};

// A 3 x 4 matrix: rotation and scale in the first three columns, translation in the last.
class Transformation {
public:
    Vertex Apply(const Vertex& v) const;
    Vector ApplyToVector(const Vector& v) const;
    // The host's transformation record of the same matrix, its values in the same order.
    void ToTRANMAT(TRANMAT* tran) const;

    double matrix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

enum AttributeType : int32_t { UndefinedAttributeType = 0, MaterialAttributeType = 2 };

class AttributeIndex {
public:
    AttributeIndex() = default;
    AttributeIndex(AttributeType type, Int32 index) : type_(type), index_(index) {}

    Int32 GetIndex() const { return index_; }
    AttributeType GetType() const { return type_; }
    bool IsValid() const { return type_ != UndefinedAttributeType && index_ > 0; }

private:
    AttributeType type_ = UndefinedAttributeType;
    Int32 index_ = 0;
};

class Texture {
public:
    struct ARGBPixel {
        uint8_t alpha = 0, red = 0, green = 0, blue = 0;
    };

    Texture() = default;
    explicit Texture(std::shared_ptr<const Data::Texture> data) : data_(std::move(data)) {}

    GS::UniString GetName() const;
    double GetXSize() const;
    double GetYSize() const;
    bool IsMirroredInX() const;
    bool IsMirroredInY() const;
    Int32 GetPixelMapXSize() const;
    Int32 GetPixelMapYSize() const;
    // The number of pixels of the pixel map.
    Int32 GetPixelMapSize() const;
    // Copies GetPixelMapSize pixels into `pixelMap`; raises GS::Exception when the host
    // cannot read the pixels.
    void GetPixelMap(ARGBPixel* pixelMap) const;

private:
    std::shared_ptr<const Data::Texture> data_;
};

class Material {
public:
    Material() = default;
    explicit Material(std::shared_ptr<const Data::Material> data) : data_(std::move(data)) {}

    GS::UniString GetName() const;
    Int32 GetType() const;
    double GetTransparency() const;
    Color GetSurfaceColor() const;
    Color GetEmissionColor() const;
    double GetSpecularReflection() const;
    // In radians.
    double GetTextureRotationAngle() const;
    bool HasTexture() const;
    void GetTexture(Texture* texture) const;

    // Materials are ordered by their attribute index in the model.
    bool operator<(const Material& other) const { return Index() < other.Index(); }

private:
    Int32 Index() const;
    std::shared_ptr<const Data::Material> data_;
};

class ConvexPolygon {
public:
    ConvexPolygon() = default;
    ConvexPolygon(const Data::Pass* pass, const Data::ConvexPolygon* data, const Transformation* localToWorld)
        : pass_(pass), data_(data), localToWorld_(localToWorld) {}

    Int32 GetVertexCount() const;
    // The body vertex (from 1) that vertex k (from 1) of this part names.
    Int32 GetVertexIndex(Int32 k) const;
    Vector GetNormalVectorByVertex(Int32 k, CoordinateSystem system) const;

private:
    const Data::Pass* pass_ = nullptr;
    const Data::ConvexPolygon* data_ = nullptr;
    const Transformation* localToWorld_ = nullptr;
};

class Polygon {
public:
    Polygon() = default;
    Polygon(const Data::Pass* pass, const Data::Polygon* data, const Transformation* localToWorld)
        : pass_(pass), data_(data), localToWorld_(localToWorld) {}

    bool IsInvisible() const;
    void GetMaterial(Material* material) const;
    void GetMaterialIndex(AttributeIndex* index) const;
    Int32 GetConvexPolygonCount() const;
    void GetConvexPolygon(Int32 index, ConvexPolygon* part) const;
    bool HasPolygonTexture() const;
    void GetPolygonTexture(Texture* texture) const;
    // The polygon's texture coordinate of a point given in world coordinates; raises
    // GS::Exception when the host cannot compute it.
    TextureCoordinate GetTextureCoordinate(const Vertex& worldPoint) const;

private:
    const Data::Pass* pass_ = nullptr;
    const Data::Polygon* data_ = nullptr;
    const Transformation* localToWorld_ = nullptr;
};

class MeshBody {
public:
    MeshBody() = default;
    MeshBody(std::shared_ptr<const Data::Pass> pass, const Data::MeshBody* data, const Transformation* localToWorld)
        : pass_(std::move(pass)), data_(data), localToWorld_(localToWorld) {}

    Int32 GetPolygonCount() const;
    Int32 GetVertexCount() const;
    void GetPolygon(Int32 index, Polygon* polygon) const;
    Vertex GetVertex(Int32 index, CoordinateSystem system) const;

private:
    friend class Element;
    // Points the body at another body of the pass. A body read again into the same object
    // keeps its share of the pass: every thread that reads bodies would otherwise change the
    // pass's one owner count.
    void Reset(const std::shared_ptr<const Data::Pass>& pass, const Data::MeshBody* data,
               const Transformation* localToWorld) {
        if (pass_ != pass)
            pass_ = pass;
        data_ = data;
        localToWorld_ = localToWorld;
    }

    std::shared_ptr<const Data::Pass> pass_;
    const Data::MeshBody* data_ = nullptr;
    const Transformation* localToWorld_ = nullptr;
};

// One value of a light's parameter list: a text, a number, and the host's type code.
class Parameter {
public:
    Parameter() = default;
    explicit Parameter(std::shared_ptr<const Data::Light> owner, const Data::Parameter* data)
        : owner_(std::move(owner)), data_(data) {}

    Int32 GetType() const;
    GS::UniString GetStringValue() const;
    operator double() const;

private:
    std::shared_ptr<const Data::Light> owner_;
    const Data::Parameter* data_ = nullptr;
};

// The parameters of a light, from 1. Reading past the count raises GS::Exception.
class ParameterList {
public:
    ParameterList() = default;
    explicit ParameterList(std::shared_ptr<const Data::Light> owner) : owner_(std::move(owner)) {}

    Int32 GetParameterCount() const;
    Parameter operator[](Int32 index) const;

private:
    std::shared_ptr<const Data::Light> owner_;
};

// A light source of an element: a lamp's light, or a light of its own.
class Light {
public:
    Light() = default;
    Light(std::shared_ptr<const Data::Light> data, const Transformation* localToWorld,
          std::shared_ptr<const Data::Pass> pass)
        : pass_(std::move(pass)), data_(std::move(data)), localToWorld_(localToWorld) {}

    Vertex GetPosition(CoordinateSystem system) const;
    Vector GetDirection(CoordinateSystem system) const;
    Vector GetUpVector(CoordinateSystem system) const;
    void GetExtraParameters(ParameterList* parameters) const;

private:
    Vector InSystem(const Vector& local, CoordinateSystem system) const;
    std::shared_ptr<const Data::Pass> pass_; // keeps the transformation alive
    std::shared_ptr<const Data::Light> data_;
    const Transformation* localToWorld_ = nullptr;
};

// The identity of an element's geometry: elements built from the same meshes share it.
class BaseElemId {
public:
    BaseElemId() = default;
    explicit BaseElemId(uint64_t value) : value_(value) {}

    UInt32 GenerateHashValue() const;
    // The older hosts' hash of the identity: another function than GenerateHashValue.
    operator GS::HashValue() const;
    bool operator==(const BaseElemId& other) const = default;

private:
    uint64_t value_ = 0;
};

class Element {
public:
    Element() = default;
    Element(std::shared_ptr<const Data::Pass> pass, Int32 index) : pass_(std::move(pass)), index_(index) {}

    bool IsInvalid() const;
    GS::Guid GetElemGuid() const;
    UInt32 GetGenId() const;
    Int32 GetMeshBodyCount() const;
    void GetMeshBody(Int32 index, MeshBody* body) const;
    Transformation GetElemLocalToWorldTransformation() const;
    void GetBaseElemId(BaseElemId* id) const;
    // What goes into the identity besides the geometry; the simulated models hold only it.
    void GetBaseElemId(BaseElemId* id, GS::ProcessControl& processControl, bool edgeColorInBaseElemId,
                       bool polygonAndFaceTextureMappingInBaseElemId, bool bodyTextureMappingInBaseElemId,
                       bool eliminationInfoInBaseElemId) const;
    Int32 GetLightCount() const;
    void GetLight(Int32 index, Light* light) const;
    // The box around the element's vertices; an element without vertices has an
    // inverted box.
    Box3D GetBounds(CoordinateSystem system) const;
    UInt32 GenerateHashValue() const;

    // Elements are ordered by their GUIDs; equal when they are one element of one model.
    bool operator<(const Element& other) const;
    bool operator==(const Element& other) const;

private:
    friend class Model;
    const Data::Element* Get() const;
    std::shared_ptr<const Data::Pass> pass_;
    Int32 index_ = 0;
};

// Copies share one pass, which ends when the last of them goes.
class Model {
public:
    Model();
    explicit Model(std::shared_ptr<const Data::Model> data);

    Int32 GetElementCount() const;
    void GetElement(Int32 index, Element* element) const;
    // The index (from 1) of the element with this GUID; 0 when the model has none.
    Int32 GetElementIndex(const GS::Guid& guid) const;
    Int32 GetMaterialCount() const;
    void GetMaterial(Int32 index, Material* material) const;

private:
    const Data::Model& Source() const;
    std::shared_ptr<const Data::Pass> pass_;
    // Ends the pass as it goes.
    std::shared_ptr<const void> life_;
};

} // namespace ModelerAPI
