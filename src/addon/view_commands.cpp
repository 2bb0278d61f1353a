/*
 * Carries out the commands that act on the renderer's view and scene while a session runs, plus
 * DetachSync, the body of the stop command. The exported handlers wrap the bodies: SceneSync in a
 * named command, SyncCameras and SyncLights in GuardCallback. Each body sends through the live
 * link's bridge session, so cameras, lights and view following reach the renderer only while
 * GlobalDirectLinker exists. The usage events are reported without it. ViewSyncOn is shared with
 * sync_session.cpp, which clears it when a session stops or the renderer is lost.
 */
#include "addon/view_commands.h"

#include "addon/menu_handlers.h"
#include "addon/menu_table.h"
#include "addon/named_command.h"
#include "addon/palette.h"
#include "addon/renderer_connection.h"
#include "addon/sync_modes.h"
#include "addon/sync_session.h"
#include "addon/sync_state.h"
#include "link/camera_scenes.h"
#include "link/light_collection.h"
#include "link/view_following.h"
#include "service/analytics.h"
#include "service/statistics.h"
#include "util/host_calls.h"
#include "util/host_queries.h"
#include "util/scope_exit.h"
#include "util/string_conv.h"

#include "ModelerAPI.hpp"

namespace {

// Session 0 stands for no link; callers below reach the link's session only after checking that
// the link exists.
ZorviSession LiveLinkSession() {
    return GlobalDirectLinker ? GlobalDirectLinker->GetSession() : 0;
}

void ReportViewSwitch(bool on) {
    ReportGAEvent(on ? "P_ac_view_switch_on" : "P_ac_view_switch_off", false);
    TrackEvent("S_sync_view", {{"operation", std::string(on ? "sync" : "unsync")}}, false);
}

// Installed by InstallViewCommandHooks; the count goes out as int32_t in the usage event.
void ReportLights(int total, const std::vector<std::string>& kinds) {
    TrackEvent("S_sync_light", {{"value_number", static_cast<int32_t>(total)}}, false);
    RecordLightStatistics(total, kinds);
}

// The camera events are sent only when the host can list the cameras.
void ReportCameraCount(int count) {
    GS::Array<GS::Guid> guids;
    // The listed guids are not used; only the listing's success gates the events.
    if (ListCameraElements(&guids) != NoError)
        return;
    ReportGAEventWithParams("P_ac_send_scenes", {{"number", std::to_string(count)}}, false);
    TrackEvent("S_sync_camera", {{"value_number", static_cast<int32_t>(count)}}, false);
}

GSErrCode SendCameras(const API_MenuParams* params) {
    if (!CheckRendererActive() || !IsAddOnMenuItem(params))
        return NoError;
    const auto path = GetProjectPathW(true);
    if (!path)
        return NoError;
    int count = 0;
    // Without a live link count stays 0, and 0 is still reported when the cameras can be listed.
    if (GlobalDirectLinker)
        count = SendCameraScenes(path->c_str(), LiveLinkSession());
    ReportCameraCount(count);
    return NoError;
}

// The lights of the current view's 3D model; without a sight nothing is sent.
void SendLightsOfView(const std::u16string& path, const std::string& rootGroup) {
    Modeler::Sight* sight = GetCurrentSight();
    if (sight == nullptr)
        return;
    ModelerAPI::Model model;
    HostGetModel3D(sight, &model);
    SendLightsXml(path.c_str(), rootGroup.c_str(), LiveLinkSession(), model);
}

GSErrCode SendLights(const API_MenuParams* params) {
    if (!IsAddOnMenuItem(params) || !CheckRendererActive())
        return NoError;
    bool teamwork = false;
    const auto path = GetProjectPath(true, &teamwork);
    if (!path)
        return NoError;
    // A teamwork project uses one fixed group name; any other uses its file's name.
    const std::string rootGroup = teamwork ? "Project Lights" : RootGroupName(UniStringToString(*path));
    if (GlobalDirectLinker)
        SendLightsOfView(UniStringToWString(*path), rootGroup);
    ReportGAEventWithParams("P_ac_send_lights", {{"from", ""}, {"number", ""}}, false);
    return NoError;
}

} // namespace

// For C:\proj\House.v2.pln the separator is the last backslash and the last full stop lies past
// it, so the answer is House.v2; for /a.b/House the only full stop lies in the folder, so the
// answer is House.
std::string RootGroupName(const std::string& projectPath) {
    const size_t separator = projectPath.find_last_of("\\/");
    const size_t start = separator == std::string::npos ? 0 : separator + 1;
    const size_t dot = projectPath.rfind('.');
    // A full stop in a folder's name is no extension.
    if (dot == std::string::npos || dot < start)
        return projectPath.substr(start);
    return projectPath.substr(start, dot - start);
}

GSErrCode ToggleViewSync(const API_MenuParams* params) {
    if (!IsAddOnMenuItem(params))
        return NoError;
    // Set after the item check, so a foreign item's call returns without refreshing the palette.
    ScopeExit refresh([] { RefreshPalette(); });
    Modeler::Sight* sight = GetCurrentSight();
    if (sight == nullptr)
        return NoError;
    if (ViewSyncOn.load())
        DetachSightObserver();
    else if (GlobalDirectLinker)
        AttachSightObserver(sight, LiveLinkSession());
    // The flag flips even when there was no live link to attach.
    const bool on = !ViewSyncOn.load();
    ViewSyncOn.exchange(on);
    SetMenuItemChecked(MenuId::View, 1, on);
    ReportViewSwitch(on);
    return NoError;
}

GSErrCode DetachSync(const API_MenuParams* params) {
    if (!IsAddOnMenuItem(params))
        return NoError;
    DetachSightObserver();
    InstallHostHandlers(false);
    UpdatePaletteButtons();
    // Reported as a switch to off even when view sync was not on.
    ReportViewSwitch(false);
    return NoError;
}

void InstallViewCommandHooks() {
    SetLightsReporter(&ReportLights);
}

// Wrapped as a named command, the same way StopSync wraps DetachSync.
GSErrCode SceneSync(const API_MenuParams* params) {
    return RunAsNamedCommand("SceneSync", "Scene Sync Function", [params] { return ToggleViewSync(params); });
}

GSErrCode SyncCameras(const API_MenuParams* params) {
    return GuardCallback("SyncCameras", [params] { return SendCameras(params); });
}

GSErrCode SyncLights(const API_MenuParams* params) {
    return GuardCallback("SyncLights", [params] { return SendLights(params); });
}
