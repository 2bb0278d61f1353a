/*
 * Runs the About dialog and the update dialog, both built on one CheckUpdateDialog. Each entry
 * point installs a click handler that captures the local dialog, and onButtonClick forwards clicks
 * to it through GuardCallback. Each handler posts a close request and then acts: the About dialog
 * starts the update check, and the offer reports the choice to analytics and opens the download
 * address. Do_CheckUpdate chooses between the offer, the up-to-date notice and the network error
 * from the keeper's status code.
 */
#include "addon/check_update_dialog.h"

#include "addon/menu_handlers.h"
#include "service/analytics.h"
#include "util/callback_guard.h"
#include "util/localized_text.h"
#include "util/message_dialogs.h"
#include "util/res_module.h"

#include <fmt/format.h>

#include <string>

namespace {

constexpr short kDialogResID = 32600;
constexpr uint16_t kLatestNotice = 32602;
constexpr uint16_t kUpgradeFailure = 32603;
constexpr uint16_t kNetworkError = 32610;
constexpr short kMessageWidth = 500;
constexpr short kMessageHeight = 80;
constexpr int kAnswered = 200;
constexpr short kFirstButton = 1;
constexpr short kSecondButton = 2;

GS::UniString Text(const char* key, const char* defaultText) {
    return GetLocalizedUniString(key, defaultText);
}

GS::UniString Host(const std::string& text) {
    return GS::UniString(text.c_str());
}

GS::UniString OKText() {
    return Text("kOK", "OK");
}

// Reports the choice twice: as a GA event carrying both versions, and as a tracked S_management
// event carrying the operation.
void ReportUpdateChoice(const char* event, const char* operation, const VersionKeeper& keeper) {
    GAParams params = {{"current_version", "1.2.0.0002"}, {"latest_version", keeper.getLatestVersion()}};
    ReportGAEventWithParams(event, std::move(params), false);
    TrackEvent("S_management", {{"operation", std::string(operation)}}, false);
}

// The close request is posted before anything else. When openDownloadAddress answers false, the
// upgrade-failure box is shown.
void UpdateNow(CheckUpdateDialog& dialog, const VersionKeeper& keeper) {
    dialog.PostCloseRequest(DG::ModalDialog::Accept);
    ReportUpdateChoice("P_ac_update_download", "upgrade", keeper);
    if (!keeper.openDownloadAddress())
        ShowOKDialog(kUpgradeFailure, Text("kUpgradeFailure", "UpgradeFailure"),
                     Text("kUpgradeFailureDesc", "UpgradeFailured"), OKText());
}

void RemindLater(CheckUpdateDialog& dialog, const VersionKeeper& keeper) {
    dialog.PostCloseRequest(DG::ModalDialog::Cancel);
    ReportUpdateChoice("P_ac_update_remind_later", "uninstall  cancel", keeper);
}

// Sets the labels and a two-line message with the latest and current versions, then enlarges the
// message item to fit. Invoke runs the dialog modally, so the click handler must already be set.
void ShowUpdateOffer(CheckUpdateDialog& dialog, const VersionKeeper& keeper) {
    dialog.SetTitle(Text("kCheckForUpdate", "CheckUpdated"));
    SetDialogItem1Text(dialog, Text("kUpdateNow", "UpdateNow"));
    SetDialogItem2Text(dialog, Text("kRemiderLater", "UpdateLater"));
    SetDialogItem3Text(
        dialog, FormatToUniString("{}{}\n{}{}",
                                  GetLocalizedText("kLatestZorviSyncAvailable", "LatestZorviSyncAvailable"),
                                  Host(keeper.getLatestVersion()),
                                  GetLocalizedText("kCurrentZorviSyncVersion", "CurrentZorviSyncVersion"),
                                  Host(keeper.getCurrentVersion())));
    CheckUpdateDialog::SetMessageSize(dialog);
    dialog.Invoke();
}

} // namespace

// Binds the items with ids 1 to 4. AttachToAllItems makes clicks reach onButtonClick, and the
// destructor detaches again.
CheckUpdateDialog::CheckUpdateDialog()
    : DG::ModalDialog(HostGetResModule(), kDialogResID, HostGetResModule()), firstButton(*this, kFirstButton),
      secondButton(*this, kSecondButton), message(*this, 3), banner(*this, 4) {
    SetTitle(Text("kAbout", "AboutZorvi"));
    AttachToAllItems(*this);
}

CheckUpdateDialog::~CheckUpdateDialog() {
    DetachFromAllItems(*this);
}

// With no handler set, a click does nothing.
void CheckUpdateDialog::onButtonClick(const DG::ButtonClickEvent& ev) {
    GuardCallback("CheckUpdateDialog::onButtonClick", [&] {
        if (handler_)
            handler_(ev);
        return NoError;
    });
}

void CheckUpdateDialog::SetMessageSize(CheckUpdateDialog& dialog) {
    dialog.message.SetSize(kMessageWidth, kMessageHeight);
}

void SetDialogItem1Text(CheckUpdateDialog& dialog, const GS::UniString& text) {
    dialog.firstButton.SetText(text);
}
void SetDialogItem2Text(CheckUpdateDialog& dialog, const GS::UniString& text) {
    dialog.secondButton.SetText(text);
}
void SetDialogItem3Text(CheckUpdateDialog& dialog, const GS::UniString& text) {
    dialog.message.SetText(text);
}

// fmt::runtime lets the format come in at run time. The GS strings enter as their ToCStr text.
GS::UniString FormatToUniString(const char* format, const std::string& a, const GS::UniString& b) {
    return GS::UniString(fmt::format(fmt::runtime(format), a, b.ToCStr()).c_str());
}

GS::UniString FormatToUniString(const char* format, const std::string& a, const GS::UniString& b,
                                const std::string& c, const GS::UniString& d) {
    return GS::UniString(fmt::format(fmt::runtime(format), a, b.ToCStr(), c, d.ToCStr()).c_str());
}

// The handler captures the local dialog by reference. That holds because Invoke runs modally
// inside this function. The first button closes with Accept and then calls CheckUpdateNow; the
// second closes with Cancel.
void Do_AboutZORVIC(VersionKeeper keeper) {
    CheckUpdateDialog dialog;
    GS::UniString message = Text("kCurrentZorviSyncVersion", "CurrentZorviSyncVersion");
    message.Append(Host(keeper.getCurrentVersion()));
    SetDialogItem3Text(dialog, message);
    dialog.SetClickHandler([&dialog](const DG::ButtonClickEvent& ev) {
        if (ev.GetSource() == &dialog.firstButton) {
            dialog.PostCloseRequest(DG::ModalDialog::Accept);
            CheckUpdateNow();
        } else if (ev.GetSource() == &dialog.secondButton) {
            dialog.PostCloseRequest(DG::ModalDialog::Cancel);
        }
    });
    SetDialogItem1Text(dialog, Text("kCheckUpdate", "CheckUpdate"));
    SetDialogItem2Text(dialog, Text("kCancel", "Cancel"));
    dialog.Invoke();
}

// The handler captures the by-value keeper by reference, which is valid only while this call runs.
// Only the offer branch invokes the dialog; the other branches show message boxes and leave it
// unshown. Examples: 200 with an update shows the offer; 200 without one shows nothing unless
// showIfLatest is set; 404 shows the error with "404".
bool Do_CheckUpdate(bool showIfLatest, VersionKeeper keeper) {
    CheckUpdateDialog dialog;
    dialog.SetClickHandler([&dialog, &keeper](const DG::ButtonClickEvent& ev) {
        if (ev.GetSource() == &dialog.firstButton)
            UpdateNow(dialog, keeper);
        else if (ev.GetSource() == &dialog.secondButton)
            RemindLater(dialog, keeper);
    });
    const int status = keeper.getStatusCode();
    if (status == kAnswered && keeper.isUpdateAvailable()) {
        ShowUpdateOffer(dialog, keeper);
    } else if (status == kAnswered) {
        if (showIfLatest)
            ShowOKDialog(kLatestNotice, Text("kNotice", "Notice"),
                         FormatToUniString("{}{}",
                                           GetLocalizedText("kTipLatestVersionInstalled", "VersionInstalled"),
                                           Host(keeper.getCurrentVersion())),
                         OKText());
    } else {
        ShowOKDialog(kNetworkError, Text("kError", "Error"),
                     FormatToUniString("{}{}", GetLocalizedText("kNetworkFailureDesc", "NetworkError"),
                                       Host(std::to_string(status))),
                     OKText());
    }
    // The answer is true whichever branch ran.
    return true;
}
