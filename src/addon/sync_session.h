#pragma once
// A sync session: its start and stop, the end when the renderer is gone, the pass that
// carries the host model to the renderer, and the menu and palette mirrors of it all.
#include "HostAddOn.hpp"

#include <string>

// The start command's body (menu 32509, palette item 1): starts a session, or stops the
// running one. Always 0.
GSErrCode StartSync(const API_MenuParams* params);
// Ends the running session, in a 3D window only. Always 0.
GSErrCode StopSync(const API_MenuParams* params);
// True while the renderer runs; otherwise ends the session after telling the user, and
// answers false.
bool HandleRendererLost();
// One pass of the host model to the renderer: 3 the first of a session, -1 once, -2 live.
// 0 also when the pass was skipped; HostErrCancelled or HostErrGeneral when it failed.
GSErrCode SyncModelAndCamera(API_ElementDBEventID event, API_Guid guid);

// Releases the live link's bridge session and destroys the live link, if there is one.
void DropLiveLink();
// Installs (on) or removes (off) the element callbacks, the change hook and the attribute
// handlers.
void InstallHostHandlers(bool on);
// Unchecks the start, view-sync and live items.
void UncheckSessionMenus();

void EnableSyncMenuItems(bool enabled);
// Enables each palette item exactly when its menu item is enabled.
void UpdatePaletteButtons();

// True while the renderer reports that it runs (status 4).
bool RendererRuns();

bool IsSyncStarted();
void SetSyncStarted(bool started);
