#pragma once
// What mesh extraction hands the live link for a category element, kept instead of sent: its
// triangles until they go into the cache, its materials until the category's node is open.
#include "mesh/mesh_handler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class NodeRecorder final : public MeshUtil::MeshHandler {
public:
    explicit NodeRecorder(MeshUtil::MeshHandler& linker) : linker_(linker) {}

    std::shared_ptr<MeshUtil::MaterialData> FindMaterial(int64_t materialIndex) override {
        return linker_.FindMaterial(materialIndex);
    }
    void AddMaterialEntry(int64_t materialIndex,
                          const std::shared_ptr<MeshUtil::MaterialData>& entry) override {
        materials_.emplace_back(materialIndex, entry);
    }
    void AddTriangles(int32_t cornerCount, const std::u16string& materialKey, const float* positions,
                      const float* normals, const float* uvs) override {
        meshes.Add(cornerCount, materialKey, positions, normals, uvs);
    }
    bool IsMaterialKnown(ModelerAPI::Material material) override { return linker_.IsMaterialKnown(material); }
    std::u16string GetTextureFolder() override { return linker_.GetTextureFolder(); }

    // The held materials, in the order they came.
    const std::vector<std::pair<int64_t, std::shared_ptr<MeshUtil::MaterialData>>>& HeldMaterials() const {
        return materials_;
    }

    MeshUtil::MeshData meshes;

private:
    MeshUtil::MeshHandler& linker_;
    std::vector<std::pair<int64_t, std::shared_ptr<MeshUtil::MaterialData>>> materials_;
};
