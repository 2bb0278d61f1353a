// Starting and stopping a sync session through menu 32509 of a loaded build.
#include "scenario/syncing_fixture.h"

#include "hostsim/project_events.h"

namespace {

// The start command's menu item, which also stops the session. The first test chooses it twice,
// and the second choice ends syncing.
constexpr int16_t kStart = 32509;
constexpr int16_t kOnce = 32505;
constexpr int16_t kLive = 32515;
// The items that a running session enables and that stopping it disables again. The list includes
// kOnce and kLive, so AnySyncItemEnabled covers the mode commands as well.
constexpr int16_t kSyncItems[] = {32505, 32515, 32507, 32510, 32514};

class SyncSession : public SyncingScenario {
protected:
    // Takes a snapshot of every host menu's flags in host order, so that a failed start can be
    // compared against the whole menu state at once.
    std::vector<int32_t> MenuFlags() {
        std::vector<int32_t> flags;
        for (const auto& menu : host.menus)
            flags.push_back(menu.flags);
        return flags;
    }
    // Is false only when every item of kSyncItems is disabled.
    bool AnySyncItemEnabled() {
        bool any = false;
        for (int16_t menu : kSyncItems)
            any = any || Enabled(menu);
        return any;
    }
    // Counts the journal's GetModel3D calls to the host, one per model the add-on builds. The
    // count is journal-wide, so tests compare it before and after an action.
    static size_t Passes() { return journal::Count("host", "GetModel3D"); }
    // Returns the size of the session's "nodes" array, or 0 when the session JSON has none.
    size_t NodesOf(int64_t session) {
        return bridge->Session(session).value("nodes", nlohmann::json::array()).size();
    }
};

TEST_F(SyncSession, StartRunsTheFirstPassAndStartAgainStops) {
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    EXPECT_TRUE(Checked(kStart));
    for (int16_t menu : kSyncItems)
        EXPECT_TRUE(Enabled(menu)) << menu;
    EXPECT_TRUE(Checked(32515)) << "no sync-mode file starts in live mode";
    ASSERT_EQ(bridge->Sessions().size(), 1u);
    const int64_t session = bridge->Sessions()[0];
    // Two nodes, because the fixture's model is SquaresModel({0, 0}), which holds two squares.
    EXPECT_EQ(NodesOf(session), 2u) << bridge->Session(session).dump();

    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    EXPECT_FALSE(Checked(kStart));
    EXPECT_FALSE(Checked(32515));
    EXPECT_FALSE(AnySyncItemEnabled());
    EXPECT_TRUE(LiveSessions().empty()) << bridge->Session(session).dump();
    // The stop is reported through the host's named commands, and it is the last one sent.
    EXPECT_EQ(host.namedCommands.back(), "Stop Sync Function");
}

// Each case is a named arrangement applied to host and bridge before the start. PrintTo prints
// only the name, so failures are reported per case.
struct StartFailure {
    const char* name;
    void (*arrange)(hostsim::Host&, hostsim::Bridge&);
    friend void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }
};

class StartFails : public SyncSession, public ::testing::WithParamInterface<StartFailure> {};

// Whatever the cause, the start returns NoError. It shows exactly one dialog the script did not
// expect, leaves every menu flag as it was, and creates no live session.
TEST_P(StartFails, WithOneMessageAndNothingChanged) {
    GetParam().arrange(host, *bridge);
    const auto before = MenuFlags();
    EXPECT_EQ(host.ChooseMenuItem(kStart), NoError);
    EXPECT_EQ(scripted_user::Unexpected().size(), 1u);
    scripted_user::Reset();
    EXPECT_EQ(MenuFlags(), before);
    EXPECT_TRUE(LiveSessions().empty());
}

// The four causes are a floor-plan window in front, an untitled project, a start result of 1 from
// the bridge, and a renderer answering 2.6 instead of the fixture's 2.7.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartFails,
    ::testing::Values(
        StartFailure{"no3DWindow",
                     [](hostsim::Host& h, hostsim::Bridge&) { h.activeWindowType = HostFloorPlanWindow; }},
        StartFailure{"unsaved", [](hostsim::Host& h, hostsim::Bridge&) { h.project.untitled = true; }},
        StartFailure{"connection1", [](hostsim::Host&, hostsim::Bridge& b) { b.SetStartResults({1}); }},
        StartFailure{"version26", [](hostsim::Host&, hostsim::Bridge& b) { b.SetVersionText(u"2.6"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The strict bridge names any call on session 0.
TEST_F(SyncSession, AStartWithoutASessionTellsTheUserAndEndsSyncing) {
    // A strict bridge that refuses sessions from the first one on makes the start find no session
    // to use.
    bridge->SetStrict(true);
    bridge->RefuseSessionsAfter(0);
    scripted_user::ExpectDialog(32611, {scripted_user::Accept()});
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    // No pending answers means dialog 32611 was shown and accepted.
    EXPECT_EQ(scripted_user::PendingAnswers(), 0u);
    EXPECT_TRUE(journal::Contains(
        "dialog", "show 32611 \"Connection Error\" | 1 \"OK\" | 2 \"Please install Zorvi Render.\""));
    EXPECT_FALSE(Checked(kStart));
    EXPECT_FALSE(AnySyncItemEnabled());
    EXPECT_TRUE(bridge->Sessions().empty());
    // An empty list shows that the add-on made no call on the missing session 0.
    EXPECT_EQ(bridge->StrictViolations(), std::vector<std::string>{});
}

TEST_F(SyncSession, RendererLostBeforeAPassEndsTheSession) {
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    ASSERT_EQ(LiveSessions().size(), 1u);
    // From here on the bridge reports render status 2, the status this test's dialog answers.
    bridge->SetRenderStatus(2);
    scripted_user::ExpectDialog(32611, {scripted_user::Accept()});
    // The once command's pass is not wired yet; the start command's own pass finds the
    // renderer gone the same way once the session was stopped.
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError); // stops
    // This pass finds the renderer lost, shows 32611 and ends syncing. The start item stays
    // enabled so the user can retry.
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError); // starts again, the pass finds it gone
    EXPECT_EQ(scripted_user::PendingAnswers(), 0u);
    EXPECT_FALSE(Checked(kStart));
    EXPECT_TRUE(Enabled(kStart));
    EXPECT_FALSE(AnySyncItemEnabled());
    EXPECT_TRUE(LiveSessions().empty());
}

// The renderer is gone when an edit starts a live pass: the user is told, and nothing of the
// session is left to start another pass.
TEST_F(SyncSession, ARendererLostBeforeALivePassLeavesNothingThatStartsAnother) {
    host.model = SquaresModel({1, 1}); // walls: observed from the project's open on
    hostsim::project_events::Post(host, 0x4);
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    // Live mode holds element callbacks, event handlers and exactly one sight observer. These are
    // what would start a live pass on an edit.
    ASSERT_TRUE(Checked(kLive));
    ASSERT_GT(host.Holdings().elementCallbacks, 0);
    ASSERT_GT(host.Holdings().eventHandlers, 0);
    ASSERT_EQ(host.Holdings().sightObservers, 1);
    bridge->SetRenderStatus(2);
    scripted_user::ExpectDialog(32611, {scripted_user::Accept()});
    // The baseline for checking that the lost renderer stops the pass before any model is built.
    const size_t passes = Passes();

    ASSERT_TRUE(host.MoveElement(NumberedGuid(1), {0, 1, 0}));

    EXPECT_EQ(ShownDialogs().back(),
              "show 32611 \"Zorvi Render Not Running\" | 1 \"OK\" | 2 \"Zorvi Render is "
              "not running. Please start it and retry.\"");
    EXPECT_EQ(Passes(), passes) << "the lost renderer is found before the model is built";
    // Every holding is released, so no later edit can start a pass.
    const auto held = host.Holdings();
    EXPECT_EQ(held.elementCallbacks, 0);
    EXPECT_EQ(held.eventHandlers, 0);
    EXPECT_EQ(held.sightObservers, 0);
    EXPECT_TRUE(LiveSessions().empty());
    EXPECT_FALSE(Checked(kLive));

    // Status 4 brings the renderer back. The three steps below show that neither an edit nor Sync
    // Once restarts anything until the live command is chosen.
    bridge->SetRenderStatus(4);
    ASSERT_TRUE(host.MoveElement(NumberedGuid(2), {0, 1, 0}));
    EXPECT_EQ(Passes(), passes) << "an edit after the loss";
    ASSERT_EQ(host.ChooseMenuItem(kOnce), NoError);
    EXPECT_EQ(Passes(), passes) << "once mode is off: Sync Once does nothing";
    ASSERT_EQ(host.ChooseMenuItem(kLive), NoError);
    EXPECT_TRUE(Checked(kLive)) << "live mode was off, so the live command turns it on";
}

} // namespace
