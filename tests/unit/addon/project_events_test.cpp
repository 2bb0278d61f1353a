// The end of a session when its project closes, as the sync state sees it.
#include "addon/menu_handlers.h"
#include "addon/sync_state.h"
#include "unit/addon/host_fixture.h"

namespace {

// The notification ID handed to NotificationHandler as the project close.
constexpr API_NotifyEventID kClose = 0x20;

class ProjectClose : public HostFixture {
protected:
    // Registers each of these menu items as checked, so the test can tell which ones the close
    // handler unchecks and which it disables.
    ProjectClose() {
        for (int16_t id : {32509, 32505, 32515, 32507, 32510, 32514, 32502, 32501}) {
            hostsim::RegisteredMenu menu{};
            menu.record.menuResID = id;
            menu.flags = HostMenuItemChecked;
            host.menus.push_back(menu);
        }
    }
    // The linker is global, so it is dropped here and no later test finds it.
    ~ProjectClose() override { GlobalDirectLinker.reset(); }
};

TEST_F(ProjectClose, ClearsEverySessionFlagAndTheLiveLink) {
    SyncStarted = true;
    OnceMode = true;
    LiveMode = true;
    ViewSyncOn = true;
    // A linker is made only so that the test can see the close handler drop it.
    GlobalDirectLinker = std::make_unique<DirectLinker>(nullptr);

    EXPECT_EQ(NotificationHandler(kClose, 0), NoError);
    EXPECT_FALSE(SyncStarted);
    EXPECT_FALSE(OnceMode);
    EXPECT_FALSE(LiveMode);
    EXPECT_FALSE(ViewSyncOn);
    EXPECT_EQ(GlobalDirectLinker, nullptr);
    // Two of these items are also among those that must end disabled.
    for (int16_t id : {32509, 32515, 32507})
        EXPECT_EQ(host.Menu(id)->flags & HostMenuItemChecked, 0) << id;
    for (int16_t id : {32505, 32515, 32507, 32510, 32514})
        EXPECT_NE(host.Menu(id)->flags & HostMenuItemDisabled, 0) << id;
}

} // namespace
