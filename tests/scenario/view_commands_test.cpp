// The view-sync, camera and light commands of a loaded build, inside a sync session and
// outside one.
#include "scenario/syncing_fixture.h"

#include "hostsim/view3d.h"

#include <regex>

namespace {

namespace user = scripted_user;

// The menu command ids the tests pass to ChooseMenuItem. kStart works as a toggle: choosing it
// again stops the session, which the stop step and the restart test rely on.
constexpr int16_t kStart = 32509;
constexpr int16_t kViewSync = 32507;
constexpr int16_t kCameras = 32510;
constexpr int16_t kLights = 32514;
// kPalette names the palette that ViewState reads, and kPaletteViewSync is an index into its
// items. The index is read with at(), so a shorter item list throws instead of reading past the
// end.
constexpr short kPalette = 32625;
constexpr short kPaletteViewSync = 4;

// Builds one square plus an element carrying a single omni light, so the light command has a light
// to send; RootGroup expects exactly one lights document from it.
std::shared_ptr<const ModelerAPI::Data::Model> LitModel() {
    hostsim::ModelBuilder builder;
    AddSquares(builder, {0});
    builder.AddElement({}).lights = {hostsim::MakeLight("Omni", 1, {1, 2, 3})};
    return builder.BuildData();
}

// The eye moves along x only while the target stays fixed, so a test can make distinct camera
// moves by changing x alone.
Modeler::Camera Camera(double x) {
    return hostsim::PerspectiveCamera({x, 2.0, 1.5}, {4.0, 6.0, 1.5});
}

class ViewCommands : public SyncingScenario {
protected:
    // The camera is moved once before any session exists, so every test starts from the same known
    // view.
    void SetUp() override {
        SyncingScenario::SetUp();
        host.MoveCamera(Camera(1.0), true);
    }

    // On failure the expectations record it, and 0 is returned instead of indexing an empty
    // session list.
    int64_t Start() {
        EXPECT_EQ(host.ChooseMenuItem(kStart), NoError);
        EXPECT_EQ(bridge->Sessions().size(), 1u);
        return bridge->Sessions().empty() ? 0 : bridge->Sessions().back();
    }

    // The JSON the bridge recorded for that session; the tests read its "lights", "scenes" and
    // "sendScenes" keys.
    nlohmann::json Received(int64_t session) { return bridge->Session(session); }

    // The resource ids of the dialogs shown since the journal was cleared.
    static std::vector<int> ShownDialogs() {
        std::vector<int> shown;
        // The pattern is static, so it is compiled once. regex_match must match the whole text, so
        // only lines of the form "show <digits> ..." count and click, size and close lines are
        // skipped; "show 32611 ..." yields 32611.
        static const std::regex show("show (\\d+) .*");
        std::smatch match;
        for (const auto& text : journal::Texts("dialog"))
            if (std::regex_match(text, match, show))
                shown.push_back(std::stoi(match[1]));
        return shown;
    }

    // Menu 32507's check mark, the palette's view-sync item, the sight's observers and the
    // cameras the renderer received so far.
    std::string ViewState() {
        // fmt prints each bool as true or false, giving for example "menu true palette true
        // observers 1 sent 2". The sent count covers the journal since its last Clear, so callers
        // clear it first.
        bool menu = (host.Menu(kViewSync)->flags & HostMenuItemChecked) != 0;
        bool palette = host.Palette(kPalette)->items.at(kPaletteViewSync).checked;
        return fmt::format("menu {} palette {} observers {} sent {}", menu, palette,
                           host.sight->AttachedCount(), journal::Count("bridge", "SendCameraTransformFov"));
    }
};

// Each step, then what the user sees and the renderer received.
TEST_F(ViewCommands, TheToggleSequenceFollowsTheCameraOnlyWhileOn) {
    // Cleared after SetUp's own camera move, so "sent" counts only what the steps below cause.
    journal::Clear();
    std::vector<std::string> states;
    // x starts at the SetUp camera's x, and each move adds 1 before building the camera, so the
    // moves go to x = 2, 3, 4 and 5 and none repeats an earlier view.
    double x = 1.0;
    // Runs the action, then records the state it left, so each expected line pairs a step's name
    // with its outcome.
    auto step = [&](const char* what, auto&& action) {
        action();
        states.push_back(std::string(what) + ": " + ViewState());
    };
    auto move = [&] { host.MoveCamera(Camera(x += 1.0), true); };
    step("start", [&] { Start(); });
    step("move", move);
    step("view off", [&] { host.ChooseMenuItem(kViewSync); });
    step("move", move);
    // The view-sync command with item index 2 leaves every part of the state as it was, as its
    // expected line shows.
    step("item 2", [&] { host.ChooseMenuItem(kViewSync, 2); });
    step("view on", [&] { host.ChooseMenuItem(kViewSync); });
    step("move", move);
    step("stop", [&] { host.ChooseMenuItem(kStart); });
    step("move", move);
    // The send count rises only at start, at "view on" and at a move while view sync is on. "view
    // off" and "stop" drop the observer count to 0, and a move after them sends nothing; for
    // example "view on" alone takes sent from 2 to 3.
    EXPECT_EQ(states, (std::vector<std::string>{
                          "start: menu true palette true observers 1 sent 1",
                          "move: menu true palette true observers 1 sent 2",
                          "view off: menu false palette false observers 0 sent 2",
                          "move: menu false palette false observers 0 sent 2",
                          "item 2: menu false palette false observers 0 sent 2",
                          "view on: menu true palette true observers 1 sent 3",
                          "move: menu true palette true observers 1 sent 4",
                          "stop: menu false palette false observers 0 sent 4",
                          "move: menu false palette false observers 0 sent 4",
                      }));
    // Camera moves add no named command: the five entries match the five menu choices in count,
    // and the last is the stop.
    EXPECT_EQ(host.namedCommands,
              (std::vector<std::string>{"Scene Sync Function", "Scene Sync Function", "Scene Sync Function",
                                        "Scene Sync Function", "Stop Sync Function"}));
}

// The next start turns view sync on again, with the new session.
TEST_F(ViewCommands, ARestartFollowsWithItsNewSession) {
    // Start, stop, then start again. The second start makes a second session, and the move below
    // must reach that one, not the first.
    Start();
    host.ChooseMenuItem(kStart);
    host.ChooseMenuItem(kStart);
    ASSERT_EQ(bridge->Sessions().size(), 2u);
    const int64_t second = bridge->Sessions().back();
    journal::Clear();
    // One move sends two calls, the projection mode and then the camera transform, both addressed
    // to the second session id.
    host.MoveCamera(Camera(5.0), true);
    EXPECT_EQ(journal::Texts("bridge"),
              (std::vector<std::string>{
                  fmt::format("ZorviSetEntityIntProperty {} 0  \"projection_mode\" 0", second),
                  fmt::format("SendCameraTransformFov {} 60", second)}));
}

TEST_F(ViewCommands, AfterUnloadAMoveReachesNoObserver) {
    Start();
    // ShutDown must detach the add-on's observer from the sight; resetting the pointer afterwards
    // drops the add-on itself.
    addon->ShutDown();
    addon.reset();
    EXPECT_EQ(host.sight->AttachedCount(), 0u);
    journal::Clear();
    host.MoveCamera(Camera(5.0), true);
    // With no observer attached, the move makes no bridge call at all.
    EXPECT_TRUE(journal::Texts("bridge").empty());
}

// Without a live link the flag flips, but nothing follows the camera.
TEST_F(ViewCommands, ViewSyncWithoutALiveLinkOnlyFlips) {
    // No session is started, so the toggle sets and clears the menu check and the palette item,
    // but it never attaches an observer or sends anything.
    host.ChooseMenuItem(kViewSync);
    EXPECT_EQ(ViewState(), "menu true palette true observers 0 sent 0");
    host.ChooseMenuItem(kViewSync);
    EXPECT_EQ(ViewState(), "menu false palette false observers 0 sent 0");
}

TEST_F(ViewCommands, ViewSyncWithoutASightChangesNothing) {
    Start();
    // With the sight gone, the command still answers NoError and the menu keeps the check mark it
    // got at start.
    host.sight.reset();
    EXPECT_EQ(host.ChooseMenuItem(kViewSync), NoError);
    EXPECT_NE(host.Menu(kViewSync)->flags & HostMenuItemChecked, 0);
}

// One parameter row holds the command, its item index, and the resource ids of the dialogs
// expected in order. PrintTo makes gtest print the row by its name.
struct NotReadyCase {
    const char* name;
    int16_t menu;
    int16_t itemIndex;
    std::vector<int> shown;
    friend void PrintTo(const NotReadyCase& c, std::ostream* os) { *os << c.name; }
};

class RendererNotReady : public ViewCommands, public ::testing::WithParamInterface<NotReadyCase> {};

// The camera command tests the renderer before the item index, the light command after it.
TEST_P(RendererNotReady, ShowsOnlyTheRendererMessage) {
    const int64_t session = Start();
    // The render status is changed to 2 after the start, so the session exists by the time the
    // command checks the renderer.
    bridge->SetRenderStatus(2);
    journal::Clear();
    // One accepting answer is scripted for each expected dialog, so the scripted user has as many
    // replies as there are dialogs.
    for (int shown = 0; shown < static_cast<int>(GetParam().shown.size()); ++shown)
        user::ExpectDialog(32611, {user::Accept()});
    EXPECT_EQ(host.ChooseMenuItem(GetParam().menu, GetParam().itemIndex), NoError);
    EXPECT_EQ(ShownDialogs(), GetParam().shown);
    const nlohmann::json received = Received(session);
    // Whatever was shown, nothing reached the session: no lights, no scenes and no scene send.
    EXPECT_TRUE(received["lights"].empty());
    EXPECT_TRUE(received["scenes"].empty());
    EXPECT_EQ(received["sendScenes"], 0);
}

// Only the light command with item index 2 shows nothing. It checks the item index before the
// renderer, so it leaves before the renderer message. The camera command shows 32611 for either
// index.
INSTANTIATE_TEST_SUITE_P(Commands, RendererNotReady,
                         ::testing::Values(NotReadyCase{"Cameras", kCameras, 1, {32611}},
                                           NotReadyCase{"CamerasItem2", kCameras, 2, {32611}},
                                           NotReadyCase{"Lights", kLights, 1, {32611}},
                                           NotReadyCase{"LightsItem2", kLights, 2, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// rootGroup is the group name expected inside the lights document for that project file.
struct RootGroupCase {
    const char* name;
    std::u16string file;
    bool teamwork;
    std::string rootGroup;
    friend void PrintTo(const RootGroupCase& c, std::ostream* os) { *os << c.name; }
};

class RootGroup : public ViewCommands, public ::testing::WithParamInterface<RootGroupCase> {};

TEST_P(RootGroup, IsTheProjectFileName) {
    host.project.file = GetParam().file;
    host.project.teamwork = GetParam().teamwork;
    // For a teamwork project the location repeats the file path; otherwise it is empty.
    host.project.teamworkLocation = GetParam().teamwork ? GetParam().file : u"";
    host.model = LitModel();
    const int64_t session = Start();
    EXPECT_EQ(host.ChooseMenuItem(kLights), NoError);
    const nlohmann::json lights = Received(session)["lights"];
    ASSERT_EQ(lights.size(), 1u);
    // The group name must appear inside GroupName tags; on failure the whole document is printed.
    EXPECT_NE(lights[0].get<std::string>().find("<GroupName>" + GetParam().rootGroup + "</GroupName>"),
              std::string::npos)
        << lights[0].get<std::string>();
}

// A teamwork project always gets "Project Lights". Otherwise the name is the file name with only
// its last extension dropped: "House.old.pln" gives "House.old". A full stop in a folder does not
// count, so ".../v1.2/House" gives "House". Backslash paths and non-Latin names work the same way.
INSTANTIATE_TEST_SUITE_P(
    Projects, RootGroup,
    ::testing::Values(RootGroupCase{"Teamwork", u"https://server.example/projects/House.pln", true,
                                    "Project Lights"},
                      RootGroupCase{"WindowsPath", u"C:\\Projects\\House.old.pln", false, "House.old"},
                      RootGroupCase{"FileNameOnly", u"House.pln", false, "House"},
                      RootGroupCase{"LinuxPath", u"/home/user/House.pln", false, "House"},
                      RootGroupCase{"FullStopInAFolder", u"/home/user/v1.2/House", false, "House"},
                      RootGroupCase{"ChineseName", u"/home/user/项目/住宅.pln", false, "住宅"}),
    [](const auto& info) { return std::string(info.param.name); });

// elements is the model's element count and removeSight drops the sight after the start. documents
// is how many lights documents the session should get, and shown lists the expected dialog ids.
struct LightOutcomeCase {
    const char* name;
    int elements;
    bool removeSight;
    size_t documents;
    std::vector<int> shown;
    friend void PrintTo(const LightOutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class LightOutcome : public ViewCommands, public ::testing::WithParamInterface<LightOutcomeCase> {};

TEST_P(LightOutcome, SendsAndShows) {
    host.model = SquareElements(GetParam().elements);
    const int64_t session = Start();
    // The sight is removed only after the start, so the session stays and only the light command
    // runs without a sight.
    if (GetParam().removeSight)
        host.sight.reset();
    journal::Clear();
    for (int shown : GetParam().shown)
        user::ExpectDialog(static_cast<short>(shown), {user::Accept()});
    EXPECT_EQ(host.ChooseMenuItem(kLights), NoError);
    const nlohmann::json lights = Received(session)["lights"];
    ASSERT_EQ(lights.size(), GetParam().documents);
    if (!lights.empty())
        EXPECT_EQ(lights[0], "<Root>\n"
                             "    <LightGroup>\n"
                             "        <GroupID>rootGroup</GroupID>\n"
                             "        <ParentGroupID></ParentGroupID>\n"
                             "        <GroupName>house</GroupName>\n"
                             "    </LightGroup>\n"
                             "</Root>\n");
    EXPECT_EQ(ShownDialogs(), GetParam().shown);
}

// Two squares without lights send the empty root document and show 32617. No elements sends and
// shows nothing, and neither does a missing sight.
INSTANTIATE_TEST_SUITE_P(Models, LightOutcome,
                         ::testing::Values(LightOutcomeCase{"NoLights", 2, false, 1, {32617}},
                                           LightOutcomeCase{"NoElements", 0, false, 0, {}},
                                           LightOutcomeCase{"NoSight", 2, true, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewCommands, TheCameraCommandSendsTheProjectsCamerasAsScenes) {
    // Two cameras give two scenes, and the second is named "Camera 2", so the names count from 1
    // in list order.
    host.cameras = {hostsim::CameraAt({1, 2, 1.5}, {4, 6, 1.5}), hostsim::CameraAt({0, 0, 1.5}, {1, 1, 1.5})};
    const int64_t session = Start();
    journal::Clear();
    EXPECT_EQ(host.ChooseMenuItem(kCameras), NoError);
    const nlohmann::json received = Received(session);
    ASSERT_EQ(received["scenes"].size(), 2u);
    EXPECT_EQ(received["scenes"][1]["name"], "Camera 2");
    EXPECT_EQ(received["sendScenes"], 1);
    // The scenes are sent once, with the session id and the project path as the bridge journal
    // records them.
    EXPECT_TRUE(journal::Contains("bridge", fmt::format("SendScenes {} \"/projects/house.pln\"", session)));
}

// Without a live link nothing is sent and nothing is shown, not even for a project
// without cameras.
TEST_F(ViewCommands, TheCameraAndLightCommandsWithoutALiveLinkSendNothing) {
    // Only BridgeControl runs and no session is started, so neither command may open a session or
    // show any dialog.
    BridgeControl();
    journal::Clear();
    EXPECT_EQ(host.ChooseMenuItem(kCameras), NoError);
    EXPECT_EQ(host.ChooseMenuItem(kLights), NoError);
    EXPECT_TRUE(bridge->Sessions().empty());
    EXPECT_TRUE(ShownDialogs().empty());
}

} // namespace
