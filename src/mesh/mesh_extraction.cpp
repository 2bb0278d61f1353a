#include "mesh/mesh_extraction.h"

#include "mesh/material_conversion.h"
#include "util/string_conv.h"
#include "win/files.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace MeshUtil {
namespace {

using ModelerAPI::CoordinateSystem;

// What the four entry points differ in: how they read corners, how they choose a
// polygon's key, and where the triangles go. The body algorithm itself exists once.
struct CornerReading {
    CoordinateSystem system = CoordinateSystem::World; // positions and normals
    double scale = 1.0;                                // positions only
};

using KeyRule = std::function<std::u16string(const ModelerAPI::Polygon&, const ModelerAPI::Material&,
                                             const ModelerAPI::AttributeIndex&)>;

// Corner values by corner number, in the renderer's axes.
struct Corner {
    float position[3];
    float normal[3];
    float uv[2];
};
using CornerTable = std::vector<Corner>;

ModelerAPI::TextureCoordinate TextureCoordinateOf(const ModelerAPI::Polygon& polygon,
                                                  const ModelerAPI::Vertex& world) {
    try {
        return polygon.GetTextureCoordinate(world);
    } catch (const GS::Exception&) {
        return {0.0, 0.0};
    }
}

Corner ReadCorner(const ModelerAPI::MeshBody& body, const ModelerAPI::Polygon& polygon,
                  const ModelerAPI::ConvexPolygon& part, Int32 k, const CornerReading& reading) {
    Int32 vertex = part.GetVertexIndex(k);
    ModelerAPI::Vertex p = body.GetVertex(vertex, reading.system);
    ModelerAPI::Vertex world =
        reading.system == CoordinateSystem::World ? p : body.GetVertex(vertex, CoordinateSystem::World);
    ModelerAPI::TextureCoordinate uv = TextureCoordinateOf(polygon, world);
    ModelerAPI::Vector n = part.GetNormalVectorByVertex(k, reading.system);
    const double s = reading.scale;
    return {{static_cast<float>(p.y * s), static_cast<float>(-(p.x * s)), static_cast<float>(p.z * s)},
            {static_cast<float>(n.y), static_cast<float>(-n.x), static_cast<float>(n.z)},
            {static_cast<float>(uv.u), static_cast<float>(-uv.v)}};
}

// The keys of untextured polygons by material index. Every rule keys an untextured polygon
// by its material alone, without side effects after the material's first polygon, and the
// material follows from the polygon's material index: later untextured polygons of an
// index take its key without reading the material or its name again. The model does not
// change during an extraction, so a memo serves all of its bodies and elements, and a key
// keeps its number in the memo throughout.
class PlainKeyMemo {
public:
    static constexpr size_t kNone = SIZE_MAX;

    size_t Find(const ModelerAPI::AttributeIndex& index) const {
        for (size_t k = 0; k < keys_.size(); ++k)
            if (keys_[k].first == Slot(index))
                return k;
        return kNone;
    }
    // Takes the key when it keeps it. An extraction of more materials than this looks the
    // rest up every time, so that a lookup stays a short scan.
    size_t Remember(const ModelerAPI::AttributeIndex& index, std::u16string& key) {
        if (keys_.size() >= kMost)
            return kNone;
        keys_.emplace_back(Slot(index), std::make_shared<const std::u16string>(std::move(key)));
        return keys_.size() - 1;
    }
    const std::u16string& Key(size_t number) const { return *keys_[number].second; }
    const SharedKey& Shared(size_t number) const { return keys_[number].second; }

private:
    static constexpr size_t kMost = 64;
    static int64_t Slot(const ModelerAPI::AttributeIndex& index) {
        return static_cast<int64_t>(index.GetType()) << 32 | static_cast<uint32_t>(index.GetIndex());
    }
    std::vector<std::pair<int64_t, SharedKey>> keys_;
};

// Buffers of an extraction, reused from polygon to polygon so that a polygon costs no
// allocation once they have grown, and the polygon's key.
struct Scratch {
    CornerTable table;
    std::vector<int32_t> triangleCorners, partCorners;
    std::vector<float> arrays;
    PlainKeyMemo memo;
    // The polygon's key: the memo's of that number, or else `key`.
    size_t keyNumber = PlainKeyMemo::kNone;
    std::u16string key;

    const std::u16string& Key() const { return keyNumber == PlainKeyMemo::kNone ? key : memo.Key(keyNumber); }
};

// Receives a polygon, whose key and triangle corners are in the scratch.
using Emit = std::function<void(Scratch& scratch)>;

// Writes the polygon's positions, then its normals, then its texture coordinates to
// `arrays`, 8 floats per triangle corner.
void Gather(const Scratch& scratch, float* arrays) {
    const size_t n = scratch.triangleCorners.size();
    float* positions = arrays;
    float* normals = arrays + n * 3;
    float* uvs = arrays + n * 6;
    for (size_t i = 0; i < n; ++i) {
        const Corner& c = scratch.table[static_cast<size_t>(scratch.triangleCorners[i])];
        // Fixed sizes, so that the copies are inlined instead of library calls.
        std::memcpy(positions + i * 3, c.position, sizeof c.position);
        std::memcpy(normals + i * 3, c.normal, sizeof c.normal);
        std::memcpy(uvs + i * 2, c.uv, sizeof c.uv);
    }
}

// Every vertex of every convex part becomes a corner of its own; nothing is shared.
// Leaves the polygon's corners and triangles in the scratch; fewer than three triangle
// corners means none.
void ExtractPolygon(const ModelerAPI::MeshBody& body, const ModelerAPI::Polygon& polygon,
                    const CornerReading& reading, Scratch& scratch) {
    scratch.table.clear();
    scratch.triangleCorners.clear();
    int32_t nextCorner = 0;
    for (Int32 c = 1; c <= polygon.GetConvexPolygonCount(); ++c) {
        ModelerAPI::ConvexPolygon part;
        polygon.GetConvexPolygon(c, &part);
        const Int32 n = part.GetVertexCount();
        if (n < 3)
            continue;
        scratch.partCorners.clear();
        for (Int32 k = 1; k <= n; ++k) {
            scratch.table.push_back(ReadCorner(body, polygon, part, k, reading));
            scratch.partCorners.push_back(nextCorner++);
        }
        FanTriangulate(scratch.partCorners, scratch.triangleCorners);
    }
}

// Leaves the polygon's key in the scratch.
void KeyPolygon(const ModelerAPI::Polygon& polygon, const KeyRule& keyOf, Scratch& scratch) {
    ModelerAPI::AttributeIndex index;
    polygon.GetMaterialIndex(&index);
    const bool textured = polygon.HasPolygonTexture();
    scratch.keyNumber = textured ? PlainKeyMemo::kNone : scratch.memo.Find(index);
    if (scratch.keyNumber != PlainKeyMemo::kNone)
        return;
    ModelerAPI::Material material;
    polygon.GetMaterial(&material);
    scratch.key = keyOf(polygon, material, index);
    if (!textured)
        scratch.keyNumber = scratch.memo.Remember(index, scratch.key);
}

// Calls visit(polygon) for every polygon that extraction reads: the visible ones of a body
// that has polygons and vertices.
template <class Visit> void ForEachVisiblePolygon(const ModelerAPI::MeshBody& body, Visit visit) {
    if (body.GetPolygonCount() < 1 || body.GetVertexCount() < 1)
        return;
    for (Int32 p = 1; p <= body.GetPolygonCount(); ++p) {
        ModelerAPI::Polygon polygon;
        body.GetPolygon(p, &polygon);
        if (!polygon.IsInvisible())
            visit(polygon);
    }
}

// Adds the polygons that ExtractBody emits for the body and their triangle corners, counted
// from the convex parts' vertex counts without reading any corner.
void CountBody(const ModelerAPI::MeshBody& body, size_t& polygons, size_t& corners) {
    ForEachVisiblePolygon(body, [&](const ModelerAPI::Polygon& polygon) {
        size_t n = 0;
        for (Int32 c = 1; c <= polygon.GetConvexPolygonCount(); ++c) {
            ModelerAPI::ConvexPolygon part;
            polygon.GetConvexPolygon(c, &part);
            n += 3 * static_cast<size_t>(std::max(part.GetVertexCount() - 2, 0));
        }
        polygons += n > 0;
        corners += n;
    });
}

void ExtractBody(const ModelerAPI::MeshBody& body, const CornerReading& reading, const KeyRule& keyOf,
                 const Emit& emit, Scratch& scratch) {
    ForEachVisiblePolygon(body, [&](const ModelerAPI::Polygon& polygon) {
        KeyPolygon(polygon, keyOf, scratch);
        ExtractPolygon(body, polygon, reading, scratch);
        if (scratch.triangleCorners.size() >= 3)
            emit(scratch);
    });
}

void ExtractBody(const ModelerAPI::MeshBody& body, const CornerReading& reading, const KeyRule& keyOf,
                 const Emit& emit) {
    Scratch scratch;
    ExtractBody(body, reading, keyOf, emit, scratch);
}

Emit ToHandler(MeshHandler& handler) {
    return [&handler](Scratch& scratch) {
        const size_t n = scratch.triangleCorners.size();
        scratch.arrays.resize(n * 8);
        Gather(scratch, scratch.arrays.data());
        const float* arrays = scratch.arrays.data();
        handler.AddTriangles(static_cast<int32_t>(n), scratch.Key(), arrays, arrays + n * 3, arrays + n * 6);
    };
}

// A memo key is kept once per record, the memo's own text shared, and looked up by the memo's
// number, without comparing texts; only the keys of textured polygons are looked for among
// the record's.
uint32_t RecordKeyNumber(const Scratch& scratch, MeshData& meshes, std::vector<uint32_t>& keyNumbers) {
    constexpr uint32_t kUnset = UINT32_MAX;
    if (scratch.keyNumber == PlainKeyMemo::kNone)
        return meshes.KeyNumber(scratch.key);
    if (scratch.keyNumber >= keyNumbers.size())
        keyNumbers.resize(scratch.keyNumber + 1, kUnset);
    uint32_t& number = keyNumbers[scratch.keyNumber];
    if (number == kUnset)
        number = meshes.NewKeyNumber(scratch.memo.Shared(scratch.keyNumber));
    return number;
}

std::u16string PlainKey(const ModelerAPI::Material& material) {
    return UniStringToWString(material.GetName());
}

// Converts the polygon's texture material and registers it when its image was written;
// answers the converted entry, whose name is the polygon's key.
std::shared_ptr<MaterialData> ConvertPolygonTexture(const ModelerAPI::Polygon& polygon,
                                                    const ModelerAPI::Material& material,
                                                    const ModelerAPI::AttributeIndex& index,
                                                    MeshHandler& handler) {
    ModelerAPI::Texture texture;
    polygon.GetPolygonTexture(&texture);
    auto entry =
        ConvertPolygonTextureMaterial(material, index.GetIndex(), texture, handler.GetTextureFolder());
    if (entry->texture)
        handler.AddMaterialEntry(index.GetIndex(), entry);
    return entry;
}

KeyRule KnownMaterialsOnly(MeshHandler& handler) {
    return [&handler](const ModelerAPI::Polygon& polygon, const ModelerAPI::Material& material,
                      const ModelerAPI::AttributeIndex& index) -> std::u16string {
        if (!polygon.HasPolygonTexture())
            return PlainKey(material);
        if (handler.IsMaterialKnown(material) && index.IsValid())
            return ConvertPolygonTexture(polygon, material, index, handler)->name;
        return {};
    };
}

KeyRule AlwaysConvert(MeshHandler& handler) {
    return [&handler](const ModelerAPI::Polygon& polygon, const ModelerAPI::Material& material,
                      const ModelerAPI::AttributeIndex& index) {
        return polygon.HasPolygonTexture() ? ConvertPolygonTexture(polygon, material, index, handler)->name
                                           : PlainKey(material);
    };
}

// The key rule of WriteMeshBodyWithMaterials: a material is converted and registered on its
// first sight in the call. Its later textured polygons reuse the textured key registered
// then, the only textured name of the material the renderer receives; without one they
// take the plain name.
class FirstSightKeys {
public:
    FirstSightKeys(MeshHandler& handler, std::set<ModelerAPI::Material> materials, std::u16string folder)
        : handler_(handler), materials_(std::move(materials)), folder_(std::move(folder)) {}

    std::u16string operator()(const ModelerAPI::Polygon& polygon, const ModelerAPI::Material& material,
                              const ModelerAPI::AttributeIndex& index) {
        const bool textured = polygon.HasPolygonTexture();
        if (materials_.insert(material).second) {
            EnsureFolder();
            if (!textured) {
                handler_.AddMaterialEntry(index.GetIndex(),
                                          ConvertMaterialByIndex(material, index.GetIndex(), folder_));
                return PlainKey(material);
            }
            if (index.IsValid())
                return FirstTexturedSight(polygon, material, index);
        } else if (textured) {
            auto registered = registeredKeys_.find(material);
            if (registered != registeredKeys_.end())
                return registered->second;
        }
        return PlainKey(material);
    }

private:
    // The converted name keys this polygon even when its image failed and nothing was
    // registered.
    std::u16string FirstTexturedSight(const ModelerAPI::Polygon& polygon,
                                      const ModelerAPI::Material& material,
                                      const ModelerAPI::AttributeIndex& index) {
        auto entry = ConvertPolygonTexture(polygon, material, index, handler_);
        if (entry->texture)
            registeredKeys_[material] = entry->name;
        return entry->name.empty() ? PlainKey(material) : entry->name;
    }

    // Without the folder the images fail and the entries go out untextured; the geometry
    // is still worth sending.
    void EnsureFolder() {
        if (win::PathExists(folder_) || win::CreateDirectoryW(folder_.c_str()) || win::PathExists(folder_))
            return;
        if (!warned_)
            SPDLOG_WARN("The texture folder {} cannot be created", WStringToUtf8(folder_));
        warned_ = true;
    }

    MeshHandler& handler_;
    std::set<ModelerAPI::Material> materials_;
    std::u16string folder_;
    std::map<ModelerAPI::Material, std::u16string> registeredKeys_;
    bool warned_ = false;
};

} // namespace

void FanTriangulate(const std::vector<int32_t>& corners, std::vector<int32_t>& triangleCorners) {
    for (size_t k = 2; k < corners.size(); ++k)
        triangleCorners.insert(triangleCorners.end(), {corners[0], corners[k - 1], corners[k]});
}

void WriteMeshBody(const ModelerAPI::MeshBody& body, MeshHandler& handler) {
    ExtractBody(body, {CoordinateSystem::World, 1.0}, KnownMaterialsOnly(handler), ToHandler(handler));
}

void WriteLocalMeshBody(const ModelerAPI::MeshBody& body, MeshHandler& handler) {
    ExtractBody(body, {CoordinateSystem::ElemLocal, 1.0}, KnownMaterialsOnly(handler), ToHandler(handler));
}

struct ElementMeshBuilder::Buffers {
    Scratch scratch;
    // The record's number of each key the memo holds, by the memo's number.
    std::vector<uint32_t> keyNumbers;
    std::vector<ModelerAPI::MeshBody> bodies;

    // Emits into `meshes`, whose key numbers start afresh.
    auto KeepIn(MeshData& meshes) {
        keyNumbers.clear();
        return [&meshes, this](Scratch& scratch) {
            const auto n = static_cast<int32_t>(scratch.triangleCorners.size());
            Gather(scratch, meshes.Append(n, RecordKeyNumber(scratch, meshes, keyNumbers)));
        };
    }

    // Reads the element's bodies into the first of `bodies`, and answers how many it has. The
    // body objects are kept from element to element, so that a body read into one that held
    // a body of the same model changes no owner count.
    size_t ReadBodies(const ModelerAPI::Element& element) {
        const auto count = static_cast<size_t>(std::max(element.GetMeshBodyCount(), 0));
        if (bodies.size() < count)
            bodies.resize(count);
        for (size_t i = 0; i < count; ++i)
            element.GetMeshBody(static_cast<Int32>(i + 1), &bodies[i]);
        return count;
    }
};

// The buffers are made by the first extraction, so that making a builder cannot fail: a pool
// thread makes its builder outside any item's guard.
ElementMeshBuilder::ElementMeshBuilder() noexcept = default;

ElementMeshBuilder::~ElementMeshBuilder() = default;

MeshData ElementMeshBuilder::Build(const ModelerAPI::Element& element, MeshHandler& handler) {
    MeshData meshes;
    Buffers& b = Use();
    const Emit keep = b.KeepIn(meshes);
    // Sized first: the record is kept for passes to come, and spare room would be kept with it.
    const size_t count = b.ReadBodies(element);
    size_t polygons = 0, corners = 0;
    for (size_t i = 0; i < count; ++i)
        CountBody(b.bodies[i], polygons, corners);
    meshes.Reserve(polygons, corners);
    const KeyRule keyOf = AlwaysConvert(handler);
    for (size_t i = 0; i < count; ++i)
        ExtractBody(b.bodies[i], {CoordinateSystem::World, 1.0}, keyOf, keep, b.scratch);
    meshes.ShrinkToFit();
    return meshes;
}

void ElementMeshBuilder::Release() noexcept {
    buffers_.reset();
}

ElementMeshBuilder::Buffers& ElementMeshBuilder::Use() {
    if (!buffers_)
        buffers_ = std::make_unique<Buffers>();
    return *buffers_;
}

void ElementMeshBuilder::BuildToSend(const ModelerAPI::Element& element, MeshHandler& handler,
                                     ModelerAPI::CoordinateSystem system, MeshData& meshes) {
    Buffers& b = Use();
    meshes.Clear();
    const Emit keep = b.KeepIn(meshes);
    const KeyRule keyOf = KnownMaterialsOnly(handler);
    const size_t count = b.ReadBodies(element);
    for (size_t i = 0; i < count; ++i)
        ExtractBody(b.bodies[i], {system, 1.0}, keyOf, keep, b.scratch);
}

MeshData BuildElementMeshes(ModelerAPI::Element element, MeshHandler& handler) {
    return ElementMeshBuilder().Build(element, handler);
}

void WriteMeshBodyWithMaterials(const ModelerAPI::MeshBody& body, MeshHandler& handler,
                                std::set<ModelerAPI::Material> materials,
                                const std::u16string& textureFolder) {
    FirstSightKeys keys(handler, std::move(materials), textureFolder);
    ExtractBody(body, {CoordinateSystem::World, 100.0}, std::ref(keys), ToHandler(handler));
}

} // namespace MeshUtil
