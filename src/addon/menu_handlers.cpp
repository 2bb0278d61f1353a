#include "addon/menu_handlers.h"

#include "addon/check_update_dialog.h"
#include "addon/named_command.h"
#include "addon/sync_session.h"
#include "service/version_keeper.h"
#include "util/callback_guard.h"

namespace {

// Runs a menu command's body when the host asks for the item it registered (index 1).
template <class Body> GSErrCode MenuCommand(const char* name, const API_MenuParams* params, Body&& body) {
    return GuardCallback(name, [&]() -> GSErrCode {
        if (params == nullptr || params->menuItemRef.itemIndex != 1)
            return NoError;
        return body();
    });
}

GSErrCode Nothing() {
    return NoError;
}

} // namespace

GSErrCode StartZorvi(const API_MenuParams* params) {
    return GuardCallback("StartZorvi", [&] { return StartSync(params); });
}
GSErrCode SyncOnce(const API_MenuParams* params) {
    return MenuCommand("SyncOnce", params, Nothing);
}
GSErrCode ToggleLiveMode(const API_MenuParams* params) {
    return MenuCommand("ToggleLiveMode", params, Nothing);
}
GSErrCode SceneSync(const API_MenuParams* params) {
    return MenuCommand("SceneSync", params, Nothing);
}
GSErrCode SyncCameras(const API_MenuParams* params) {
    return MenuCommand("SyncCameras", params, Nothing);
}
GSErrCode SyncLights(const API_MenuParams* params) {
    return MenuCommand("SyncLights", params, Nothing);
}
GSErrCode ExportModel(const API_MenuParams* params) {
    return MenuCommand("ExportModel", params, Nothing);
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

GSErrCode NotificationHandler(API_NotifyEventID, int32_t) {
    return GuardCallback("NotificationHandler", [] { return NoError; });
}
