// The layer-structured export: its models, "groupinfo.json", bridge calls and failures.
#include "captured_log.h"
#include "export/layer_structure.h"
#include "export_fixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Adds to the shared export fixture helpers that build the model from `builder`, run the
// layer-structured export into `archive`, and read back what the export wrote or announced.
class LayerExport : public ExportFixture {
protected:
    // The builder's data must reach `host.model` before `Model3D()` is taken, so elements added to
    // `builder` after a call are not seen until the next one; `selectedOnly` restricts the export
    // to the host selection, and the result is the exporter's own success flag.
    bool ExportLayers(bool selectedOnly = false) {
        host.model = builder.BuildData();
        model = host.Model3D();
        KVN::MAExporter exporter(&model);
        return exporter.exportLayerStructureScene(archive.u16string(), selectedOnly);
    }

    // Wraps `AddElement` and sets the title and layer on top of it; the title is decoded as UTF-8
    // so that non-ASCII titles such as "Fenêtre" reach the host text intact, and type code and
    // material default to 1.
    MD::Element& AddTitled(int n, const char* title, Int32 layer, Int32 typeCode = 1, Int32 material = 1) {
        MD::Element& element = AddElement(n, typeCode, material);
        element.title = GS::UniString(title, GS::CC_UTF8);
        element.layer = layer;
        return element;
    }

    // Two on one layer, a deleted layer, a tab in a name, non-ASCII texts, an untitled
    // element and a column with two segments.
    void BuildMixedFixture() {
        AddMaterial("Plaster");
        AddMaterial("Brick", true);
        builder.AddLayer(1, "Walls");
        // Layer 2 is the deleted one, so "Gone" below stands on a deleted layer.
        builder.AddLayer(2, "Old", true);
        builder.AddLayer(3, "Tab\tName");
        builder.AddLayer(4, "Außenwände");
        AddTitled(1, "Wall A", 1);
        AddTitled(2, "Wall B", 1, 1, 2);
        AddTitled(3, "Gone", 2);
        AddTitled(4, "Tabbed", 3);
        AddTitled(5, "Fenêtre", 4);
        // The untitled element, on the same layer as the walls.
        AddTitled(6, "", 1);
        // Column 7 lists elements 8 and 9 as its segments; the archive test expects both inside
        // the column's own mesh file rather than in models of their own.
        MD::Element& column = AddTitled(7, "Column", 1, HostElemType::Column);
        column.subElements[HostMemoArray::ColumnSegments] = {{GuidOf(8), GuidOf(9)}};
        AddTitled(8, "Segment", 1, 71);
        AddTitled(9, "Segment", 1, 71);
    }

    // nlohmann::json::parse throws on malformed text, so a broken "groupinfo.json" fails the test
    // at this call.
    nlohmann::json GroupInfoDoc() const { return nlohmann::json::parse(ZipEntry(archive, "groupinfo.json")); }

    // The bridge instance the add-on bound may be an earlier test's: read its journal.
    std::string LastSyncMode() const {
        std::string last;
        // Later calls overwrite earlier ones, so the last SetSyncMode wins; the result is empty
        // when no such call was journalled.
        for (const auto& c : BridgeCalls())
            if (c.starts_with("SetSyncMode"))
                last = c;
        return last;
    }

    std::vector<std::string> AlertTexts() const {
        std::vector<std::string> alerts;
        // Every alert these tests expect starts with "alert -3", so other dialog texts are left
        // out.
        for (const auto& text : journal::Texts("dialog"))
            if (text.starts_with("alert -3"))
                alerts.push_back(text);
        return alerts;
    }
};

// Tests match alerts by prefix, so more text may follow this one.
const char* const kFailed = "alert -3 \"Failed\" \"An unknown problem occurred. Please retry.\"";

// Lists one model's archive entries in the order the export writes them, e.g. ModelEntries("g",
// {"t.png"}) gives "g/", "g/1.zorvimesh", "g/info.json", "g/textures/", "g/textures/t.png".
std::vector<std::string> ModelEntries(const std::string& guid,
                                      const std::vector<std::string>& textures = {}) {
    std::vector<std::string> entries = {guid + "/", guid + "/1.zorvimesh", guid + "/info.json",
                                        guid + "/textures/"};
    for (const auto& t : textures)
        entries.push_back(guid + "/textures/" + t);
    return entries;
}

TEST_F(LayerExport, GroupInfoMatchesTheGoldenFile) {
    BuildMixedFixture();
    ASSERT_TRUE(ExportLayers());
    std::string golden = ReadFile(fs::path(ZORVIC_SOURCE_DIR) / "tests/fixtures/groupinfo.golden.json");
    // Guards against an unreadable or absent golden file before the byte-for-byte comparison
    // below.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ZipEntry(archive, "groupinfo.json"), golden);
}

TEST_F(LayerExport, EveryTitledElementIsAModelOfItsOwnInTheArchive) {
    BuildMixedFixture();
    ASSERT_TRUE(ExportLayers());
    nlohmann::json doc = GroupInfoDoc();
    std::vector<std::string> expected;
    for (const auto& m : doc["models"]) {
        std::string id = m["id"];
        // Element 2 is the only one given material 2, so only its model is expected to carry a
        // texture file.
        auto more = ModelEntries(id, id == GuidOf(2).ToString() ? std::vector<std::string>{"texture2.png"}
                                                                : std::vector<std::string>{});
        expected.insert(expected.end(), more.begin(), more.end());
    }
    // The icon and "groupinfo.json" follow all model entries, with "groupinfo.json" last.
    expected.push_back("icon.png");
    expected.push_back("groupinfo.json");
    std::vector<std::string> names;
    for (const auto& [name, method] : ZipEntries(archive))
        names.push_back(name);
    EXPECT_THAT(names, ElementsAreArray(expected));
    EXPECT_EQ(doc["models"].size(), 6u);
    // The system unzip tool tests every entry; exit status 0 means the archive reads back without
    // errors.
    EXPECT_EQ(std::system(("unzip -tq '" + archive.string() + "' >/dev/null").c_str()), 0);

    // A set of product ids whose size equals the six models shows that no two models share one.
    std::set<std::string> productIds;
    for (const auto& m : doc["models"]) {
        std::string id = m["id"];
        productIds.insert(nlohmann::json::parse(ZipEntry(archive, id + "/info.json"))["productId"]);
        nlohmann::json mesh = nlohmann::json::parse(ZipEntry(archive, id + "/1.zorvimesh"));
        std::set<std::string> nodes;
        for (const auto& node : mesh["nodes"])
            nodes.insert(node["name"]);
        // Each mesh holds only its own element's node, except column 7, whose mesh also holds its
        // segments 8 and 9.
        std::set<std::string> own = {id};
        if (id == GuidOf(7).ToString())
            own = {id, GuidOf(8).ToString(), GuidOf(9).ToString()};
        EXPECT_EQ(nodes, own) << "the mesh file of " << m["title"];
    }
    EXPECT_EQ(productIds.size(), 6u);
    // Only the archive remains beside it, so the scratch folder is gone after a successful export.
    EXPECT_EQ(FolderNames(userFolder), std::set<std::string>{"Villa.zorvia"});
}

TEST_F(LayerExport, BridgeGetsAFreshSessionPerModelAndSyncModeComesBack) {
    AddMaterial("Plaster");
    builder.AddLayer(1, "Walls");
    AddTitled(1, "Wall A", 1);
    AddTitled(2, "Wall B", 1);
    journal::Clear();
    ASSERT_TRUE(ExportLayers());
    std::vector<std::string> calls;
    // Geometry, material and node calls are dropped and every other call is cut to its name;
    // SetSyncMode keeps its argument because the mode switched off and back on is what is checked.
    for (const auto& c : BridgeCalls())
        if (!c.starts_with("MaxAddTriangles") && !c.starts_with("AddMaterial") &&
            !c.starts_with("ZorviBeginNode"))
            calls.push_back(c.starts_with("SetSyncMode") ? c : c.substr(0, c.find(' ')));
    // After each model the node is closed and saved and its session ended, then a fresh session is
    // opened before the next model, so with two models a session is still opened after the last
    // one and closed by the trailing ExportEnd.
    const std::vector<std::string> perModel = {"ZorviEndNode",   "SaveToFile",    "ExportEnd",
                                               "DestroySession", "CreateSession", "ExportStart",
                                               "MaxDeleteNode"};
    std::vector<std::string> expected = {"SetSyncMode 0", "CreateSession", "ExportStart"};
    for (int m = 0; m < 2; ++m)
        expected.insert(expected.end(), perModel.begin(), perModel.end());
    expected.insert(expected.end(), {"ExportEnd", "SetSyncMode 1"});
    EXPECT_THAT(calls, ElementsAreArray(expected));

    // Positions in hundredths, in the renderer's axes: the element at x = 2 has its
    // corner (2, 0, 0) at (0, -200, 0).
    nlohmann::json mesh = nlohmann::json::parse(ZipEntry(archive, GuidOf(2).ToString() + "/1.zorvimesh"));
    ASSERT_EQ(mesh["nodes"].size(), 1u);
    // positions[1] is the y of the first vertex: host x = 2 gives 2 × 100 = 200 hundredths, and
    // the renderer's y is its negative, -200.
    EXPECT_EQ(mesh["nodes"][0]["triangles"][0]["positions"][1], -200.0);

    // Exactly two progress phases are shown, the second with range 100; the values end at 100 and
    // the window closes once.
    EXPECT_THAT(HostCalls("SetNextProcessPhase"),
                ElementsAre("SetNextProcessPhase \"Exporting Mesh...\" 2 true",
                            "SetNextProcessPhase \"Almost done...\" 100 true"));
    EXPECT_THAT(HostCalls("SetProcessValue"),
                ElementsAre("SetProcessValue 0", "SetProcessValue 0", "SetProcessValue 1",
                            "SetProcessValue 1", "SetProcessValue 100"));
    EXPECT_EQ(HostCalls("CloseProcessWindow").size(), 1u);
}

// The record may claim more entries than the selection array holds.
TEST_F(LayerExport, SelectionExportTakesOnlyTheSelectedElements) {
    AddMaterial("Plaster");
    builder.AddLayer(1, "Walls");
    AddTitled(1, "Wall A", 1);
    AddTitled(2, "Wall B", 1);
    host.selection = {GuidOf(2)};
    // The record claims four selected elements while the array holds one, so the export has to go
    // by the array.
    host.selectionCountClaim = 4;
    ASSERT_TRUE(ExportLayers(true));
    nlohmann::json doc = GroupInfoDoc();
    ASSERT_EQ(doc["models"].size(), 1u);
    EXPECT_EQ(doc["models"][0]["id"], GuidOf(2).ToString());
    // Two groups: the root one and one more for the single layer in use.
    EXPECT_EQ(doc["groups"].size(), 2u);
}

TEST_F(LayerExport, WithoutTitlesOnlyTheRootGroupIsWritten) {
    AddMaterial("Plaster");
    AddTitled(1, "", 0);
    AddTitled(2, "", 0);
    ASSERT_TRUE(ExportLayers());
    std::vector<std::string> names;
    for (const auto& [name, method] : ZipEntries(archive))
        names.push_back(name);
    EXPECT_THAT(names, ElementsAre("icon.png", "groupinfo.json"));
    // The whole file: CRLF line breaks, four-space indents, and only the root group with id "123",
    // an empty parent and an empty title.
    EXPECT_EQ(ZipEntry(archive, "groupinfo.json"),
              "{\r\n    \"groups\": [\r\n        {\r\n            \"id\": "
              "\"123\",\r\n            \"parent\": \"\",\r\n            "
              "\"title\": \"\"\r\n        }\r\n    ]\r\n}");
}

// Candidates without polygons pass the limit and then are all passed over.
TEST_F(LayerExport, TwentyThousandCandidatesAreTheLimit) {
    const std::string noObject = "alert -3 \"Notice\" \"Please select the elements to export.\"";
    const std::string tooMany = "alert -3 \"Notice\" \"Too many elements are selected: at most 20000 "
                                "elements can be exported at once.\"";
    // Both counts hold only bodiless elements: 20000 passes the limit and then yields the
    // nothing-to-export notice, 20001 yields the too-many notice.
    for (auto [count, alert] : {std::pair{20000, noObject}, std::pair{20001, tooMany}}) {
        hostsim::ModelBuilder empty;
        for (int n = 1; n <= count; ++n)
            empty.AddElement({}).guid = GuidOf(n);
        builder = empty;
        // Clearing the journal lets each round count its own alerts and host calls.
        journal::Clear();
        scripted_user::ExpectAlert(1);
        EXPECT_FALSE(ExportLayers());
        auto alerts = AlertTexts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_TRUE(alerts[0].starts_with(alert)) << alerts[0];
        // At 20001 the limit stops the export before any element record is read; at 20000 records
        // are read.
        EXPECT_EQ(HostCalls("GetElement ").empty(), count > 20000);
    }
}

class UnwrittenGroupInfo : public LayerExport, public ::testing::WithParamInterface<win::Fault> {};

// "groupinfo.json" cannot be opened, or the disk fills while it is written: the export is
// refused with the failure alert and leaves the target and the folder as they were.
TEST_P(UnwrittenGroupInfo, LeavesTheTargetAndTheFolderAsTheyWere) {
    BuildMixedFixture();
    // An earlier archive and a user's own "groupinfo.json" stand beside the export; both must keep
    // their contents.
    std::ofstream(archive) << "earlier archive";
    std::ofstream(userFolder / "groupinfo.json") << "mine";
    // The pattern matches a "groupinfo.json" one folder deep, which is where the export writes its
    // own.
    win::InjectFaultPattern(GetParam(), "*/groupinfo.json");
    scripted_user::ExpectAlert(1);
    CapturedLog log;
    EXPECT_FALSE(ExportLayers());
    const std::vector<std::string> alerts = AlertTexts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].starts_with(kFailed)) << alerts[0];
    EXPECT_NE(log.Text().find("[error] Export: cannot write "), std::string::npos) << log.Text();
    EXPECT_EQ(ReadFile(archive), "earlier archive");
    EXPECT_EQ(ReadFile(userFolder / "groupinfo.json"), "mine");
    // Only the two earlier entries remain, so the scratch folder was removed on failure too.
    EXPECT_EQ(FolderNames(userFolder), (std::set<std::string>{"Villa.zorvia", "groupinfo.json"}));
    // The sync mode is switched back on even when the export fails.
    EXPECT_EQ(LastSyncMode(), "SetSyncMode 1");
    win::ClearFaults();
}

INSTANTIATE_TEST_SUITE_P(Faults, UnwrittenGroupInfo,
                         ::testing::Values(win::Fault::OpenForWrite, win::Fault::Write),
                         [](const auto& info) {
                             // Test names: the Write fault is shown as DiskFull, the open fault as
                             // Unopenable.
                             return info.param == win::Fault::Write ? "DiskFull" : "Unopenable";
                         });

// A model whose mesh file the bridge could not write makes the archive incomplete: none is placed.
TEST_F(LayerExport, AnUnwrittenMeshFileLeavesTheTargetAsItWas) {
    BuildMixedFixture();
    std::ofstream(archive) << "earlier archive";
    // The fault hits any model's mesh file in a folder beside the archive, the scratch folder
    // included.
    win::InjectFaultPattern(win::Fault::Write, (userFolder / "*/1.zorvimesh").string());
    scripted_user::ExpectAlert(1);
    EXPECT_FALSE(ExportLayers());
    EXPECT_EQ(ReadFile(archive), "earlier archive");
    // Neither a new archive nor the scratch folder is left behind.
    EXPECT_EQ(FolderNames(userFolder), (std::set<std::string>{"Villa.zorvia"}));
    win::ClearFaults();
}

// Where the export stops: the bridge refuses a session (its first, or the one made after
// a model), or no GUID can be made (for the scratch folder, for a model's product id).
struct StopCase {
    const char* name;
    std::function<void(hostsim::Bridge&)> arrange;
    const char* alert;
    // Makes gtest print a case by its name rather than its raw bytes.
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class Stops : public LayerExport, public ::testing::WithParamInterface<StopCase> {};

// The strict bridge names any call on a session that is not open, session 0 included.
TEST_P(Stops, WriteNothing) {
    AddMaterial("Plaster");
    builder.AddLayer(1, "Walls");
    // Three titled walls on one layer give three models, which the session refusal counts below
    // rely on.
    for (int n = 1; n <= 3; ++n)
        AddTitled(n, "Wall", 1);
    std::ofstream(archive) << "earlier archive";
    // Strict mode records every call on a session that is not open; the last check expects none,
    // so stopping must not touch a closed session.
    bridge->SetStrict(true);
    GetParam().arrange(*bridge);
    scripted_user::ExpectAlert(1);

    EXPECT_FALSE(ExportLayers());

    const std::vector<std::string> alerts = AlertTexts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].starts_with(GetParam().alert)) << alerts[0];
    EXPECT_EQ(ReadFile(archive), "earlier archive");
    EXPECT_EQ(FolderNames(userFolder), std::set<std::string>{"Villa.zorvia"});
    // Either the mode was restored or it was never switched off.
    EXPECT_NE(LastSyncMode(), "SetSyncMode 0");
    EXPECT_EQ(bridge->StrictViolations(), std::vector<std::string>{});
}

const char* const kPleaseInstall = "alert -3 \"Notice\" \"Please install Zorvi Render.\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, Stops,
    ::testing::Values(
        StopCase{"FirstSessionRefused", [](hostsim::Bridge& b) { b.RefuseSessionsAfter(0); }, kPleaseInstall},
        StopCase{"SessionAfterAModelRefused", [](hostsim::Bridge& b) { b.RefuseSessionsAfter(1); },
                 kPleaseInstall},
        StopCase{"SessionAfterTheLastModelRefused", [](hostsim::Bridge& b) { b.RefuseSessionsAfter(3); },
                 kPleaseInstall},
        StopCase{"NoGuidForTheScratchFolder", [](hostsim::Bridge&) { win::FailGuidsAfter(0); }, kFailed},
        StopCase{"NoGuidForAModelsProductId", [](hostsim::Bridge&) { win::FailGuidsAfter(2); }, kFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// UTF-8 bytes above 0x7f must not count; read as signed char they would be negative and fall below
// 0x20, while NUL, tab, 0x1f and DEL do count and the empty string has none.
TEST(LayerNames, ControlCharactersAreTestedAsUnsignedBytes) {
    const std::pair<std::string, bool> cases[] = {
        {"Walls", false},  {"Tab\tName", true},   {std::string("a\0b", 3), true},
        {"del\x7f", true}, {"Außenwände", false}, {"\xe5\xa2\x99", false},
        {"\x1f", true},    {" ", false},          {"", false}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(KVN::HasControlCharacters(text), expected) << text;
}

TEST(LayerNames, TypeCodeFollowsTheHostVersion) {
    // Hosts of version 29 take layer type code 1, versions 26 and 25 take 2.
    for (auto [version, code] : {std::pair{29, 1}, std::pair{26, 2}, std::pair{25, 2}}) {
        BuildValues build = kBuild;
        build.hostVersion = version;
        EXPECT_EQ(KVN::LayerTypeCode(build), code) << version;
    }
}

} // namespace
