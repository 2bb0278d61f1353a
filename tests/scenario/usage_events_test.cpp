// The usage events of the sync, view, camera, light and export commands, as the stand-in
// measurement service receives them over one host run.
#include "scenario/live_session_fixture.h"
#include "scenario/syncing_fixture.h"
#include "service_stand_in.h"

#include "hostsim/view3d.h"
#include "win/clock.h"

#include <algorithm>
#include <set>

namespace {

namespace fs = std::filesystem;
namespace user = scripted_user;
using J = nlohmann::json;

constexpr int16_t kStart = 32509;
constexpr int16_t kSyncOnce = 32505;
constexpr int16_t kLive = 32515;
constexpr int16_t kViewSync = 32507;
constexpr int16_t kCameras = 32510;
constexpr int16_t kLights = 32514;
constexpr int16_t kExport = 32502;
// Each Step::Wait moves the frozen clock by this amount. It appears as duration "1500" in
// kStopEvents.
constexpr auto kWaited = std::chrono::milliseconds(1500);

enum class Step {
    Start,
    Stop,
    Wait,          // the clock moves on by kWaited
    WaitsTakeTime, // from now on each wait of the add-on moves the clock on by its length
    View,
    Cameras,
    CamerasUnlisted, // the host cannot list its cameras
    Lights,
    LiveToggle,
    SyncOnce,
    AddElement,
    Export,
    ExportSelection,
    ExportLayers,
    ExportLayersSelection,
};

// The common parameters of the last usage profile (start-up's is live, Sync Once's is not),
// which every event but a bare ReportGAEvent carries, merged into `params`.
J WithProfile(J params, const std::string& hostVersion = "29", bool live = true) {
    params.update({{"dcc_version", "archicad_" + hostVersion},
                   {"platform_type", "morvane"},
                   {"sync_version", "1.2.0.0002"},
                   {"if_live", live ? "1" : "0"},
                   {"cid", "zorvi-standin-cid-0001"},
                   {"env", "GLOBAL"}});
    return params;
}

// The shape each received event has once Received drops engagement_time_msec.
J Event(const std::string& name, J params) {
    return {{"name", name}, {"params", std::move(params)}};
}

// Takes first by value, so the shared lists such as kStartEvents stay unchanged.
std::vector<J> Concat(std::vector<J> first, const std::vector<J>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Both arguments are passed as strings; "2.7" is the renderer version the syncing fixture sets.
J StartEvent(const char* duration, const char* operation) {
    return Event("S_start",
                 WithProfile({{"duration", duration}, {"zorvi_version", "2.7"}, {"operation", operation}}));
}

// The events of one start under the frozen clock: elapsed times are "0", and starting switches
// view sync on.
const std::vector<J> kStartEvents = {
    Event("P_ac_start",
          WithProfile({{"p_version", "1.2.0.0002"}, {"c_version", "2.7"}, {"first_time", "0"}})),
    StartEvent("0", "first_sync"),
    Event("P_ac_view_switch_on", J::object()),
    Event("S_sync_view", WithProfile({{"operation", "sync"}})),
};

// The stop's duration is "1500" because the cases put exactly one Step::Wait between start and
// stop.
const std::vector<J> kStopEvents = {
    Event("P_ac_view_switch_off", J::object()),
    Event("S_sync_view", WithProfile({{"operation", "unsync"}})),
    StartEvent("1500", "stop"),
};

// mesh_number is passed as text. With live = false, if_live is "0", as for the Sync Once case.
J Statistics(const char* meshNumber, bool live = true) {
    return Event("S_statistics", WithProfile({{"mesh_number", meshNumber},
                                              {"map_format", "[]"},
                                              {"light_number", "0"},
                                              {"dcclight_type", "[]"}},
                                             "29", live));
}

J ExportEvent(const char* ifSelect, const char* group, const std::string& hostVersion = "29") {
    return Event("S_export", WithProfile({{"if_select", ifSelect}, {"group", group}}, hostVersion));
}

// A case lists its steps and its expected events. The build defaults to the host-29 English build,
// and ExportOnHost22 overrides it.
struct UsageCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<J> expected;
    // The events compared; empty: all but the launch set, and "S_statistics" unless expected.
    std::set<std::string> watched = {};
    std::string build = "zorvic_29_en";
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class UsageEvents : public LiveSessionTest, public ::testing::WithParamInterface<UsageCase> {
protected:
    void SetUp() override {
        LiveSessionTest::SetUp();
        services::BypassProxyForLoopback();
        WriteServiceSettings(sandbox.dataDir, ServiceSettingsFor(service, caFile));
        // Frozen: every elapsed time is 0 unless a step moves the clock on.
        win::SetSteadyClock([this] { return now; });
    }
    void TearDown() override {
        LiveSessionTest::TearDown();
        // The default clock is restored only after the base teardown has run.
        win::SetSteadyClock({});
    }

    // Three squares and a lamp element with one light: four elements.
    static std::shared_ptr<const ModelerAPI::Data::Model> Project() {
        hostsim::ModelBuilder builder;
        AddSquares(builder, {0, 0, 0});
        builder.AddElement({}).lights = {hostsim::MakeLight("Omni", 1, {1, 2, 3})};
        return builder.BuildData();
    }

    // Start and Stop choose the same item because that item toggles the session.
    void Take(Step step) {
        switch (step) {
        case Step::Start:
        case Step::Stop:
            return Choose(kStart);
        case Step::Wait:
            now += kWaited;
            return;
        case Step::WaitsTakeTime:
            // This replaces the fixture's no-op sleeper. In StartTimesItsFirstPass the earlier
            // Wait adds 1500 ms that first_time leaves out, and the pass's own wait gives "1000".
            win::SetSleeper([this](std::chrono::milliseconds duration) { now += duration; });
            return;
        case Step::View:
            return Choose(kViewSync);
        // The list failure applies only to this one command. It is cleared afterwards, and the
        // matching case expects no camera events.
        case Step::CamerasUnlisted:
            host.failElementList = true;
            [[fallthrough]];
        case Step::Cameras:
            Choose(kCameras);
            host.failElementList = false;
            return;
        case Step::Lights:
            return Choose(kLights);
        case Step::LiveToggle:
            return Choose(kLive);
        case Step::SyncOnce:
            return Choose(kSyncOnce);
        case Step::AddElement:
            // An empty element: it starts a live pass in ALivePassRunsAndKeepsTheCount, and it
            // raises the count from 4 to 5 before Sync Once.
            host.AddElement(ModelerAPI::Data::Element{});
            return;
        // Only the four export steps reach here. ExportLayersSelection, for example, maps to
        // (true, true), which yields if_select "1" and group "1".
        default:
            return Export(step == Step::ExportSelection || step == Step::ExportLayersSelection,
                          step == Step::ExportLayers || step == Step::ExportLayersSelection);
        }
    }

    // EXPECT rather than ASSERT lets the remaining steps run, and the menu number is added to the
    // failure message.
    void Choose(int16_t menu) { EXPECT_EQ(host.ChooseMenuItem(menu), NoError) << menu; }

    // The export command answered as the user would: its options (the build for host 22
    // has none), the archive's path, then the notice that ends it.
    void Export(bool selectedOnly, bool layers) {
        // Two elements are selected, so a selected-only export has something to export.
        host.selection = {NumberedGuid(1), NumberedGuid(2)};
        // The host-22 build shows no options dialog, so its export reports "0" and "0".
        if (GetParam().build != "zorvic_22_ch")
            user::ExpectDialog(32609,
                               {user::SetCheck(1, selectedOnly), user::SetCheck(2, layers), user::Click(3)});
        user::ExpectFileChoice(GS::UniString((sandbox.root / "house.zorvia").u16string()));
        // Answers the notice that ends the export.
        user::ExpectAlert(1);
        Choose(kExport);
    }

    // Each received event that is not a companion, without the engagement time, in a
    // fixed order: the posts run in parallel.
    std::vector<J> Received(const std::set<std::string>& watched, bool withStatistics) const {
        static const std::set<std::string> launch = {"first_visit", "first_visit_Archicad", "P_ac_launch",
                                                     "S_launch"};
        std::vector<J> events;
        // Each body's last event is the one reported; the companions come before it.
        for (const auto& body : ReceivedBodies(service)) {
            J event = body["events"].back();
            const std::string name = event["name"];
            // An empty watched set excludes the launch set, every per-version first_visit_ event
            // and, unless the case expects one, S_statistics.
            const bool seen = watched.empty() ? !launch.contains(name) && !name.starts_with("first_visit_") &&
                                                    (withStatistics || name != "S_statistics")
                                              : watched.contains(name);
            if (!seen)
                continue;
            // Removed so the comparison does not depend on the engagement time.
            event["params"].erase("engagement_time_msec");
            events.push_back(event);
        }
        std::sort(events.begin(), events.end());
        return events;
    }

    fs::path caFile = sandbox.root / "stand-in-ca.pem";
    services::HttpsStandIn service{caFile};
    win::SteadyTime now{std::chrono::hours(1)};
};

TEST_P(UsageEvents, ReachTheServiceWithTheirProperties) {
    const UsageCase& c = GetParam();
    LoadForSync(c.build);
    host.model = Project();
    // Two cameras, which give "number" "2" and "value_number" "2" in the Cameras case.
    host.cameras = {hostsim::CameraAt({1, 2, 1.5}, {4, 6, 1.5}), hostsim::CameraAt({0, 0, 1.5}, {1, 1, 1.5})};
    for (Step step : c.steps)
        Take(step);
    addon->ShutDown(); // waits for every post
    std::vector<J> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    // True when any expected event is S_statistics, as in StatisticsAfterASyncedSession. Received
    // then keeps statistics even when watched is empty.
    const bool withStatistics =
        std::any_of(expected.begin(), expected.end(), [](const J& e) { return e["name"] == "S_statistics"; });
    EXPECT_EQ(Received(c.watched, withStatistics), expected);
}

// "P_ac_stop" is queued and never posted: no row expects it, so none may arrive.
INSTANTIATE_TEST_SUITE_P(
    Commands, UsageEvents,
    ::testing::Values(
        UsageCase{"Start", {Step::Start}, kStartEvents},
        UsageCase{"StartWaitStop", {Step::Start, Step::Wait, Step::Stop}, Concat(kStartEvents, kStopEvents)},
        UsageCase{"ViewOffAndOn",
                  {Step::Start, Step::View, Step::View},
                  Concat(kStartEvents, {Event("P_ac_view_switch_off", J::object()),
                                        Event("S_sync_view", WithProfile({{"operation", "unsync"}})),
                                        Event("P_ac_view_switch_on", J::object()),
                                        Event("S_sync_view", WithProfile({{"operation", "sync"}}))})},
        UsageCase{"Cameras",
                  {Step::Start, Step::Cameras},
                  Concat(kStartEvents, {Event("P_ac_send_scenes", WithProfile({{"number", "2"}})),
                                        Event("S_sync_camera", WithProfile({{"value_number", "2"}}))})},
        UsageCase{"CamerasUnlisted", {Step::Start, Step::CamerasUnlisted}, kStartEvents},
        UsageCase{
            "Lights",
            {Step::Start, Step::Lights},
            Concat(kStartEvents, {Event("S_sync_light", WithProfile({{"value_number", "1"}})),
                                  Event("P_ac_send_lights", WithProfile({{"from", ""}, {"number", ""}}))})},
        UsageCase{"ExportPlain", {Step::Export}, {ExportEvent("0", "0")}},
        UsageCase{"ExportSelection", {Step::ExportSelection}, {ExportEvent("1", "0")}},
        UsageCase{"ExportLayers", {Step::ExportLayers}, {ExportEvent("0", "1")}},
        UsageCase{"ExportLayersSelection", {Step::ExportLayersSelection}, {ExportEvent("1", "1")}},
        UsageCase{"ExportOnHost22", {Step::Export}, {ExportEvent("0", "0", "22")}, {}, "zorvic_22_ch"},
        UsageCase{"StatisticsAfterASyncedSession",
                  {Step::Start, Step::Wait, Step::Stop},
                  Concat(Concat(kStartEvents, kStopEvents), {Statistics("4")})},
        // The first pass waits for the renderer, (materials + 100) x 10 ms; "first_time" counts
        // from that pass's beginning, not from the start command's nor from the load.
        UsageCase{
            "StartTimesItsFirstPass",
            {Step::Wait, Step::WaitsTakeTime, Step::Start},
            {Event("P_ac_start",
                   WithProfile({{"p_version", "1.2.0.0002"}, {"c_version", "2.7"}, {"first_time", "1000"}})),
             StartEvent("1000", "first_sync")},
            {"P_ac_start", "S_start"}},
        UsageCase{"ALivePassRunsAndKeepsTheCount",
                  {Step::Start, Step::AddElement},
                  {StartEvent("0", "first_sync"), StartEvent("0", "sync"), Statistics("4")},
                  {"S_start", "S_statistics"}},
        UsageCase{"SyncOnceRecordsTheCount",
                  {Step::Start, Step::LiveToggle, Step::AddElement, Step::SyncOnce},
                  {Statistics("5", false)},
                  {"S_statistics"}},
        UsageCase{"NoSyncRecordsNoCount", {Step::Export}, {Statistics("0")}, {"S_statistics"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
