/*
 * Shows the export options dialog and runs the archive export from it or, in builds without it,
 * directly. Both paths build the host's 3D model of the current view, get the archive's path from
 * AskExportPath and hand both to KVN::MAExporter. ExportChosen builds the model before asking for
 * the path, while ExportWithoutOptions asks for the path and checks its folder first. Failures
 * thrown by the export are logged and turned into a host error code or a failure notice, so none
 * reaches the host.
 */
#include "addon/export_dialog.h"

#include "ModelerAPI.hpp"
#include "export/exporter_common.h"
#include "export/zorvic_exporter.h"
#include "link/kvn_cancel.h"
#include "util/host_calls.h"
#include "util/host_queries.h"
#include "util/localized_text.h"
#include "util/message_dialogs.h"
#include "util/res_module.h"
#include "util/string_conv.h"
#include "win/files.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace {

constexpr short kExportDialog = 32609;
constexpr short kSelectionItem = 1;
constexpr short kLayersItem = 2;
constexpr short kExportItem = 3;
constexpr uint16_t kFileNameDialog = 32622;
constexpr uint16_t kDeniedReadWriteDialog = 32619;
// Access mode passed to _waccess, asking for both read and write permission.
constexpr int kReadWrite = 6;

void ShowExportSucceeded() {
    KVN::ShowNotice("kSucceedToExportZorvia", "SucceedToExportZorvia");
}

// The archive type as the host knows it; added to the registry on first use.
FTM::TypeID ArchiveFileType(FTM::FileTypeManager& manager) {
    FTM::FileType type(nullptr, "zorvia", 0, 0, 0, nullptr, nullptr, true);
    FTM::TypeID id = FTM::FileTypeManager::SearchForType(type, FTM::RootGroup);
    // Searching first means the type is registered only once; later calls find it and return the
    // same id.
    return id != FTM::UnknownType ? id : manager.AddType(type, FTM::RootGroup);
}

// A name that is empty or only an extension would leave the archive without a file name.
bool IsUsableFileName(const IO::Location& file) {
    IO::Name name;
    file.GetLastLocalName(&name);
    const std::string text = UniStringToString(name.ToString());
    // For example "a.zorvia" passes, while "" and ".zorvia" are refused.
    return !text.empty() && text.front() != '.';
}

// The folder that holds the archive can be read and written.
bool ArchiveFolderWritable(const std::u16string& archivePath) {
    const std::u16string folder = archivePath + u"/../";
    // Appending "/../" to the archive's path names the folder that holds it, and a zero answer
    // from _waccess means access was granted.
    return win::_waccess(folder.c_str(), kReadWrite) == 0;
}

// The host's 3D model of the current view.
ModelerAPI::Model BuildModel() {
    ModelerAPI::Model model;
    HostGetModel3D(GetCurrentSight(), &model);
    return model;
}

} // namespace

void Do_Export() {
    ExportDialog dialog;
    dialog.GetSelectionBox().SetText(GetLocalizedUniString("KSelectedObject", "SelectedObject"));
    dialog.GetLayersBox().SetText(GetLocalizedUniString("KPreservelayerStructure", "PreservelayerStructure"));
    dialog.GetExportButton().SetText(GetLocalizedUniString("kExport", "Export"));
    dialog.Invoke();
}

std::u16string AskExportPath() {
    DG::FileDialog dialog(DG::FileDialog::Save);
    FTM::FileTypeManager manager("ZORVIA files");
    const FTM::TypeID type = ArchiveFileType(manager);
    dialog.SetTitle(GS::UniString("Export as ..."));
    dialog.AddFilter(type, 0);
    // A cancelled save dialog gives the empty path, which callers read as nothing to export.
    if (!dialog.Invoke())
        return {};
    const IO::Location& file = dialog.GetSelectedFile(0);
    if (!IsUsableFileName(file)) {
        ShowOKDialog(kFileNameDialog, GetLocalizedUniString("kFail", "Fail"),
                     GetLocalizedUniString("kFileNameEmpty", "FileNameEmpty"),
                     GetLocalizedUniString("kOK", "OK"));
        return {};
    }
    GS::UniString path;
    file.ToPath(&path);
    return UniStringToWString(path);
}

GSErrCode ExportWithoutOptions() {
    const std::u16string path = AskExportPath();
    // Cancelling the save dialog or refusing the folder is not an error for the host, so both
    // cases answer NoError.
    if (path.empty())
        return NoError;
    if (!ArchiveFolderWritable(path)) {
        ShowOKDialog(kDeniedReadWriteDialog,
                     GetLocalizedUniString("kFilePermissionDenied", "DeniedReadWrite"),
                     GetLocalizedUniString("kRetryWithAdminPrivilege", "RetryWithAdminPrivilege"),
                     GetLocalizedUniString("kOK", "OK"));
        return NoError;
    }
    try {
        ModelerAPI::Model model = BuildModel();
        KVN::MAExporter exporter(&model);
        // Exports the whole model, flat: the selection-only flag is false and no layer structure
        // is kept. No success notice is shown when the exporter reports false.
        if (exporter.exportScene(path, false))
            ShowExportSucceeded();
    } catch (const KVN::Cancel&) {
        // A cancel answers the host's cancel code rather than a general error, and it is not
        // logged.
        return HostErrCancelled;
    } catch (const std::exception& e) {
        spdlog::error("Export: {}", e.what());
        return HostErrGeneral;
    } catch (...) {
        spdlog::error("Export: unknown exception");
        return HostErrGeneral;
    }
    return NoError;
}

ExportDialog::ExportDialog()
    : DG::ModalDialog(HostGetResModule(), kExportDialog, HostGetResModule()),
      selectedOnly_(*this, kSelectionItem), layers_(*this, kLayersItem), export_(*this, kExportItem) {
    SetTitle(GetLocalizedUniString("KEportSetting", "ExportSetting"));
    AttachToAllItems(*this);
    selectedOnly_.Attach(static_cast<DG::CheckItemObserver&>(*this));
    layers_.Attach(static_cast<DG::CheckItemObserver&>(*this));
}

ExportDialog::~ExportDialog() {
    // Detaches in the reverse order of attaching, before the items and the dialog are destroyed.
    layers_.Detach(static_cast<DG::CheckItemObserver&>(*this));
    selectedOnly_.Detach(static_cast<DG::CheckItemObserver&>(*this));
    DetachFromAllItems(*this);
}

// A failure thrown from the model or the export ends the dialog as a failed export: it
// must not reach the host's dialog dispatch.
void ExportDialog::onButtonClick(const DG::ButtonClickEvent& ev) {
    // Only the Export button acts; clicks from any other item are ignored.
    if (ev.GetSource() != &export_)
        return;
    try {
        ExportChosen();
        return;
    } catch (const std::exception& e) {
        spdlog::error("Export: {}", e.what());
    } catch (...) {
        spdlog::error("Export: unknown exception");
    }
    // Reached only after a thrown failure: the dialog closes as accepted and a failure notice
    // follows.
    PostCloseRequest(Accept);
    KVN::ShowFailure();
}

// The model is built before the save dialog opens, as the host's export always did.
void ExportDialog::ExportChosen() {
    const bool selectedOnly = selectedOnly_.IsChecked();
    const bool layers = layers_.IsChecked();
    // The checkbox states are read first, and the model is built even if the user then cancels the
    // save dialog.
    ModelerAPI::Model model = BuildModel();
    KVN::MAExporter exporter(&model);
    const std::u16string path = AskExportPath();
    // Cancelling the save dialog returns with the options dialog still open.
    if (path.empty())
        return;
    // With layers checked the archive keeps one group per layer; in either case selectedOnly
    // limits it to the selection.
    const bool exported = layers ? exporter.exportLayerStructureScene(path, selectedOnly)
                                 : exporter.exportScene(path, selectedOnly);
    // Closes the dialog whether or not the exporter reported success; the notice is shown only
    // when it returns true.
    PostCloseRequest(Accept);
    if (exported)
        ShowExportSucceeded();
}
