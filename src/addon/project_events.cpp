#include "addon/project_events.h"

#include "addon/menu_handlers.h"
#include "addon/menu_table.h"
#include "addon/notify_events.h"
#include "addon/palette.h"
#include "addon/self_update.h"
#include "addon/sync_modes.h"
#include "addon/sync_session.h"
#include "addon/sync_state.h"
#include "link/view_following.h"
#include "util/callback_guard.h"
#include "util/host_calls.h"
#include "util/host_queries.h"
#include "util/logging.h"
#include "util/scope_exit.h"

namespace {

constexpr API_NotifyEventID kOpen = 0x4;
constexpr API_NotifyEventID kClose = 0x20;
constexpr API_NotifyEventID kQuit = 0x40;
constexpr API_NotifyEventID kChangeWindow = 0x80000;

// The items that need a running session in the 3D window, in the order they are set.
constexpr uint16_t kSessionMenus[] = {MenuId::Live, MenuId::SyncOnce, MenuId::View, MenuId::Cameras,
                                      MenuId::Lights};

// The element types whose edits the live passes follow, in the order they are observed.
constexpr int32_t kObservedTypes[] = {3,  5,  1,  2,  4,  6,  7,  8,  9,  10, 37, 38,
                                      43, 45, 47, 48, 49, 50, 59, 70, 71, 72, 150};

void ObserveProjectElements() {
    for (int32_t type : kObservedTypes)
        UpdateElementObservers(type, kOpen);
}

// The project is going away: the session ends with it, and no camera may reach the
// session it released.
void EndSessionAtClose() {
    SetSyncStarted(false);
    DropLiveLink();
    DetachSightObserver();
    InstallHostHandlers(false);
    EnableSyncMenuItems(false);
    UncheckSessionMenus();
    ViewSyncOn.exchange(false);
    SetOnceMode(false);
    SetLiveMode(false);
}

bool ViewSyncChecked() {
    bool enabled = false, checked = false;
    GetMenuItemFlags(MenuId::View, 1, &enabled, &checked);
    return checked;
}

// View following moves to the new window's sight; the session items are usable only in
// the 3D window of a running session, export in any 3D window.
void FollowActiveWindow() {
    const bool is3D = Is3DWindowActive(false);
    const bool viewChecked = ViewSyncChecked();
    const bool started = IsSyncStarted();
    if (started && is3D && viewChecked) {
        Modeler::Sight* sight = GetCurrentSight();
        if (GlobalDirectLinker)
            AttachSightObserver(sight, GlobalDirectLinker->GetSession());
    }
    for (uint16_t menu : kSessionMenus)
        SetMenuItemEnabled(menu, 1, is3D && started);
    SetMenuItemEnabled(MenuId::Export, 1, is3D);
}

GSErrCode HandleProjectEvent(API_NotifyEventID event) {
    ScopeExit refresh([] { RefreshPalette(); });
    switch (event) {
    case kOpen:
        ObserveProjectElements();
        break;
    case kClose:
        EndSessionAtClose();
        break;
    case kQuit:
        SwapInSelfUpdate();
        break;
    case kChangeWindow:
        FollowActiveWindow();
        break;
    default:
        break;
    }
    return NoError;
}

} // namespace

void UpdateElementObservers(int32_t elementType, API_NotifyEventID event) {
    HostElementTypeRef type;
    type.typeID = elementType;
    GS::Array<GS::Guid> guids;
    const GS::Guid none;
    HostGetElementList(type, &guids, 0, &none);
    for (const GS::Guid& guid : guids) {
        if (event == kOpen)
            HostAttachElementObserver(guid, 0);
        else if (event == kClose)
            HostDetachElementObserver(guid);
    }
}

GSErrCode NotificationHandler(API_NotifyEventID event, int32_t) {
    LOG_ENTRY_TRACE(NotifyEventToString{event});
    GuardCallback("NotificationHandler", [event] { return HandleProjectEvent(event); });
    return NoError;
}
