/*
 * Connects the add-on to the renderer through the bridge, and tells the user in localized message
 * boxes why a connection failed. ConnectRenderer sets the sync mode, asks the bridge to start the
 * renderer's link and then opens the mesh-sync client. Only the result meaning the installation
 * was not found leads to ConnectWithInstallFolder. It reads a folder from installation.cfg and,
 * when that folder does not link, runs Install_Dialog and stores the chosen folder for the next
 * attempt. Install_Dialog keeps a folder only after the bridge takes it as the render path, while
 * IsRendererVersionSupported and CheckRendererActive are separate checks on the renderer.
 */
#include "addon/renderer_connection.h"

#include "bridge/zorvi_plugin_api.h"
#include "util/callback_guard.h"
#include "util/localized_text.h"
#include "util/message_dialogs.h"
#include "util/res_module.h"
#include "util/string_conv.h"
#include "win/files.h"
#include "win/known_folders.h"
#include "win/module.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

constexpr uint16_t kConnectErrorDialog = 32611;
constexpr uint16_t kSetPathDialog = 32623;
constexpr uint16_t kPathErrorDialog = 32624;
constexpr short kOKButtonItem = 1;
constexpr short kMessageItem = 2;
constexpr short kChooseButtonItem = 3;

// Result codes of the bridge as this file compares them. kNoBridgeResult is the answer CallZorviOr
// is told to give when the bridge is not there, and in ConnectionMessage it falls to the default
// text.
constexpr int kConnected = 0;
constexpr int kInstallationNotFound = 3;
constexpr int kNoBridgeResult = -1; // without the bridge nothing can start
constexpr int kRendererReady = 4;
// Characters that fgetws reads per call in ReadInstallFolder, terminator included.
constexpr int kInstallLineSize = 260;
// The longest folder that one line of the installation file gives back whole.
constexpr size_t kLongestInstallFolder = kInstallLineSize - 1;

struct Text {
    const char* key;
    const char* defaultText;
};

// Maps a bridge result to a message key and its fallback text. Codes 2 and 4 share one message,
// and every unlisted code, -1 included, gets the unknown-issue text. ConnectRenderer never passes
// 0 or 3 here, since those take their own paths.
Text ConnectionMessage(int result) {
    switch (result) {
    case 1:
        return {"kPleaseInstallLatestZorvi", "PleaseInstallLatestZorvi"};
    case 2:
    case 4:
        return {"kQuitRenderModeOrRetryLater", "QuitRenderModeOrRetryLater"};
    case 5:
        return {"kRenderUpdate", "RenderUpdate"};
    case 6:
        return {"kUserOperCancelled", "UserOperCancelled"};
    case 8:
        return {"kNetworkFailureDesc", "NetworkError"};
    default:
        return {"kUnknownIssue", "UnknownIssue"};
    }
}

GS::UniString Localized(Text text) {
    return GetLocalizedUniString(text.key, text.defaultText);
}

// The connection's message box, built before the result is known and left unshown when
// the renderer is reached.
class ConnectionMessageDialog {
public:
    ConnectionMessageDialog() : dialog_(kConnectErrorDialog) {
        dialog_.SetTitle(GetLocalizedUniString("kZorviStartUpFailure", "ZorviStartError"));
    }

    void Show(Text message) {
        dialog_.GetMessage().SetText(Localized(message));
        dialog_.GetButton().SetText(GetLocalizedUniString("kOK", "OK"));
        dialog_.Invoke();
    }

private:
    OKDialog dialog_;
};

struct FileCloser {
    void operator()(FILE* file) const { win::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// "<application data>/ZORVIC", which is made when missing so that a fresh profile can
// store the installation folder. None when the application-data folder is unknown: the
// file would otherwise land at the root of the drive.
std::optional<std::u16string> InstallationFileFolder() {
    // Zero-filled, so a call that fails and a call that writes nothing both end in the empty-name
    // test below.
    char16_t appData[win::MAX_PATH] = {};
    if (!win::SHGetSpecialFolderPathW(nullptr, appData, win::CSIDL_APPDATA, false) || appData[0] == 0)
        return std::nullopt;
    std::u16string folder = std::u16string(appData) + u"/ZORVIC";
    // A folder that cannot be made is not reported here. The open of installation.cfg then fails,
    // and the user gets the install message.
    if (!win::PathExists(folder)) win::CreateDirectoryW(folder.c_str());
    return folder;
}

bool IsLineEnd(char16_t c) {
    return c == u'\n' || c == u'\r';
}

// A folder of none, from a line too long, never reaches the bridge. An empty folder, read from an
// empty file, is still passed to SetZorviRenderPath.
bool LinkWithInstallFolder(const std::optional<std::u16string>& folder, const char16_t* projectFilePath) {
    if (!folder || !CallZorviOr(false, &ZorviPluginApi::SetZorviRenderPath, folder->c_str()))
        return false;
    // The link is started again with the new path. Only kConnected counts, and a missing bridge
    // answers -1.
    return CallZorviOr(kNoBridgeResult, &ZorviPluginApi::StartLinkZorviRender, projectFilePath) == kConnected;
}

void StoreInstallFolder(const std::u16string& file, const std::u16string& folder) {
    // Mode "w" truncates, so the chosen folder replaces the line the file held.
    FILE* out = win::_wfopen(file.c_str(), u"w");
    bool written = out && win::fputws(folder.c_str(), out) >= 0;
    // fclose flushes, so a failing close also counts as not written. The file is closed whenever
    // it was opened.
    if (out && win::fclose(out) != 0)
        written = false;
    if (!written)
        spdlog::error("The renderer's folder cannot be stored in {}", WStringToUtf8(file));
}

// The installation could not be found: the folder stored earlier, else the user's choice.
bool ConnectWithInstallFolder(ConnectionMessageDialog& message, const char16_t* projectFilePath) {
    auto folder = InstallationFileFolder();
    // With no folder the path stays empty and the open below is skipped, so the user gets the
    // install message.
    std::u16string path = folder ? *folder + u"/installation.cfg" : u"";
    // Mode "a+" creates the file when it is absent, so a first run finds an empty file rather than
    // a missing one.
    File file(folder ? win::_wfopen(path.c_str(), u"a+") : nullptr);
    if (!file) {
        message.Show({"kPleaseInstallLatestZorvi", "PleaseInstallLatestZorvi"});
        return false;
    }
    if (LinkWithInstallFolder(ReadInstallFolder(file.get()), projectFilePath)) return true;

    Install_Dialog dialog(kSetPathDialog);
    dialog.SetTitle(GetLocalizedUniString("kSetZorviPath", "SetZorviPath"));
    bool chosen = dialog.Invoke();
    // The handle is closed before StoreInstallFolder opens the same path again for writing.
    file.reset();
    if (chosen)
        StoreInstallFolder(path, dialog.getPath());
    // Even after a folder is stored the answer is false. The user is asked to retry, and the next
    // attempt reads the stored folder back from the file.
    message.Show({"kQuitRenderModeOrRetryLater", "QuitRenderModeOrRetryLater"});
    return false;
}

// Parses as std::stoi does: leading spaces are skipped and text after the digits is ignored, so
// "7abc" gives 7. No digits, or a value beyond int, gives none.
std::optional<int> ToInt(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return std::nullopt;
}

} // namespace

// A read that gets nothing, as on an empty file or an error, gives an empty folder rather than
// none.
std::optional<std::u16string> ReadInstallFolder(FILE* file) {
    char16_t line[kInstallLineSize] = {};
    if (!win::fgetws(line, kInstallLineSize, file))
        return std::u16string();
    std::u16string folder = line;
    if (!folder.empty() && !IsLineEnd(folder.back())) { // the buffer is full, or the file ends
        char16_t next[3] = {};                          // room for a surrogate pair
        // One more read tells a full buffer from a last line that has no line end. When more text
        // follows, the answer is none, so a cut folder is never returned. A following line end, or
        // the end of the file, keeps the text. For example, 259 characters followed by "\n" are
        // kept whole.
        if (win::fgetws(next, 3, file) && !IsLineEnd(next[0]))
            return std::nullopt;
    }
    // Strips CR and LF in any order, so a CRLF line yields the bare folder.
    while (!folder.empty() && IsLineEnd(folder.back()))
        folder.pop_back();
    return folder;
}

bool ConnectRenderer(const char16_t* projectFilePath) {
    int syncMode = 1;
    CallZorvi(&ZorviPluginApi::SetSyncMode, &syncMode);
    // The result of starting the link is not used; only the client's result below decides.
    CallZorviOr(kNoBridgeResult, &ZorviPluginApi::StartLinkZorviRender, projectFilePath);
    int result = CallZorviOr(kNoBridgeResult, &ZorviPluginApi::ZorviInitMeshSyncClient, "127.0.0.1", 37856,
                             12121, "Archicad");
    // Made before the branches, so every failure path shows the same titled box.
    ConnectionMessageDialog message;
    if (result == kConnected)
        return true;
    if (result == kInstallationNotFound)
        return ConnectWithInstallFolder(message, projectFilePath);
    message.Show(ConnectionMessage(result));
    return false;
}

// The three items are bound by their resource indices. The dialog observes all of them so that
// onButtonClick receives their clicks, and the destructor detaches them again.
Install_Dialog::Install_Dialog(uint16_t resID)
    : DG::ModalDialog(HostGetResModule(), static_cast<short>(resID), HostGetResModule()),
      okButton_(*this, kOKButtonItem), chooseButton_(*this, kChooseButtonItem),
      message_(*this, kMessageItem) {
    AttachToAllItems(*this);
}

Install_Dialog::~Install_Dialog() { DetachFromAllItems(*this); }

// The resource's "OK" button only closes the dialog; a folder is taken only through
// the chooser.
void Install_Dialog::onButtonClick(const DG::ButtonClickEvent& ev) {
    GuardCallback("Install_Dialog::onButtonClick", [&] {
        if (ev.GetSource() == &okButton_)
            PostCloseRequest(Cancel);
        else if (ev.GetSource() == &chooseButton_)
            ChooseFolder();
        return NoError;
    });
}

// A cancelled chooser leaves the dialog open and path_ unchanged.
void Install_Dialog::ChooseFolder() {
    DG::FolderDialog chooser;
    if (!chooser.Invoke()) return;
    GS::UniString text;
    chooser.GetFolder().ToPath(&text);
    std::u16string folder = UniStringToWString(text);
    // The limit is what one line of installation.cfg gives back whole, so a stored folder reads
    // back uncut. A longer folder gets the error box.
    bool storable = folder.size() <= kLongestInstallFolder;
    // The bridge must accept the folder before it is kept. A refusal also shows the error box and
    // keeps the dialog open for another choice.
    if (storable && CallZorviOr(false, &ZorviPluginApi::SetZorviRenderPath, folder.c_str())) {
        path_ = folder;
        PostCloseRequest(Accept);
        return;
    }
    ShowOKDialog(kPathErrorDialog, GetLocalizedUniString("kInvalidZorviRenderPathTitle", "ZorviPathSetError"),
                 GetLocalizedUniString("kInvalidZorviRenderPathDesc", "InvalidZorviRenderPath"),
                 GetLocalizedUniString("kOK", "OK"));
}

// The major number is the text up to the first dot, and the minor number is the text between the
// first and second dots. With no dot, the minor number is the whole text. So "3" reads as 3 and 3
// and passes, "2" fails, "2.7.1" gives 2 and 7 and passes, and "2.6" fails.
bool IsRendererVersionSupported(const std::string& version) {
    size_t firstDot = version.find('.');
    std::string majorText = version.substr(0, firstDot);
    std::string minorText = version;
    if (firstDot != std::string::npos) {
        size_t secondDot = version.find('.', firstDot + 1);
        // The length between the two dots. npos takes the rest of the text.
        size_t length = secondDot == std::string::npos ? std::string::npos : secondDot - firstDot - 1;
        minorText = version.substr(firstDot + 1, length);
    }
    auto major = ToInt(majorText);
    auto minor = ToInt(minorText);
    if (!major || !minor) return false;
    return *major > 2 || (*major == 2 && *minor > 6);
}

// scratch receives an output that is not used. Only a status of 4 counts as ready, and a missing
// bridge answers 0.
bool CheckRendererActive() {
    int scratch = 0;
    if (CallZorviOr(0, &ZorviPluginApi::GetZorviRenderStatus, &scratch) == kRendererReady) return true;
    ShowOKDialog(kConnectErrorDialog, GetLocalizedUniString("kZorviInactive", "ZorviInactive3"),
                 GetLocalizedUniString("kPleaseRetry", "PleaseRetry"), GetLocalizedUniString("kOK", "OK"));
    return false;
}
