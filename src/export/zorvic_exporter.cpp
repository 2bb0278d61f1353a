/*
 * Runs the flat export of the host model into an archive, and serves as the mesh handler that
 * forwards materials and triangles to a bridge session. exportScene checks the bridge functions,
 * makes the scratch folder, opens a session, sends every material, then each element's node with
 * its mesh bodies while ThrottledCancelTest reports progress. WriteArchive packs the thumbnail,
 * textures, info.json and the mesh file the bridge saves into an archive in the scratch folder,
 * then moves it over the target. Every later step uses the paths PrepareScratch sets, and the
 * scratch folder is removed however the export ends.
 */
#include "export/zorvic_exporter.h"

#include "export/archive_layout.h"
#include "export/exporter_common.h"
#include "export/zip_writer.h"
#include "mesh/material_conversion.h"
#include "mesh/mesh_extraction.h"
#include "util/host_calls.h"
#include "util/localized_text.h"
#include "util/logging.h"
#include "util/message_dialogs.h"
#include "util/scope_exit.h"
#include "util/string_conv.h"
#include "win/files.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>

namespace KVN {
namespace {

// About 15 progress updates per second at most; quicker calls do not reach the host.
constexpr auto kProgressInterval = std::chrono::milliseconds(67);
// Null until SetExportUsageReporter runs; ReportExportUsage then does nothing.
ExportUsageReporter exportUsageReporter = nullptr;

std::u16string ParentFolder(const std::u16string& path) {
    // Either slash ends the folder: "C:\\a/b.zorvia" gives "C:\\a", and a bare "b.zorvia" gives
    // ".", the current folder.
    size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string(u".") : path.substr(0, slash);
}

} // namespace

// Every bridge function the export calls: without one of them it cannot write a mesh file.
bool BridgeCanExport(bool layered) {
    const ZorviPluginApi& api = GetZorviPluginApi();
    bool common = api.SetSyncMode && api.CreateSession && api.ExportStart && api.AddMaterial &&
                  api.ZorviBeginNode && api.MaxAddTriangles && api.ZorviEndNode && api.SaveToFile &&
                  api.ExportEnd;
    // The layered export also needs DestroySession and MaxDeleteNode; the flat one needs
    // ZorviSetSceneSettings, which OpenSession calls.
    return common &&
           (layered ? api.DestroySession && api.MaxDeleteNode : api.ZorviSetSceneSettings != nullptr);
}

void ShowBridgeRefused() {
    ShowNotice("kPleaseInstallZorvi", "PleaseInstallZorvi");
}

void ShowNotice(const char* key, const char* defaultText) {
    ShowAlert(-3, GetLocalizedUniString("kNotice", "Notice"), GetLocalizedUniString(key, defaultText), {},
              GetLocalizedUniString("kOK", "OK"), {}, {});
}

// The report of an export that failed on the way, as the export dialog gives it.
void ShowFailure() {
    ShowAlert(-3, GetLocalizedUniString("kFail", "Fail"),
              GetLocalizedUniString("kUnknownIssue", "UnknownIssue"), {}, GetLocalizedUniString("kOK", "OK"),
              {}, {});
}

GS::UniString HostText(const char* text) {
    return GS::UniString(text, GS::CC_Default);
}

void SetExportUsageReporter(ExportUsageReporter reporter) {
    exportUsageReporter = reporter;
}

// "group" is "0" for the plain export, "1" for the layered one.
void ReportExportUsage(bool selectedOnly, const char* group) {
    if (exportUsageReporter != nullptr)
        exportUsageReporter(selectedOnly, group);
}

std::shared_ptr<MeshUtil::MaterialData> MAExporter::FindMaterial(int64_t materialIndex) {
    auto it = meshMaterials.find(materialIndex);
    return it == meshMaterials.end() ? nullptr : it->second;
}

void MAExporter::AddMaterialEntry(int64_t materialIndex,
                                  const std::shared_ptr<MeshUtil::MaterialData>& entry) {
    if (!entry)
        return;
    CallZorvi(&ZorviPluginApi::AddMaterial, session, entry->name.c_str(), entry->xml.c_str());
    // emplace keeps the first entry stored for an index, though the bridge is sent this one as
    // well.
    meshMaterials.emplace(materialIndex, entry);
}

void MAExporter::AddTriangles(int32_t cornerCount, const std::u16string& materialKey, const float* positions,
                              const float* normals, const float* uvs) {
    // Three corners make a triangle: 9 corners send 3, and a remainder of 1 or 2 corners is
    // dropped by the division.
    CallZorvi(&ZorviPluginApi::MaxAddTriangles, session, materialKey.c_str(),
              static_cast<int32_t>(static_cast<uint32_t>(cornerCount / 3)), positions, normals, uvs, 2);
}

bool MAExporter::IsMaterialKnown(ModelerAPI::Material) {
    return false;
}

std::u16string MAExporter::GetTextureFolder() {
    return textureFolder;
}

int32_t MAExporter::beginElementNode(ModelerAPI::Element element) {
    int32_t bodies = element.GetMeshBodyCount();
    std::u16string name = GuidText(element.GetElemGuid());
    // The GUID text is passed both as the node's name and as its second text.
    CallZorvi(&ZorviPluginApi::ZorviBeginNode, session, name.c_str(), kIdentityTransform, name.c_str(), true);
    return bodies;
}

void MAExporter::exportElement(ModelerAPI::Element element) {
    int32_t bodies = beginElementNode(element);
    // Mesh bodies are numbered from 1 to the count.
    for (int32_t b = 1; b <= bodies; ++b) {
        ModelerAPI::MeshBody body;
        element.GetMeshBody(b, &body);
        MeshUtil::WriteMeshBody(body, *this);
    }
    CallZorvi(&ZorviPluginApi::ZorviEndNode, session);
}

bool MAExporter::PrepareScratch(const std::u16string& target) {
    archivePath = target;
    // The scratch folder lies inside the target's folder, so the final move stays on one volume.
    scratch = ScratchFolder::Make(ParentFolder(target));
    if (!scratch)
        return false;
    const std::u16string& folder = scratch->Path();
    scratchArchivePath = folder + u"/archive.zorvia";
    // The trailing slash is kept for the mesh code; exportMaterials strips it to make the folder.
    textureFolder = folder + u"/zorvi_texture/";
    infoJsonPath = folder + u"/info.json";
    meshFilePath = folder + u"/1.zorvimesh";
    iconPath = folder + u"/icon.png";
    groupInfoPath = folder + u"/groupinfo.json";
    return true;
}

void MAExporter::RemoveScratch() {
    // Destroying the ScratchFolder unlocks it and removes it with every file inside.
    scratch.reset();
}

bool MAExporter::OpenSession() {
    int syncMode = 1;
    CallZorvi(&ZorviPluginApi::SetSyncMode, &syncMode);
    // 0 is both the fallback of the call and a refused session, so either means no session.
    session = CallZorviOr<ZorviSession>(0, &ZorviPluginApi::CreateSession);
    if (session == 0)
        return false;
    CallZorvi(&ZorviPluginApi::ExportStart, session);
    CallZorvi(&ZorviPluginApi::ZorviSetSceneSettings, session, 100.0f, 3, 0);
    return true;
}

bool MAExporter::RefuseWithoutSession() {
    spdlog::error("Export: the bridge gave no session");
    ShowBridgeRefused();
    return false;
}

bool MAExporter::CanStart(const std::u16string& target, bool layered) {
    if (!BridgeCanExport(layered)) {
        spdlog::error("Export: the bridge lacks a function the export needs");
        ShowBridgeRefused();
        return false;
    }
    // Made only after the bridge check passes, so a missing bridge function leaves no folder
    // behind.
    if (!PrepareScratch(target)) {
        ShowFailure();
        return false;
    }
    return true;
}

bool MAExporter::exportScene(const std::u16string& target, bool selectedOnly) {
    TimedScope timing("Export scene");
    if (!CanStart(target, false))
        return false;
    // Set only after CanStart succeeded, so every later return, a cancel included, removes the
    // scratch folder.
    ScopeExit removeScratch([this] { RemoveScratch(); });
    if (!OpenSession())
        return RefuseWithoutSession();
    HostInitProcessWindow(GetLocalizedUniString("kExportZORVIA", "ExportZORVIA"), 3, 0);
    // Declared after removeScratch, so the progress window closes before the scratch folder is
    // removed.
    ScopeExit closeWindow([] { HostCloseProcessWindow(); });
    exportMaterials();
    int32_t count = selectedOnly ? exportSelectElements() : exportElements();
    // An empty model or selection has already shown its notice, so no failure alert follows.
    if (count == 0)
        return false;
    ReportExportUsage(selectedOnly, "0");
    return WriteArchive(count);
}

bool MAExporter::WriteArchive(int32_t count) {
    TimedScope timing("Zip zorvia");
    // The packing phase counts up to 100: 1 now, 60 once info.json is packed, 100 when done.
    HostSetNextProcessPhase(HostText("Almost done..."), 100, true);
    HostSetProcessValue(1);
    std::unique_ptr<ZipWriter> zip = ZipWriter::Create(scratchArchivePath);
    if (!zip) {
        ShowFailure();
        return false;
    }
    AddThumbnail(*zip, count, iconPath);
    AddTexturesToZip(*zip, exportedMaterials, 0, u"textures");
    // Packed before the cancel test; its result is checked only together with the mesh file below.
    const bool infoPacked = WriteInfoJson(infoJsonPath) && PackWritten(*zip, u"info.json", infoJsonPath);
    HostSetProcessValue(60);
    // A cancel returns without an alert; the ZipWriter's destructor removes its part file, then
    // removeScratch the folder.
    if (HostIsProcessCanceled() != 0)
        return false;
    CallZorvi(&ZorviPluginApi::SaveToFile, session, meshFilePath.c_str());
    // Each step runs only if the ones before it succeeded, so the target is replaced only after
    // the scratch archive was closed whole.
    if (!infoPacked || !PackWritten(*zip, u"1.zorvimesh", meshFilePath) || !zip->Close() ||
        !PlaceArchive()) {
        ShowFailure();
        return false;
    }
    // The bridge's export is ended only on success; every failure returns with the session open.
    CallZorvi(&ZorviPluginApi::ExportEnd, session);
    HostSetProcessValue(100);
    return true;
}

bool MAExporter::PlaceArchive() {
    if (win::MoveFileExW(scratchArchivePath.c_str(), archivePath.c_str(),
                         win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_WRITE_THROUGH))
        return true;
    spdlog::error("Export: cannot put the archive in place at {}", WStringToUtf8(archivePath));
    return false;
}

bool MAExporter::PackWritten(ZipWriter& zip, const std::u16string& entryName, const std::u16string& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(win::SystemPath(file), ec);
    // A size of 0 counts as not written, since a full disk can leave the file created but empty.
    if (!ec && size > 0 && zip.AddFile(entryName, file))
        return true;
    spdlog::error("Export: {} was not written whole", WStringToUtf8(file));
    return false;
}

bool MAExporter::exportMaterials() {
    TimedScope timing("Export materials");
    std::u16string folder = textureFolder.substr(0, textureFolder.size() - 1);
    // Without the folder the materials still go, only without their images.
    bool folderMade = win::PathExists(folder) || win::CreateDirectoryW(folder.c_str());
    const Int32 n = model->GetMaterialCount();
    HostSetNextProcessPhase(GetLocalizedUniString("kExportingMaterials", "ExportingMaterials"), n, true);
    for (Int32 i = 1; i <= n; ++i) {
        ModelerAPI::AttributeIndex index(ModelerAPI::MaterialAttributeType, i);
        ModelerAPI::Material material;
        model->GetMaterial(index.GetIndex(), &material);
        auto converted = MeshUtil::ConvertMaterialByIndex(material, index.GetIndex(), textureFolder);
        // A material that cannot be converted is skipped, with no progress update or cancel test
        // for it.
        if (!converted)
            continue;
        CallZorvi(&ZorviPluginApi::AddMaterial, session, converted->name.c_str(), converted->xml.c_str());
        // Keyed by the material index; WriteArchive packs the textures of these entries.
        exportedMaterials[i] = converted;
        HostSetProcessValue(i);
        if (HostIsProcessCanceled() != 0)
            return false;
    }
    return folderMade;
}

bool MAExporter::ThrottledCancelTest(int32_t value) {
    win::SteadyTime now = win::SteadyNow();
    // E.g. 40 ms after lastUpdate nothing is asked of the host and the export goes on; at 67 ms or
    // more the value is shown and the cancel state read.
    if (now - lastUpdate < kProgressInterval)
        return false;
    lastUpdate = now;
    HostSetProcessValue(value);
    return HostIsProcessCanceled() == HostErrCancelled;
}

int32_t MAExporter::exportElements() {
    TimedScope timing("Export elements");
    lastUpdate = win::SteadyNow();
    const Int32 n = model->GetElementCount();
    if (n == 0) {
        ShowNotice("kExportObjectEmpty", "ExportObjectEmpty");
        return 0;
    }
    HostSetNextProcessPhase(HostText("Exporting Mesh..."), n, true);
    HostSetProcessValue(1);
    for (Int32 i = 1; i <= n; ++i) {
        ModelerAPI::Element element;
        model->GetElement(i, &element);
        // Invalid elements are skipped yet still counted in n, which is returned even after a
        // cancel stops the loop.
        if (element.IsInvalid())
            continue;
        exportElement(element);
        if (ThrottledCancelTest(i))
            break;
    }
    return n;
}

int32_t MAExporter::exportSelectElements() {
    TimedScope timing("Export elements");
    HostSelectionInfo info;
    GS::Array<API_Neig> selection;
    GSErrCode read = HostGetSelection(&info, &selection, true, true, 0);
    // The marquee handle in info goes unused, so it is freed at once, before any early return.
    BMKillHandle(&info.marquee);
    const int32_t count = info.selectedCount;
    if (read != NoError || selection.IsEmpty() || count <= 0) {
        ShowNotice("KExportNoObject", "ExportNoObject");
        return 0;
    }
    lastUpdate = win::SteadyNow();
    HostSetNextProcessPhase(HostText("Exporting Mesh..."), count, true);
    HostSetProcessValue(0);
    // The record's count may claim more entries than the array holds.
    const size_t entries = std::min(static_cast<size_t>(count), selection.size());
    // Example: a count of 5 with 3 array entries reads only 3.
    for (size_t i = 0; i < entries; ++i)
        GatherCandidate(*model, selection[i].guid, ExportKind::Selection, elementParts);
    if (elementParts.empty()) {
        ShowNotice("KExportNoObject", "ExportNoObject");
        return 0;
    }
    for (const auto& [element, parts] : elementParts) {
        exportElement(element);
        for (const ModelerAPI::Element& part : parts)
            exportElement(part);
        // The value stays at count, the phase's maximum, on every test.
        if (ThrottledCancelTest(count))
            break;
    }
    // Cleared so a later gathering into elementParts starts empty.
    elementParts.clear();
    return count;
}

} // namespace KVN
