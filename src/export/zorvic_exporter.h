#pragma once
// The archive exporter: one object serves one export of the host's 3D model into a
// ".zorvia" archive. It receives the meshes of the exported elements as a mesh handler
// and streams them into its own bridge session.
#include "ModelerAPI.hpp"
#include "bridge/zorvi_plugin_api.h"
#include "export/element_gathering.h"
#include "mesh/mesh_handler.h"
#include "win/clock.h"

#include <cstdint>
#include <string>

namespace KVN {

class MAExporter : public MeshUtil::MeshHandler {
public:
    explicit MAExporter(ModelerAPI::Model* model) : model(model) {}
    // Leaves the bridge session open: the bridge keeps sessions that are never destroyed.
    ~MAExporter() override = default;

    std::shared_ptr<MeshUtil::MaterialData> FindMaterial(int64_t materialIndex) override;
    void AddMaterialEntry(int64_t materialIndex,
                          const std::shared_ptr<MeshUtil::MaterialData>& entry) override;
    void AddTriangles(int32_t cornerCount, const std::u16string& materialKey, const float* positions,
                      const float* normals, const float* uvs) override;
    bool IsMaterialKnown(ModelerAPI::Material material) override;
    std::u16string GetTextureFolder() override;

    // Opens the element's node named by its GUID; answers its mesh body count.
    int32_t beginElementNode(ModelerAPI::Element element);
    // The element's node with every mesh body in it.
    void exportElement(ModelerAPI::Element element);

    // The flat archive of the whole model or of the selection. True when the archive is
    // complete at `archivePath`; false when the export stopped, the target then left as
    // it was.
    bool exportScene(const std::u16string& archivePath, bool selectedOnly);
    // False when the texture folder cannot be made or a cancel request came.
    bool exportMaterials();
    // The model's element count (0 after the empty-model notice).
    int32_t exportElements();
    // The selection's count (0 after the nothing-selected notice).
    int32_t exportSelectElements();

private:
    // Derives the scratch paths in a fresh folder beside the archive; false when the
    // folder cannot be made.
    bool PrepareScratch(const std::u16string& archivePath);
    void RemoveScratch();
    bool OpenSession();
    // The mesh phase's progress and cancel test, at most once per 67 ms; true: stop.
    bool ThrottledCancelTest(int32_t value);
    // Packs the flat archive and puts it in place; false when cancelled or not written.
    bool WriteArchive(int32_t count);
    bool PlaceArchive();

    ModelerAPI::Model* model;
    ElementParts elementParts;
    MaterialEntryMap meshMaterials;
    MaterialEntryMap exportedMaterials;
    std::u16string archivePath;
    std::u16string scratchFolder;
    std::u16string scratchArchivePath;
    std::u16string textureFolder;
    std::u16string infoJsonPath;
    std::u16string meshFilePath;
    std::u16string iconPath;
    ZorviSession session = 0;
    win::SteadyTime lastUpdate{};
};

} // namespace KVN
