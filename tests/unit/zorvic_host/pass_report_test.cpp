// The report's counts come from the bridge's journal lines; a wrong parse shows as a wrong
// count of nodes, triangles or sessions.
#include "pass_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using zorvic_host::BridgeCall;
using zorvic_host::ParseBridgeCall;

// A journal line paired with the BridgeCall it must parse into; PrintTo and the suite's name
// generator both use name, so a failure names its case.
struct ParseCase {
    const char* name;
    const char* line;
    BridgeCall call;
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class ParsedCalls : public testing::TestWithParam<ParseCase> {};

// The three fields are compared one by one, so a failure shows whether the name, the arguments or
// the answer was parsed wrongly.
TEST_P(ParsedCalls, KeepTextsWholeAndTheAnswerApart) {
    BridgeCall call = ParseBridgeCall(GetParam().line);
    EXPECT_EQ(call.name, GetParam().call.name);
    EXPECT_EQ(call.args, GetParam().call.args);
    EXPECT_EQ(call.result, GetParam().call.result);
}

// A line with no arrow leaves the answer empty, and a line with only an answer has no arguments.
// Quoted text keeps its spaces, and inner quotes survive while the outer pair goes, e.g. "say
// "hi"". An arrow inside quotes stays part of the text, and an empty quoted text is still an
// argument.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParsedCalls,
    testing::Values(
        ParseCase{"SessionOnly", "ZorviSendProcessed 3", {"ZorviSendProcessed", {"3"}, ""}},
        ParseCase{"Answer", "CreateSession -> 7", {"CreateSession", {}, "7"}},
        ParseCase{"TextWithSpace",
                  "MaxAddTriangles 1 \"Brick red\" 12",
                  {"MaxAddTriangles", {"1", "Brick red", "12"}, ""}},
        ParseCase{"TextWithQuotes", "AddMaterial 1 \"say \"hi\"\"", {"AddMaterial", {"1", "say \"hi\""}, ""}},
        ParseCase{"AnswerAfterTextWithArrow",
                  "StartLinkZorviRender \"/p/a -> b.pln\" -> 0",
                  {"StartLinkZorviRender", {"/p/a -> b.pln"}, "0"}},
        ParseCase{"EmptyText", "AddMaterial 1 \"\"", {"AddMaterial", {"1", ""}, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tags every line with the "bridge" source and keeps the lines in their given order, as the
// functions under test read them.
std::vector<journal::Record> Bridge(std::initializer_list<const char*> lines) {
    std::vector<journal::Record> records;
    for (const char* line : lines)
        records.push_back({"bridge", line});
    return records;
}

TEST(PassTally, CountsWhatTheRendererReceivedFromTheMark) {
    auto records =
        Bridge({"ZorviBeginNode 1 \"old\" \"old\" 1", // before the mark
                "SetSyncMode 9", "GetZorviRenderStatus -> 4", "CreateSession -> 2", "AddMaterial 2 \"Glass\"",
                "AddMaterial 2 \"Glass\"", "ZorviBeginNode 2 \"A\" \"A\" 1", "MaxAddTriangles 2 \"Glass\" 12",
                "MaxAddTriangles 2 \"Brick\" 30", "ZorviEndNode 2", "ZorviBeginNode 2 \"p\" \"p\" 0",
                "MaxDuplicateNode 2 \"p\" \"B\"", "MaxDeleteNode 2 \"C\"", "ZorviSendProcessed 3"});
    // The host record goes in at index 2. The first bridge line stays at index 0, ahead of the
    // start index 1 given below, so its node "old" is not counted.
    records.insert(records.begin() + 2, {"host", "ChooseMenuItem 32509 1"});
    // Sessions come from CreateSession's answer and from the calls' first arguments. The nodes are
    // A, p and the copy B, giving 3. The triangles are 12 + 30 = 42. Both AddMaterial calls count
    // even though they repeat "Glass", and the host record adds nothing.
    auto tally = zorvic_host::TallyBridgeCalls(records, 1);
    EXPECT_EQ(tally.sessions, (std::set<int64_t>{2, 3})) << "SetSyncMode's 9 is no session";
    EXPECT_EQ(tally.nodes, 3u);
    EXPECT_EQ(tally.triangles, 42u);
    EXPECT_EQ(tally.materials, 2u);
    EXPECT_EQ(tally.deletes, 1u);
    // From index 9, after the insert, each name appears once, so none gets a count.
    EXPECT_EQ(
        zorvic_host::FormatCallNames(zorvic_host::CallNames(records, 9)),
        "MaxAddTriangles, ZorviEndNode, ZorviBeginNode, MaxDuplicateNode, MaxDeleteNode, ZorviSendProcessed");
    // Names wrap before one that would push a line past 40 characters; each new line starts with
    // the indent, and the comma stays at the end of the line before.
    EXPECT_EQ(zorvic_host::FormatCallNames(zorvic_host::CallNames(records, 9), "  ", 40),
              "  MaxAddTriangles, ZorviEndNode,\n  ZorviBeginNode, MaxDuplicateNode,\n  MaxDeleteNode, "
              "ZorviSendProcessed");
    // From index 5, each name is listed once in the order it first came, with its total count.
    // ZorviBeginNode gets x2 though its two calls are not adjacent.
    EXPECT_EQ(zorvic_host::FormatCallNames(zorvic_host::CallNames(records, 5)),
              "AddMaterial x2, ZorviBeginNode x2, MaxAddTriangles x2, ZorviEndNode, MaxDuplicateNode, "
              "MaxDeleteNode, ZorviSendProcessed");
}

TEST(SceneElementNodes, KeepTheLatestOfEachNameAndDropTheDeleted) {
    // A is begun, then deleted, and B is deleted and then begun again, so only the latest B
    // survives. p, begun with last argument 0, is absent while its copy D is kept. E lands in a
    // scene of its own because its session is 2.
    auto scenes = zorvic_host::SceneElementNodes(Bridge(
        {"ZorviBeginNode 1 \"A\" \"A\" 1", "ZorviBeginNode 1 \"B\" \"B\" 1", "ZorviBeginNode 1 \"p\" \"p\" 0",
         "MaxDuplicateNode 1 \"p\" \"D\"", "MaxDeleteNode 1 \"A\"", "MaxDeleteNode 1 \"B\"",
         "ZorviBeginNode 1 \"B\" \"B\" 1", "ZorviBeginNode 2 \"E\" \"E\" 1"}));
    using Kind = zorvic_host::SceneNodeKind;
    EXPECT_EQ(scenes[1], (std::map<std::string, Kind>{{"B", Kind::Node}, {"D", Kind::Copy}}));
    EXPECT_EQ(scenes[2], (std::map<std::string, Kind>{{"E", Kind::Node}}));
}

TEST(ReportJson, HoldsOneObjectPerPassAndTheTotals) {
    // The fields in order are the pass name, sessions, nodes, triangles, materials, deletes and
    // seconds; the test supplies the total rather than having it summed.
    zorvic_host::PassTally start{"start", {1}, 83, 21722, 8, 0, 0.5};
    zorvic_host::PassTally once{"once", {1}, 1, 12, 0, 1, 0.25};
    zorvic_host::PassTally total{"total", {1}, 84, 21734, 8, 1, 0.75};
    auto json = zorvic_host::ReportJson("house.glb", {start, once}, total);
    EXPECT_EQ(json["model"], "house.glb");
    ASSERT_EQ(json["passes"].size(), 2u);
    EXPECT_EQ(json["passes"][1], (nlohmann::json{{"pass", "once"},
                                                 {"sessions", 1},
                                                 {"nodes", 1},
                                                 {"triangles", 12},
                                                 {"materials", 0},
                                                 {"deletes", 1},
                                                 {"seconds", 0.25}}));
    // The totals object has the same keys as a pass, less "pass".
    EXPECT_EQ(json["totals"], (nlohmann::json{{"sessions", 1},
                                              {"nodes", 84},
                                              {"triangles", 21734},
                                              {"materials", 8},
                                              {"deletes", 1},
                                              {"seconds", 0.75}}));
}

} // namespace
