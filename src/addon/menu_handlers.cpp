#include "addon/menu_handlers.h"

#include "addon/check_update_dialog.h"
#include "addon/export_dialog.h"
#include "addon/named_command.h"
#include "addon/sync_modes.h"
#include "addon/sync_session.h"
#include "build/build_values.h"
#include "service/version_keeper.h"
#include "util/callback_guard.h"
#include "util/host_queries.h"

namespace {

// Runs a menu command's body when the host asks for the item it registered (index 1).
template <class Body> GSErrCode MenuCommand(const char* name, const API_MenuParams* params, Body&& body) {
    return GuardCallback(name, [&]() -> GSErrCode {
        if (params == nullptr || params->menuItemRef.itemIndex != 1)
            return NoError;
        return body();
    });
}

// Exporting needs the 3D window and its sight; the builds without the options dialog ask
// for the archive at once.
GSErrCode RunExportCommand() {
    if (!Is3DWindowActive(true) || GetCurrentSight() == nullptr)
        return NoError;
    if (!kBuild.hasExportOptions)
        return ExportWithoutOptions();
    Do_Export();
    return NoError;
}

} // namespace

GSErrCode StartZorvi(const API_MenuParams* params) {
    return GuardCallback("StartZorvi", [&] { return StartSync(params); });
}
GSErrCode SyncOnce(const API_MenuParams* params) {
    return MenuCommand("SyncOnce", params, [] { return SyncOnceCommand(), NoError; });
}
GSErrCode ToggleLiveMode(const API_MenuParams* params) {
    return MenuCommand("ToggleLiveMode", params, [] { return ToggleLiveModeCommand(), NoError; });
}
GSErrCode ExportModel(const API_MenuParams* params) {
    return MenuCommand("ExportModel", params, RunExportCommand);
}
GSErrCode AboutZORVIC(const API_MenuParams* params) {
    return RunAsNamedCommand("AboutZORVIC", "AboutZORVIC Function", [params] {
        if (IsAddOnMenuItem(params))
            Do_AboutZORVIC(GlobalVersionKeeper);
        return NoError;
    });
}

bool CheckUpdateNow() {
    return Do_CheckUpdate(true, GlobalVersionKeeper);
}

// Settings, Online_Help and ShowZORVICPalette: small_commands.cpp.
// NotificationHandler: project_events.cpp.
// SceneSync, SyncCameras and SyncLights: view_commands.cpp.
