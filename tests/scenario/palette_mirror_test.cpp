// The palette shows what the menu shows: after each way a session changes, every item has
// the enabled state of the menu item it mirrors, and the push checks its check mark too.
#include "scenario/syncing_fixture.h"

#include "hostsim/project_events.h"

namespace {

namespace events = hostsim::project_events;

constexpr short kPalette = 32625;
constexpr int16_t kStart = 32509, kLive = 32515, kExport = 32502;

struct Mirror {
    short item;
    int16_t menu;
    bool pushCheck;
};
constexpr Mirror kMirrors[] = {{1, kStart, true}, {2, 32505, false}, {3, kLive, true},    {4, 32507, true},
                               {5, 32510, false}, {6, 32514, false}, {7, kExport, false}, {8, 32501, false}};

class PaletteMirror : public SyncingScenario {
protected:
    void SetUp() override {
        SyncingScenario::SetUp();
        host.model = SquaresModel({1, 1}); // walls: observed from the project's open on
        events::Post(host, 0x4);
    }

    void ExpectPaletteFollowsMenu(const char* after) {
        SCOPED_TRACE(after);
        const auto palette = host.Palette(kPalette);
        ASSERT_TRUE(palette);
        for (const Mirror& m : kMirrors) {
            const auto& item = palette->items.at(m.item);
            EXPECT_EQ(item.enabled, Enabled(m.menu)) << "item " << m.item;
            if (m.pushCheck)
                EXPECT_EQ(item.checked, Checked(m.menu)) << "item " << m.item;
        }
    }
    // Menu flags changed behind the add-on's back, for a step that changes no menu item itself.
    void SetFlag(int16_t menu, int32_t flag, bool on) {
        auto& flags = host.Menu(menu)->flags;
        flags = on ? flags | flag : flags & ~flag;
    }
};

TEST_F(PaletteMirror, AfterAStartAPassAWindowChangeAStopAndALostRenderer) {
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    ASSERT_TRUE(Checked(kStart));
    ExpectPaletteFollowsMenu("start");

    SetFlag(kLive, HostMenuItemChecked, false);
    SetFlag(kExport, HostMenuItemDisabled, true);
    ASSERT_TRUE(host.MoveElement(NumberedGuid(1), {0, 1, 0})); // a live pass
    ExpectPaletteFollowsMenu("pass");
    SetFlag(kLive, HostMenuItemChecked, true);

    events::ChangeWindow(host, HostFloorPlanWindow);
    ASSERT_FALSE(Enabled(kLive));
    ExpectPaletteFollowsMenu("window change to a plan");
    events::ChangeWindow(host, Host3DWindow);
    ASSERT_TRUE(Enabled(kLive));
    ExpectPaletteFollowsMenu("window change to 3D");

    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    ASSERT_FALSE(Checked(kStart));
    ExpectPaletteFollowsMenu("stop");

    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    bridge->SetRenderStatus(2);
    scripted_user::ExpectDialog(32611, {scripted_user::Accept()});
    ASSERT_TRUE(host.MoveElement(NumberedGuid(2), {0, 1, 0}));
    ASSERT_FALSE(Enabled(kLive));
    ExpectPaletteFollowsMenu("lost renderer");
}

} // namespace
