/*
 * Tests the bridge library by calling its exports by name through CALL and Sym from
 * bridge_library.h. The library is opened with dlopen once for the whole process. Each BridgeTest
 * first resets the library's ZorviStandin_ controls and clears the journal. The tests then read
 * back two things: the text journaled under "bridge" for the latest call, and the JSON report for
 * a session. The controls decide the answers, such as render status, answer queues, when the
 * renderer goes away, strict checking and whether history is kept. Since the library stays loaded,
 * session numbers keep rising across resets and across tests.
 */
#include "bridge/control.h"
#include "bridge/exports.h"
#include "bridge_library.h"
#include "win/journal.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Answers an empty string when nothing has been journaled, so a check fails on a plain mismatch
// and never reads back() of an empty vector.
std::string LastBridgeText() {
    auto texts = journal::Texts("bridge");
    return texts.empty() ? "" : texts.back();
}

class BridgeTest : public testing::Test {
protected:
    // The ASSERT stops a test whose library cannot be opened and prints dlerror's reason. The
    // reset and the journal clear come after it, so each test starts from default answers and sees
    // only its own journal texts.
    void SetUp() override {
        ASSERT_NE(Bridge(), nullptr) << dlerror();
        CALL(ZorviStandin_Reset)();
        journal::Clear();
    }
    // A session that was never created, or was dropped by ZorviStandin_Reset, parses to null
    // rather than an object.
    static json Report(int64_t session) { return json::parse(CALL(ZorviStandin_SessionJson)(session)); }
    static json Sessions() { return json::parse(CALL(ZorviStandin_SessionsJson)()); }
};

// Every function the full library must export; the test below checks there are 83 of them.
const std::vector<std::string> kNames = {"SetZorviRenderPath",
                                         "GetZorviRenderStatus",
                                         "StartLinkZorviRender",
                                         "CreateSession",
                                         "DestroySession",
                                         "SetModelFilePath",
                                         "SetRelevantModelFilePath",
                                         "Connect",
                                         "DisConnect",
                                         "HasConnected",
                                         "SetGenMatInstances",
                                         "AddMaterial",
                                         "AddScene",
                                         "SetTextureFolder",
                                         "MaxBeginNode",
                                         "MaxBeginNodeHint",
                                         "MaxEndNode",
                                         "MaxAddTriangle",
                                         "MaxAddTriangles",
                                         "MaxDuplicateNode",
                                         "MaxDeleteNode",
                                         "SendCameraTransformFov",
                                         "SendLightsDataXml",
                                         "SendScenes",
                                         "SendModel",
                                         "SaveToFile",
                                         "ZorviSaveRawToFile",
                                         "ZorviSaveProcessedToFile",
                                         "ZorviSaveMaterialToFile",
                                         "ZorviSetMaterialVersion",
                                         "ZorviAddMaterial",
                                         "ZorviResetMaterial",
                                         "ZorviSetMaterialType",
                                         "ZorviSetMaterialIntProperty",
                                         "ZorviSetMaterialFloatProperty",
                                         "ZorviSetMaterialStringProperty",
                                         "ZorviRemoveMaterialProperty",
                                         "ZorviSaveRawToZorvia",
                                         "ZorviSaveProcessedToZorvia",
                                         "ZorviSaveExtToZorvia",
                                         "ZorviGetRenderVersion",
                                         "ZorviGetPluginVersion",
                                         "ZorviRawSyncConnect",
                                         "ZorviProcessedSyncConnect",
                                         "ZorviSendRaw",
                                         "ZorviSendProcessed",
                                         "ZorviGetCid",
                                         "ZorviGetLogDir",
                                         "ZorviInstanceCount",
                                         "ZorviBeginNode",
                                         "ZorviBeginNodeHint",
                                         "ZorviDeleteNode",
                                         "ZorviEndNode",
                                         "ZorviSendMetaData",
                                         "ZorviSendCamera",
                                         "ZorviSendScenes",
                                         "ZorviSendLights",
                                         "ZorviAddScene",
                                         "ZorviDeleteScene",
                                         "ZorviClearScenes",
                                         "ZorviAddLight",
                                         "ZorviDeleteLight",
                                         "ZorviClearLights",
                                         "ZorviSetPathElementName",
                                         "ZorviDeletePathElementName",
                                         "ZorviClearPathElementNames",
                                         "ZorviSetEntityIntProperty",
                                         "ZorviSetEntityFloatProperty",
                                         "ZorviSetEntityFloatArrayProperty",
                                         "ZorviSetEntityStringProperty",
                                         "ZorviResetEntityProperty",
                                         "ZorviDeleteEntityProperty",
                                         "ZorviGetMetaData",
                                         "ZorviSetDccPluginInfo",
                                         "GetSendModelType",
                                         "ZorviRenderWindowSize",
                                         "SetSyncMode",
                                         "ZorviInitMeshSyncClient",
                                         "ZorviSetSceneSettings",
                                         "ZorviDuplicateNode",
                                         "ExportStart",
                                         "ExportEnd",
                                         "ZorviGetMeshSyncPort"};

// The partial library must export exactly the four names in partialNames. For every other name
// dlsym must give null, so both missing and extra exports are caught.
TEST(BridgeExports, FullLibraryHasEveryNameAndPartialOnlyItsFour) {
    ASSERT_EQ(kNames.size(), 83u);
    void* full = Bridge();
    void* partial = OpenBeside("PartialZorviPlugin.so");
    ASSERT_NE(full, nullptr) << dlerror();
    ASSERT_NE(partial, nullptr) << dlerror();
    const std::set<std::string> partialNames = {"GetZorviRenderStatus", "ZorviGetRenderVersion",
                                                "ZorviGetCid", "CreateSession"};
    for (const auto& name : kNames) {
        EXPECT_NE(dlsym(full, name.c_str()), nullptr) << name;
        EXPECT_EQ(dlsym(partial, name.c_str()) != nullptr, partialNames.contains(name)) << name;
    }
}

TEST_F(BridgeTest, NeverCalledNamesAnswerZeroAndJournalTheirName) {
    for (const char* name : {"Connect", "ZorviSendRaw", "ZorviGetMeshSyncPort"}) {
        EXPECT_EQ(Sym<int (*)()>(name)(), 0);
        EXPECT_EQ(LastBridgeText(), name);
    }
}

TEST_F(BridgeTest, LoadsOnceAndHandlesAreNeverReused) {
    void* again = OpenBeside("ZorviPlugin.so");
    EXPECT_EQ(again, Bridge());
    EXPECT_EQ(CALL(ZorviStandin_LoadCount)(), 1);

    // Sessions are numbered one after another: second is first + 1. Reset forgets both sessions
    // and their reports, but the next number still rises, so an old handle never names a new
    // session.
    int64_t first = CALL(CreateSession)();
    int64_t second = CALL(CreateSession)();
    EXPECT_EQ(Sessions(), json({first, second}));
    CALL(ZorviStandin_Reset)();
    EXPECT_EQ(Sessions(), json::array());
    EXPECT_TRUE(Report(first).is_null());
    int64_t third = CALL(CreateSession)();
    EXPECT_EQ(second, first + 1);
    EXPECT_GT(third, second);
}

// The journal format is the name, then the arguments joined by spaces, then "-> result" only for
// calls that return a value.
TEST_F(BridgeTest, JournalTextsAreNameArgsAndResult) {
    int64_t s = CALL(CreateSession)();
    std::string S = std::to_string(s);
    EXPECT_EQ(LastBridgeText(), "CreateSession -> " + S);
    int mode = 2;
    struct Case {
        std::function<void()> call;
        std::string text;
    };
    // UTF-16 texts are quoted and narrow texts are not, as in camera versus "lens". Pointer arrays
    // are left out, so MaxAddTriangles logs only session, material and count 12. SetSyncMode logs
    // the pointed-to 2, a null render path logs "" and answers 1, and GetZorviRenderStatus answers
    // 4 by default.
    const std::vector<Case> cases = {
        {[&] { CALL(ZorviInitMeshSyncClient)
               ("127.0.0.1", 37856, 12121, "HostApp"); },
         "ZorviInitMeshSyncClient 127.0.0.1 37856 12121 HostApp -> 0"},
        {[&] { CALL(MaxAddTriangles)
               (s, u"Brick", 12, nullptr, nullptr, nullptr, 0); },
         "MaxAddTriangles " + S + " \"Brick\" 12"},
        {[&] { CALL(AddMaterial)
               (s, u"Ziegel-ü", u"<m/>"); }, "AddMaterial " + S + " \"Ziegel-ü\""},
        {[&] { CALL(GetZorviRenderStatus)
               (nullptr); }, "GetZorviRenderStatus -> 4"},
        {[&] { CALL(SetSyncMode)
               (&mode); }, "SetSyncMode 2"},
        {[&] { CALL(ZorviSetSceneSettings)
               (s, 0.5f, 1, 2); }, "ZorviSetSceneSettings " + S + " 0.5 1 2"},
        {[&] { CALL(ZorviSetEntityIntProperty)
               (s, 3, "camera", u"lens", 7); },
         "ZorviSetEntityIntProperty " + S + " 3 camera \"lens\" 7"},
        {[&] { CALL(SetZorviRenderPath)
               (nullptr); }, "SetZorviRenderPath \"\" -> 1"},
        {[&] { CALL(DisConnect)
               (0); }, "DisConnect 0"},
    };
    for (const auto& c : cases) {
        c.call();
        EXPECT_EQ(LastBridgeText(), c.text);
    }
}

TEST_F(BridgeTest, SessionReportKeepsWhatItReceived) {
    int64_t s = CALL(CreateSession)();
    const float camera[9] = {1, 2, 3, 4, 5, 6, 0, 0, 1};
    const float tone[2] = {0.25f, 0.75f};
    int mode = 1;
    CALL(ZorviSetSceneSettings)(s, 0.001f, 1, 2);
    CALL(SetGenMatInstances)(s, true);
    CALL(SetModelFilePath)(s, u"C:\\projects\\house.proj");
    CALL(AddMaterial)(s, u"Brick", u"<a/>");
    CALL(AddMaterial)(s, u"Glass", u"<g/>");
    // Adding a material under a name already present replaces its xml and counts as one update. So
    // Brick ends with "<b/>", the list holds two entries and materialUpdates is 1.
    CALL(AddMaterial)(s, u"Brick", u"<b/>");
    // A null transform is reported as an empty array.
    CALL(MaxDuplicateNode)(s, u"proto", u"guid-2", nullptr);
    CALL(AddScene)(s, u"cam-1", u"Front", camera, 60.0f);
    CALL(SendCameraTransformFov)(s, camera, 45.0f);
    CALL(ZorviSetEntityIntProperty)(s, 1, "camera", u"old", 1);
    // The reset drops "old", so only the two properties set after it appear in entityProperties.
    CALL(ZorviResetEntityProperty)(s, 1, "camera");
    CALL(ZorviSetEntityFloatProperty)(s, 1, "camera", u"exposure", 1.5f);
    CALL(ZorviSetEntityFloatArrayProperty)(s, 1, "camera", u"tone", tone, 2);
    CALL(SendLightsDataXml)(s, u"p", u"<lights/>");
    CALL(SendScenes)(s, u"p");
    CALL(ZorviSendCamera)(s);
    CALL(ZorviSendProcessed)(s);
    CALL(ZorviSendProcessed)(s);
    CALL(ExportStart)(s);
    // The sync mode belongs to the whole library, not to the session. It is read back through
    // ZorviStandin_SyncMode, and Reset returns it to -1.
    CALL(SetSyncMode)(&mode);

    json r = Report(s);
    EXPECT_EQ(r["session"], s);
    EXPECT_EQ(r["sceneSettings"], json({{"scale", 0.001}, {"a", 1}, {"b", 2}}));
    EXPECT_EQ(r["genMatInstances"], true);
    EXPECT_EQ(r["modelFilePath"], "C:\\projects\\house.proj");
    EXPECT_EQ(r["materials"],
              json::parse(R"([{"name":"Brick","xml":"<b/>"},{"name":"Glass","xml":"<g/>"}])"));
    EXPECT_EQ(r["materialUpdates"], 1);
    EXPECT_EQ(r["duplicates"][0]["guid"], "guid-2");
    EXPECT_EQ(r["duplicates"][0]["transform"], json::array());
    EXPECT_EQ(r["scenes"][0]["camera"], json({1, 2, 3, 4, 5, 6, 0, 0, 1}));
    EXPECT_EQ(r["scenes"][0]["name"], "Front");
    EXPECT_EQ(r["camera"]["fov"], 45.0);
    EXPECT_EQ(r["entityProperties"], json({{"exposure", 1.5}, {"tone", {0.25, 0.75}}}));
    EXPECT_EQ(r["lights"], json({"<lights/>"}));
    EXPECT_EQ(r["sendScenes"], 1);
    EXPECT_EQ(r["sendCamera"], 1);
    EXPECT_EQ(r["sendProcessed"], 2);
    EXPECT_EQ(r["exportStarted"], true);
    EXPECT_EQ(r["exportEnded"], false);
    EXPECT_EQ(CALL(ZorviStandin_SyncMode)(), 1);
    CALL(ZorviStandin_Reset)();
    EXPECT_EQ(CALL(ZorviStandin_SyncMode)(), -1);
}

// Eight threads each send four nodes on one shared session. The check is that every triangle lands
// in the node its own thread opened.
TEST_F(BridgeTest, ThreadsStreamTheirOwnNodesOnOneSession) {
    constexpr int kThreads = 8, kNodes = 4;
    int64_t s = CALL(CreateSession)();
    // Every thread holds an open node while all the others add their triangles.
    std::barrier sync(kThreads);
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kNodes; ++n) {
                // The name packs thread and node, so thread 2, node 3 gives "node-C3", and every
                // position value is t * 100 + n, here 203.
                std::u16string name = u"node-" + std::u16string(1, char16_t(u'A' + t)) + char16_t(u'0' + n);
                std::u16string material = u"mat-" + std::u16string(1, char16_t(u'A' + t));
                std::vector<float> positions(18, float(t * 100 + n)), normals(18, 0.0f), uvs(12, 0.5f);
                CALL(ZorviBeginNode)(s, name.c_str(), nullptr, name.c_str(), true);
                // The first barrier makes all eight nodes open at once before any thread adds a
                // material or triangles.
                sync.arrive_and_wait();
                CALL(AddMaterial)(s, material.c_str(), u"<m/>");
                CALL(MaxAddTriangles)
                (s, material.c_str(), 2, positions.data(), normals.data(), uvs.data(), 0);
                CALL(MaxDeleteNode)(s, name.c_str());
                // The second barrier keeps every node open until all threads have added and
                // deleted, so no node ends early.
                sync.arrive_and_wait();
                CALL(ZorviEndNode)(s);
            }
        });
    // Clearing the jthreads joins them, so the report is read only after all threads are done.
    threads.clear();

    json r = Report(s);
    ASSERT_EQ(r["nodes"].size(), size_t(kThreads * kNodes));
    for (const auto& node : r["nodes"]) {
        std::string name = node["name"];
        // Characters 5 and 6 of "node-C3" give back the thread letter and node digit used when
        // sending.
        int t = name[5] - 'A', n = name[6] - '0';
        SCOPED_TRACE(name);
        EXPECT_TRUE(node["ended"]);
        ASSERT_EQ(node["triangles"].size(), 1u);
        const auto& tris = node["triangles"][0];
        EXPECT_EQ(tris["material"], "mat-" + std::string(1, char('A' + t)));
        EXPECT_EQ(tris["count"], 2);
        EXPECT_EQ(tris["positions"], json(std::vector<double>(18, t * 100 + n)));
        EXPECT_EQ(tris["uvs"].size(), 12u);
    }
    EXPECT_EQ(r["materials"].size(), size_t(kThreads));
    // Each thread re-adds its own material for every node. Only the first add is new, so the
    // updates are 8 * (4 - 1) = 24. The delete inside each open node gives 32 deleted names.
    EXPECT_EQ(r["materialUpdates"], kThreads * (kNodes - 1));
    EXPECT_EQ(r["deleted"].size(), size_t(kThreads * kNodes));
    // Zero stray triangles means no triangle arrived while its thread had no open node.
    EXPECT_EQ(r["strayTriangles"], 0);
}

// Without history a session holds the renderer's current scene and nothing of the way there:
// a long run of re-sent and deleted nodes leaves as many nodes as the scene has.
TEST_F(BridgeTest, WithoutHistoryASessionKeepsOnlyTheCurrentScene) {
    // History is switched off before the session exists, so the session is made under that
    // setting.
    CALL(ZorviStandin_SetKeepHistory)(false);
    int64_t s = CALL(CreateSession)();
    const float p[9] = {};
    auto send = [&](const char16_t* name) {
        CALL(ZorviBeginNode)(s, name, nullptr, name, true);
        CALL(MaxAddTriangles)(s, u"m", 1, p, p, p, 0);
        CALL(ZorviEndNode)(s);
    };
    send(u"a");
    send(u"b");
    // Each round deletes and re-sends a, re-sends b without a delete, and replaces c. It also adds
    // a duplicate, sends lights and sends the camera. After the final delete of c, only a and b
    // should remain, and no deletes or duplicates are kept.
    for (int round = 0; round < 50; ++round) {
        CALL(MaxDeleteNode)(s, u"a"); // a moved element: deleted, then sent again
        send(u"a");
        send(u"b");                   // sent again without a delete
        CALL(MaxDeleteNode)(s, u"c"); // a deleted element, then an added one
        send(u"c");
        CALL(MaxDuplicateNode)(s, u"a", u"copy", nullptr);
        CALL(SendLightsDataXml)(s, u"p", round % 2 ? u"<odd/>" : u"<even/>");
        CALL(ZorviSendCamera)(s);
    }
    CALL(MaxDeleteNode)(s, u"c");

    json r = Report(s);
    std::multiset<std::string> names;
    for (const auto& node : r["nodes"])
        if (node["name"] != "")
            names.insert(node["name"].get<std::string>());
    EXPECT_EQ(names, (std::multiset<std::string>{"a", "b"}));
    EXPECT_LE(r["nodes"].size(), 3u);
    EXPECT_EQ(r["deleted"], json::array());
    EXPECT_EQ(r["duplicates"], json::array());
    // Only the last lights text stays. Round 49 is odd, so "<odd/>".
    EXPECT_EQ(r["lights"], json({"<odd/>"}));
    EXPECT_EQ(r["sentCameraProperties"].size(), 1u);
    // The camera send is still counted 50 times, while only one set of sent camera properties is
    // kept.
    EXPECT_EQ(r["sendCamera"], 50);

    // With history back on, sending a twice leaves two nodes.
    CALL(ZorviStandin_Reset)(); // history is kept again
    s = CALL(CreateSession)();
    send(u"a");
    send(u"a");
    EXPECT_EQ(Report(s)["nodes"].size(), 2u);
}

TEST_F(BridgeTest, OpenSessionsAreTheCreatedOnesNotDestroyed) {
    EXPECT_EQ(CALL(ZorviStandin_OpenSessionCount)(), 0);
    int64_t first = CALL(CreateSession)();
    CALL(CreateSession)();
    EXPECT_EQ(CALL(ZorviStandin_OpenSessionCount)(), 2);
    // Destroying the same session twice lowers the open count only once, from 2 to 1.
    CALL(DestroySession)(first);
    CALL(DestroySession)(first);
    EXPECT_EQ(CALL(ZorviStandin_OpenSessionCount)(), 1);
}

// After DestroySession, DisConnect is still counted. AddMaterial is journaled but not applied, so
// materials stays empty.
TEST_F(BridgeTest, DisConnectAfterDestroyIsAcceptedAndLaterCallsIgnored) {
    int64_t s = CALL(CreateSession)();
    CALL(DestroySession)(s);
    CALL(DisConnect)(s);
    CALL(AddMaterial)(s, u"late", u"<m/>");
    json r = Report(s);
    EXPECT_TRUE(r["destroyed"]);
    EXPECT_EQ(r["disconnects"], 1);
    EXPECT_EQ(r["materials"], json::array());
    EXPECT_EQ(LastBridgeText(), "AddMaterial " + std::to_string(s) + " \"late\"");
}

// None of these out-of-order or null calls stops the library; each leaves a trace in the report.
TEST_F(BridgeTest, LooseEndsAreKeptNotFatal) {
    int64_t s = CALL(CreateSession)();
    const float p[9] = {};
    CALL(ZorviEndNode)(s);
    CALL(MaxAddTriangles)(s, u"m", 1, p, p, p, 0);
    CALL(MaxDeleteNode)(s, u"never-seen");
    CALL(ZorviBeginNode)(s, nullptr, nullptr, nullptr, false);
    CALL(MaxAddTriangles)(s, nullptr, 1, p, nullptr, nullptr, 0);
    CALL(AddMaterial)(s, nullptr, nullptr);

    json r = Report(s);
    // Only the triangles sent while no node was open count as stray, hence 1. A delete of a name
    // never sent is still listed.
    EXPECT_EQ(r["strayTriangles"], 1);
    EXPECT_EQ(r["deleted"], json({"never-seen"}));
    ASSERT_EQ(r["nodes"].size(), 1u);
    EXPECT_FALSE(r["nodes"][0]["ended"]);
    // Null name and material pointers are reported as empty strings.
    EXPECT_EQ(r["nodes"][0]["name"], "");
    // Nine floats come from one triangle of three vertices of three coordinates. Null normals give
    // an empty array.
    EXPECT_EQ(r["nodes"][0]["triangles"][0]["positions"].size(), 9u);
    EXPECT_EQ(r["nodes"][0]["triangles"][0]["normals"], json::array());
    EXPECT_EQ(r["materials"], json::parse(R"([{"name":"","xml":""}])"));
}

// Session 0 and a number never handed out behave alike: all seven calls are journaled, nothing is
// recorded, and SaveToFile writes no file. No session appears in the list either.
TEST_F(BridgeTest, NoSessionAndUnknownSessionsAreJournaledAndIgnored) {
    const float p[16] = {};
    for (int64_t s : {int64_t(0), int64_t(987654)}) {
        journal::Clear();
        CALL(ZorviBeginNode)(s, u"n", p, u"n", true);
        CALL(MaxAddTriangles)(s, u"m", 1, p, p, p, 0);
        CALL(ZorviEndNode)(s);
        CALL(MaxDeleteNode)(s, u"n");
        CALL(SaveToFile)(s, u"/nonexistent/never-written.json");
        CALL(DestroySession)(s);
        CALL(DisConnect)(s);
        EXPECT_EQ(journal::Texts("bridge").size(), 7u);
        EXPECT_TRUE(Report(s).is_null());
    }
    EXPECT_EQ(Sessions(), json::array());
}

// Each call takes the next queued answer and repeats the last one once the queue is used up. An
// empty queue answers 0, so {1, -2, 0} gives 1, -2, 0, 0.
TEST_F(BridgeTest, AnswerQueuesRepeatTheirLastAnswer) {
    struct Case {
        std::vector<int> queue;
        std::vector<int> answers;
    };
    const std::vector<Case> cases = {{{}, {0, 0}}, {{3}, {3, 3, 3}}, {{1, -2, 0}, {1, -2, 0, 0}}};
    using Setter = void (*)(const int*, int);
    // Each setter takes a pointer and a count. The start queue and the connect queue are checked
    // against the same cases.
    const std::vector<std::pair<Setter, std::function<int()>>> queues = {
        {CALL(ZorviStandin_SetStartResults),
         [] { return CALL(ZorviInitMeshSyncClient)("127.0.0.1", 1, 2, "x"); }},
        {CALL(ZorviStandin_SetConnectResults), [] { return CALL(ZorviProcessedSyncConnect)(1); }},
    };
    for (const auto& [set, ask] : queues)
        for (const auto& c : cases) {
            set(c.queue.data(), int(c.queue.size()));
            std::vector<int> got;
            for (size_t i = 0; i < c.answers.size(); ++i)
                got.push_back(ask());
            EXPECT_EQ(got, c.answers);
        }
}

// Defaults come first: status 4, path accepted, start result 0. Then each control changes exactly
// its own answer.
TEST_F(BridgeTest, PlainAnswersFollowTheControls) {
    EXPECT_EQ(CALL(GetZorviRenderStatus)(nullptr), 4);
    EXPECT_TRUE(CALL(SetZorviRenderPath)(u"C:\\render"));
    EXPECT_EQ(CALL(StartLinkZorviRender)(u"p"), 0);
    CALL(ZorviStandin_SetRenderStatus)(2);
    CALL(ZorviStandin_SetRenderPathAccepted)(false);
    CALL(ZorviStandin_SetStartLinkResult)(-3);
    EXPECT_EQ(CALL(GetZorviRenderStatus)(nullptr), 2);
    EXPECT_FALSE(CALL(SetZorviRenderPath)(u"C:\\render"));
    EXPECT_EQ(CALL(StartLinkZorviRender)(u"p"), -3);
}

// The renderer goes away after the named call's Nth time: the Nth still finds it.
TEST_F(BridgeTest, ARendererThatGoesAwayAnswersNotReadyAndRefuses) {
    auto connect = [] { return CALL(ZorviProcessedSyncConnect)(1); };
    auto start = [] { return CALL(ZorviInitMeshSyncClient)("127.0.0.1", 1, 2, "x"); };
    // Limit 2 on AddMaterial: the first AddMaterial leaves the renderer up (status 4, connect 0).
    // After the second, status is 0, and both connect and start answer 7. A limit of -1 with no
    // name restores the renderer.
    CALL(ZorviStandin_FailAfterCalls)(2, "AddMaterial");
    CALL(AddMaterial)(0, u"a", u"<a/>");
    EXPECT_EQ(CALL(GetZorviRenderStatus)(nullptr), 4);
    EXPECT_EQ(connect(), 0);
    CALL(AddMaterial)(0, u"b", u"<b/>");
    EXPECT_EQ(CALL(GetZorviRenderStatus)(nullptr), 0);
    EXPECT_EQ(connect(), 7);
    EXPECT_EQ(start(), 7);
    CALL(ZorviStandin_FailAfterCalls)(-1, nullptr);
    EXPECT_EQ(CALL(GetZorviRenderStatus)(nullptr), 4);
    EXPECT_EQ(connect(), 0);
    // Counting any call; 0: gone at once.
    CALL(ZorviStandin_FailAfterCalls)(1, nullptr);
    // With limit 1 counting any call, the first status call is that one call and still answers 4;
    // the next answers 0.
    EXPECT_EQ(CALL(GetZorviRenderStatus)(nullptr), 4);
    EXPECT_EQ(CALL(GetZorviRenderStatus)(nullptr), 0);
    CALL(ZorviStandin_FailAfterCalls)(0, nullptr);
    EXPECT_EQ(start(), 7);
}

// Fills a guarded buffer through `get` and answers the text before the terminator; the
// guard units past `size` must stay untouched.
template <class C, class Get> std::basic_string<C> Fetch(Get get, int size) {
    // Eight guard units past size are filled with '#', and any unit changed there counts as an
    // overrun.
    std::vector<C> buffer(size + 8, C('#'));
    get(buffer.data(), size);
    for (size_t i = size; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], C('#')) << "overrun at " << i;
    // With size 0 the getter may write nothing, so "#" is answered to mean untouched. Any other
    // size needs a terminator inside the buffer.
    if (size == 0)
        return std::basic_string<C>(1, C('#'));
    return std::basic_string<C>(buffer.data());
}

// Default texts: version "1.5.0", a fixed client id and an empty log folder.
TEST_F(BridgeTest, TextAnswersAreCutToTheBuffer) {
    EXPECT_EQ(Fetch<char16_t>(CALL(ZorviGetRenderVersion), 16), u"1.5.0");
    EXPECT_EQ(Fetch<char>(CALL(ZorviGetCid), 64), "zorvi-standin-cid-0001");
    EXPECT_EQ(Fetch<char16_t>(CALL(ZorviGetLogDir), 16), u"");

    CALL(ZorviStandin_SetVersionText)(u"1.5.0-preview.7");
    CALL(ZorviStandin_SetClientId)("cid-123456");
    CALL(ZorviStandin_SetLogDir)(u"/var/log/zorvi");
    struct Case {
        int size;
        std::string cut; // the first `size - 1` characters; "#" means untouched
    };
    // A buffer of size n keeps n - 1 characters plus the terminator. Size 4 gives "1.5", size 15
    // gives 14 characters, and size 16 fits all 15 characters of the set version.
    const std::vector<Case> cases = {{0, "#"},
                                     {1, ""},
                                     {4, "1.5"},
                                     {15, "1.5.0-preview."},
                                     {16, "1.5.0-preview.7"},
                                     {64, "1.5.0-preview.7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::u16string version = Fetch<char16_t>(CALL(ZorviGetRenderVersion), c.size);
        EXPECT_EQ(version, std::u16string(c.cut.begin(), c.cut.end()));
    }
    // The same cut applies to narrow and UTF-16 texts: size 5 keeps "cid-" and size 9 keeps the 8
    // characters "/var/log".
    EXPECT_EQ(Fetch<char>(CALL(ZorviGetCid), 5), "cid-");
    EXPECT_EQ(Fetch<char16_t>(CALL(ZorviGetLogDir), 9), u"/var/log");
}

// The folder name carries the process id, so parallel test runs do not share files.
TEST_F(BridgeTest, SaveToFileWritesTheMeshFile) {
    fs::path folder = fs::temp_directory_path() / ("bridge-test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The ü checks that a non-ASCII UTF-16 path reaches the right file name.
    std::u16string path = folder.u16string() + u"/mesh-ü.json";
    int64_t s = CALL(CreateSession)();
    const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    CALL(AddMaterial)(s, u"Brick", u"<b/>");
    CALL(ZorviBeginNode)(s, u"wall", nullptr, u"wall", true);
    CALL(MaxAddTriangles)(s, u"Brick", 1, p, p, p, 0);
    CALL(ZorviEndNode)(s);
    CALL(SaveToFile)(s, path.c_str());
    // This save targets a folder that does not exist. It is still listed among the saved files,
    // which is why savedFiles has 2 entries.
    CALL(SaveToFile)(s, (folder.u16string() + u"/missing/mesh.json").c_str());

    std::ifstream in(folder / u8"mesh-ü.json");
    ASSERT_TRUE(in) << "mesh file not written";
    json mesh = json::parse(in);
    EXPECT_EQ(mesh["materials"][0]["name"], "Brick");
    EXPECT_EQ(mesh["nodes"][0]["name"], "wall");
    EXPECT_EQ(mesh["nodes"][0]["triangles"][0]["positions"], json({0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(Report(s)["savedFiles"].size(), 2u);
    // The journal for that last save, into the missing folder, ends in "-> 0".
    EXPECT_TRUE(LastBridgeText().ends_with("-> 0"));
    fs::remove_all(folder);
}

// Strict mode: what a bridge keeping one open node per session would refuse.
struct StrictCase {
    const char* name;
    std::function<void(int64_t session)> calls;
    // Each "{s}" is replaced by the session number before comparing.
    std::vector<std::string> violations; // with "{s}" for the session
    friend void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.name; }
};

class StrictBridge : public BridgeTest, public testing::WithParamInterface<StrictCase> {};

// Strict mode is switched on before the session is created, and then the case's calls run against
// that session.
TEST_P(StrictBridge, RecordsEveryViolation) {
    CALL(ZorviStandin_SetStrict)(true);
    int64_t s = CALL(CreateSession)();
    GetParam().calls(s);
    std::vector<std::string> expected;
    // The copy is edited in place: the three characters of "{s}" become the number.
    for (std::string v : GetParam().violations) {
        if (auto at = v.find("{s}"); at != std::string::npos)
            v.replace(at, 3, std::to_string(s));
        expected.push_back(v);
    }
    EXPECT_EQ(json::parse(CALL(ZorviStandin_StrictViolationsJson)()), json(expected));
}

const float kNoFloats[16] = {};
// Sends one complete node with a single triangle, which is correct under strict mode.
void Node(int64_t s, const char16_t* name) {
    CALL(ZorviBeginNode)(s, name, kNoFloats, name, true);
    CALL(MaxAddTriangles)(s, u"m", 1, kNoFloats, kNoFloats, kNoFloats, 0);
    CALL(ZorviEndNode)(s);
}

// Expected violations per case. A node begun on another thread while a is open gives one
// violation. Triangles and an end with no open node give one each. After destroy, both DisConnect
// and ZorviSendProcessed are refused. ZorviProcessedSyncConnect(0) is refused, while AddMaterial
// on the real session is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictBridge,
    testing::Values(
        StrictCase{"well_formed", [](int64_t s) { Node(s, u"a"), Node(s, u"b"); }, {}},
        StrictCase{"begin_inside_a_node",
                   [](int64_t s) {
                       CALL(ZorviBeginNode)(s, u"a", kNoFloats, u"a", true);
                       // Another thread's node: strict mode keeps one node per session.
                       std::thread([s] { Node(s, u"b"); }).join();
                   },
                   {"ZorviBeginNode b while node a is open"}},
        StrictCase{"triangles_and_end_outside_a_node",
                   [](int64_t s) {
                       CALL(MaxAddTriangles)(s, u"m", 1, kNoFloats, kNoFloats, kNoFloats, 0);
                       CALL(ZorviEndNode)(s);
                   },
                   {"triangles outside a node on session {s}", "ZorviEndNode without an open node on session {s}"}},
        StrictCase{"calls_after_destroy",
                   [](int64_t s) {
                       CALL(DestroySession)(s);
                       CALL(DisConnect)(s);
                       CALL(ZorviSendProcessed)(s);
                   },
                   {"call on session {s}, which is not open", "call on session {s}, which is not open"}},
        StrictCase{"session_zero",
                   [](int64_t s) {
                       CALL(ZorviProcessedSyncConnect)(0);
                       CALL(AddMaterial)(s, u"m", u"<m/>");
                   },
                   {"call on session 0, which is not open"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
