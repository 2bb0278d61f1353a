// The host's project events reaching a loaded build: the trace line, observation at open,
// the end of a session at close, the self-update at quit and the window change.
#include "file_text.h"
#include "scenario/syncing_fixture.h"

#include "hostsim/project_events.h"
#include "hostsim/view3d.h"
#include "win/faults.h"

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace events = hostsim::project_events;

// kOpen, kClose and kQuit are the event ids these fixtures post with events::Post; EventTrace
// posts raw ids instead, since it checks the name each build gives them.
constexpr API_NotifyEventID kOpen = 0x4, kClose = 0x20, kQuit = 0x40;
constexpr int16_t kStart = 32509, kView = 32507, kLive = 32515, kExport = 32502;
// The five items a session enables together. kStart and kExport are not in the list, so the
// window-change cases check kExport on its own.
constexpr int16_t kSyncItems[] = {32505, kLive, kView, 32510, 32514};

class ProjectEvents : public SyncingScenario {
protected:
    void SetUp() override {
        SyncingScenario::SetUp();
        // One element per entry, numbered in list order: element 1 has type 1 and element 2 has
        // type 5, the wall and door types the open test names. Tests that need other types replace
        // the model before posting kOpen.
        host.model = SquaresModel({1, 5});
    }
    void TearDown() override {
        // Faults are cleared before the base TearDown unloads the build, so a rename fault
        // injected by QuitSwap cannot affect the unload or the next test.
        win::ClearFaults();
        SyncingScenario::TearDown();
    }

    // Only the checked bit changes; the disabled bit and any other flags keep their values. Tests
    // use this to set the state a command would leave without running the command.
    void SetChecked(int16_t menu, bool checked) {
        auto& flags = host.Menu(menu)->flags;
        flags = checked ? flags | HostMenuItemChecked : flags & ~HostMenuItemChecked;
    }
    // The enabled state of the five session items: all the same, or the test fails.
    bool SyncItemsEnabled() {
        // EXPECT rather than ASSERT: a mismatch is recorded, but the loop finishes and the
        // function still returns the first item's state.
        for (int16_t menu : kSyncItems)
            EXPECT_EQ(Enabled(menu), Enabled(kSyncItems[0])) << menu;
        return Enabled(kSyncItems[0]);
    }
    // The count covers every camera sent so far. Tests therefore take it before a step and compare
    // afterwards.
    static size_t CamerasSent() { return journal::Count("bridge", "SendCameraTransformFov"); }
    // Only x varies between calls, so each call gives the host a camera position different from
    // the one before.
    void MoveCamera(double x) { host.MoveCamera(hostsim::PerspectiveCamera({x, 2, 1.5}, {4, 6, 1.5}), true); }
};

TEST_F(ProjectEvents, OpenObservesTheElementsOfTheObservedTypesInTypeOrder) {
    // Types 1, 5, 11, 1 give elements 1 to 4. Element 3 has type 11 and is not observed, so the
    // expected set is 1, 2 and 4.
    host.model = SquaresModel({1, 5, 11, 1});
    events::Post(host, kOpen);
    EXPECT_EQ(events::ObservedElements(),
              (std::set<GS::Guid>{NumberedGuid(1), NumberedGuid(2), NumberedGuid(4)}));
    std::vector<std::string> attached;
    for (const auto& text : journal::Texts("host"))
        if (text.starts_with("AttachElementObserver "))
            attached.push_back(text.substr(text.size() - 2));
    // Doors (5) are listed before walls (1).
    EXPECT_EQ(attached, (std::vector<std::string>{"02", "01", "04"}));
}

// In live mode only the elements the open step put under observation start a pass when they
// move: a wall does, an element of type 11 does not.
TEST_F(ProjectEvents, AMoveInLiveModeStartsAPassOnlyForAnElementOfAnObservedType) {
    host.model = SquaresModel({1, 11});
    events::Post(host, kOpen);
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    ASSERT_TRUE(Checked(kLive));
    // Each pass asks the host for its 3D model once, so this count of GetModel3D calls stands for
    // the passes run so far.
    const size_t passes = journal::Count("host", "GetModel3D");
    ASSERT_TRUE(host.MoveElement(NumberedGuid(1), {0, 1, 0}));
    EXPECT_EQ(journal::Count("host", "GetModel3D"), passes + 1);
    ASSERT_TRUE(host.MoveElement(NumberedGuid(2), {0, 1, 0}));
    // Moving element 2, whose type is 11, leaves the count at passes + 1: only the wall's move
    // added a pass.
    EXPECT_EQ(journal::Count("host", "GetModel3D"), passes + 1);
}

TEST_F(ProjectEvents, OpenWithAFailingElementListObservesNothing) {
    host.failElementList = true;
    // The open step still reports NoError when the host cannot list elements; it just observes
    // nothing.
    EXPECT_EQ(events::Post(host, kOpen), NoError);
    EXPECT_TRUE(events::ObservedElements().empty());
}

TEST_F(ProjectEvents, CloseDuringASessionEndsItAndNoCameraReachesIt) {
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    // Checking the view item and then changing to a 3D window attaches to the sight. Close must
    // undo that attachment, which the test checks below.
    SetChecked(kView, true); // as the view-sync command leaves it
    events::ChangeWindow(host, Host3DWindow);
    ASSERT_EQ(host.sight->AttachedCount(), 1u);
    ASSERT_EQ(LiveSessions().size(), 1u);

    EXPECT_EQ(events::Post(host, kClose), NoError);
    EXPECT_FALSE(Checked(kStart));
    EXPECT_FALSE(Checked(kView));
    EXPECT_FALSE(Checked(kLive));
    EXPECT_FALSE(SyncItemsEnabled());
    EXPECT_TRUE(LiveSessions().empty());
    EXPECT_EQ(host.sight->AttachedCount(), 0u);
    const size_t sent = CamerasSent();
    MoveCamera(7);
    // After close, a camera move reaches the renderer no more: the sent count is unchanged.
    EXPECT_EQ(CamerasSent(), sent);
    // The session is over: a window change does not bring its items back.
    events::ChangeWindow(host, Host3DWindow);
    EXPECT_FALSE(SyncItemsEnabled());
}

TEST_F(ProjectEvents, CloseWithoutASessionChangesNothingButTheMenus) {
    EXPECT_EQ(events::Post(host, kClose), NoError);
    EXPECT_FALSE(Checked(kStart));
    EXPECT_FALSE(SyncItemsEnabled());
    // With no session running, close leaves the bridge with no sessions and only resets the menus.
    EXPECT_EQ(bridge->Sessions().size(), 0u);
}

struct WindowChange {
    const char* name;
    // true: the start command is chosen before the window change.
    bool started;
    int32_t window;
    // The mark set on the view item before the change. A camera follows only when this is set, a
    // session runs and the new window is 3D.
    bool viewChecked;
    bool sessionItems; // the five session items enabled afterwards
    // The expected enabled state of kExport. In the table it follows the window type alone:
    // enabled for 3D, disabled for a plan, whether or not a session runs.
    bool export_;
    bool followed; // a camera is sent to the renderer
    friend void PrintTo(const WindowChange& c, std::ostream* os) { *os << c.name; }
};

class WindowChanges : public ProjectEvents, public ::testing::WithParamInterface<WindowChange> {};

TEST_P(WindowChanges, SetTheItemsAndFollowTheView) {
    const WindowChange& c = GetParam();
    if (c.started)
        ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    SetChecked(kView, c.viewChecked);
    const size_t sent = CamerasSent();
    EXPECT_EQ(events::ChangeWindow(host, c.window), NoError);
    EXPECT_EQ(SyncItemsEnabled(), c.sessionItems);
    EXPECT_EQ(Enabled(kExport), c.export_);
    EXPECT_EQ(CamerasSent(), sent + (c.followed ? 1 : 0));
    // Whatever the case, the window change never leaves more than one attachment on the sight.
    EXPECT_LE(host.sight->AttachedCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowChanges,
    ::testing::Values(WindowChange{"idleTo3D", false, Host3DWindow, true, false, true, false},
                      WindowChange{"idleToPlan", false, HostFloorPlanWindow, true, false, false, false},
                      WindowChange{"syncingTo3DFollowing", true, Host3DWindow, true, true, true, true},
                      WindowChange{"syncingTo3DNotFollowing", true, Host3DWindow, false, true, true, false},
                      WindowChange{"syncingToPlan", true, HostFloorPlanWindow, true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectEvents, RepeatedWindowChangesKeepOneAttachmentOnTheNewSight) {
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    SetChecked(kView, true);
    events::ChangeWindow(host, Host3DWindow);
    // A second change to the same 3D window must not attach a second time; the count stays 1.
    events::ChangeWindow(host, Host3DWindow);
    EXPECT_EQ(host.sight->AttachedCount(), 1u);

    // Another 3D window with a sight of its own; the first stays open.
    auto first = std::move(host.sight);
    host.sight = std::make_unique<Modeler::Sight>();
    // Moving to a new sight drops the attachment on the old one, which stays open, and attaches to
    // the new one. A camera move on the new sight then sends exactly one camera.
    events::ChangeWindow(host, Host3DWindow);
    EXPECT_EQ(first->AttachedCount(), 0u);
    EXPECT_EQ(host.sight->AttachedCount(), 1u);
    const size_t sent = CamerasSent();
    MoveCamera(3);
    EXPECT_EQ(CamerasSent(), sent + 1);
}

TEST_F(ProjectEvents, AWindowChangeWithoutASightSendsNothing) {
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError);
    SetChecked(kView, true);
    host.sight.reset();
    const size_t sent = CamerasSent();
    // Without a sight there is nothing to follow, yet the change still succeeds. The session items
    // are still enabled, because the window is 3D and the session runs.
    EXPECT_EQ(events::ChangeWindow(host, Host3DWindow), NoError);
    EXPECT_EQ(CamerasSent(), sent);
    EXPECT_TRUE(SyncItemsEnabled());
}

TEST_F(ProjectEvents, AfterTheRendererWasLostAWindowChangeEnablesTheItemsAgain) {
    bridge->SetRenderStatus(2);
    // With render status 2, the first pass shows dialog 32611 and the script accepts it.
    // PendingAnswers being 0 confirms the dialog was shown.
    scripted_user::ExpectDialog(32611, {scripted_user::Accept()});
    ASSERT_EQ(host.ChooseMenuItem(kStart), NoError); // the first pass finds the renderer gone
    ASSERT_EQ(scripted_user::PendingAnswers(), 0u);
    ASSERT_FALSE(SyncItemsEnabled());
    events::ChangeWindow(host, HostFloorPlanWindow);
    EXPECT_FALSE(SyncItemsEnabled());
    // A plan window keeps the items disabled; only a change back to 3D enables them, and kExport
    // with them.
    events::ChangeWindow(host, Host3DWindow);
    EXPECT_TRUE(SyncItemsEnabled());
    EXPECT_TRUE(Enabled(kExport));
}

class QuitSwap : public ProjectEvents {
protected:
    fs::path AddOn() const { return sandbox.dataDir / "zorvic_29_en.apx"; }
    fs::path Bridge() const { return sandbox.programDir / "ZorviPlugin.so"; }
    // The suffix is appended to the full file name, so the waiting add-on is named
    // "zorvic_29_en.apx.new".
    static fs::path With(const fs::path& file, const char* suffix) { return file.string() + suffix; }
    static void Put(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    // The bytes of the installed files and the waiting ones, before the quit.
    void PutWaitingFiles() {
        // The installed bytes are read before the .new files are written. The tests compare the
        // .old copies, or the restored files, against them.
        addOnBytes = ReadFile(AddOn());
        bridgeBytes = ReadFile(Bridge());
        Put(With(AddOn(), ".new"), "addon2");
        Put(With(Bridge(), ".new"), "bridge2");
    }
    std::string addOnBytes, bridgeBytes;
};

TEST_F(QuitSwap, PutsTheWaitingAddOnAndBridgeInPlace) {
    PutWaitingFiles();
    EXPECT_EQ(events::Post(host, kQuit), NoError);
    EXPECT_EQ(ReadFile(AddOn()), "addon2");
    EXPECT_EQ(ReadFile(With(AddOn(), ".old")), addOnBytes);
    // A successful swap leaves each installed file under .old, the waiting file in its place and
    // no .new behind.
    EXPECT_FALSE(fs::exists(With(AddOn(), ".new")));
    EXPECT_EQ(ReadFile(Bridge()), "bridge2");
    EXPECT_EQ(ReadFile(With(Bridge(), ".old")), bridgeBytes);
    EXPECT_FALSE(fs::exists(With(Bridge(), ".new")));
}

TEST_F(QuitSwap, ASecondRenameThatFailsLeavesTheOriginalFilesInPlace) {
    PutWaitingFiles();
    // Only renaming the add-on's .new file fails; earlier renames in the quit step succeed.
    win::InjectFault(win::Fault::Rename, With(AddOn(), ".new").string());
    EXPECT_EQ(events::Post(host, kQuit), NoError);
    EXPECT_EQ(ReadFile(AddOn()), addOnBytes);
    EXPECT_EQ(ReadFile(With(AddOn(), ".new")), "addon2");
    // Both pairs end as they were before the quit: no .old is left, the originals are back in
    // place and the waiting files are kept for a later attempt. The bridge is not swapped either.
    EXPECT_FALSE(fs::exists(With(AddOn(), ".old")));
    EXPECT_EQ(ReadFile(Bridge()), bridgeBytes);
    EXPECT_EQ(ReadFile(With(Bridge(), ".new")), "bridge2");
    EXPECT_FALSE(fs::exists(With(Bridge(), ".old")));
}

// The trace line of each event, in the log the unload closes.
class EventTrace : public ScenarioTest {
protected:
    // The level is set before Traced loads any build. TearDown unsets it before the base TearDown
    // unloads, so later tests do not inherit trace logging.
    void SetUp() override { setenv("AC_LOG_LEVEL", "trace", 1); }
    void TearDown() override {
        unsetenv("AC_LOG_LEVEL");
        ScenarioTest::TearDown();
    }

    // The messages of the handler's trace lines after posting each event to the build.
    std::vector<std::string> Traced(const std::string& build,
                                    std::initializer_list<API_NotifyEventID> posted) {
        auto& a = Load(build);
        BridgeControl().SetLogDir(logDir.u16string());
        EXPECT_EQ(a.StartUp(host), NoError);
        for (API_NotifyEventID event : posted)
            EXPECT_EQ(events::Post(host, event), NoError);
        // ShutDown comes before the log is read, because the unload is what closes ac.log.
        a.ShutDown();
        const std::string marker = "#NotificationHandler> ";
        std::vector<std::string> messages;
        for (const auto& line : ReadLines(logDir / "ac.log"))
            if (auto at = line.find(marker); at != std::string::npos)
                messages.push_back(line.substr(at + marker.size()));
        return messages;
    }

    fs::path logDir = sandbox.root / "Logs";
};

TEST_F(EventTrace, NamesEachEventAsItsBuildKnowsThem) {
    // Under this build, 0x5 traces as two names joined by "|", while 0x100 and 0x20000 trace as
    // empty.
    EXPECT_EQ(Traced("zorvic_29_en", {0x80000, 0x5, 0x100, 0x20000}),
              (std::vector<std::string>{"APINotify_ChangeWindow", "APINotify_New|APINotify_Open", "", ""}));
}

TEST_F(EventTrace, OlderHostsKnowTheConversionEvents) {
    // The older build names 0x100 ConvertUnId. The combined id traces as Quit, then
    // ConvertDrwGuid.
    EXPECT_EQ(Traced("zorvic_22_ch", {0x100, 0x800 | 0x40}),
              (std::vector<std::string>{"APINotify_ConvertUnId", "APINotify_Quit|APINotify_ConvertDrwGuid"}));
}

} // namespace
