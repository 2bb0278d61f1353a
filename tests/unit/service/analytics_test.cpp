// The usage-reporting facade: routes, conversions, first visits and timers.
#include "service/analytics.h"

#include "service/client_id.h"
#include "service/usage_profile.h"
#include "service_fixture.h"
#include "win/clock.h"
#include "win/com.h"
#include "win/journal.h"
#include "win/registry.h"

#include <gtest/gtest.h>

namespace {

using Names = std::multiset<std::string>;

// Strings stay as they are, integers become decimal, floats get six decimals, booleans become 1 or
// 0, and string vectors become JSON arrays.
TEST(ToGAParams, ConvertsEveryAlternative) {
    EventProperties props{{"text", std::string("a b")},
                          {"negative", int32_t{-12}},
                          {"half", 0.5f},
                          {"yes", true},
                          {"no", false},
                          {"list", std::vector<std::string>{"png"}},
                          {"empty", std::vector<std::string>{}}};
    EXPECT_EQ(ToGAParams(props), (GAParams{{"text", "a b"},
                                           {"negative", "-12"},
                                           {"half", "0.500000"},
                                           {"yes", "1"},
                                           {"no", "0"},
                                           {"list", R"(["png"])"},
                                           {"empty", "[]"}}));
}

TEST(AnalyticsTimers, ElapsedMillisecondsTruncateEachTimeFirst) {
    win::SteadyTime now{};
    // The steady clock now reads the local now, and the address of key names the timer.
    win::SetSteadyClock([&now] { return now; });
    int key = 0;
    now += std::chrono::nanoseconds(1'999'999);
    // Asking for an unstarted timer starts it at 1.999999 ms and answers 0.
    EXPECT_EQ(GetAnalyticsTimerElapsedMs(&key), 0); // never started: starts now
    now += std::chrono::nanoseconds(1);             // 2.000000 ms against 1.999999 ms
    // Each time is truncated to whole milliseconds before subtracting, so 2 - 1 = 1 even though
    // only 1 ns has passed.
    EXPECT_EQ(GetAnalyticsTimerElapsedMs(&key), 1);
    // Starting a running timer answers false, and a null key answers true.
    EXPECT_FALSE(StartAnalyticsTimer(&key));
    EXPECT_TRUE(StartAnalyticsTimer(nullptr));
    now += std::chrono::milliseconds(250);
    // 252 - 2 = 250 shows that the start above reset the timer to 2 ms; without the reset the
    // answer would be 251.
    EXPECT_EQ(GetAnalyticsTimerElapsedMs(&key), 250);
    // The default clock is restored for later tests.
    win::SetSteadyClock({});
}

class AnalyticsTest : public ServiceTest {
protected:
    std::string Cid() const { return GetClientId(); }
    // Writing all three markers stops any first-visit events from being sent.
    void MarkAllVisited() {
        for (const char16_t* sub : {u"common", u"Archicad", u"archicad_29"})
            WriteRegistryString(sub, u"first_visit", u"true");
    }
};

TEST_F(AnalyticsTest, AFreshUserSendsEachFirstVisitOnceWithTheRightId) {
    StartConfigured();
    EXPECT_EQ(InitAnalytics(4, u"Archicad"), 1);
    AwaitPendingPosts();
    for (const auto& body : Bodies())
        EXPECT_EQ(body["client_id"], Cid());
    // Each first visit is paired with a first_any_except_launch event, and every body carries the
    // stored client id.
    EXPECT_EQ(EventNames(), (Names{"first_any_except_launch", "first_visit", "first_any_except_launch",
                                   "first_visit_Archicad"}));

    EXPECT_EQ(SendUsageProfile(true, "RENDERER"), 1);
    AwaitPendingPosts();
    auto bodies = Bodies();
    ASSERT_EQ(bodies.size(), 3u);
    // The profile's body carries the renderer's id and the first visit for the version.
    EXPECT_EQ(bodies[2]["client_id"], "RENDERER");
    EXPECT_EQ(bodies[2]["events"][1]["name"], "first_visit_archicad_29");

    // A later start-up: every marker is there.
    EXPECT_EQ(InitAnalytics(4, u"Archicad"), 1);
    SendUsageProfile(true, "RENDERER");
    AwaitPendingPosts();
    // With every marker present, the later start-up posts nothing, so the count stays at 3.
    EXPECT_EQ(service->Requests().size(), 3u);
}

// Without a bridge, or with one that has no id, the renderer's id is empty: the events and
// the per-version first visit keep the stored identifier.
TEST_F(AnalyticsTest, AnEmptyRendererIdKeepsTheStoredOne) {
    StartConfigured();
    EXPECT_EQ(InitAnalytics(4, u"Archicad"), 1);
    EXPECT_EQ(SendUsageProfile(true, ""), 1);
    TrackEvent("S_sync_once", {{"operation", std::string()}}, false);
    AwaitPendingPosts();
    // The stored identifier is the 32-character one made for this user.
    ASSERT_EQ(Cid().size(), 32u);
    for (const auto& body : Bodies())
        EXPECT_EQ(body["client_id"], Cid());
    EXPECT_EQ(EventNames().count("first_visit_archicad_29"), 1u);
    EXPECT_EQ(EventNames().count("S_sync_once"), 1u);
}

// The bytes of a parameter event after the profile: merged, the caller's key wins,
// blanks in names and values (not keys) become '_'.
TEST_F(AnalyticsTest, AParameterEventCarriesTheProfile) {
    StartConfigured();
    MarkAllVisited();
    SendUsageProfile(false, "R1");
    EXPECT_EQ(ReportGAEventWithParams("P_ac_send scenes", {{"env", "mine"}, {"a key", "x y"}}, false), 1);
    AwaitPendingPosts();
    ASSERT_EQ(service->Requests().size(), 1u);
    // Keys appear in alphabetical order, engagement_time_msec is added to both events,
    // dcc_version, if_live and platform_type come from the profile, and the P_ac_ prefix carries
    // over to the companion event.
    EXPECT_EQ(
        service->Requests()[0].body,
        R"({"client_id":"R1","events":[{"name":"P_ac_any_except_launch","params":{"engagement_time_msec":1}},)"
        R"({"name":"P_ac_send_scenes","params":{"a key":"x_y","cid":"R1","dcc_version":"archicad_29",)"
        R"("engagement_time_msec":1,"env":"mine","if_live":"0","platform_type":"morvane",)"
        R"("sync_version":"1.2.0.0002"}}]})");
}

TEST_F(AnalyticsTest, TheLastProfileGivesTheCommonParameters) {
    StartConfigured();
    MarkAllVisited();
    SendUsageProfile(true, "R1");
    SendUsageProfile(false, "R1");
    TrackEvent("S_sync_once", {{"operation", std::string()}}, false);
    AwaitPendingPosts();
    auto bodies = Bodies();
    ASSERT_EQ(bodies.size(), 1u);
    // if_live follows the second profile, the one sent with false.
    EXPECT_EQ(bodies[0]["events"][1]["params"]["if_live"], "0");
}

TEST_F(AnalyticsTest, EventsBeforeTheProfileCarryNoCommonParameters) {
    StartConfigured();
    MarkAllVisited();
    InitAnalytics(4, u"Archicad");
    TrackEvent("S_launch", {{"zorvi_version", std::string("5.1")}}, false);
    AwaitPendingPosts();
    auto bodies = Bodies();
    ASSERT_EQ(bodies.size(), 1u);
    // Before a profile only engagement_time_msec is added to the caller's parameters, and an S_
    // event's companion has no prefix.
    EXPECT_EQ(bodies[0]["events"][1]["params"],
              (nlohmann::json{{"engagement_time_msec", 1}, {"zorvi_version", "5.1"}}));
    EXPECT_EQ(bodies[0]["events"][0]["name"], "any_except_launch");
}

TEST_F(AnalyticsTest, TypeThreeKeepsTrackedEventsFromTheMeasurementClient) {
    StartConfigured();
    MarkAllVisited();
    InitAnalytics(4, u"Archicad");
    // Type 3 initialised with R1 must answer 1.
    EXPECT_EQ(InitAnalyticsWithProperties(3, "R1", BuildUsageProfile(true, "R1")), 1);
    TrackEvent("S_sync_once", {}, false);
    EXPECT_EQ(ReportGAEvent("P_ac_settings", false), 1);
    AwaitPendingPosts();
    // The tracked S_sync_once is not posted while the reported event and its companion are, and
    // the journal records the initialisation.
    EXPECT_EQ(EventNames(), (Names{"P_ac_any_except_launch", "P_ac_settings"}));
    EXPECT_TRUE(journal::Contains("sakit", "init R1"));
    EXPECT_EQ(ShutdownAnalytics(), 1);
}

TEST_F(AnalyticsTest, ResultsOfTheEntryPoints) {
    // Without StartConfigured an empty name answers 4, SendGAEvent answers 0, an empty client id
    // answers 3, and empty properties answer 5.
    EXPECT_EQ(ReportGAEvent("", false), 4);
    EXPECT_EQ(ReportGAEventWithParams("", {}, false), 4);
    EXPECT_EQ(SendGAEvent("S_start", std::nullopt, false, ""), 0); // not configured
    EXPECT_EQ(InitGAWithClientId(4, "", u"Archicad"), 3);
    EXPECT_EQ(InitAnalyticsBackends(4, "R1", {}), 5);
}

TEST_F(AnalyticsTest, AFailedGuidAnswersThreeAndSendsNothing) {
    StartConfigured();
    win::SetGuidSource([](win::GUID*) { return win::E_FAIL; });
    EXPECT_EQ(InitAnalytics(4, u"Archicad"), 3);
    TrackEvent("S_launch", {}, false);
    AwaitPendingPosts();
    EXPECT_TRUE(service->Requests().empty());
    // A failed GUID answers 3 and leaves even the common key uncreated.
    EXPECT_FALSE(win::RegistryKeyPresent(u"SOFTWARE\\ZORVICONVERTER\\common"));
}

TEST_F(AnalyticsTest, AnUnwritableKeyEndsInitGAWithZero) {
    StartConfigured();
    win::InjectRegistryFault(win::RegFault::Create, u"SOFTWARE\\ZORVICONVERTER\\common");
    // If the common key cannot be created, InitAnalytics answers 0 and nothing is posted.
    EXPECT_EQ(InitAnalytics(4, u"Archicad"), 0);
    AwaitPendingPosts();
    EXPECT_TRUE(service->Requests().empty());
}

TEST_F(AnalyticsTest, AMarkerOfAnotherTypeIsReplacedAndItsEventSentAgain) {
    StartConfigured();
    WriteRegistryString(u"common", u"first_visit", u"true");
    // The placeholder creates the Archicad key so that RegOpenKeyExW below can open it.
    WriteRegistryString(u"Archicad", u"placeholder", u"x");
    win::HKEY key = nullptr;
    win::RegOpenKeyExW(win::HKEY_CURRENT_USER, u"SOFTWARE\\ZORVICONVERTER\\Archicad", 0, win::KEY_ALL_ACCESS,
                       &key);
    uint32_t one = 1;
    win::RegSetValueExW(key, u"first_visit", 0, win::REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4);
    win::RegCloseKey(key);
    InitAnalytics(4, u"Archicad");
    AwaitPendingPosts();
    // The DWORD does not count as a marker, so only the Archicad first visit is sent; the common
    // one was already marked.
    EXPECT_EQ(EventNames(), (Names{"first_any_except_launch", "first_visit_Archicad"}));
    // Sending the event rewrote the marker as a string.
    EXPECT_EQ(win::RegistryValue(u"SOFTWARE\\ZORVICONVERTER\\Archicad", u"first_visit")->type, win::REG_SZ);
}

// Without an address and well-formed credentials nothing is posted and no marker claims
// an event that never went out; the warning names the key, never the value.
struct SettingsCase {
    const char* name;
    std::function<void(nlohmann::json&)> spoil;
    friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
};

class BadSettings : public AnalyticsTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(BadSettings, PostNothingAndWriteNoMarker) {
    StartService();
    nlohmann::json settings = GoodSettings();
    GetParam().spoil(settings);
    WriteSettings(settings);
    InitAnalytics(4, u"Archicad");
    SendUsageProfile(true, "R1");
    TrackEvent("S_launch", {}, false);
    AwaitPendingPosts();
    EXPECT_TRUE(service->Requests().empty());
    EXPECT_FALSE(win::RegistryKeyPresent(u"SOFTWARE\\ZORVICONVERTER\\common"));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadSettings,
    ::testing::Values(
        SettingsCase{"NotAnObject", [](nlohmann::json& s) { s = nullptr; }},
        SettingsCase{"NoAddress", [](nlohmann::json& s) { s.erase("measurement"); }},
        SettingsCase{"PlainHttp",
                     [](nlohmann::json& s) {
                         std::string a = s["measurement"]["address"];
                         // substr(5) drops the five characters of "https", leaving an address that
                         // starts with "http".
                         s["measurement"]["address"] = "http" + a.substr(5);
                     }},
        SettingsCase{"ShortSecret", [](nlohmann::json& s) { s["credentials"]["4"]["api_secret"] = "short"; }},
        SettingsCase{
            "SecretWithAmpersand",
            [](nlohmann::json& s) { s["credentials"]["4"]["api_secret"] = "abcdefghijk&mnopqrstuv"; }},
        SettingsCase{"LowerCaseId",
                     [](nlohmann::json& s) { s["credentials"]["4"]["measurement_id"] = "t-abcde12345"; }},
        SettingsCase{"OtherTypeOnly",
                     [](nlohmann::json& s) {
                         // The credentials move from type 4 to type 1, so type 4, the one used by
                         // InitAnalytics here, has none.
                         s["credentials"]["1"] = s["credentials"]["4"];
                         s["credentials"].erase("4");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
