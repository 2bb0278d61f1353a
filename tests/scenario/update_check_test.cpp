// The update request of a loaded build, held by the stand-in update service: the first
// start command and the About command answer from what the add-on had stored by then.
#include "scenario/scenario_fixture.h"
#include "service_stand_in.h"

namespace {

constexpr char kUpdatePath[] = "/quandel-api/upgrade/pluginUpdateAvailable";
constexpr int16_t kStart = 32509;
constexpr int16_t kAbout = 32506;

class UpdateCheck : public ScenarioTest {
protected:
    void SetUp() override {
        services::BypassProxyForLoopback();
        // The update service only: no usage credentials, so the update request is the one request.
        WriteServiceSettings(sandbox.dataDir, {{"update", {{"address", service.BaseAddress()}}},
                                               {"ca_file", caFile.string()}});
        service.Script(kUpdatePath, services::ScriptedAnswer{
                                        200,
                                        R"({"code":0,"data":{"canUpgrade":true,"latestVersion":"1.3.0.0001",)"
                                        R"("address":"https://dl.example.test/zorvic.exe"}})",
                                        true, false});
        Load().StartUp(host);
        ASSERT_TRUE(service.WaitForRequests(1));
    }

    hostsim::fs::path caFile = sandbox.root / "stand-in-ca.pem";
    services::HttpsStandIn service{caFile};
};

TEST_F(UpdateCheck, StartUpAsksOnceWithTheRenderersClientId) {
    auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, kUpdatePath);
    EXPECT_EQ(requests[0].body,
              R"({"cid":"zorvi-standin-cid-0001","pluginType":"11","version":"1.2.0.0002"})");
    service.ReleaseHeld();
}

TEST_F(UpdateCheck, TheFirstStartWhileTheAnswerIsHeldShowsTheNetworkErrorOnce) {
    journal::Clear();
    scripted_user::ExpectDialog(32610, {scripted_user::Click(1)});
    EXPECT_EQ(host.ChooseMenuItem(kStart, 2), NoError);
    EXPECT_EQ(host.ChooseMenuItem(kStart, 2), NoError);
    EXPECT_EQ(ShownDialogs(),
              std::vector<std::string>{"show 32610 \"Error\" | 1 \"OK\" | 2 \"Network error, code: 0\""});
    service.ReleaseHeld();
}

TEST_F(UpdateCheck, AboutFromTheMenuShowsTheCurrentVersion) {
    journal::Clear();
    scripted_user::ExpectDialog(32600, {scripted_user::Click(2)});
    EXPECT_EQ(host.ChooseMenuItem(kAbout), NoError);
    EXPECT_EQ(host.ChooseMenuItem(kAbout, 2), NoError);
    EXPECT_EQ(ShownDialogs(), std::vector<std::string>{"show 32600 \"About Zorvi Sync\" | 1 \"Check for Updates\" | "
                                                "2 \"Cancel\" | 3 \"Current version: 1.2.0.0002\""});
    EXPECT_EQ(host.namedCommands, std::vector<std::string>(2, "AboutZORVIC Function"));
    service.ReleaseHeld();
}

// Unloading waits for the request still held (its time-out at the latest), so that its
// answer is never written into a library that is gone.
TEST_F(UpdateCheck, UnloadWaitsForTheRequestStillRunning) {
    addon->ShutDown();
    addon.reset();
    EXPECT_EQ(service.Requests().size(), 1u);
}

} // namespace
