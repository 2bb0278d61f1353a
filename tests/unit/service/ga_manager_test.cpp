// The measurement-protocol client: what each report puts on the wire.
#include "service/ga_manager.h"

#include "service_fixture.h"

#include <gtest/gtest.h>

// Calls report_with_mid_and_event with an empty first argument, so a test can hand a prepared list
// of events straight to the splitting and posting path.
struct GAManagerTestAccess {
    static bool Report(GAManager& client, const std::vector<std::shared_ptr<EventParams>>& events) {
        return client.report_with_mid_and_event("", events);
    }
};

namespace {

// Every call goes through get_instance with the test secret and measurement id. Once an instance
// exists, a different client id here changes nothing, as the configuration test shows.
GAManager& Configured(const std::string& clientId = "CID1") {
    return *GAManager::get_instance(kTestSecret, kTestMeasurementId, clientId);
}

struct NameCase {
    const char* name;
    bool launch;
    const char* companion;
};

// Whether a name is a launch is decided on the name as a whole: "P_ac_launch" and "launch" count,
// "S_launch" does not. Some prefixes carry into the companion, as "S_sync_once" gives
// "S_sync_any_except_launch", while "S_start", "S_launch" and "ab" all give the bare
// "any_except_launch".
TEST(GAManagerNames, LaunchTestAndCompanionName) {
    const NameCase cases[] = {
        {"P_ac_launch", true, "P_ac_any_except_launch"},
        {"S_launch", false, "any_except_launch"},
        {"P_ac_settings", false, "P_ac_any_except_launch"},
        {"S_sync_once", false, "S_sync_any_except_launch"},
        {"first_visit", false, "first_any_except_launch"},
        {"S_start", false, "any_except_launch"},
        {"launch", true, "any_except_launch"},
        {"ab", false, "any_except_launch"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GAManager::is_launch_event(c.name), c.launch) << c.name;
        EXPECT_EQ(GAManager::companion_name(c.name), c.companion) << c.name;
    }
}

TEST(GAManagerConfiguration, UnconfiguredThrowsAndAnEmptyIdChangesNothing) {
    // Before any instance exists, an empty secret and measurement id make get_instance throw, and
    // shutdown answers false because there is nothing to end.
    EXPECT_THROW(GAManager::get_instance("", "", "cid"), std::exception);
    EXPECT_FALSE(GAManager::shutdown());
    Configured("first");
    // This call passes a new secret and client id, yet gets the instance the first call built, so
    // the client id stays "first".
    EXPECT_EQ(GAManager::get_instance("other", "", "second")->client_id(), "first");
    EXPECT_TRUE(GAManager::shutdown());
    // After shutdown the instance is gone, so empty arguments throw again as at the start.
    EXPECT_THROW(GAManager::get_instance("", "", ""), std::exception);
}

class GAManagerPosts : public ServiceTest {
protected:
    void SetUp() override { StartConfigured(); }
};

TEST_F(GAManagerPosts, AnEventWithoutParametersGoesOutWithItsCompanionFirst) {
    Configured().set_common_params({{"env", "GLOBAL"}});
    EXPECT_TRUE(Configured().report_event("P_ac_settings", std::nullopt, ""));
    ASSERT_TRUE(service->WaitForRequests(1));
    // WaitForRequests only sees the request arrive. Waiting for the pending posts makes the post
    // finish before its record is read.
    AwaitPendingPosts();
    auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/mp/collect");
    EXPECT_EQ(requests[0].query,
              std::string("measurement_id=") + kTestMeasurementId + "&api_secret=" + kTestSecret);
    EXPECT_EQ(requests[0].headers["content-type"], "application/json");
    // The companion comes first in the same post, and each event's params gain
    // engagement_time_msec 1, also where none were given.
    EXPECT_EQ(requests[0].body, R"({"client_id":"CID1","events":[)"
                                R"({"name":"P_ac_any_except_launch","params":{"engagement_time_msec":1}},)"
                                R"({"name":"P_ac_settings","params":{"engagement_time_msec":1}}]})");
}

TEST_F(GAManagerPosts, ALaunchEventGoesOutAlone) {
    // A launch event gets no companion, so the single post holds only "P_ac_launch".
    Configured().report_event("P_ac_launch", GAParams{{"dcc_version", "29"}}, "");
    AwaitPendingPosts();
    ASSERT_EQ(service->Requests().size(), 1u);
    EXPECT_EQ(EventNames(), std::multiset<std::string>{"P_ac_launch"});
}

// Traced: 41 events exceed 20 and split into e1–e20 and e21–e41, and those 21 again exceed 20 and
// split into e21–e30 and e31–e41. The second report of exactly 20 goes out whole. A multiset is
// compared because the posts may finish in any order.
TEST_F(GAManagerPosts, MoreThanTwentyEventsAreSplitInHalves) {
    std::vector<std::shared_ptr<EventParams>> events;
    for (int i = 1; i <= 41; ++i)
        events.push_back(std::make_shared<EventParams>("e" + std::to_string(i), std::nullopt));
    EXPECT_TRUE(GAManagerTestAccess::Report(Configured(), events));
    events.resize(20);
    EXPECT_TRUE(GAManagerTestAccess::Report(Configured(), events));
    AwaitPendingPosts();
    std::multiset<std::pair<std::string, std::string>> parts; // first and last event of each post
    for (const auto& body : Bodies())
        parts.insert({body["events"].front()["name"].get<std::string>(),
                      body["events"].back()["name"].get<std::string>()});
    EXPECT_EQ(parts, (std::multiset<std::pair<std::string, std::string>>{
                         {"e31", "e41"}, {"e21", "e30"}, {"e1", "e20"}, {"e1", "e20"}}));
}

TEST_F(GAManagerPosts, QueuedEventsAreNeverPosted) {
    Configured().queue_event("P_ac_stop", GAParams{{"stop_click", ""}}, "");
    EXPECT_EQ(Configured().queued_count(), 2u);
    // After shutdown, Configured builds a fresh instance. The queued P_ac_stop never goes out,
    // only the new report with its companion, and the new instance's queue is empty.
    EXPECT_TRUE(GAManager::shutdown());
    Configured().report_event("S_start", GAParams{}, "");
    AwaitPendingPosts();
    EXPECT_EQ(EventNames(), (std::multiset<std::string>{"any_except_launch", "S_start"}));
    EXPECT_EQ(Configured().queued_count(), 0u);
}

TEST_F(GAManagerPosts, InvalidUtf8DropsTheWholeReport) {
    // "\xff" is not valid UTF-8, so report_event throws and no post is left pending.
    EXPECT_THROW(Configured().report_event("S_bad\xff", GAParams{}, ""), std::exception);
    EXPECT_TRUE(PendingGAPosts().empty());
}

TEST_F(GAManagerPosts, HeldRequestsEndByTheirTimeOut) {
    // The third field of the scripted answer makes the service hold its answer, so each post ends
    // only by its time-out.
    service->Script("/mp/collect", services::ScriptedAnswer{204, "", true, false});
    Configured().report_event("S_start", GAParams{}, "");
    Configured().report_event("S_start", GAParams{}, "");
    // Both posts are out while the service still holds the first: the caller never waited.
    ASSERT_TRUE(service->WaitForRequests(2));
    EXPECT_EQ(PendingGAPosts().size(), 2u);
    AwaitPendingPosts();
    EXPECT_TRUE(PendingGAPosts().empty());
}

TEST_F(GAManagerPosts, FinishedPostsAreReapedBeforeTheNext) {
    Configured().report_event("S_start", GAParams{}, "");
    AwaitPendingPosts();
    service->Script("/mp/collect", services::ScriptedAnswer{204, "", true, false});
    Configured().report_event("S_start", GAParams{}, "");
    Configured().report_event("S_start", GAParams{}, "");
    // Three requests: the finished first one and the two held ones.
    ASSERT_TRUE(service->WaitForRequests(3));
    service->ReleaseHeld();
    // After release the front pending post is finished. The next report removes finished posts
    // before adding its own, so at most the other released post and the new one remain.
    PendingGAPosts().front().wait();
    Configured().report_event("S_start", GAParams{}, "");
    EXPECT_LE(PendingGAPosts().size(), 2u);
}

} // namespace
