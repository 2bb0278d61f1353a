// Usage reporting through the host's start-up and unload, against the stand-in service.
#include "file_text.h"
#include "scenario/scenario_fixture.h"
#include "service_stand_in.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using Names = std::multiset<std::string>;

class UsageReporting : public ScenarioTest {
protected:
    void SetUp() override {
        unsetenv("AC_LOG_LEVEL");
        services::BypassProxyForLoopback();
        WriteServiceSettings(sandbox.dataDir, ServiceSettingsFor(service, caFile));
    }

    // One host run of the build: start-up, FreeData and unload. The bridge is installed
    // once: copying it again would rewrite the library the test still has loaded.
    void RunHost(const std::string& build = "zorvic_29_en") {
        auto& a = Load(build, !bridgeInstalled_);
        bridgeInstalled_ = true;
        BridgeControl().SetLogDir(logDir.u16string());
        EXPECT_EQ(a.StartUp(host), NoError);
        a.ShutDown();
    }

    // The event of each received request (the one that is not a companion), by name.
    std::map<std::string, nlohmann::json> ReceivedByName() const {
        std::map<std::string, nlohmann::json> events;
        for (const auto& body : ReceivedBodies(service)) {
            const auto& last = body["events"].back();
            events[last["name"].get<std::string>()] = {{"client_id", body["client_id"]},
                                                       {"events", body["events"].size()},
                                                       {"params", last["params"]}};
        }
        return events;
    }

    // Start-up with the service holding every post: it returns with all five launch posts out.
    hostsim::Addon& StartWithPostsHeld() {
        service.Script("/mp/collect", services::ScriptedAnswer{204, "", true, false});
        auto& a = Load();
        EXPECT_EQ(a.StartUp(host), NoError);
        EXPECT_TRUE(service.WaitForRequests(5));
        return a;
    }

    std::string CidFile() const { return ReadFile(sandbox.localAppData / "zorvi_launcher" / "cid.dat"); }

    fs::path caFile = sandbox.root / "stand-in-ca.pem";
    fs::path logDir = sandbox.root / "Logs";
    services::HttpsStandIn service{caFile};

private:
    bool bridgeInstalled_ = false;
};

TEST_F(UsageReporting, AFreshUsersRunSendsTheLaunchSetAndTheStatistics) {
    RunHost();
    auto events = ReceivedByName();
    std::string cid = CidFile();
    ASSERT_EQ(cid.size(), 32u);
    const std::string renderer = "zorvi-standin-cid-0001";
    using J = nlohmann::json;
    const J visit = {{"engagement_time_msec", 1}};
    std::map<std::string, J> expected{
        {"first_visit", {{"client_id", cid}, {"events", 2}, {"params", visit}}},
        {"first_visit_Archicad", {{"client_id", cid}, {"events", 2}, {"params", visit}}},
        {"P_ac_launch",
         {{"client_id", cid},
          {"events", 1},
          {"params",
           {{"engagement_time_msec", 1},
            {"dcc_version", "29"},
            {"dcc_language", "English"},
            {"p_version", "1.2.0.0002"}}}}},
        {"S_launch",
         {{"client_id", cid},
          {"events", 2},
          {"params", {{"engagement_time_msec", 1}, {"zorvi_version", "1.5.0"}}}}},
        {"first_visit_archicad_29", {{"client_id", renderer}, {"events", 2}, {"params", visit}}},
        {"S_statistics",
         {{"client_id", renderer},
          {"events", 2},
          {"params",
           {{"engagement_time_msec", 1},
            {"mesh_number", "0"},
            {"map_format", "[]"},
            {"light_number", "0"},
            {"dcclight_type", "[]"},
            {"dcc_version", "archicad_29"},
            {"platform_type", "morvane"},
            {"sync_version", "1.2.0.0002"},
            {"if_live", "1"},
            {"cid", renderer},
            {"env", "GLOBAL"}}}}},
    };
    EXPECT_EQ(events, expected);
    Names companions = ReceivedEventNames(service);
    EXPECT_EQ(companions.count("any_except_launch"), 2u); // S_launch's and S_statistics'
    EXPECT_EQ(companions.count("first_any_except_launch"), 3u);
}

TEST_F(UsageReporting, LaterRunsSendOnlyTheFirstVisitOfANewHostVersion) {
    RunHost();
    size_t first = service.Requests().size();
    RunHost();
    auto second = service.Requests();
    Names names;
    for (size_t i = first; i < second.size(); ++i)
        names.insert(nlohmann::json::parse(second[i].body)["events"].back()["name"].get<std::string>());
    EXPECT_EQ(names, (Names{"P_ac_launch", "S_launch", "S_statistics"}));

    size_t before = second.size();
    RunHost("zorvic_26_en");
    Names visits;
    auto third = service.Requests();
    for (size_t i = before; i < third.size(); ++i) {
        std::string name = nlohmann::json::parse(third[i].body)["events"].back()["name"];
        if (name.rfind("first_visit", 0) == 0)
            visits.insert(name);
    }
    EXPECT_EQ(visits, Names{"first_visit_archicad_26"});
}

// The settings command counts every choice of its menu item, whatever the item index,
// without the common parameters of the usage profile.
TEST_F(UsageReporting, TheSettingsCommandReportsEveryChoice) {
    auto& a = Load();
    EXPECT_EQ(a.StartUp(host), NoError);
    EXPECT_EQ(host.ChooseMenuItem(32501, 2), NoError);
    scripted_user::ExpectDialog(32608, {scripted_user::Click(5)});
    EXPECT_EQ(host.ChooseMenuItem(32501), NoError);
    a.ShutDown();
    std::vector<nlohmann::json> settings;
    for (const auto& body : ReceivedBodies(service))
        if (body["events"].back()["name"] == "P_ac_settings")
            settings.push_back(body["events"]);
    const nlohmann::json expected = {
        {{"name", "P_ac_any_except_launch"}, {"params", {{"engagement_time_msec", 1}}}},
        {{"name", "P_ac_settings"}, {"params", {{"engagement_time_msec", 1}}}}};
    EXPECT_EQ(settings, std::vector<nlohmann::json>(2, expected));
}

// Absence is read after FreeData's wait: every post has ended by then.
TEST_F(UsageReporting, WithoutValidSettingsNothingIsPostedAndTheSecretIsNeverLogged) {
    setenv("AC_LOG_LEVEL", "trace", 1);
    nlohmann::json settings = ServiceSettingsFor(service, caFile);
    settings["credentials"]["4"]["measurement_id"] = "not an id";
    WriteServiceSettings(sandbox.dataDir, settings);
    RunHost();
    EXPECT_TRUE(service.Requests().empty());
    std::string log = ReadFile(logDir / "ac.log");
    EXPECT_NE(log.find("credentials.4.measurement_id"), std::string::npos);
    EXPECT_EQ(log.find(kTestSecret), std::string::npos);
    EXPECT_EQ(log.find("not an id"), std::string::npos);
}

TEST_F(UsageReporting, ATraceLogNeverHoldsTheSecretOrTheCollectAddress) {
    setenv("AC_LOG_LEVEL", "trace", 1);
    RunHost();
    EXPECT_FALSE(service.Requests().empty());
    std::string log = ReadFile(logDir / "ac.log");
    EXPECT_EQ(log.find(kTestSecret), std::string::npos);
    EXPECT_EQ(log.find("/mp/collect"), std::string::npos);
    EXPECT_EQ(log.find(kTestMeasurementId), std::string::npos);
}

// The host's thread never waits for the service: start-up returns with every post held,
// and FreeData ends them by their time-out, "S_statistics" included.
TEST_F(UsageReporting, HeldPostsDelayOnlyTheUnload) {
    StartWithPostsHeld().ShutDown();
    EXPECT_EQ(ReceivedByName().count("S_statistics"), 1u);
}

// A host that unloads without FreeData: the detach waits for the posts still running, so
// no thread runs in the unloaded library.
TEST_F(UsageReporting, AnUnloadWithoutFreeDataWaitsForThePosts) {
    StartWithPostsHeld().Unload();
    EXPECT_EQ(ReceivedByName().count("S_statistics"), 0u);
}

} // namespace
