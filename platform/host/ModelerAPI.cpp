/*
 * Implements the simulated modeler API as read-only views onto a shared Data::Model. A Model owns
 * a Pass; Element, MeshBody, Polygon, ConvexPolygon and Light handles carry the pass plus pointers
 * into the model data, translate the API's 1-based indexes, and throw GS::Exception when an index
 * is out of range. A ReadScope opened around reads of model data aborts if the pass has ended and
 * otherwise marks the thread as reading in a per-thread slot, which host UI checks scan through
 * OtherThreadReadsModel. The pass ends when the last copy of its Model object is destroyed.
 */
#include "ModelerAPI.hpp"

#include "ModelerAPIData.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ModelerAPI {

namespace Data {
namespace {

// Each thread that reads a model has a slot that says whether it is inside a read. The slots
// are written only by their threads; the host's UI calls look at them all.
struct alignas(64) ReaderSlot {
    // Nesting count of open ReadScopes; above zero means the owning thread is inside a read.
    std::atomic<int> depth{0};
    // Set while a live thread owns the slot; once released, a new thread may claim it.
    std::atomic<bool> taken{false};
};
// A fixed table: a thread that needs a slot while all 4096 are taken aborts the process.
constexpr size_t kReaderSlots = 4096;
ReaderSlot readerSlots[kReaderSlots];
// How many slots have ever been taken: the UI calls look at no more.
std::atomic<size_t> slotsInUse{0};

// Null until the thread's first read and never reset, so ThreadHasReadModel stays true after the
// reads end.
thread_local ReaderSlot* threadSlot = nullptr;

// Gives the thread's slot back as the thread ends.
struct SlotRelease {
    // slotsInUse is not lowered, so scans keep covering a freed slot.
    ~SlotRelease() {
        if (threadSlot)
            threadSlot->taken.store(false, std::memory_order_release);
    }
};

ReaderSlot& ClaimSlot() {
    // Constructed on the thread's first claim, so its destructor runs as that thread exits.
    thread_local SlotRelease release;
    for (size_t i = 0; i < kReaderSlots; ++i) {
        // exchange claims a free slot atomically; a slot another thread holds is skipped.
        if (readerSlots[i].taken.exchange(true, std::memory_order_acq_rel))
            continue;
        size_t used = slotsInUse.load(std::memory_order_relaxed);
        // Raises slotsInUse to i + 1 if it is lower, e.g. from 1 to 3 when slot 2 is claimed; a
        // failed compare reloads used, and the loop stops once another thread has raised it at
        // least as far.
        while (used < i + 1 && !slotsInUse.compare_exchange_weak(used, i + 1, std::memory_order_release))
            ;
        threadSlot = &readerSlots[i];
        return readerSlots[i];
    }
    std::fprintf(stderr, "simulated host: more than %zu threads read the model\n", kReaderSlots);
    std::abort();
}

ReaderSlot& ThreadSlot() {
    return threadSlot ? *threadSlot : ClaimSlot();
}

} // namespace

// depth_ binds to this thread's counter, claiming a slot on the thread's first read. A null pass
// skips the ended check but still counts as reading.
ReadScope::ReadScope(const Pass* pass, const char* what) : depth_(ThreadSlot().depth) {
    if (pass && pass->ended.load(std::memory_order_acquire)) {
        std::fprintf(stderr, "simulated host: %s was read after the pass of its model ended\n", what);
        std::abort();
    }
    // Nested scopes raise the count further, e.g. a scope opened inside another gives 2.
    depth_.store(depth_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

ReadScope::~ReadScope() {
    // The release store pairs with the acquire load in OtherThreadReadsModel, so a UI check that
    // sees zero also sees the read as finished.
    depth_.store(depth_.load(std::memory_order_relaxed) - 1, std::memory_order_release);
}

// Scans only slots below slotsInUse and skips the caller's own, so a thread's own reads never
// count against it; any other depth above zero answers true.
bool OtherThreadReadsModel() {
    const ReaderSlot* mine = threadSlot;
    const size_t used = slotsInUse.load(std::memory_order_acquire);
    for (size_t i = 0; i < used; ++i)
        if (&readerSlots[i] != mine && readerSlots[i].depth.load(std::memory_order_acquire) > 0)
            return true;
    return false;
}

Int32 ElementIndex(const Model& model, const GS::Guid& guid) {
    // The map is used only when it has one entry per element, and its stored value is returned as
    // is. Otherwise the scan returns i + 1, e.g. 3 for elements[2], and 0 when no element matches.
    if (model.indexByGuid.size() == model.elements.size()) {
        auto it = model.indexByGuid.find(guid);
        return it == model.indexByGuid.end() ? 0 : it->second;
    }
    for (size_t i = 0; i < model.elements.size(); ++i)
        if (model.elements[i].guid == guid) return static_cast<Int32>(i + 1);
    return 0;
}

bool ThreadHasReadModel() {
    return threadSlot != nullptr;
}

} // namespace Data

namespace {

// Converts the API's 1-based index; 0, negatives and values past the end throw, e.g. index 4 on
// three vertices gives "vertex index out of range: 4".
template <class T> const T& At(const std::vector<T>& items, Int32 index, const char* what) {
    if (index < 1 || static_cast<size_t>(index) > items.size())
        throw GS::Exception(std::string(what) + " index out of range: " + std::to_string(index));
    return items[static_cast<size_t>(index) - 1];
}

Int32 CountOf(size_t n) {
    return static_cast<Int32>(n);
}

} // namespace

// Applies the 3×4 affine matrix, with column 3 as the translation: with identity and m[0][3] = 5,
// (1, 2, 3) maps to (6, 2, 3).
Vertex Transformation::Apply(const Vertex& v) const {
    const auto& m = matrix;
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3],
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3],
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3]};
}

// Leaves out column 3, since translation does not move a direction.
Vector Transformation::ApplyToVector(const Vector& v) const {
    const auto& m = matrix;
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// The whole TRANMAT is reset first, so fields beyond the 3×4 matrix stay value-initialised.
void Transformation::ToTRANMAT(TRANMAT* tran) const {
    *tran = TRANMAT{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            tran->tmx.m[r][c] = matrix[r][c];
}

// Texture

GS::UniString Texture::GetName() const {
    // Each Texture getter answers a default (empty, zero or false) when the texture has no data.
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

// pixelMap must hold GetPixelMapSize() pixels. With no data nothing is written; a forced read
// failure throws before any pixel is copied.
void Texture::GetPixelMap(ARGBPixel* pixelMap) const {
    if (!data_)
        return;
    if (data_->failPixelRead)
        throw GS::Exception("the texture's pixels cannot be read");
    std::copy(data_->pixels.begin(), data_->pixels.end(), pixelMap);
}

// Material

GS::UniString Material::GetName() const {
    // As with Texture, each Material getter returns a default when there is no data.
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
// A material without data or without a texture gives an empty Texture rather than failing.
void Material::GetTexture(Texture* texture) const {
    *texture = Texture(data_ ? data_->texture : nullptr);
}
Int32 Material::Index() const {
    return data_ ? data_->index : 0;
}

// ConvexPolygon

Int32 ConvexPolygon::GetVertexCount() const {
    Data::ReadScope read(pass_, "a convex polygon");
    return CountOf(data_->vertices.size());
}
Int32 ConvexPolygon::GetVertexIndex(Int32 k) const {
    Data::ReadScope read(pass_, "a convex polygon");
    // k is 1-based; the stored vertex index is returned unchanged.
    return At(data_->vertices, k, "convex polygon vertex");
}

Vector ConvexPolygon::GetNormalVectorByVertex(Int32 k, CoordinateSystem system) const {
    Data::ReadScope read(pass_, "a convex polygon");
    const Vector& local = At(data_->normals, k, "convex polygon normal");
    if (system != CoordinateSystem::World) return local;
    // A unit normal stays a unit normal under the element's scale.
    Vector world = localToWorld_->ApplyToVector(local);
    // A zero-length result is returned as it is instead of dividing by zero; under a uniform scale
    // of 2, (0, 0, 1) becomes (0, 0, 2) and is brought back to (0, 0, 1).
    double length = std::sqrt(world.x * world.x + world.y * world.y + world.z * world.z);
    return length > 0 ? Vector{world.x / length, world.y / length, world.z / length} : world;
}

// Polygon

bool Polygon::IsInvisible() const {
    Data::ReadScope read(pass_, "a polygon");
    return data_->invisible;
}

void Polygon::GetMaterial(Material* material) const {
    Data::ReadScope read(pass_, "a polygon");
    const auto& materials = pass_->model->materials;
    Int32 index = data_->materialIndex;
    // Unlike the At-based getters, a material index outside the model's list does not throw; it
    // yields an empty Material, e.g. for index 0.
    bool known = index >= 1 && static_cast<size_t>(index) <= materials.size();
    *material = known ? Material(materials[static_cast<size_t>(index) - 1]) : Material();
}

void Polygon::GetMaterialIndex(AttributeIndex* index) const {
    Data::ReadScope read(pass_, "a polygon");
    // An invalid index is flagged through the attribute type, but its number is kept.
    auto type = data_->materialIndexInvalid ? UndefinedAttributeType : MaterialAttributeType;
    *index = AttributeIndex(type, data_->materialIndex);
}

Int32 Polygon::GetConvexPolygonCount() const {
    Data::ReadScope read(pass_, "a polygon");
    return CountOf(data_->parts.size());
}

void Polygon::GetConvexPolygon(Int32 index, ConvexPolygon* part) const {
    // The part shares this polygon's pass pointer and transform, so its world normals use the
    // element's matrix.
    Data::ReadScope read(pass_, "a polygon");
    *part = ConvexPolygon(pass_, &At(data_->parts, index, "convex polygon"), localToWorld_);
}

bool Polygon::HasPolygonTexture() const {
    Data::ReadScope read(pass_, "a polygon");
    return data_->texture != nullptr;
}
void Polygon::GetPolygonTexture(Texture* texture) const {
    Data::ReadScope read(pass_, "a polygon");
    *texture = Texture(data_->texture);
}

TextureCoordinate Polygon::GetTextureCoordinate(const Vertex& p) const {
    Data::ReadScope read(pass_, "a polygon");
    if (data_->failTextureCoordinate)
        throw GS::Exception("the texture coordinate cannot be computed");
    const auto& m = data_->mapping;
    // Planar mapping: u is the dot product with uAxis plus uOffset, and v likewise; with uAxis (1,
    // 0, 0) and uOffset 0.5, a point at x = 2 gets u = 2.5.
    return {p.x * m.uAxis.x + p.y * m.uAxis.y + p.z * m.uAxis.z + m.uOffset,
            p.x * m.vAxis.x + p.y * m.vAxis.y + p.z * m.vAxis.z + m.vOffset};
}

// MeshBody

Int32 MeshBody::GetPolygonCount() const {
    Data::ReadScope read(pass_.get(), "a mesh body");
    // A body without data counts as empty rather than failing.
    return data_ ? CountOf(data_->polygons.size()) : 0;
}
Int32 MeshBody::GetVertexCount() const {
    Data::ReadScope read(pass_.get(), "a mesh body");
    return data_ ? CountOf(data_->vertices.size()) : 0;
}

void MeshBody::GetPolygon(Int32 index, Polygon* polygon) const {
    Data::ReadScope read(pass_.get(), "a mesh body");
    *polygon = Polygon(pass_.get(), &At(data_->polygons, index, "polygon"), localToWorld_);
}

Vertex MeshBody::GetVertex(Int32 index, CoordinateSystem system) const {
    Data::ReadScope read(pass_.get(), "a mesh body");
    const Vertex& local = At(data_->vertices, index, "vertex");
    // World coordinates include the element's translation; local ones are returned as stored.
    return system == CoordinateSystem::World ? localToWorld_->Apply(local) : local;
}

// Parameter, ParameterList, Light

Int32 Parameter::GetType() const {
    // Each Parameter getter returns a default when there is no data.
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
    // A list with no owner throws on any index, while its count is 0.
    if (!owner_)
        throw GS::Exception("the parameter list is empty");
    return Parameter(owner_, &At(owner_->parameters, index, "parameter"));
}

// For direction-like vectors: world mode applies only the linear part of the element's transform.
Vector Light::InSystem(const Vector& local, CoordinateSystem system) const {
    Data::ReadScope read(pass_.get(), "a light");
    return system == CoordinateSystem::World ? localToWorld_->ApplyToVector(local) : local;
}

Vertex Light::GetPosition(CoordinateSystem system) const {
    Data::ReadScope read(pass_.get(), "a light");
    // A position takes the translation, unlike the direction and up vector.
    return system == CoordinateSystem::World ? localToWorld_->Apply(data_->position) : data_->position;
}
Vector Light::GetDirection(CoordinateSystem system) const {
    return InSystem(data_->direction, system);
}
Vector Light::GetUpVector(CoordinateSystem system) const {
    return InSystem(data_->upVector, system);
}
void Light::GetExtraParameters(ParameterList* parameters) const {
    // The list reads its parameters straight from the light's own data.
    Data::ReadScope read(pass_.get(), "a light");
    *parameters = ParameterList(data_);
}

// BaseElemId

UInt32 BaseElemId::GenerateHashValue() const {
    // Folds the high 32 bits onto the low ones: value 0x100000002 gives 3.
    return static_cast<UInt32>(value_ ^ (value_ >> 32));
}

BaseElemId::operator GS::HashValue() const {
    // Multiplies by a fixed 64-bit constant and keeps the top 32 bits of the product, so for the
    // same id it differs from GenerateHashValue.
    return {static_cast<UInt32>(value_ * 0x9E3779B97F4A7C15ull >> 32)};
}

// Element

// Every read of an element goes through here; `read` is made by the caller, so that the
// thread counts as reading for the whole call.
const Data::Element* Element::Get() const {
    // An empty element throws here; the getters that return defaults for it test pass_ before
    // calling. The index is checked again on every read.
    if (!pass_)
        throw GS::Exception("the element is empty");
    return &At(pass_->model->elements, index_, "element");
}

bool Element::IsInvalid() const {
    Data::ReadScope read(pass_.get(), "an element");
    // An empty element counts as invalid rather than throwing.
    return !pass_ || Get()->invalid;
}
GS::Guid Element::GetElemGuid() const {
    Data::ReadScope read(pass_.get(), "an element");
    return pass_ ? Get()->guid : GS::Guid();
}
UInt32 Element::GetGenId() const {
    Data::ReadScope read(pass_.get(), "an element");
    return pass_ ? Get()->genId : 0;
}
Int32 Element::GetMeshBodyCount() const {
    Data::ReadScope read(pass_.get(), "an element");
    return pass_ ? CountOf(Get()->bodies.size()) : 0;
}

void Element::GetMeshBody(Int32 index, MeshBody* body) const {
    Data::ReadScope read(pass_.get(), "an element");
    const Data::Element* element = Get();
    // Unlike the count getters, an empty element throws here through Get.
    if (element->failMeshRead)
        throw GS::Exception("the element's mesh body cannot be read");
    // The body shares the Pass object, but that does not keep the pass from ending: once the last
    // Model copy is gone, the body's reads abort.
    body->Reset(pass_, At(element->bodies, index, "mesh body").get(), &element->localToWorld);
}

Transformation Element::GetElemLocalToWorldTransformation() const {
    Data::ReadScope read(pass_.get(), "an element");
    return pass_ ? Get()->localToWorld : Transformation();
}

void Element::GetBaseElemId(BaseElemId* id) const {
    Data::ReadScope read(pass_.get(), "an element");
    *id = BaseElemId(pass_ ? Get()->baseElemId : 0);
}

void Element::GetBaseElemId(BaseElemId* id, GS::ProcessControl&, bool, bool, bool, bool) const {
    // The progress control and the flags are ignored.
    GetBaseElemId(id);
}

Int32 Element::GetLightCount() const {
    Data::ReadScope read(pass_.get(), "an element");
    return pass_ ? CountOf(Get()->lights.size()) : 0;
}

void Element::GetLight(Int32 index, Light* light) const {
    Data::ReadScope read(pass_.get(), "an element");
    // The light gets the element's transform and a share of the pass.
    const Data::Element* element = Get();
    *light = Light(At(element->lights, index, "light"), &element->localToWorld, pass_);
}

namespace {

// The first vertex makes the box a point; later ones only widen it.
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
    Data::ReadScope read(pass_.get(), "an element");
    // Minimum above maximum marks an empty box, returned for an empty element or one with no
    // vertices.
    Box3D box{1.0, 1.0, 1.0, -1.0, -1.0, -1.0};
    if (!pass_) return box;
    const Data::Element* element = Get();
    // Stored bounds are returned as they are, whatever system was asked for.
    if (element->bounds) return *element->bounds;
    bool first = true;
    for (const auto& body : element->bodies)
        for (const Vertex& local : body->vertices) {
            // Otherwise the box spans every vertex of every body: (0, 0, 0) and (2, -1, 3) give
            // minimum (0, -1, 0) and maximum (2, 0, 3).
            Extend(box, system == CoordinateSystem::World ? element->localToWorld.Apply(local) : local, first);
            first = false;
        }
    return box;
}

UInt32 Element::GenerateHashValue() const {
    GS::Guid guid = GetElemGuid();
    // 32-bit FNV-1a over the GUID's bytes; an empty element hashes the default GUID.
    UInt32 hash = 2166136261u;
    for (uint8_t b : guid.bytes) hash = (hash ^ b) * 16777619u;
    return hash;
}

bool Element::operator==(const Element& other) const {
    // Identity, not content: the same element read through two Model objects has different passes
    // and is unequal.
    return pass_ == other.pass_ && index_ == other.index_;
}

bool Element::operator<(const Element& other) const {
    // Orders by GUID, then by index for ties; each GetElemGuid call opens its own read scope.
    auto a = GetElemGuid(), b = other.GetElemGuid();
    if (a != b)
        return a < b;
    return index_ < other.index_;
}

// Model

namespace {

// The pass ends as the last copy of its model object goes.
std::shared_ptr<const void> PassLife(const std::shared_ptr<Data::Pass>& pass) {
    // The handle points at the pass; its deleter marks the pass ended instead of freeing it, and
    // holds a share of the pass until then so that the flag can still be set.
    return std::shared_ptr<const void>(pass.get(), [pass](const void*) {
        pass->ended.store(true, std::memory_order_release);
    });
}

std::shared_ptr<Data::Pass> NewPass(std::shared_ptr<const Data::Model> data) {
    // A null model becomes an empty one, so pass->model is never null.
    return std::make_shared<Data::Pass>(data ? std::move(data) : std::make_shared<const Data::Model>());
}

} // namespace

Model::Model() : Model(nullptr) {}

Model::Model(std::shared_ptr<const Data::Model> data) {
    auto pass = NewPass(std::move(data));
    // Must come before the move below, which empties pass.
    life_ = PassLife(pass);
    pass_ = std::move(pass);
}

const Data::Model& Model::Source() const {
    return *pass_->model;
}

Int32 Model::GetElementCount() const {
    Data::ReadScope read(pass_.get(), "the model");
    return CountOf(Source().elements.size());
}

// Every element is written whole, as the host does.
void Model::GetElement(Int32 index, Element* element) const {
    Data::ReadScope read(pass_.get(), "the model");
    // Checked before writing, so an out-of-range index throws and leaves *element untouched; the
    // element keeps the index, not a pointer.
    At(Source().elements, index, "element");
    *element = Element(pass_, index);
}

Int32 Model::GetElementIndex(const GS::Guid& guid) const {
    // Runs without a ReadScope, so it neither checks the pass nor marks the thread as reading.
    return Data::ElementIndex(Source(), guid);
}

Int32 Model::GetMaterialCount() const {
    Data::ReadScope read(pass_.get(), "the model");
    return CountOf(Source().materials.size());
}

void Model::GetMaterial(Int32 index, Material* material) const {
    Data::ReadScope read(pass_.get(), "the model");
    *material = Material(At(Source().materials, index, "material"));
}

} // namespace ModelerAPI
