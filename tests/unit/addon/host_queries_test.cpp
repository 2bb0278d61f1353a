// Questions to the host about its windows, the project and the add-on's menu items.
#include "util/host_queries.h"
#include "unit/addon/host_fixture.h"

#include <optional>

namespace {

namespace user = scripted_user;

// The line the not-3D message box leaves in the dialog journal: its resource id, its title, item 1
// as the OK button and item 2 as the message text.
const std::string kNot3DMessage =
    "show 32620 \"Not a 3D Window\" | 1 \"OK\" | 2 \"Please change to the 3D window and retry.\"";
// Same shape for the project-not-saved box on resource 32617.
const std::string kNotSavedMessage =
    "show 32617 \"Project Not Saved\" | 1 \"OK\" | 2 \"Please save the current project and retry.\"";

// One window check: the host's active window type, whether the caller asks for the message, an
// optional sync type that selects Is3DWindowActiveForSync, the expected answer, and whether the
// not-3D box must appear.
struct WindowCase {
    const char* name;
    int32_t windowType;
    bool showMessage;
    std::optional<API_ElementDBEventID> syncType; // none: Is3DWindowActive
    bool active;
    bool message;
    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};

class WindowQuery : public HostFixture, public ::testing::WithParamInterface<WindowCase> {};

// The dialog is scripted only when a message is expected, so an unrequested box fails TearDown as
// unexpected and a missing one leaves a pending answer.
TEST_P(WindowQuery, AnswersAndShowsTheMessageOnlyWhenAsked) {
    const WindowCase& c = GetParam();
    host.activeWindowType = c.windowType;
    if (c.message) user::ExpectDialog(32620, {user::Click(1)});
    // With a sync type the ForSync query runs; without one the plain query runs with showMessage
    // alone.
    bool active =
        c.syncType ? Is3DWindowActiveForSync(c.showMessage, *c.syncType) : Is3DWindowActive(c.showMessage);
    EXPECT_EQ(active, c.active);
    EXPECT_EQ(Shown(), c.message ? std::vector<std::string>{kNot3DMessage} : std::vector<std::string>{});
}

// A 3D window always answers true and never shows the box. With sync type 3, a non-3D window still
// shows it when asked, while -1 and -2 stay silent even with showMessage set.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowQuery,
    ::testing::Values(WindowCase{"plan_message", HostFloorPlanWindow, true, std::nullopt, false, true},
                      WindowCase{"plan_silent", HostFloorPlanWindow, false, std::nullopt, false, false},
                      WindowCase{"section_message", HostSectionWindow, true, std::nullopt, false, true},
                      WindowCase{"layout_silent", HostLayoutWindow, false, std::nullopt, false, false},
                      WindowCase{"3d_message", Host3DWindow, true, std::nullopt, true, false},
                      WindowCase{"3d_silent", Host3DWindow, false, std::nullopt, true, false},
                      WindowCase{"sync_first_pass", HostFloorPlanWindow, true, 3, false, true},
                      WindowCase{"sync_once", HostFloorPlanWindow, true, -1, false, false},
                      WindowCase{"sync_live", HostSectionWindow, true, -2, false, false},
                      WindowCase{"sync_first_pass_silent", HostFloorPlanWindow, false, 3, false, false},
                      WindowCase{"sync_3d_first_pass", Host3DWindow, true, 3, true, false},
                      WindowCase{"sync_3d_live", Host3DWindow, true, -2, true, false}),
    [](const auto& info) { return info.param.name; });

using HostQueries = HostFixture;

// With the host's window-info call cleared, both queries answer false and no box appears, even
// though showMessage is true.
TEST_F(HostQueries, AFailingWindowQueryAnswersFalseWithoutAMessage) {
    ClearHostSlot(HostApiSlot::GetWindowInfo);
    EXPECT_FALSE(Is3DWindowActive(true));
    EXPECT_FALSE(Is3DWindowActiveForSync(true, 3));
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

// GetCurrentSight hands back the host's own sight pointer, and null once the host holds none.
TEST_F(HostQueries, TheCurrentSightIsTheHostsOwn) {
    EXPECT_EQ(GetCurrentSight(), host.sight.get());
    host.sight.reset();
    EXPECT_EQ(GetCurrentSight(), nullptr);
}

// path is the expected text or none; teamwork is the value GetProjectPath must write, or none when
// it must leave the flag as it was.
struct ProjectCase {
    const char* name;
    hostsim::ProjectState project;
    bool showMessage;
    std::optional<std::u16string> path;
    std::optional<bool> teamwork; // none: left as it was
    bool message;
    friend void PrintTo(const ProjectCase& c, std::ostream* os) { *os << c.name; }
};

class ProjectPath : public HostFixture, public ::testing::WithParamInterface<ProjectCase> {};

TEST_P(ProjectPath, FollowsTheProjectsStateAndDeletesWhatTheHostHandedOver) {
    const ProjectCase& c = GetParam();
    host.project = c.project;
    if (c.message) user::ExpectDialog(32617, {user::Click(1)});
    // The flag starts opposite to the expected value so that a missing write shows. Solo expects
    // false, so it starts true; with no expected value it starts true and must stay true.
    bool before = !c.teamwork.value_or(false);
    bool teamwork = before;
    auto path = GetProjectPath(c.showMessage, &teamwork);
    // Compares the returned object's text, or none when no object came back, with the expected
    // path.
    EXPECT_EQ(path ? std::optional<std::u16string>(path->Text()) : std::nullopt, c.path);
    EXPECT_EQ(teamwork, c.teamwork.value_or(before));
    EXPECT_EQ(Shown(), c.message ? std::vector<std::string>{kNotSavedMessage} : std::vector<std::string>{});
    // Every object the host handed over during the call must have been deleted again, including on
    // the paths that give no path.
    EXPECT_EQ(hostsim::Host::LiveHandedObjects(), 0);
}

// By the cases below, the second text is the project's file, the third value is the teamwork flag
// and the fourth text is the shared location; the default state is untitled.
const hostsim::ProjectState kUntitled{};
const hostsim::ProjectState kSolo{false, u"/Projects/Villa 北.pln", false, u""};
const hostsim::ProjectState kShared{false, u"/Cache/Tower.pln", true, u"twp://server:22000/Projects/Tower"};
const hostsim::ProjectState kSharedByPath{false, u"/Cache/Tower.pln", true, u"/Server/Projects/Tower"};
const hostsim::ProjectState kSavedWithoutFile{false, u"", false, u""};
const hostsim::ProjectState kSharedWithoutLocation{false, u"/Cache/Tower.pln", true, u""};

INSTANTIATE_TEST_SUITE_P(
    States, ProjectPath,
    ::testing::Values(
        ProjectCase{"untitled_message", kUntitled, true, std::nullopt, std::nullopt, true},
        ProjectCase{"untitled_silent", kUntitled, false, std::nullopt, std::nullopt, false},
        ProjectCase{"solo", kSolo, true, u"/Projects/Villa 北.pln", false, false},
        ProjectCase{"shared_url", kShared, true, u"twp://server:22000/Projects/Tower", true, false},
        ProjectCase{"shared_path_as_url", kSharedByPath, false, u"file:///Server/Projects/Tower", true,
                    false},
        ProjectCase{"saved_without_file", kSavedWithoutFile, true, std::nullopt, false, false},
        ProjectCase{"shared_without_location", kSharedWithoutLocation, true, std::nullopt, true, false}),
    [](const auto& info) { return info.param.name; });

// A cleared project-info call gives no path and no box; the null teamwork pointer shows that
// GetProjectPath accepts none.
TEST_F(HostQueries, AFailingProjectQueryGivesNoPathAndNoMessage) {
    host.project = kSolo;
    ClearHostSlot(HostApiSlot::GetProjectInfo);
    EXPECT_EQ(GetProjectPath(true, nullptr), std::nullopt);
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

// GetProjectPathW gives the same path as an optional u16string and shows the same not-saved box
// for an untitled project.
TEST_F(HostQueries, TheWidePathIsTheProjectPath) {
    host.project = kSolo;
    EXPECT_EQ(GetProjectPathW(true), std::optional<std::u16string>(u"/Projects/Villa 北.pln"));
    host.project = kUntitled;
    user::ExpectDialog(32617, {user::Click(1)});
    EXPECT_EQ(GetProjectPathW(true), std::nullopt);
    EXPECT_EQ(hostsim::Host::LiveHandedObjects(), 0);
}

class MenuItems : public HostFixture {
protected:
    // Registers the one menu record kMenu so that the host finds it and Flags can reach its flag
    // word.
    MenuItems() {
        hostsim::RegisteredMenu menu;
        menu.record.menuResID = kMenu;
        host.menus.push_back(menu);
    }

    // A reference into the host's record, so writing it sets the word the add-on reads next.
    int32_t& Flags() { return host.Menu(kMenu)->flags; }

    static constexpr int16_t kMenu = 32507;
};

// change is SetMenuItemChecked or SetMenuItemEnabled, called on item 1 of kMenu with on; before
// and after are whole flag words.
struct FlagCase {
    const char* name;
    void (*change)(uint16_t, int16_t, bool);
    bool on;
    uint32_t before;
    uint32_t after;
    friend void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }
};

class MenuItemFlag : public MenuItems, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(MenuItemFlag, MovesOnlyItsOwnBit) {
    Flags() = static_cast<int32_t>(GetParam().before);
    GetParam().change(kMenu, 1, GetParam().on);
    EXPECT_EQ(static_cast<uint32_t>(Flags()), GetParam().after);
}

// The checked state is bit 0x2 and the disabled state is bit 0x1; every other bit passes through.
// Checking 0x7FFF0001 gives 0x7FFF0003, and enabling 0xFFFFFFFF clears only 0x1, giving
// 0xFFFFFFFE.
INSTANTIATE_TEST_SUITE_P(
    Words, MenuItemFlag,
    ::testing::Values(FlagCase{"check_clear", SetMenuItemChecked, true, 0x0, 0x2},
                      FlagCase{"check_keeps_disabled", SetMenuItemChecked, true, 0x7FFF0001, 0x7FFF0003},
                      FlagCase{"uncheck_all_set", SetMenuItemChecked, false, 0xFFFFFFFF, 0xFFFFFFFD},
                      FlagCase{"check_already", SetMenuItemChecked, true, 0x80000002, 0x80000002},
                      FlagCase{"disable_checked", SetMenuItemEnabled, false, 0x2, 0x3},
                      FlagCase{"enable_all_set", SetMenuItemEnabled, true, 0xFFFFFFFF, 0xFFFFFFFE},
                      FlagCase{"enable_keeps_others", SetMenuItemEnabled, true, 0x100, 0x100}),
    [](const auto& info) { return info.param.name; });

struct ReadCase {
    uint32_t flags;
    bool enabled;
    bool checked;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << "flags " << std::hex << c.flags; }
};

class MenuItemState : public MenuItems, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(MenuItemState, ReadsTheTwoBits) {
    Flags() = static_cast<int32_t>(GetParam().flags);
    // Both outputs start opposite to the expected values, so each one must be written.
    bool enabled = !GetParam().enabled;
    bool checked = !GetParam().checked;
    GetMenuItemFlags(kMenu, 1, &enabled, &checked);
    EXPECT_EQ(enabled, GetParam().enabled);
    EXPECT_EQ(checked, GetParam().checked);
}

// enabled means bit 0x1 is clear and checked means bit 0x2 is set. 0xFFFFFFFC has both low bits
// clear, so it reads as enabled and unchecked whatever the other bits hold.
INSTANTIATE_TEST_SUITE_P(Words, MenuItemState,
                         ::testing::Values(ReadCase{0x0, true, false}, ReadCase{0x1, false, false},
                                           ReadCase{0x2, true, true}, ReadCase{0x3, false, true},
                                           ReadCase{0xFFFFFFFC, true, false}));

// Menu 32599 is not registered, yet both outputs are overwritten: enabled becomes true and checked
// becomes false.
TEST_F(MenuItems, AnItemTheHostDoesNotKnowReadsAsEnabledAndUnchecked) {
    bool enabled = false;
    bool checked = true;
    GetMenuItemFlags(32599, 1, &enabled, &checked);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(checked);
}

TEST_F(MenuItems, WithoutOutputsTheFlagsAreOnlyQueried) {
    Flags() = 0x3;
    // Clearing the journal here leaves only what this call records.
    journal::Clear();
    GetMenuItemFlags(kMenu, 1, nullptr, nullptr);
    // Exactly one host call, logged with the word it answered, even though there is no output to
    // fill.
    EXPECT_EQ(journal::Texts("host"), std::vector<std::string>{"GetMenuItemFlags 32507 1 -> 0x3"});
}

// The host runs a named command's body at once and answers what the body answers.
TEST_F(HostQueries, ANamedCommandRunsItsBodyUnderItsName) {
    int runs = 0;
    // The body runs once inside the call, and its result, HostErrCancelled, becomes the call's
    // result.
    GSErrCode answer = HostRunNamedCommand(GS::UniString("Scene Sync Function"), [&] {
        ++runs;
        return HostErrCancelled;
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(answer, HostErrCancelled);
    EXPECT_TRUE(journal::Contains("host", "RunNamedCommand \"Scene Sync Function\""));
}

} // namespace
