// One sync pass: session set-up, the connection table, the progress window and the order
// of the bridge calls.
#include "unit/link/live_link_fixture.h"

#include "captured_log.h"
#include "link/kvn_cancel.h"
#include "link/view_following.h"
#include "util/host_queries.h"
#include "util/localized_text.h"

#include <optional>

namespace {

namespace user = scripted_user;

// Expected record of dialog 32611 after a failed connection check, as Shown() lists it: the
// kConnectError text, then item 1 with the OK text and item 2 with the case's message. Each text
// goes through GetLocalizedText, so the expectation follows whatever language the texts resolve
// to.
std::string ConnectMessage(const char* key, const char* text) {
    return fmt::format("show 32611 \"{}\" | 1 \"{}\" | 2 \"{}\"",
                       GetLocalizedText("kConnectError", "ConnectError"), GetLocalizedText("kOK", "OK"),
                       GetLocalizedText(key, text));
}

// What the controller's hooks see when the live link ends syncing.
const std::vector<std::string> kSyncingEnded = {"once false", "live false", "element handlers false",
                                                "change hook false", "attribute handlers false"};

// One row of the connection table: the answer the bridge gives to the first connection check, and
// everything the pass must do in response. A null key means no dialog is expected at all.
struct ConnectionCase {
    int result;
    // True when the session drops to 0, DestroySession is called and the controller's hooks
    // receive kSyncingEnded.
    bool endsSyncing;
    const char* key; // of the message; null for none
    const char* text;
    bool passResult;
    bool disconnect;
    // The progress window opens only when data is actually sent, so this flag also predicts
    // ZorviSendProcessed.
    bool windowOpened;
    // Prints only the result, so a failing instance names the row by its connect answer.
    friend void PrintTo(const ConnectionCase& c, std::ostream* os) { *os << "result " << c.result; }
};

class ConnectionTable : public LiveLinkFixture, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(ConnectionTable, ActsOnTheRenderersAnswer) {
    const ConnectionCase& c = GetParam();
    // The first connection check gets the case's result and the check after sending gets 0, so the
    // row's outcome depends on the first check alone.
    bridge->SetConnectResults({c.result, 0});
    // A dialog is scripted only for rows with a message; the scripted user dismisses it with item
    // 1.
    if (c.key)
        user::ExpectDialog(32611, {user::Click(1)});
    ModelerAPI::Model model = BuildModel({{1}}, {ColouredMaterial("Brick", 1.0)});

    EXPECT_EQ(Pass(3, model), c.passResult);

    EXPECT_EQ(Shown(),
              c.key ? std::vector<std::string>{ConnectMessage(c.key, c.text)} : std::vector<std::string>{});
    // A session of 0 is how the linker shows that syncing has ended.
    EXPECT_EQ(linker.GetSession() == 0, c.endsSyncing);
    EXPECT_EQ(journal::Contains("bridge", "DestroySession"), c.endsSyncing);
    EXPECT_EQ(journal::Contains("bridge", "DisConnect"), c.disconnect);
    EXPECT_EQ(host.progress.opened, c.windowOpened ? 1 : 0);
    EXPECT_EQ(journal::Contains("bridge", "ZorviSendProcessed"), c.windowOpened);
    // When syncing does not end, the hooks must not be called at all, not even partly.
    EXPECT_EQ(HookCalls(), c.endsSyncing ? kSyncingEnded : std::vector<std::string>{});
}

// Rows with worked outcomes. Result 0 is the only one that both sends and disconnects. Results 8
// and 42 send without DisConnect and without a message, so an unlisted answer such as 42 is
// treated like 8. Result 4 shows a message but keeps the session. Results 2 and 6 share the
// UserOperCancelled text.
INSTANTIATE_TEST_SUITE_P(
    Results, ConnectionTable,
    ::testing::Values(
        ConnectionCase{0, false, nullptr, nullptr, true, true, true},
        ConnectionCase{1, true, "kPleaseInstallZorvi", "PleaseInstallZorvi", false, false, false},
        ConnectionCase{2, true, "kUserOperCancelled", "UserOperCancelled", false, false, false},
        ConnectionCase{3, true, "kPleaseInstallLatestZorvi", "PleaseInstallLatestZorvi", false, false, false},
        ConnectionCase{4, false, "kQuitRenderModeOrRetryLater_2", "QuitRenderModeOrRetryLater", false, false,
                       false},
        ConnectionCase{5, true, "kRenderUpdate", "RenderUpdate", false, false, false},
        ConnectionCase{6, true, "kUserOperCancelled", "UserOperCancelled", false, false, false},
        ConnectionCase{7, true, "kUnknownIssue", "UnknownIssue", false, false, false},
        ConnectionCase{8, false, nullptr, nullptr, true, false, true},
        ConnectionCase{9, true, "kOpenArchive", "OpenArchive", false, false, false},
        ConnectionCase{42, false, nullptr, nullptr, true, false, true}));

TEST_F(LiveLinkFixture, AFirstPassThenALaterPassCallTheBridgeInOrder) {
    const std::string guid = TestGuidText(1);
    ModelerAPI::Model first = BuildModel({{1, 5}}, {ColouredMaterial("Brick", 1.0)});
    ASSERT_TRUE(Pass(3, first));
    // A first pass (event 3) creates session 1 and sets it up before the first check: scene
    // settings, material instances and the project path. After render status 4 it sends the
    // material, one node and the processed marker, checks the connection again and disconnects.
    EXPECT_EQ(TakeBridgeCalls(),
              (std::vector<std::string>{
                  "CreateSession -> 1", "ZorviSetSceneSettings 1 100 3 0", "SetGenMatInstances 1 1",
                  "SetModelFilePath 1 \"/projects/house.pln\"", "ZorviProcessedSyncConnect 1 -> 0",
                  "GetZorviRenderStatus -> 4", "AddMaterial 1 \"Brick\"",
                  fmt::format("ZorviBeginNode 1 \"{0}\" \"{0}\" 1", guid), "MaxAddTriangles 1 \"Brick\" 2",
                  "ZorviEndNode 1", "ZorviSendProcessed 1", "ZorviProcessedSyncConnect 1 -> 0",
                  "GetZorviRenderStatus -> 4", "DisConnect 1"}));

    ModelerAPI::Model edited = BuildModel({{1, 6}}, {ColouredMaterial("Brick", 1.0)});
    ASSERT_TRUE(Pass(-2, edited));
    // A later pass (event -2) reuses session 1 with no set-up. The changed element is removed with
    // MaxDeleteNode, then begun again under the same guid, before the same closing checks.
    EXPECT_EQ(TakeBridgeCalls(),
              (std::vector<std::string>{"ZorviProcessedSyncConnect 1 -> 0", "GetZorviRenderStatus -> 4",
                                        fmt::format("MaxDeleteNode 1 \"{}\"", guid),
                                        fmt::format("ZorviBeginNode 1 \"{0}\" \"{0}\" 1", guid),
                                        "MaxAddTriangles 1 \"Brick\" 2", "ZorviEndNode 1",
                                        "ZorviSendProcessed 1", "ZorviProcessedSyncConnect 1 -> 0",
                                        "GetZorviRenderStatus -> 4", "DisConnect 1"}));
    // One window per pass, and each one is closed.
    EXPECT_EQ(host.progress.opened, 2);
    EXPECT_EQ(host.progress.closed, 2);
}

TEST_F(LiveLinkFixture, AFirstPassOnAnUnsavedProjectSendsNothing) {
    ModelerAPI::Model model = BuildModel({{1}}, {ColouredMaterial("Brick", 1.0)});
    ASSERT_TRUE(Pass(3, model));
    ASSERT_FALSE(linker.GetMaterialFingerprints().empty());
    // Drains the first pass's calls, so the comparison below sees only the unsaved pass.
    TakeBridgeCalls();
    host.project.untitled = true;
    user::ExpectDialog(32617, {user::Click(1)});

    // Event 3 on an untitled project is answered with dialog 32617 and returns false.
    EXPECT_FALSE(Pass(3, model));

    EXPECT_EQ(TakeBridgeCalls(), std::vector<std::string>{});
    // The refused pass also empties the material fingerprints that the first pass stored.
    EXPECT_TRUE(linker.GetMaterialFingerprints().empty());
    // The count still stands at the first pass's one window, so the unsaved pass opened none.
    EXPECT_EQ(host.progress.opened, 1);
}

TEST_F(LiveLinkFixture, AFirstPassKeepsItsSessionAndSetsItUpAgain) {
    ModelerAPI::Model model = BuildModel({{1}});
    ASSERT_TRUE(Pass(3, model));
    ASSERT_TRUE(Pass(3, model));
    // Repeating event 3 keeps one session but repeats its set-up. The trailing space in each
    // pattern limits the match to session 1.
    EXPECT_EQ(journal::Count("bridge", "CreateSession"), 1u);
    EXPECT_EQ(journal::Count("bridge", "ZorviSetSceneSettings 1 "), 2u);
    EXPECT_EQ(journal::Count("bridge", "SetModelFilePath 1 "), 2u);
}

TEST_F(LiveLinkFixture, APassWithoutASessionSendsNothing) {
    ModelerAPI::Model model = BuildModel({{1}});
    // Events -1 and -2 need the session that only a first pass creates. Without one they return
    // false, make no bridge call and open no window.
    for (API_ElementDBEventID event : {-1, -2})
        EXPECT_FALSE(Pass(event, model));
    EXPECT_EQ(TakeBridgeCalls(), std::vector<std::string>{});
    EXPECT_EQ(host.progress.opened, 0);
}

TEST_F(LiveLinkFixture, ARendererNotReadySendsNothingAndAnswersFalse) {
    // With status 2 rather than the 4 of the passing runs, nothing is sent. The window is still
    // closed once, so it was opened and then closed.
    bridge->SetRenderStatus(2);
    ModelerAPI::Model model = BuildModel({{1}}, {ColouredMaterial("Brick", 1.0)});
    EXPECT_FALSE(Pass(3, model));
    EXPECT_FALSE(journal::Contains("bridge", "AddMaterial"));
    EXPECT_FALSE(journal::Contains("bridge", "ZorviSendProcessed"));
    EXPECT_EQ(host.progress.closed, 1);
}

// The renderer goes away while the data is sent: everything arrives, then syncing ends,
// the window closes, the message shows, and the released session gets no DisConnect.
TEST_F(LiveLinkFixture, ARendererLostAfterSendingEndsSyncingAfterTheWindowCloses) {
    // The first check answers 0, so the data is sent. The check after sending answers 1, which
    // leads to the renderer-lost path.
    bridge->SetConnectResults({0, 1});
    user::ExpectDialog(32611, {user::Click(1)});
    ModelerAPI::Model model = BuildModel({{1}}, {ColouredMaterial("Brick", 1.0)});

    EXPECT_FALSE(Pass(3, model));

    EXPECT_EQ(bridge->Session(1)["nodes"].size(), 1u);
    EXPECT_EQ(linker.GetSession(), 0);
    EXPECT_FALSE(journal::Contains("bridge", "DisConnect"));
    std::vector<std::string> order;
    // Keeps only the window-close and dialog records. substr(0, 10) cuts both to a common length,
    // so the vector shows which came first.
    for (const auto& record : journal::Records())
        if (record.text == "CloseProcessWindow" || record.text.starts_with("show 32611"))
            order.push_back(record.text.substr(0, 10));
    EXPECT_EQ(order, (std::vector<std::string>{"CloseProce", "show 32611"}));
    // The renderer-lost message uses kZorviInactive and kPleaseRetry instead of the connect-error
    // texts.
    EXPECT_EQ(Shown().back(),
              fmt::format("show 32611 \"{}\" | 1 \"{}\" | 2 \"{}\"",
                          GetLocalizedText("kZorviInactive", "ZorviInactive3"), GetLocalizedText("kOK", "OK"),
                          GetLocalizedText("kPleaseRetry", "PleaseRetry")));
}

// Nothing goes to session 0: the strict bridge would name any such call.
TEST_F(LiveLinkFixture, ARefusedSessionEndsSyncingBeforeAnythingIsSent) {
    // With 0, CreateSession returns 0 from the first call. With -1 (below), sessions are granted
    // again.
    bridge->RefuseSessionsAfter(0);
    user::ExpectDialog(32611, {user::Click(1)});
    ModelerAPI::Model model = BuildModel({{1}}, {ColouredMaterial("Brick", 1.0)});

    EXPECT_FALSE(Pass(3, model));

    EXPECT_EQ(TakeBridgeCalls(), std::vector<std::string>{"CreateSession -> 0"});
    // A refused session gets the same message as connect result 1.
    EXPECT_EQ(Shown(), std::vector<std::string>{ConnectMessage("kPleaseInstallZorvi", "PleaseInstallZorvi")});
    EXPECT_EQ(HookCalls(), kSyncingEnded);
    EXPECT_EQ(host.progress.opened, 0);

    // The same linker recovers: the next first pass gets a real session and sends its one node.
    bridge->RefuseSessionsAfter(-1);
    EXPECT_TRUE(Pass(3, model));
    EXPECT_NE(linker.GetSession(), 0);
    EXPECT_EQ(Received()["nodes"].size(), 1u);
}

// An older bridge that lacks the processed-sync check can never confirm a link.
class WithoutSyncCheck : public LiveLinkFixture {
protected:
    // Loads a bridge library without ZorviProcessedSyncConnect in place of the default one.
    WithoutSyncCheck() : LiveLinkFixture("NoSyncCheckZorviPlugin.so") {}
};

TEST_F(WithoutSyncCheck, TheFirstPassEndsSyncingBeforeAnythingIsSent) {
    user::ExpectDialog(32611, {user::Click(1)});
    ModelerAPI::Model model = BuildModel({{1}}, {ColouredMaterial("Brick", 1.0)});

    EXPECT_FALSE(Pass(3, model));

    // The set-up calls are still made. Then, with no way to check the connection, the session is
    // destroyed before any material or node is sent.
    EXPECT_EQ(TakeBridgeCalls(),
              (std::vector<std::string>{"CreateSession -> 1", "ZorviSetSceneSettings 1 100 3 0",
                                        "SetGenMatInstances 1 1",
                                        "SetModelFilePath 1 \"/projects/house.pln\"", "DestroySession 1"}));
    EXPECT_EQ(Shown(), std::vector<std::string>{ConnectMessage("kPleaseInstallZorvi", "PleaseInstallZorvi")});
    EXPECT_EQ(HookCalls(), kSyncingEnded);
    EXPECT_EQ(linker.GetSession(), 0);
    EXPECT_EQ(host.progress.opened, 0);
}

TEST_F(LiveLinkFixture, AbortSyncLeavesOnlyTheStartItemEnabledAndNothingChecked) {
    linker.AbortSync();
    for (int16_t menu : {32509, 32505, 32515, 32507, 32510, 32514}) {
        SCOPED_TRACE(menu);
        // Both flags start opposite to what item 32509 expects, so that item passes only if
        // GetMenuItemFlags writes both of them.
        bool enabled = false, checked = true;
        GetMenuItemFlags(static_cast<uint16_t>(menu), 1, &enabled, &checked);
        // Only 32509 may stay enabled; checked is expected for 32505, 32510 and 32514 and for no
        // other item.
        EXPECT_EQ(enabled, menu == 32509);
        EXPECT_EQ(checked, menu == 32505 || menu == 32510 || menu == 32514);
    }
    // AbortSync produces the same hook sequence as kSyncingEnded, even with no pass made.
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"once false", "live false", "element handlers false",
                                                     "change hook false", "attribute handlers false"}));
}

// Counts the pass-timing lines in the captured log; the searched text must match the logged line
// character for character. Advancing past each match start counts every occurrence once, and an
// empty log gives 0.
size_t SyncSceneLines(const std::string& log) {
    size_t count = 0;
    for (size_t at = 0; (at = log.find("[info] Sync scene Time eplased: ", at)) != std::string::npos; ++at)
        ++count;
    return count;
}

// The progress window of a pass, and one timing line per pass however it ends: sent, cancelled,
// stopped by the connection, or without a project path.
TEST_F(LiveLinkFixture, APassSendsUnderOneThreePhaseWindowAndLogsItsTimeWhateverItsEnd) {
    CapturedLog log;
    ModelerAPI::Model model = BuildModel({{1}}, {ColouredMaterial("Brick", 1.0)});
    ASSERT_TRUE(Pass(3, model));
    EXPECT_EQ(host.progress.title, GetLocalizedText("kSendingdata", "Sendingdata"));
    EXPECT_EQ(host.progress.phaseCount, 3);
    EXPECT_EQ(host.progress.opened, 1);
    EXPECT_EQ(SyncSceneLines(log.Text()), 1u);

    // Cancels at the first cancel check after those already made, so the next pass is cancelled at
    // its first check. It still logs its timing line.
    host.progress.cancelOnTest = host.progress.cancelTests + 1;
    ModelerAPI::Model changed = BuildModel({{1}}, {ColouredMaterial("Brick", 0.5)});
    EXPECT_THROW(Pass(-1, changed), KVN::Cancel);
    EXPECT_EQ(SyncSceneLines(log.Text()), 2u);

    // Connect result 4 stops the pass with a message, as in the connection table.
    bridge->SetConnectResults({4});
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(Pass(-2, model));
    EXPECT_EQ(SyncSceneLines(log.Text()), 3u);

    host.project.untitled = true;
    user::ExpectDialog(32617, {user::Click(1)});
    EXPECT_FALSE(Pass(3, model));
    EXPECT_EQ(SyncSceneLines(log.Text()), 4u);
}

TEST_F(LiveLinkFixture, AbortSyncStopsTheViewFollowing) {
    ModelerAPI::Model model = BuildModel({{1}});
    ASSERT_TRUE(Pass(3, model));
    // Attaches view following to the session the pass created; AbortSync must then detach it.
    AttachSightObserver(host.sight.get(), linker.GetSession());
    ASSERT_EQ(host.sight->AttachedCount(), 1u);
    linker.AbortSync();
    EXPECT_EQ(host.sight->AttachedCount(), 0u);
}

TEST_F(LiveLinkFixture, ACancelClosesTheWindowAndDisconnects) {
    ModelerAPI::Model model = BuildModel({{1}}, {ColouredMaterial("Brick", 1.0)});
    // The very first cancel check cancels the pass. The window is closed and session 1
    // disconnected before any node is begun.
    host.progress.cancelOnTest = 1;
    EXPECT_THROW(Pass(3, model), KVN::Cancel);
    EXPECT_EQ(host.progress.closed, 1);
    EXPECT_TRUE(journal::Contains("bridge", "DisConnect 1"));
    EXPECT_FALSE(journal::Contains("bridge", "ZorviBeginNode"));
}

} // namespace
