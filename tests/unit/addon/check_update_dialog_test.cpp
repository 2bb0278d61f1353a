// The About and update dialogs, played by the scripted user, with the usage events of the
// user's choice received by the stand-in measurement service.
#include "addon/check_update_dialog.h"
#include "captured_log.h"
#include "service/analytics.h"
#include "service/ga_manager.h"
#include "service/usage_profile.h"
#include "service_stand_in.h"
#include "unit/addon/host_fixture.h"
#include "win/shell.h"

#include <memory>
#include <stdexcept>

namespace {

namespace user = scripted_user;

// The offer answer: code 0 with canUpgrade true, a latest version and a download address.
// kOfferShown is the dialog line it produces, with the latest version above the current one.
constexpr char kOffer[] =
    R"({"code":0,"data":{"canUpgrade":true,"latestVersion":"1.3.0.0001","address":"https://dl.example.test/zorvic.exe"}})";
const std::string kOfferShown =
    "show 32600 \"Update Available\" | 1 \"Update Now\" | 2 \"Remind Me Later\" | "
    "3 \"Latest version: 1.3.0.0001\nCurrent version: 1.2.0.0002\"";
const std::string kAboutShown = "show 32600 \"About Zorvi Sync\" | 1 \"Check for Updates\" | 2 \"Cancel\" | "
                                "3 \"Current version: 1.2.0.0002\"";
// The dialog shown when the download address cannot be opened, whether the address is refused or
// the shell fails.
const std::string kUpgradeFailureShown =
    "show 32603 \"Update Failed\" | 1 \"OK\" | 2 \"The update could not be started. Please retry later.\"";

// Feeds one status and body to a fresh keeper and returns it. Exceptions from HandleUpdateResponse
// are swallowed, so a bad answer still yields a keeper whose state the tests can check.
VersionKeeper Answered(long status, const std::string& body) {
    VersionKeeper keeper;
    try {
        keeper.HandleUpdateResponse(status, body);
    } catch (const std::exception&) {
    }
    return keeper;
}

// The same offer as kOffer but with the given address, so tests can vary only the address.
VersionKeeper OfferOf(const std::string& address) {
    nlohmann::json answer = {
        {"code", 0}, {"data", {{"canUpgrade", true}, {"latestVersion", "1.3.0.0001"}, {"address", address}}}};
    return Answered(200, answer.dump());
}

class UpdateDialogs : public HostFixture {
protected:
    // Resets the scripted user and the journal, so each test sees only its own dialogs and shell
    // calls.
    void SetUp() override {
        user::Reset();
        journal::Clear();
    }
    void TearDown() override {
        // Awaits pending posts before the fixture's teardown, so no usage post is still in flight
        // during it.
        AwaitPendingPosts();
        HostFixture::TearDown();
    }

    // Usage reporting to the stand-in measurement service, its start-up events dropped.
    void StartUsageService() {
        // The service and its settings file are written before InitAnalytics runs. The profile
        // send and the wait then flush the start-up events, and received_ marks where the test's
        // own requests begin.
        services::BypassProxyForLoopback();
        service = std::make_unique<services::HttpsStandIn>(sandbox.root / "ca.pem");
        WriteServiceSettings(sandbox.dataDir, ServiceSettingsFor(*service, sandbox.root / "ca.pem"));
        InitAnalytics(4, u"Archicad");
        SendUsageProfile(true, "RENDERER");
        AwaitPendingPosts();
        received_ = service->Requests().size();
        journal::Clear();
    }

    // The events received since StartUsageService, by name, with their parameters.
    std::map<std::string, nlohmann::json> ReceivedEvents() {
        // Waits for pending posts first, so events from the test's last click are included. Only
        // requests after received_ are read, and a later event with the same name overwrites an
        // earlier one.
        AwaitPendingPosts();
        std::map<std::string, nlohmann::json> events;
        auto requests = service->Requests();
        for (size_t i = received_; i < requests.size(); ++i) {
            const nlohmann::json body = nlohmann::json::parse(requests[i].body);
            for (const auto& e : body["events"])
                events[e["name"].get<std::string>()] = e["params"];
        }
        return events;
    }

    static std::vector<std::string> ShellCalls() { return journal::Texts("win"); }

    std::unique_ptr<services::HttpsStandIn> service;

private:
    size_t received_ = 0;
};

// status is fed to the keeper, update says whether the answer offers an update, and showIfLatest
// is passed to Do_CheckUpdate.
struct DialogCase {
    const char* name;
    long status;
    bool update;
    bool showIfLatest;
    std::vector<std::string> shown;
    friend void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }
};

class CheckUpdateShows : public UpdateDialogs, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(CheckUpdateShows, WhatTheRecordSays) {
    const DialogCase& c = GetParam();
    VersionKeeper keeper = c.update ? Answered(c.status, kOffer)
                                    : Answered(c.status, R"({"code":0,"data":{"canUpgrade":false}})");
    ASSERT_EQ(keeper.isUpdateAvailable(), c.update);
    // The dialog id is cut from the expected line itself: characters 5 to 9 of "show 32600 ..."
    // give 32600. An offer is cancelled; any other dialog gets button 1.
    if (!c.shown.empty())
        user::ExpectDialog(static_cast<short>(std::stoi(c.shown[0].substr(5, 5))),
                           {c.update ? user::Cancel() : user::Click(1)});
    EXPECT_TRUE(Do_CheckUpdate(c.showIfLatest, keeper));
    EXPECT_EQ(Shown(), c.shown);
    // Only an offer also journals a resize of dialog 32600.
    if (c.update)
        EXPECT_TRUE(journal::Contains("dialog", "size 32600 3 500 80"));
    // In no case is the shell called: neither a cancel nor an OK starts a download.
    EXPECT_TRUE(ShellCalls().empty());
}

const std::string kLatest =
    "show 32602 \"Notice\" | 1 \"OK\" | 2 \"This is already the newest version: 1.2.0.0002\"";
std::string NetworkError(int status) {
    return "show 32610 \"Error\" | 1 \"OK\" | 2 \"Network error, code: " + std::to_string(status) + "\"";
}

// With status 200 and no update, the latest-version notice shows only when asked. A network error
// shows either way, with the status in the message: 0 for no answer, 500 for a server error.
INSTANTIATE_TEST_SUITE_P(Records, CheckUpdateShows,
                         ::testing::Values(DialogCase{"OfferAsked", 200, true, true, {kOfferShown}},
                                           DialogCase{"OfferQuiet", 200, true, false, {kOfferShown}},
                                           DialogCase{"LatestAsked", 200, false, true, {kLatest}},
                                           DialogCase{"LatestQuiet", 200, false, false, {}},
                                           DialogCase{"NoAnswerAsked", 0, false, true, {NetworkError(0)}},
                                           DialogCase{"NoAnswerQuiet", 0, false, false, {NetworkError(0)}},
                                           DialogCase{
                                               "ServerErrorQuiet", 500, false, false, {NetworkError(500)}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateDialogs, UpdateNowReportsAndOpensTheDownloadAddress) {
    StartUsageService();
    user::ExpectDialog(32600, {user::Click(1)});
    // Button 1 opens the address once through the shell with "open" and reports a download event
    // carrying both versions, plus a management event with operation "upgrade".
    Do_CheckUpdate(false, OfferOf("https://dl.example.test/zorvic.exe"));
    EXPECT_EQ(ShellCalls(),
              std::vector<std::string>{"ShellExecuteW open \"https://dl.example.test/zorvic.exe\" 1"});
    auto events = ReceivedEvents();
    ASSERT_TRUE(events.contains("P_ac_update_download"));
    EXPECT_EQ(events["P_ac_update_download"]["current_version"], "1.2.0.0002");
    EXPECT_EQ(events["P_ac_update_download"]["latest_version"], "1.3.0.0001");
    ASSERT_TRUE(events.contains("S_management"));
    EXPECT_EQ(events["S_management"]["operation"], "upgrade");
    EXPECT_FALSE(events.contains("P_ac_update_remind_later"));
}

TEST_F(UpdateDialogs, RemindLaterReportsAndOpensNothing) {
    StartUsageService();
    user::ExpectDialog(32600, {user::Click(2)});
    // Button 2 opens nothing and reports its own event, with the management operation
    // "uninstall__cancel" and no download event.
    Do_CheckUpdate(true, OfferOf("https://dl.example.test/zorvic.exe"));
    EXPECT_TRUE(ShellCalls().empty());
    auto events = ReceivedEvents();
    ASSERT_TRUE(events.contains("P_ac_update_remind_later"));
    EXPECT_EQ(events["P_ac_update_remind_later"]["latest_version"], "1.3.0.0001");
    EXPECT_EQ(events["S_management"]["operation"], "uninstall__cancel");
    EXPECT_FALSE(events.contains("P_ac_update_download"));
}

class UnsafeAddress : public UpdateDialogs, public ::testing::WithParamInterface<std::string> {};

// Both answers are queued before Do_CheckUpdate runs: button 1 on the offer, then OK on the
// failure dialog.
TEST_P(UnsafeAddress, ShowsTheUpgradeFailureAndOpensNothing) {
    user::ExpectDialog(32600, {user::Click(1)});
    user::ExpectDialog(32603, {user::Click(1)});
    Do_CheckUpdate(false, OfferOf(GetParam()));
    EXPECT_EQ(Shown().back(), kUpgradeFailureShown);
    EXPECT_TRUE(ShellCalls().empty());
}

// Addresses that never reach the shell: a file URL, a network share path, plain http, and an https
// address over 300 characters long.
INSTANTIATE_TEST_SUITE_P(Addresses, UnsafeAddress,
                         ::testing::Values("file:///C:/Windows/System32/calc.exe",
                                           "\\\\server\\share\\setup.exe", "http://dl.example.test/setup.exe",
                                           "https://dl.example.test/" + std::string(300, 'a')));

TEST_F(UpdateDialogs, AShellThatCannotOpenTheAddressGivesTheUpgradeFailure) {
    // The shell answers file-not-found. It is still called once, so this failure comes after the
    // address checks. The answer is reset right after, so later tests get the default.
    win::SetShellExecuteAnswer(win::SE_ERR_FILE_NOT_FOUND);
    user::ExpectDialog(32600, {user::Click(1)});
    user::ExpectDialog(32603, {user::Click(1)});
    Do_CheckUpdate(false, OfferOf("https://dl.example.test/zorvic.exe"));
    win::ResetShellExecuteAnswer();
    EXPECT_EQ(ShellCalls().size(), 1u);
    EXPECT_EQ(Shown().back(), kUpgradeFailureShown);
}

// What a click sets off must not unwind into the host: it is logged, and the dialog goes
// on taking clicks.
TEST_F(UpdateDialogs, AnExceptionFromAClickIsLoggedAndTheDialogStaysUsable) {
    CapturedLog log;
    CheckUpdateDialog dialog;
    // The handler throws for the first button and closes with Cancel for any other. Click 1
    // therefore exercises the guard, and click 2 proves the dialog still takes clicks.
    dialog.SetClickHandler([&dialog](const DG::ButtonClickEvent& ev) {
        if (ev.GetSource() == &dialog.firstButton)
            throw std::runtime_error("no download address");
        dialog.PostCloseRequest(DG::ModalDialog::Cancel);
    });
    user::ExpectDialog(32600, {user::Click(1), user::Click(2)});
    // Invoke returns false because the dialog ends by Cancel.
    EXPECT_FALSE(dialog.Invoke());
    EXPECT_NE(log.Text().find("[error] CheckUpdateDialog::onButtonClick: no download address"),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(journal::Texts("dialog").back(), "closed 32600 cancel");
}

TEST_F(UpdateDialogs, AboutsCheckOpensTheUpdateDialogFromItsHandler) {
    // The offer sits in the global keeper while About gets an empty one. The offer dialog still
    // opens, so the check button's handler reads the global keeper.
    GlobalVersionKeeper.HandleUpdateResponse(200, kOffer);
    user::ExpectDialog(32600, {user::Click(1)});
    user::ExpectDialog(32600, {user::Click(2)});
    Do_AboutZORVIC(VersionKeeper());
    // The offer dialog is shown, clicked and closed inside About's click handler, all before About
    // itself closes with accept.
    EXPECT_EQ(journal::Texts("dialog"),
              (std::vector<std::string>{kAboutShown, "click 32600 1", "size 32600 3 500 80", kOfferShown,
                                        "click 32600 2", "closed 32600 cancel", "closed 32600 accept"}));
}

TEST_F(UpdateDialogs, AboutsCheckTellsWhenUpToDateAndCancelEndsIt) {
    // The second run starts from a cleared journal, so its three lines show Cancel ending About
    // with no check and no notice.
    GlobalVersionKeeper.HandleUpdateResponse(200, R"({"code":0,"data":{"canUpgrade":false}})");
    user::ExpectDialog(32600, {user::Click(1)});
    user::ExpectDialog(32602, {user::Click(1)});
    Do_AboutZORVIC(GlobalVersionKeeper);
    EXPECT_EQ(Shown(), (std::vector<std::string>{kAboutShown, kLatest}));

    journal::Clear();
    user::ExpectDialog(32600, {user::Click(2)});
    Do_AboutZORVIC(GlobalVersionKeeper);
    EXPECT_EQ(journal::Texts("dialog"),
              (std::vector<std::string>{kAboutShown, "click 32600 2", "closed 32600 cancel"}));
}

} // namespace
