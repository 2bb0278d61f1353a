// The handler each menu item runs once Initialize has installed them.
#include "addon/lifecycle.h"
#include "addon/menu_handlers.h"
#include "unit/addon/host_fixture.h"

namespace {

// A menu resource id, the handler Initialize must install for it, and its name for the failure
// message.
struct MenuCase {
    int16_t menuResID;
    APIMenuCommandProc handler;
    const char* name;
};

const MenuCase kMenus[] = {
    {32509, StartZorvi, "StartZorvi"},
    {32505, SyncOnce, "SyncOnce"},
    {32515, ToggleLiveMode, "ToggleLiveMode"},
    {32507, SceneSync, "SceneSync"},
    {32510, SyncCameras, "SyncCameras"},
    {32514, SyncLights, "SyncLights"},
    {32502, ExportModel, "ExportModel"},
    {32501, Settings, "Settings"},
    {32506, AboutZORVIC, "AboutZORVIC"},
    {32503, Online_Help, "Online_Help"},
    {32513, ShowZORVICPalette, "ShowZORVICPalette"},
};

class MenuHandlers : public HostFixture {};

TEST_F(MenuHandlers, EachMenuRunsItsOwnHandler) {
    ASSERT_EQ(Initialize(), NoError);
    // Equal counts mean no handler is installed beyond the eleven listed, so the lookups below
    // cover every installed one.
    ASSERT_EQ(host.menuHandlers.size(), std::size(kMenus));
    for (const MenuCase& menu : kMenus) {
        auto installed = host.menuHandlers.find(menu.menuResID);
        ASSERT_NE(installed, host.menuHandlers.end()) << menu.menuResID;
        EXPECT_EQ(installed->second, menu.handler) << menu.menuResID << " should run " << menu.name;
    }
    // FreeData undoes Initialize before the test ends.
    FreeData();
}

} // namespace
