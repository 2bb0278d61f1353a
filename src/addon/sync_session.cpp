/*
 * Runs a sync session from start to stop and carries the host's 3D model to the renderer, one pass
 * at a time. StartSync first lets CanStart check the 3D window, project path, renderer connection
 * and renderer version. Only then does it check Start, enable the sync items, drop any old live
 * link, choose once or live mode, install the host handlers, run a first pass and turn view sync
 * on. StopSync and HandleRendererLost take these steps back down: drop the link, end view
 * following, clear the modes, remove the handlers and uncheck the menus. They share the globals of
 * sync_state.h, chiefly GlobalDirectLinker, and the palette copies the menu items' enabled flags
 * after each change.
 */
#include "addon/sync_session.h"

#include "ModelerAPI.hpp"
#include "addon/check_update_dialog.h"
#include "addon/menu_handlers.h"
#include "addon/menu_table.h"
#include "addon/named_command.h"
#include "addon/palette.h"
#include "addon/renderer_connection.h"
#include "addon/renderer_info.h"
#include "addon/sync_config.h"
#include "addon/sync_modes.h"
#include "addon/sync_state.h"
#include "addon/view_commands.h"
#include "bridge/zorvi_plugin_api.h"
#include "link/kvn_cancel.h"
#include "link/view_following.h"
#include "service/analytics.h"
#include "service/version_keeper.h"
#include "util/host_calls.h"
#include "util/host_queries.h"
#include "util/localized_text.h"
#include "util/logging.h"
#include "util/message_dialogs.h"
#include "util/scope_exit.h"

#include <exception>

namespace {

// The items a session enables and a stop disables; Start is not among them, so stopping leaves it
// usable.
constexpr uint16_t kSyncMenus[] = {MenuId::SyncOnce, MenuId::Live, MenuId::View, MenuId::Cameras,
                                   MenuId::Lights};
constexpr uint16_t kPaletteMenus[] = {MenuId::Start,   MenuId::SyncOnce, MenuId::Live,   MenuId::View,
                                      MenuId::Cameras, MenuId::Lights,   MenuId::Export, MenuId::Settings};
constexpr uint16_t kMessageDialog = 32611;
// GetZorviRenderStatus's answer while the renderer runs; any other value means it is not running,
// including the 0 answered when the bridge function is unbound.
constexpr int kRendererReady = 4;
constexpr API_ElementDBEventID kFirstPass = 3;
constexpr const char* kAddOnVersion = "1.2.0.0002";

// Elapsed time since the latest StartAnalyticsTimer call, as decimal text; CanStart and every pass
// restart the timer.
std::string TimerMs() {
    return std::to_string(GetAnalyticsTimerElapsedMs(nullptr));
}

} // namespace

// With no link it returns at once, so every stop path can call it without checking first.
void DropLiveLink() {
    if (!GlobalDirectLinker)
        return;
    GlobalDirectLinker->Reset();
    GlobalDirectLinker.reset();
}

void UncheckSessionMenus() {
    for (uint16_t menu : {MenuId::Start, MenuId::View, MenuId::Live})
        SetMenuItemChecked(menu, 1, false);
}

namespace {

// Exactly one of the two modes ends up on, and the Live item's check mirrors it: a config that
// IsLiveSyncConfig accepts gives once off, live on, and Live checked.
void ChooseSyncMode() {
    const nlohmann::json config = ReadSyncConfig();
    const bool live = IsLiveSyncConfig(config);
    SetOnceMode(!live);
    SetLiveMode(live);
    SetMenuItemChecked(MenuId::Live, 1, live);
}

bool StartIsChecked() {
    bool enabled = false, checked = false;
    GetMenuItemFlags(MenuId::Start, 1, &enabled, &checked);
    return checked;
}

// The checks that must pass before anything of the session changes; each failure has
// told the user why.
bool CanStart(std::string& version) {
    if (!Is3DWindowActive(true))
        return false;
    const auto path = GetProjectPathW(true);
    if (!path)
        return false;
    StartAnalyticsTimer(nullptr);
    if (!ConnectRenderer(path->c_str()))
        return false;
    version = ReadRendererVersion();
    if (IsRendererVersionSupported(version))
        return true;
    ShowAlert(-3, GetLocalizedUniString("kNotice", "Notice"),
              GetLocalizedUniString("kSucceedLive", "SucceedLive"), GS::UniString(),
              GetLocalizedUniString("kOK", "OK"), GS::UniString(), GS::UniString());
    return false;
}

// Offers a newer add-on once per host run, from the record as it is now: before the
// update service has answered, that is the network error with status 0.
void OfferUpdateOnce() {
    // Do_CheckUpdate gets a local copy, so whatever it changes in the record does not reach
    // GlobalVersionKeeper.
    VersionKeeper copy = GlobalVersionKeeper;
    Do_CheckUpdate(false, copy);
    UpdatePromptPending = false;
}

// Runs one pass of the live link on the model, creating the link on first use; the
// usage event names which it was.
void RunLinkPass(ModelerAPI::Model& model, API_ElementDBEventID event, API_Guid guid,
                 const std::string& version) {
    StartAnalyticsTimer(nullptr);
    const char* operation = "sync";
    // The model lives on SyncModelAndCamera's stack and ends with the pass, so each pass must give
    // the existing link the new one before link() runs.
    if (GlobalDirectLinker) {
        GlobalDirectLinker->SetModel(&model);
    } else {
        GlobalDirectLinker = std::make_unique<DirectLinker>(&model);
        operation = "first_sync";
    }
    // An exception here skips the usage event and reaches SyncModelAndCamera's handlers.
    GlobalDirectLinker->link(event, guid);
    TrackEvent("S_start",
               {{"duration", TimerMs()}, {"zorvi_version", version}, {"operation", std::string(operation)}},
               false);
}

} // namespace

bool RendererRuns() {
    int scratch = 0;
    return CallZorviOr(0, &ZorviPluginApi::GetZorviRenderStatus, &scratch) == kRendererReady;
}

bool IsSyncStarted() {
    return SyncStarted.load();
}
void SetSyncStarted(bool started) {
    SyncStarted.store(started);
}

void EnableSyncMenuItems(bool enabled) {
    for (uint16_t menu : kSyncMenus)
        SetMenuItemEnabled(menu, 1, enabled);
}

void UpdatePaletteButtons() {
    for (uint16_t menu : kPaletteMenus) {
        bool enabled = false, checked = false;
        GetMenuItemFlags(menu, 1, &enabled, &checked);
        ZORVICPalette::instance().setItemStatus(menu, enabled);
    }
}

GSErrCode StartSync(const API_MenuParams* params) {
    ScopeExit refresh([] { RefreshPalette(); });
    if (UpdatePromptPending.load())
        OfferUpdateOnce();
    if (!IsAddOnMenuItem(params))
        return NoError;
    // A checked Start turns this command into a stop.
    if (StartIsChecked())
        return StopSync(params);
    std::string version;
    if (!CanStart(version))
        return NoError;
    SetMenuItemChecked(MenuId::Start, 1, true);
    EnableSyncMenuItems(true);
    if (!Is3DWindowActive(true))
        return NoError;
    // A link left from a session that ended without a stop is dropped, so the first pass creates a
    // new one and reports first_sync.
    DropLiveLink();
    // The mode is set before the handlers are installed, since their callbacks depend on it.
    ChooseSyncMode();
    InstallHostHandlers(true);
    // The first pass's result is ignored; the session starts either way.
    SyncModelAndCamera(kFirstPass, API_Guid());
    // Every stop but the live link's own leaves view sync off, so this turns it on.
    SceneSync(params);
    ReportGAEventWithParams("P_ac_start",
                            {{"p_version", kAddOnVersion}, {"c_version", version}, {"first_time", TimerMs()}},
                            false);
    SetSyncStarted(true);
    return NoError;
}

GSErrCode StopSync(const API_MenuParams* params) {
    if (!IsAddOnMenuItem(params) || !Is3DWindowActive(true))
        return NoError;
    DropLiveLink();
    RunAsNamedCommand("DetachSync", "Stop Sync Function", [params] { return DetachSync(params); });
    EnableSyncMenuItems(false);
    const std::string version = ReadRendererVersion();
    ReportGAEventWithParams("P_ac_stop", {{"stop_click", ""}}, true);
    TrackEvent("S_start",
               {{"duration", TimerMs()}, {"zorvi_version", version}, {"operation", std::string("stop")}},
               false);
    SetSyncStarted(false);
    ViewSyncOn.exchange(false);
    SetLiveMode(false);
    UncheckSessionMenus();
    InstallHostHandlers(false);
    SetOnceMode(false);
    SetLiveMode(false);
    return NoError;
}

bool HandleRendererLost() {
    if (RendererRuns())
        return true;
    // Start is enabled again so the user can start a new session once the renderer is back.
    SetMenuItemEnabled(MenuId::Start, 1, true);
    EnableSyncMenuItems(false);
    ShowOKDialog(kMessageDialog, GetLocalizedUniString("kZorviInactive", "ZorviInactive3"),
                 GetLocalizedUniString("kPleaseRetry", "PleaseRetry"), GetLocalizedUniString("kOK", "OK"));
    DropLiveLink();
    DetachSightObserver();
    ViewSyncOn.exchange(false);
    SetOnceMode(false);
    SetLiveMode(false);
    InstallHostHandlers(false);
    UncheckSessionMenus();
    UpdatePaletteButtons();
    return false;
}

GSErrCode SyncModelAndCamera(API_ElementDBEventID event, API_Guid guid) {
    ScopeExit refresh([] { RefreshPalette(); });
    // A missing renderer ends the whole session here, and the pass is skipped with 0.
    if (!HandleRendererLost())
        return NoError;
    if (!Is3DWindowActiveForSync(true, event))
        return NoError;
    Modeler::Sight* sight = GetCurrentSight();
    if (sight == nullptr)
        return NoError;
    ModelerAPI::Model model;
    HostGetModel3D(sight, &model);
    const std::string version = ReadRendererVersion();
    try {
        RunLinkPass(model, event, guid, version);
    } catch (const KVN::Cancel&) {
        return HostErrCancelled;
    } catch (const std::exception& e) {
        SPDLOG_ERROR("The sync pass failed: {}", e.what());
        return HostErrGeneral;
    } catch (...) {
        SPDLOG_ERROR("The sync pass failed");
        return HostErrGeneral;
    }
    // Reached only after a successful pass; the ScopeExit refresh above runs on every return
    // anyway.
    UpdatePaletteButtons();
    return NoError;
}
