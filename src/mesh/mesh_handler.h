#pragma once
// What passes between mesh extraction and its two consumers, the live link and the
// archive exporter: the receiver of meshes and materials, and the records it receives.
#include "ModelerAPI.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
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

// The triangles of one polygon, as one AddTriangles call would pass them.
struct MeshData {
    int32_t indexCount = 0;
    std::u16string materialKey;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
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
