#pragma once
// What passes between mesh extraction and its two consumers, the live link and the
// archive exporter: the receiver of meshes and materials, and the records it receives.
#include "ModelerAPI.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace MeshUtil {

struct TextureData {
    std::u16string fileName;
    std::u16string filePath;
    double xSize = 0.0;
    double ySize = 0.0;
    bool mirroredX = false;
    bool mirroredY = false;
};

struct MaterialData {
    int32_t index = 0;
    int32_t polygonIndex = 0;
    std::u16string name;
    std::shared_ptr<TextureData> texture;
    std::u16string xml;
    int32_t type = 0;
};

class MeshHandler;

// A material key that records share: made once where an extraction first keys a material,
// and held by each record that uses it without a copy of its text.
using SharedKey = std::shared_ptr<const std::u16string>;

// The triangles of a run of polygons (an element's, a node's), each as one AddTriangles call
// would pass it, in the order they came. The polygons share one float buffer, each holding
// its positions, normals and texture coordinates one after the other, and number their
// material keys: a record costs a few allocations instead of four per polygon.
class MeshData {
public:
    struct Polygon {
        int32_t indexCount;
        const std::u16string& materialKey;
        std::span<const float> positions; // 3 per corner
        std::span<const float> normals;   // 3 per corner
        std::span<const float> uvs;       // 2 per corner
    };

    // A polygon without corners is not kept.
    void Add(int32_t cornerCount, const std::u16string& materialKey, const float* positions,
             const float* normals, const float* uvs);
    // The number under which the record keeps this material key; a key is kept again when
    // it is not among the last few kept.
    uint32_t KeyNumber(const std::u16string& materialKey);
    // Keeps the key under a number of its own without looking for it among those kept.
    uint32_t NewKeyNumber(SharedKey materialKey);
    // Room for a polygon of `cornerCount` (> 0) corners and the key of that number, to be
    // filled in the layout of Polygon: 3 floats per corner of positions, then of normals,
    // then 2 of texture coordinates. Valid until the next addition.
    float* Append(int32_t cornerCount, uint32_t keyNumber);

    // Room for this many polygons and triangle corners in all, so that the record fills
    // without moving.
    void Reserve(size_t polygons, size_t corners);

    size_t size() const { return polygons_.size(); }
    bool empty() const { return polygons_.empty(); }
    Polygon operator[](size_t i) const;
    // Calls add(cornerCount, materialKey, positions, normals, uvs) for every polygon, in order.
    template <class Add> void ForEachPolygon(Add add) const {
        for (const Entry& entry : polygons_) {
            const auto n = static_cast<size_t>(entry.cornerCount);
            const float* block = floats_.data() + entry.first;
            add(entry.cornerCount, *keys_[entry.key], block, block + n * 3, block + n * 6);
        }
    }
    // Gives back what growing reserved beyond the polygons held.
    void ShrinkToFit();
    // Holds no polygon and no key, and keeps its room.
    void Clear();
    // Asks the processor to fetch the start of the polygon and key lists, for a walk to come.
    void Prefetch() const {
        __builtin_prefetch(polygons_.data());
        __builtin_prefetch(keys_.data());
    }
    // A shared key's text counts in every record that holds it.
    size_t HeapBytes() const;

private:
    struct Entry {
        uint32_t key;
        int32_t cornerCount;
        size_t first; // in floats
    };

    std::vector<SharedKey> keys_;
    std::vector<Entry> polygons_;
    std::vector<float> floats_;
};

class MeshHandler {
public:
    virtual ~MeshHandler() = default;

    virtual std::shared_ptr<MaterialData> FindMaterial(int64_t materialIndex) = 0;
    // Hands the material to the renderer on every call; keeps the first entry of an index.
    virtual void AddMaterialEntry(int64_t materialIndex, const std::shared_ptr<MaterialData>& entry) = 0;
    // Positions and normals hold 3 floats per corner, texture coordinates 2; the arrays
    // live only for the call.
    virtual void AddTriangles(int32_t cornerCount, const std::u16string& materialKey, const float* positions,
                              const float* normals, const float* uvs) = 0;
    virtual bool IsMaterialKnown(ModelerAPI::Material material) = 0;
    virtual std::u16string GetTextureFolder() = 0;
};

} // namespace MeshUtil

using MaterialEntryMap = std::map<int64_t, std::shared_ptr<MeshUtil::MaterialData>>;
using ElementSet = std::set<ModelerAPI::Element>;
