#pragma once
// The commands that act on the renderer's view and scene while syncing runs: view sync
// (32507), cameras as scenes (32510) and lights (32514), and the end of view following when
// syncing stops. Their menu handlers are declared in menu_handlers.h.
#include "HostAddOn.hpp"

#include <string>

// The view-sync command's body: follows the 3D camera, or stops following it. Always 0.
GSErrCode ToggleViewSync(const API_MenuParams* params);
// The stop command's body: ends view following and removes the host handlers. Always 0.
GSErrCode DetachSync(const API_MenuParams* params);

// The light document's root group for a project file: its name without folder and
// extension. Either separator ends a folder.
std::string RootGroupName(const std::string& projectPath);

// Hands the view following and the light command what they change up here: the palette's
// view-sync item and the usage reports.
void InstallViewCommandHooks();
