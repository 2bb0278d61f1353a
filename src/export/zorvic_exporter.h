#pragma once
// The archive exporter: one object serves one export of the host's 3D model into a
// ".zorvia" archive. It receives the meshes of the exported elements as a mesh handler
// and streams them into its own bridge session.
#include "ModelerAPI.hpp"
#include "bridge/zorvi_plugin_api.h"
#include "export/element_gathering.h"
#include "export/layer_structure.h"
#include "export/scratch_folder.h"
#include "export/zip_writer.h"
#include "mesh/mesh_handler.h"
#include "win/clock.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace KVN {

// Sends the usage event of an export; the add-on sets it at start-up, before any export.
using ExportUsageReporter = void (*)(bool selectedOnly, const char* group);
void SetExportUsageReporter(ExportUsageReporter reporter);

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
    // One model per kept element, grouped by layer in "groupinfo.json"; true when the
    // archive is complete at `archivePath`, the target otherwise left as it was.
    bool exportLayerStructureScene(const std::u16string& archivePath, bool selectedOnly);
    // Begins the element's node and writes every body with its materials; the node stays open.
    void exportElementWithMaterials(ModelerAPI::Element element, std::set<ModelerAPI::Material> materials);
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
    // The bridge can export and the scratch folder is made; false after telling the user.
    bool CanStart(const std::u16string& target, bool layered);
    bool OpenSession();
    // The mesh phase's progress and cancel test, at most once per 67 ms; true: stop.
    bool ThrottledCancelTest(int32_t value);
    // Packs the flat archive and puts it in place; false when cancelled or not written.
    bool WriteArchive(int32_t count);
    bool PlaceArchive();
    // Adds a file that the export or the bridge wrote in the scratch folder; false, with an
    // error line, when the file is missing or empty (a full disk) or cannot be packed.
    bool PackWritten(ZipWriter& zip, const std::u16string& entryName, const std::u16string& file);
    // The candidates' count, after their usage event; 0 after a notice. The selection's
    // GUIDs go to `selected`.
    int32_t ReadLayeredCandidates(bool selectedOnly, std::vector<GS::Guid>& selected);
    void GatherLayered(bool selectedOnly, const std::vector<GS::Guid>& selected, int32_t count);
    // Each entry of elementParts as a model of its own; stops when the bridge refuses a
    // session, which leaves `session` 0.
    void WriteLayeredModels(ZipWriter& zip, GroupInfo& groups);
    // One model; false when it is passed over or the bridge refused the next session.
    bool WriteLayeredModel(ZipWriter& zip, GroupInfo& groups, const ModelerAPI::Element& element,
                           const ElementSet& parts);
    // Tells the user that the bridge gave no session; always false.
    bool RefuseWithoutSession();
    // "groupinfo.json", the thumbnail and the archive put in place.
    bool FinishLayeredArchive(std::unique_ptr<ZipWriter> zip, const GroupInfo& groups, int32_t count);

    ModelerAPI::Model* model;
    ElementParts elementParts;
    MaterialEntryMap meshMaterials;
    MaterialEntryMap exportedMaterials;
    std::u16string archivePath;
    std::unique_ptr<ScratchFolder> scratch;
    std::u16string scratchArchivePath;
    std::u16string textureFolder;
    std::u16string infoJsonPath;
    std::u16string meshFilePath;
    std::u16string iconPath;
    std::u16string groupInfoPath;
    ZorviSession session = 0;
    win::SteadyTime lastUpdate{};
    // A model of the layered export whose files were not written: the archive is not whole.
    bool packFailed = false;
};

} // namespace KVN
