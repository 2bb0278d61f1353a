/*
 * Runs the Settings command. It first makes sure the add-on's application-data folder exists and
 * allows reading and writing, then shows SettingDialog, whose edit field starts with the stored
 * texture folder. Browse fills the field from a folder chooser without storing anything. Only Save
 * hands the text to SettingMgr, and the dialog closes as accepted only when that succeeds. Both
 * the folder check and a failed save show the same denied-access message.
 */
#include "addon/settings_dialog.h"

#include "util/callback_guard.h"
#include "util/localized_text.h"
#include "util/message_dialogs.h"
#include "util/res_module.h"
#include "util/setting_mgr.h"
#include "util/string_conv.h"
#include "win/files.h"
#include "win/known_folders.h"
#include "win/module.h"

#include <optional>
#include <string>

namespace {

constexpr short kSettingDialog = 32608;
constexpr uint16_t kDeniedReadWriteDialog = 32618;
constexpr short kLabelItem = 1;
constexpr short kFolderItem = 2;
constexpr short kBrowseItem = 3;
constexpr short kSaveItem = 4;
constexpr short kCancelItem = 5;
// Mode values for _waccess: 0 tests whether the path exists, 6 tests for read and write access.
constexpr int kExists = 0;
constexpr int kReadWrite = 6;

// "<application data>/ZORVIC/" in a buffer of MAX_PATH characters, terminator included.
// None when the application-data folder is unknown or the name does not fit: a cut name
// would be some other folder.
std::optional<std::u16string> SettingsFolderName() {
    char16_t appData[win::MAX_PATH] = {};
    if (!win::SHGetSpecialFolderPathW(nullptr, appData, win::CSIDL_APPDATA, false) || appData[0] == 0)
        return std::nullopt;
    std::u16string folder = std::u16string(appData) + u"/ZORVIC/";
    // The size does not count the terminator, so a name of exactly MAX_PATH characters already
    // does not fit.
    if (folder.size() >= win::MAX_PATH)
        return std::nullopt;
    return folder;
}

bool SettingsFolderWritable() {
    std::optional<std::u16string> folder = SettingsFolderName();
    if (!folder)
        return false;
    if (win::_waccess(folder->c_str(), kExists) == -1)
        win::_wmkdir(folder->c_str());
    // False also when the folder exists but does not allow both reading and writing.
    return win::_waccess(folder->c_str(), kReadWrite) == 0;
}

void ShowDeniedReadWrite() {
    ShowOKDialog(
        kDeniedReadWriteDialog, GetLocalizedUniString("kFilePermissionDenied", "DeniedReadWrite"),
        GetLocalizedUniString("kRetryWithAdminPrivilegeOrUseDefaultTexturePath", "UseDefaultTexturePath"),
        GetLocalizedUniString("kOK", "OK"));
}

} // namespace

// The title is set in the constructor; the label and button texts are set here, after
// construction.
void Do_Settings() {
    if (!SettingsFolderWritable()) {
        ShowDeniedReadWrite();
        return;
    }
    SettingDialog dialog;
    dialog.GetLabel().SetText(GetLocalizedUniString("kTexturesFolder", "TexturesFolder"));
    dialog.GetSaveButton().SetText(GetLocalizedUniString("kSave", "Save"));
    dialog.GetCancelButton().SetText(GetLocalizedUniString("kCancel", "Cancel"));
    dialog.Invoke();
}

SettingDialog::SettingDialog()
    : DG::ModalDialog(HostGetResModule(), kSettingDialog, HostGetResModule()), label_(*this, kLabelItem),
      folder_(*this, kFolderItem), browse_(*this, kBrowseItem), save_(*this, kSaveItem),
      cancel_(*this, kCancelItem) {
    SetTitle(GetLocalizedUniString("kSettings", "Settings"));
    AttachToAllItems(*this);
    // The stored folder is UTF-8 text and is converted for the edit field.
    folder_.SetText(GS::UniString(SettingMgr::getTextureFolder().c_str(), GS::CC_UTF8));
}

SettingDialog::~SettingDialog() {
    DetachFromAllItems(*this);
}

void SettingDialog::onButtonClick(const DG::ButtonClickEvent& ev) {
    GuardCallback("SettingDialog::onButtonClick", [&] {
        if (ev.GetSource() == &browse_)
            Browse();
        else if (ev.GetSource() == &save_)
            Save();
        else if (ev.GetSource() == &cancel_)
            PostCloseRequest(Cancel);
        return NoError;
    });
}

void SettingDialog::Browse() {
    DG::FolderDialog chooser;
    if (!chooser.Invoke())
        return;
    GS::UniString path;
    // A folder that cannot be turned into a path leaves the field as it was.
    if (chooser.GetFolder().ToPath(&path) == NoError)
        folder_.SetText(path);
}

// A folder that could not be stored keeps the dialog open, so that the user learns of it
// and can pick another folder or cancel.
void SettingDialog::Save() {
    // The field's text is converted to UTF-8, the form setTextureFolder takes, and is passed on as
    // typed.
    std::string folder = WStringToUtf8(UniStringToWString(folder_.GetText()));
    if (SettingMgr::setTextureFolder(folder))
        PostCloseRequest(Accept);
    else
        ShowDeniedReadWrite();
}
