// The layer-structured archive: every kept element becomes a model of its own, with its
// own session, mesh file, descriptor and textures in a folder named by its GUID.
#include "export/archive_layout.h"
#include "export/exporter_common.h"
#include "export/zorvic_exporter.h"
#include "mesh/mesh_extraction.h"
#include "mesh/texture_images.h"
#include "util/host_calls.h"
#include "util/localized_text.h"
#include "util/logging.h"
#include "util/scope_exit.h"
#include "util/string_conv.h"
#include "win/files.h"

#include <spdlog/spdlog.h>

#include <fstream>

namespace KVN {
namespace {

// Counts above this refuse the export, while exactly 20000 still runs. For a selection this is the
// host's selected count; otherwise it is the model's element count.
constexpr int32_t kMaxLayeredCandidates = 20000;

// The memo's info text as UTF-8; empty when the memo cannot be read.
std::string MemoTitle(const GS::Guid& guid) {
    // The memo is disposed whether or not the read succeeded.
    HostElementMemo memo;
    std::string title;
    if (HostGetElementMemo(guid, &memo) == NoError && memo.elemInfoString != nullptr)
        title = memo.elemInfoString->ToCStr(0, GS::MaxUSize, GS::CC_UTF8);
    HostDisposeElementMemo(&memo);
    return title;
}

int32_t LayerOf(const GS::Guid& guid) {
    HostElementRecord record;
    record.header.guid = guid;
    HostGetElement(&record);
    return record.header.layer;
}

void SetSyncMode(int mode) {
    CallZorvi(&ZorviPluginApi::SetSyncMode, &mode);
}

// False, after an error line, when the file cannot be opened or its bytes did not all
// reach it (a full disk shows at the close).
bool WriteGroupInfo(const GroupInfo& groups, const std::u16string& path) {
    std::ofstream out;
    win::OpenFileStream(out, path, std::ios::binary | std::ios::trunc);
    const bool opened = out.is_open();
    if (opened) {
        groups.Write(out);
        // Closing flushes the buffered bytes, so a write error that appears only then still sets
        // the fail bit tested below.
        out.close();
    }
    if (opened && !out.fail())
        return true;
    spdlog::error("Export: cannot write {}", WStringToUtf8(path));
    return false;
}

} // namespace

void MAExporter::exportElementWithMaterials(ModelerAPI::Element element,
                                            std::set<ModelerAPI::Material> materials) {
    // beginElementNode opens the element's node and returns its mesh body count; the bodies are
    // then written one by one, starting at 1.
    int32_t bodies = beginElementNode(element);
    for (int32_t b = 1; b <= bodies; ++b) {
        ModelerAPI::MeshBody body;
        element.GetMeshBody(b, &body);
        MeshUtil::WriteMeshBodyWithMaterials(body, *this, materials, textureFolder);
    }
}

bool MAExporter::exportLayerStructureScene(const std::u16string& target, bool selectedOnly) {
    TimedScope timing("Export scene");
    // The start is checked before anything else, so a refused start registers no scratch removal
    // and opens no progress window.
    if (!CanStart(target, true))
        return false;
    // Guards and locals go in reverse order of declaration. On any return the sync mode is
    // restored first, the zip writer is destroyed, the progress window closes, and the scratch
    // files go last.
    ScopeExit removeScratch([this] { RemoveScratch(); });
    HostInitProcessWindow(GetLocalizedUniString("kExportZORVIA", "ExportZORVIA"), 3, 0);
    ScopeExit closeWindow([] { HostCloseProcessWindow(); });
    std::vector<GS::Guid> selected;
    // A zero means a notice was already shown, whether for no candidates or for the limit.
    int32_t count = ReadLayeredCandidates(selectedOnly, selected);
    if (count == 0)
        return false;
    GroupInfo groups;
    // Fills elementParts; an empty map afterwards means nothing passed the layered rules.
    GatherLayered(selectedOnly, selected, count);
    if (elementParts.empty()) {
        ShowNotice("KExportNoObject", "ExportNoObject");
        return false;
    }
    std::unique_ptr<ZipWriter> zip = ZipWriter::Create(scratchArchivePath);
    if (!zip) {
        ShowFailure();
        return false;
    }
    // Sync is switched off only once a zip writer exists, so the earlier returns leave the mode
    // untouched.
    SetSyncMode(0);
    // The mode is process-wide: a live link running later must find it back at 1.
    ScopeExit restoreSyncMode([] { SetSyncMode(1); });
    // This is the first session; WriteLayeredModel replaces it after each model.
    session = CallZorviOr<ZorviSession>(0, &ZorviPluginApi::CreateSession);
    if (session == 0)
        return RefuseWithoutSession();
    CallZorvi(&ZorviPluginApi::ExportStart, session);
    // Models that share a material find its image already in the scratch folder.
    MeshUtil::TextureWriteMemo textureMemo(textureFolder);
    WriteLayeredModels(*zip, groups);
    // If a session could not be recreated partway through, the loop stopped early and the export
    // ends here.
    if (session == 0)
        return RefuseWithoutSession();
    return FinishLayeredArchive(std::move(zip), groups, count);
}

int32_t MAExporter::ReadLayeredCandidates(bool selectedOnly, std::vector<GS::Guid>& selected) {
    int32_t count = 0;
    if (selectedOnly) {
        HostSelectionInfo info;
        GS::Array<API_Neig> selection;
        GSErrCode read = HostGetSelection(&info, &selection, true, true, 0);
        BMKillHandle(&info.marquee);
        // A failed read or an empty array counts as nothing selected, and a negative count becomes
        // 0. Example: a count of 5 over a 3-entry array takes 3 GUIDs but returns 5 for the limit
        // and thumbnail checks.
        count = read == NoError && !selection.IsEmpty() ? std::max(info.selectedCount, 0) : 0;
        // The record's count may claim more entries than the array holds.
        for (size_t i = 0; i < std::min(static_cast<size_t>(count), selection.size()); ++i)
            selected.push_back(selection[i].guid);
        if (count == 0) {
            ShowNotice("KExportNoObject", "ExportNoObject");
            return 0;
        }
    } else {
        // This counts every element in the model, whether or not it will be kept.
        count = model->GetElementCount();
        if (count <= 0) {
            ShowNotice("kExportObjectEmpty", "ExportObjectEmpty");
            return 0;
        }
    }
    // Reached only with candidates and before the limit check, so an over-limit attempt is still
    // reported.
    ReportExportUsage(selectedOnly, "1");
    if (count > kMaxLayeredCandidates) {
        ShowNotice("kExportQuantityLimit", "ExportQuantityLimit");
        return 0;
    }
    return count;
}

void MAExporter::GatherLayered(bool selectedOnly, const std::vector<GS::Guid>& selected, int32_t count) {
    TimedScope timing("Export elements");
    if (selectedOnly) {
        for (const GS::Guid& guid : selected)
            GatherCandidate(*model, guid, ExportKind::Layered, elementParts);
        return;
    }
    // Model indices run from 1 to count; invalid slots are skipped before the lookup.
    for (Int32 i = 1; i <= count; ++i) {
        ModelerAPI::Element element;
        model->GetElement(i, &element);
        if (!element.IsInvalid())
            GatherCandidate(*model, element.GetElemGuid(), ExportKind::Layered, elementParts);
    }
}

void MAExporter::WriteLayeredModels(ZipWriter& zip, GroupInfo& groups) {
    // The phase's maximum is the number of kept elements.
    HostSetNextProcessPhase(HostText("Exporting Mesh..."), static_cast<int32_t>(elementParts.size()), true);
    HostSetProcessValue(0);
    int32_t written = 0;
    for (const auto& [element, parts] : elementParts) {
        // Because written++ is a post-increment, the first written model sets the value to 0, and
        // skipped elements do not advance it.
        if (WriteLayeredModel(zip, groups, element, parts))
            HostSetProcessValue(written++);
        // A lost session ends the loop, and the clear below drops the remaining elements.
        if (session == 0)
            break;
    }
    elementParts.clear();
}

bool MAExporter::WriteLayeredModel(ZipWriter& zip, GroupInfo& groups, const ModelerAPI::Element& element,
                                   const ElementSet& parts) {
    // The material map is emptied before each model, so earlier models' materials never reach this
    // model's AddTexturesToZip call.
    meshMaterials.clear();
    // An element with parts is written even when it has no polygons of its own.
    if (parts.empty() && HasNoPolygons(element))
        return false;
    const GS::Guid guid = element.GetElemGuid();
    std::string title = MemoTitle(guid);
    // This is checked before any node is written, so a skipped element leaves the session
    // untouched.
    if (title.empty())
        return false;
    exportElementWithMaterials(element, {});
    for (const ModelerAPI::Element& part : parts)
        exportElementWithMaterials(part, {});
    const std::u16string folder = GuidText(guid);
    zip.AddFolder(folder);
    const int32_t layer = LayerOf(guid);
    const std::string layerName = GetLayerName(layer);
    const std::string layerId = GetLayerIdText(layer);
    // Each model's mesh file holds only its own nodes: a fresh session per model.
    CallZorvi(&ZorviPluginApi::ZorviEndNode, session);
    // Every model saves to the same scratch mesh path, and each file is packed below before the
    // next model overwrites it.
    CallZorvi(&ZorviPluginApi::SaveToFile, session, meshFilePath.c_str());
    CallZorvi(&ZorviPluginApi::ExportEnd, session);
    CallZorvi(&ZorviPluginApi::DestroySession, session);
    // A failed recreate returns before anything of this element is packed and leaves session at 0,
    // which stops the caller's loop.
    session = CallZorviOr<ZorviSession>(0, &ZorviPluginApi::CreateSession);
    if (session == 0)
        return false;
    CallZorvi(&ZorviPluginApi::ExportStart, session);
    CallZorvi(&ZorviPluginApi::MaxDeleteNode, session, folder.c_str());
    // A failed pack is only recorded in packFailed, which refuses the archive in
    // FinishLayeredArchive, so later models are still written.
    if (!PackWritten(zip, folder + u"/1.zorvimesh", meshFilePath))
        packFailed = true;
    groups.AddModel(WStringToUtf8(folder), title, layerId, layerName);
    // Each model's info.json gets a fresh product id and is written before it is packed; a failed
    // write skips the pack.
    if (!WriteInfoJson(infoJsonPath) || !PackWritten(zip, folder + u"/info.json", infoJsonPath))
        packFailed = true;
    AddTexturesToZip(zip, meshMaterials, 1, folder + u"/textures");
    return true;
}

bool MAExporter::FinishLayeredArchive(std::unique_ptr<ZipWriter> zip, const GroupInfo& groups,
                                      int32_t count) {
    TimedScope timing("Zip zorvia");
    // A 100-step phase: it shows 1 now and 100 once the archive is placed.
    HostSetNextProcessPhase(HostText("Almost done..."), 100, true);
    HostSetProcessValue(1);
    // groupinfo.json is written to disk before the thumbnail and the packing, and a failed write
    // stops before any of them.
    if (!WriteGroupInfo(groups, groupInfoPath)) {
        ShowFailure();
        return false;
    }
    // The thumbnail threshold uses the candidate count, not the number of models written.
    AddThumbnail(*zip, count, iconPath);
    // The checks run in order: an earlier pack failure, the groupinfo pack, closing the zip, then
    // placing the archive. The archive is placed only when all of the earlier steps succeeded.
    if (packFailed || !PackWritten(*zip, u"groupinfo.json", groupInfoPath) || !zip->Close() ||
        !PlaceArchive()) {
        ShowFailure();
        return false;
    }
    HostSetProcessValue(100);
    // Ends the session that was opened after the last model.
    CallZorvi(&ZorviPluginApi::ExportEnd, session);
    return true;
}

} // namespace KVN
