// The palette: its items mirror the menu, run the menu commands, and its close box hides it.
#include "addon/palette.h"
#include "addon/small_commands.h"
#include "addon/sync_state.h"
#include "link/view_following.h"
#include "unit/addon/host_fixture.h"

#include "ModelessPanels.hpp"

#include <map>

namespace {

namespace user = scripted_user;
// Resource id of the palette; the simulated host looks up its palette view by this id.
constexpr short kPalette = 32625;

// What a test cares about in an item: enabled, checked.
struct Look {
    bool enabled;
    bool checked;
    bool operator==(const Look&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Look& l) {
        return os << (l.enabled ? "enabled" : "disabled") << (l.checked ? "+checked" : "");
    }
};

class Palette : public HostFixture {
protected:
    // Registers the eleven menu records the palette reads and mirrors, all with zero flags, so
    // every read finds its record.
    Palette() {
        for (int16_t id : {32509, 32505, 32515, 32507, 32510, 32514, 32502, 32501, 32506, 32503, 32513}) {
            hostsim::RegisteredMenu menu{};
            menu.record.menuResID = id;
            host.menus.push_back(menu);
        }
    }

    void SetMenu(int16_t id, int32_t flags) { host.Menu(id)->flags = flags; }

    // Collects the enabled and checked state of palette items 1 to 8 only, keyed by item id.
    std::map<short, Look> Items() const {
        std::map<short, Look> looks;
        auto view = host.Palette(kPalette);
        for (const auto& [id, item] : view->items)
            if (id <= 8)
                looks[id] = {item.enabled, item.checked};
        return looks;
    }
};

// The host's disabled and checked flag bits, used alone or together in a menu's word.
constexpr int32_t kOff = HostMenuItemDisabled;
constexpr int32_t kOn = HostMenuItemChecked;

// menu gives flag words for chosen menu ids, the rest staying zero; items is the look expected of
// items 1 to 8 after the refresh.
struct MenuPattern {
    const char* name;
    std::map<int16_t, int32_t> menu;
    std::map<short, Look> items;
    friend void PrintTo(const MenuPattern& c, std::ostream* os) { *os << c.name; }
};

class PaletteRefresh : public Palette, public ::testing::WithParamInterface<MenuPattern> {};

TEST_P(PaletteRefresh, MirrorsTheMenuButLeavesSettingsEnabled) {
    ZORVICPalette& palette = ZORVICPalette::instance();
    // Item 8 is disabled and enabled again, so it starts enabled and any later state comes from
    // the refresh.
    palette.setItemStatus(32501, false);
    palette.setItemStatus(32501, true);
    for (const auto& [id, flags] : GetParam().menu)
        SetMenu(id, flags);
    palette.refreshFromMenu();
    EXPECT_EQ(Items(), GetParam().items);
}

// Menus 32509, 32505, 32515, 32507, 32510, 32514, 32502 and 32501 mirror to items 1 to 8. In
// stopped, menu 32501 is disabled yet item 8 stays enabled; in live_with_view, checked menus check
// items 1, 3 and 4, and the disabled 32505 and 32502 disable items 2 and 7.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PaletteRefresh,
    ::testing::Values(
        MenuPattern{
            "stopped",
            {{32505, kOff}, {32515, kOff}, {32507, kOff}, {32510, kOff}, {32514, kOff}, {32501, kOff}},
            {{1, {true, false}},
             {2, {false, false}},
             {3, {false, false}},
             {4, {false, false}},
             {5, {false, false}},
             {6, {false, false}},
             {7, {true, false}},
             {8, {true, false}}}},
        MenuPattern{"live_with_view",
                    {{32509, kOn}, {32515, kOn}, {32507, kOn}, {32505, kOff}, {32502, kOff}},
                    {{1, {true, true}},
                     {2, {false, false}},
                     {3, {true, true}},
                     {4, {true, true}},
                     {5, {true, false}},
                     {6, {true, false}},
                     {7, {false, false}},
                     {8, {true, false}}}},
        // A check mark on a disabled item: both show.
        MenuPattern{"checked_but_disabled",
                    {{32509, kOn | kOff}},
                    {{1, {false, true}},
                     {2, {true, false}},
                     {3, {true, false}},
                     {4, {true, false}},
                     {5, {true, false}},
                     {6, {true, false}},
                     {7, {true, false}},
                     {8, {true, false}}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Palette, RefreshReadsTheMenuInAscendingOrderOfPushChecksThenButtons) {
    ZORVICPalette::instance().refreshFromMenu();
    std::vector<std::string> reads;
    // Each read's journal line starts with GetMenuItemFlags and a space, 17 characters, followed
    // by the five-digit menu id. The expected order is 32507, 32509 and 32515, then 32502, 32505,
    // 32510 and 32514; 32501 is never read.
    for (const auto& text : journal::Texts("host"))
        if (text.starts_with("GetMenuItemFlags"))
            reads.push_back(text.substr(17, 5));
    EXPECT_EQ(reads,
              (std::vector<std::string>{"32507", "32509", "32515", "32502", "32505", "32510", "32514"}));
}

struct StatusCase {
    uint16_t menu;
    short changed; // the item that follows; 0 for none
};

class PaletteItemStatus : public Palette, public ::testing::WithParamInterface<StatusCase> {};

// Disabling one menu disables only its item, or no item when changed is 0, as for 32513, 32506 and
// 32503. Enabling the menu again leaves all eight items enabled.
TEST_P(PaletteItemStatus, ChangesOnlyTheItemThatMirrorsTheMenu) {
    ZORVICPalette& palette = ZORVICPalette::instance();
    palette.setItemStatus(GetParam().menu, false);
    for (const auto& [id, look] : Items())
        EXPECT_EQ(look.enabled, id != GetParam().changed) << "item " << id;
    palette.setItemStatus(GetParam().menu, true);
    for (const auto& [id, look] : Items())
        EXPECT_TRUE(look.enabled) << "item " << id;
}

INSTANTIATE_TEST_SUITE_P(Menus, PaletteItemStatus,
                         ::testing::Values(StatusCase{32509, 1}, StatusCase{32505, 2}, StatusCase{32515, 3},
                                           StatusCase{32507, 4}, StatusCase{32510, 5}, StatusCase{32514, 6},
                                           StatusCase{32502, 7}, StatusCase{32501, 8}, StatusCase{32513, 0},
                                           StatusCase{32506, 0}, StatusCase{32503, 0}));

// Creating the instance makes the palette view on resource 32625, hidden but processing events,
// under the GUID shown.
TEST_F(Palette, IsMadeHiddenOnItsResourceWithItsGuid) {
    ZORVICPalette::instance();
    auto view = host.Palette(kPalette);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->guid, "B69AED05-3C9F-5246-8598-3C5A4013FD45");
    EXPECT_FALSE(view->visible);
    EXPECT_TRUE(view->processingEvents);
}

TEST_F(Palette, TheCloseBoxHidesItAndTheMenuShowsItRefreshed) {
    // TogglePalette shows the palette and sets menu 32513's word to the checked bit; the close box
    // hides it, clears that word, and the journal records the close as accepted.
    TogglePalette();
    ASSERT_TRUE(host.Palette(kPalette)->visible);
    EXPECT_EQ(host.Menu(32513)->flags, kOn);

    host.ClickPaletteCloseBox(kPalette);
    EXPECT_FALSE(host.Palette(kPalette)->visible);
    EXPECT_EQ(host.Menu(32513)->flags, 0);
    EXPECT_EQ(journal::Texts("dialog").back(), "close box palette 32625 accepted");

    // Menu 32509 is checked while the palette is hidden, so showing the palette again must refresh
    // item 1 to checked.
    SetMenu(32509, kOn);
    TogglePalette();
    EXPECT_TRUE(host.Palette(kPalette)->visible);
    EXPECT_EQ(Items()[1], (Look{true, true}));
    EXPECT_EQ(host.Menu(32513)->flags, kOn);
    TogglePalette();
    EXPECT_FALSE(host.Palette(kPalette)->visible);
    EXPECT_EQ(host.Menu(32513)->flags, 0);
}

// The view following marks the item itself, before any refresh from the menu.
TEST_F(Palette, TheViewFollowingChecksAndUnchecksTheViewSyncItem) {
    ZORVICPalette::instance();
    // Attaching the sight observer checks item 4 and detaching unchecks it, with no
    // refreshFromMenu call in between.
    AttachSightObserver(nullptr, 0);
    EXPECT_TRUE(Items()[4].checked);
    DetachSightObserver();
    EXPECT_FALSE(Items()[4].checked);
}

TEST_F(Palette, TheSettingsItemRunsTheSettingsCommandForItemOne) {
    // Showing the palette makes item 8 clickable. Its click runs the named command Settings
    // Function, which shows dialog 32608, closed here with item 5.
    TogglePalette();
    user::ExpectDialog(32608, {user::Click(5)});
    host.ClickPaletteItem(kPalette, 8);
    EXPECT_EQ(host.namedCommands, std::vector<std::string>{"Settings Function"});
    EXPECT_EQ(Shown().size(), 1u);
}

// A host may report a push check's click as a button click as well; the command runs
// once, on the change.
TEST_F(Palette, APushCheckRunsItsCommandOnItsChangeOnly) {
    ZORVICPalette& palette = ZORVICPalette::instance();
    // A button click on the view sync item runs nothing; only the check change that follows runs
    // Scene Sync Function, once.
    palette.onButtonClick(DG::ButtonClickEvent(&palette.viewSyncItem()));
    EXPECT_TRUE(host.namedCommands.empty());
    palette.onCheckItemChange(DG::CheckItemChangeEvent(&palette.viewSyncItem()));
    EXPECT_EQ(host.namedCommands, std::vector<std::string>{"Scene Sync Function"});
}

// And the other way round: a change event that names a button runs no command.
class PaletteButtonChange : public Palette, public ::testing::WithParamInterface<short> {};

TEST_P(PaletteButtonChange, RunsNothing) {
    ZORVICPalette& palette = ZORVICPalette::instance();
    // Items 2, 5, 6, 7 and 8 are buttons bound on the palette resource. A change event naming any
    // of them must run no command and add no journal record.
    DG::Item* button = modeless_panels::BoundItem(kPalette, GetParam());
    ASSERT_NE(button, nullptr);
    OnceMode = true; // else the sync once command would do nothing to see
    const size_t before = journal::Records().size();
    palette.onCheckItemChange(DG::CheckItemChangeEvent(button));
    EXPECT_TRUE(host.namedCommands.empty());
    EXPECT_EQ(journal::Records().size(), before) << journal::Records().back().text;
    // OnceMode is set back so that later tests see it false.
    OnceMode = false;
}

INSTANTIATE_TEST_SUITE_P(Buttons, PaletteButtonChange, ::testing::Values(2, 5, 6, 7, 8));

TEST_F(Palette, AHiddenPaletteOrADisabledItemCannotBeClicked) {
    ZORVICPalette::instance();
    // The first click meets the hidden palette. After TogglePalette, disabling menu 32501's item
    // makes the second click refused too; both are recorded and no command runs.
    host.ClickPaletteItem(kPalette, 8);
    TogglePalette();
    ZORVICPalette::instance().setItemStatus(32501, false);
    host.ClickPaletteItem(kPalette, 8);
    EXPECT_TRUE(host.namedCommands.empty());
    EXPECT_EQ(user::Unexpected(),
              (std::vector<std::string>{"click palette 32625 8: palette 32625 is hidden",
                                        "click palette 32625 8: the item cannot be used"}));
    user::Reset();
}

} // namespace
