#pragma once
// The handlers of the eleven menu commands and of the project events.
#include "HostAddOn.hpp"

GSErrCode StartZorvi(const API_MenuParams* params);
GSErrCode SyncOnce(const API_MenuParams* params);
GSErrCode ToggleLiveMode(const API_MenuParams* params);
GSErrCode SceneSync(const API_MenuParams* params);
GSErrCode SyncCameras(const API_MenuParams* params);
GSErrCode SyncLights(const API_MenuParams* params);
GSErrCode ExportModel(const API_MenuParams* params);
GSErrCode Settings(const API_MenuParams* params);
GSErrCode AboutZORVIC(const API_MenuParams* params);
GSErrCode Online_Help(const API_MenuParams* params);
GSErrCode ShowZORVICPalette(const API_MenuParams* params);

// The update check of the About dialog: tells also when the add-on is up to date.
bool CheckUpdateNow();

GSErrCode NotificationHandler(API_NotifyEventID notifID, int32_t param);
