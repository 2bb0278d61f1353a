#include "ModelerAPI.hpp"

#include "ModelerAPIData.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace ModelerAPI {
namespace {

template <class T> const T& At(const std::vector<T>& items, Int32 index, const char* what) {
    if (index < 1 || static_cast<size_t>(index) > items.size())
        throw GS::Exception(std::string(what) + " index out of range: " + std::to_string(index));
    return items[static_cast<size_t>(index) - 1];
}

Int32 CountOf(size_t n) {
    return static_cast<Int32>(n);
}

} // namespace

Vertex Transformation::Apply(const Vertex& v) const {
    const auto& m = matrix;
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3],
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3],
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3]};
}

Vector Transformation::ApplyToVector(const Vector& v) const {
    const auto& m = matrix;
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

void Transformation::ToTRANMAT(TRANMAT* tran) const {
    *tran = TRANMAT{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            tran->tmx.m[r][c] = matrix[r][c];
}

// Texture

GS::UniString Texture::GetName() const {
    return data_ ? data_->name : GS::UniString();
}
double Texture::GetXSize() const {
    return data_ ? data_->xSize : 0.0;
}
double Texture::GetYSize() const {
    return data_ ? data_->ySize : 0.0;
}
bool Texture::IsMirroredInX() const {
    return data_ && data_->mirroredX;
}
bool Texture::IsMirroredInY() const {
    return data_ && data_->mirroredY;
}
Int32 Texture::GetPixelMapXSize() const {
    return data_ ? data_->pixelXSize : 0;
}
Int32 Texture::GetPixelMapYSize() const {
    return data_ ? data_->pixelYSize : 0;
}
Int32 Texture::GetPixelMapSize() const {
    return data_ ? CountOf(data_->pixels.size()) : 0;
}

void Texture::GetPixelMap(ARGBPixel* pixelMap) const {
    if (!data_)
        return;
    if (data_->failPixelRead)
        throw GS::Exception("the texture's pixels cannot be read");
    std::copy(data_->pixels.begin(), data_->pixels.end(), pixelMap);
}

// Material

GS::UniString Material::GetName() const {
    return data_ ? data_->name : GS::UniString();
}
Int32 Material::GetType() const {
    return data_ ? data_->type : 0;
}
double Material::GetTransparency() const {
    return data_ ? data_->transparency : 0.0;
}
Color Material::GetSurfaceColor() const {
    return data_ ? data_->surfaceColor : Color{};
}
Color Material::GetEmissionColor() const {
    return data_ ? data_->emissionColor : Color{};
}
double Material::GetSpecularReflection() const {
    return data_ ? data_->specularReflection : 0.0;
}
double Material::GetTextureRotationAngle() const {
    return data_ ? data_->textureRotationAngle : 0.0;
}
bool Material::HasTexture() const {
    return data_ && data_->texture;
}
void Material::GetTexture(Texture* texture) const {
    *texture = Texture(data_ ? data_->texture : nullptr);
}
Int32 Material::Index() const {
    return data_ ? data_->index : 0;
}

// ConvexPolygon

Int32 ConvexPolygon::GetVertexCount() const {
    return CountOf(data_->vertices.size());
}
Int32 ConvexPolygon::GetVertexIndex(Int32 k) const {
    return At(data_->vertices, k, "convex polygon vertex");
}

Vector ConvexPolygon::GetNormalVectorByVertex(Int32 k, CoordinateSystem system) const {
    const Vector& local = At(data_->normals, k, "convex polygon normal");
    if (system != CoordinateSystem::World) return local;
    // A unit normal stays a unit normal under the element's scale.
    Vector world = localToWorld_->ApplyToVector(local);
    double length = std::sqrt(world.x * world.x + world.y * world.y + world.z * world.z);
    return length > 0 ? Vector{world.x / length, world.y / length, world.z / length} : world;
}

// Polygon

bool Polygon::IsInvisible() const {
    return data_->invisible;
}

void Polygon::GetMaterial(Material* material) const {
    Int32 index = data_->materialIndex;
    bool known = index >= 1 && static_cast<size_t>(index) <= model_->materials.size();
    *material = known ? Material(model_->materials[static_cast<size_t>(index) - 1]) : Material();
}

void Polygon::GetMaterialIndex(AttributeIndex* index) const {
    auto type = data_->materialIndexInvalid ? UndefinedAttributeType : MaterialAttributeType;
    *index = AttributeIndex(type, data_->materialIndex);
}

Int32 Polygon::GetConvexPolygonCount() const {
    return CountOf(data_->parts.size());
}

void Polygon::GetConvexPolygon(Int32 index, ConvexPolygon* part) const {
    *part = ConvexPolygon(&At(data_->parts, index, "convex polygon"), localToWorld_);
}

bool Polygon::HasPolygonTexture() const {
    return data_->texture != nullptr;
}
void Polygon::GetPolygonTexture(Texture* texture) const {
    *texture = Texture(data_->texture);
}

TextureCoordinate Polygon::GetTextureCoordinate(const Vertex& p) const {
    if (data_->failTextureCoordinate)
        throw GS::Exception("the texture coordinate cannot be computed");
    const auto& m = data_->mapping;
    return {p.x * m.uAxis.x + p.y * m.uAxis.y + p.z * m.uAxis.z + m.uOffset,
            p.x * m.vAxis.x + p.y * m.vAxis.y + p.z * m.vAxis.z + m.vOffset};
}

// MeshBody

Int32 MeshBody::GetPolygonCount() const {
    return data_ ? CountOf(data_->polygons.size()) : 0;
}
Int32 MeshBody::GetVertexCount() const {
    return data_ ? CountOf(data_->vertices.size()) : 0;
}

void MeshBody::GetPolygon(Int32 index, Polygon* polygon) const {
    *polygon = Polygon(&At(data_->polygons, index, "polygon"), model_.get(), localToWorld_);
}

Vertex MeshBody::GetVertex(Int32 index, CoordinateSystem system) const {
    const Vertex& local = At(data_->vertices, index, "vertex");
    return system == CoordinateSystem::World ? localToWorld_->Apply(local) : local;
}

// Parameter, ParameterList, Light

Int32 Parameter::GetType() const {
    return data_ ? data_->type : 0;
}
GS::UniString Parameter::GetStringValue() const {
    return data_ ? data_->text : GS::UniString();
}
Parameter::operator double() const {
    return data_ ? data_->value : 0.0;
}

Int32 ParameterList::GetParameterCount() const {
    return owner_ ? CountOf(owner_->parameters.size()) : 0;
}

Parameter ParameterList::operator[](Int32 index) const {
    if (!owner_)
        throw GS::Exception("the parameter list is empty");
    return Parameter(owner_, &At(owner_->parameters, index, "parameter"));
}

Vector Light::InSystem(const Vector& local, CoordinateSystem system) const {
    return system == CoordinateSystem::World ? localToWorld_->ApplyToVector(local) : local;
}

Vertex Light::GetPosition(CoordinateSystem system) const {
    return system == CoordinateSystem::World ? localToWorld_->Apply(data_->position) : data_->position;
}
Vector Light::GetDirection(CoordinateSystem system) const {
    return InSystem(data_->direction, system);
}
Vector Light::GetUpVector(CoordinateSystem system) const {
    return InSystem(data_->upVector, system);
}
void Light::GetExtraParameters(ParameterList* parameters) const {
    *parameters = ParameterList(data_);
}

// BaseElemId

UInt32 BaseElemId::GenerateHashValue() const {
    return static_cast<UInt32>(value_ ^ (value_ >> 32));
}

BaseElemId::operator GS::HashValue() const {
    return {static_cast<UInt32>(value_ * 0x9E3779B97F4A7C15ull >> 32)};
}

// Element

const Data::Element* Element::Get() const {
    if (!model_)
        throw GS::Exception("the element is empty");
    return &At(model_->elements, index_, "element");
}

bool Element::IsInvalid() const {
    return !model_ || Get()->invalid;
}
GS::Guid Element::GetElemGuid() const {
    return model_ ? Get()->guid : GS::Guid();
}
UInt32 Element::GetGenId() const {
    return model_ ? Get()->genId : 0;
}
Int32 Element::GetMeshBodyCount() const {
    return model_ ? CountOf(Get()->bodies.size()) : 0;
}

void Element::GetMeshBody(Int32 index, MeshBody* body) const {
    const Data::Element* element = Get();
    if (element->failMeshRead)
        throw GS::Exception("the element's mesh body cannot be read");
    body->Reset(model_, At(element->bodies, index, "mesh body").get(), &element->localToWorld);
}

Transformation Element::GetElemLocalToWorldTransformation() const {
    return model_ ? Get()->localToWorld : Transformation();
}

void Element::GetBaseElemId(BaseElemId* id) const {
    *id = BaseElemId(model_ ? Get()->baseElemId : 0);
}

void Element::GetBaseElemId(BaseElemId* id, GS::ProcessControl&, bool, bool, bool, bool) const {
    GetBaseElemId(id);
}

Int32 Element::GetLightCount() const {
    return model_ ? CountOf(Get()->lights.size()) : 0;
}

void Element::GetLight(Int32 index, Light* light) const {
    const Data::Element* element = Get();
    *light = Light(At(element->lights, index, "light"), &element->localToWorld, model_);
}

namespace {

void Extend(Box3D& box, const Vertex& v, bool first) {
    if (first) {
        box = {v.x, v.y, v.z, v.x, v.y, v.z};
        return;
    }
    box.xMin = std::min(box.xMin, v.x), box.yMin = std::min(box.yMin, v.y), box.zMin = std::min(box.zMin, v.z);
    box.xMax = std::max(box.xMax, v.x), box.yMax = std::max(box.yMax, v.y), box.zMax = std::max(box.zMax, v.z);
}

} // namespace

Box3D Element::GetBounds(CoordinateSystem system) const {
    Box3D box{1.0, 1.0, 1.0, -1.0, -1.0, -1.0};
    if (!model_) return box;
    const Data::Element* element = Get();
    if (element->bounds) return *element->bounds;
    bool first = true;
    for (const auto& body : element->bodies)
        for (const Vertex& local : body->vertices) {
            Extend(box, system == CoordinateSystem::World ? element->localToWorld.Apply(local) : local, first);
            first = false;
        }
    return box;
}

UInt32 Element::GenerateHashValue() const {
    GS::Guid guid = GetElemGuid();
    UInt32 hash = 2166136261u;
    for (uint8_t b : guid.bytes) hash = (hash ^ b) * 16777619u;
    return hash;
}

bool Element::operator==(const Element& other) const {
    return model_ == other.model_ && index_ == other.index_;
}

bool Element::operator<(const Element& other) const {
    auto a = GetElemGuid(), b = other.GetElemGuid();
    if (a != b)
        return a < b;
    return index_ < other.index_;
}

// Model

Model::Model() : data_(std::make_shared<const Data::Model>()) {}
Model::Model(std::shared_ptr<const Data::Model> data)
    : data_(data ? std::move(data) : std::make_shared<const Data::Model>()) {}

Int32 Model::GetElementCount() const {
    return CountOf(data_->elements.size());
}

void Model::GetElement(Int32 index, Element* element) const {
    At(data_->elements, index, "element");
    // An element of this model already only changes its index: the model's reference
    // count, which every reading thread shares, is left alone. One that holds the index
    // already is not written at all: threads that read it keep their copy.
    if (element->model_ == data_) {
        if (element->index_ != index)
            element->index_ = index;
    } else
        *element = Element(data_, index);
}

Int32 Model::GetElementIndex(const GS::Guid& guid) const {
    if (data_->indexByGuid.size() == data_->elements.size()) {
        auto it = data_->indexByGuid.find(guid);
        return it == data_->indexByGuid.end() ? 0 : it->second;
    }
    for (size_t i = 0; i < data_->elements.size(); ++i)
        if (data_->elements[i].guid == guid) return CountOf(i + 1);
    return 0;
}

Int32 Model::GetMaterialCount() const {
    return CountOf(data_->materials.size());
}

void Model::GetMaterial(Int32 index, Material* material) const {
    *material = Material(At(data_->materials, index, "material"));
}

} // namespace ModelerAPI
