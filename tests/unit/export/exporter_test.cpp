// The plain export: what the bridge receives, the archive it writes, its failures.
#include "export_fixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

class Exporter : public ExportFixture {};

TEST_F(Exporter, SmallExportMakesTheseCallsAndThisArchive) {
    AddMaterial("Plaster");
    AddMaterial("Brick", true);
    AddElement(1);
    // An element with no body at all still becomes a node, one with no triangles (checked below).
    builder.AddElement({}).guid = GuidOf(2); // bodiless
    journal::Clear();
    ASSERT_TRUE(Export());

    std::vector<std::string> calls;
    // MaxAddTriangles calls are left out, and each remaining call is cut to its name, the text
    // before the first space.
    for (const auto& c : BridgeCalls())
        if (!c.starts_with("MaxAddTriangles"))
            calls.push_back(c.substr(0, c.find(' ')));
    EXPECT_THAT(calls, ElementsAre("SetSyncMode", "CreateSession", "ExportStart", "ZorviSetSceneSettings",
                                   "AddMaterial", "AddMaterial", "ZorviBeginNode", "ZorviEndNode",
                                   "ZorviBeginNode", "ZorviEndNode", "SaveToFile", "ExportEnd"));
    EXPECT_EQ(bridge->SyncMode(), 1);
    nlohmann::json session = Session();
    EXPECT_EQ(session["sceneSettings"], nlohmann::json::parse(R"({"scale": 100.0, "a": 3, "b": 0})"));
    ASSERT_EQ(session["materials"].size(), 2u);
    EXPECT_EQ(session["materials"][0]["name"], "Plaster");
    ASSERT_EQ(session["nodes"].size(), 2u);
    EXPECT_EQ(session["nodes"][0]["name"], GuidOf(1).ToString());
    EXPECT_EQ(session["nodes"][0]["name2"], GuidOf(1).ToString());
    EXPECT_EQ(session["nodes"][0]["transform"],
              nlohmann::json({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(session["nodes"][0]["triangles"].size(), 1u);
    EXPECT_TRUE(session["nodes"][1]["triangles"].empty());
    EXPECT_TRUE(session["exportEnded"]);

    EXPECT_THAT(HostCalls("SetNextProcessPhase"),
                ElementsAre("SetNextProcessPhase \"Exporting materials\" 2 true",
                            "SetNextProcessPhase \"Exporting Mesh...\" 2 true",
                            "SetNextProcessPhase \"Almost done...\" 100 true"));
    EXPECT_THAT(HostCalls("SetProcessValue"),
                ElementsAre("SetProcessValue 1", "SetProcessValue 2", "SetProcessValue 1",
                            "SetProcessValue 1", "SetProcessValue 60", "SetProcessValue 100"));
    EXPECT_EQ(HostCalls("CloseProcessWindow").size(), 1u);

    using E = std::pair<std::string, std::string>;
    // The texture entry belongs to the textured "Brick", the second material added; the
    // "textures/" folder entry is stored while every file is deflated.
    EXPECT_THAT(ZipEntries(archive), ElementsAre(E{"icon.png", "deflate"}, E{"textures/", "store"},
                                                 E{"textures/texture2.png", "deflate"},
                                                 E{"info.json", "deflate"}, E{"1.zorvimesh", "deflate"}));
    std::string saved = session["savedFiles"][0];
    // The mesh file handed to SaveToFile must be gone once the archive is written.
    EXPECT_FALSE(fs::exists(saved)) << "scratch left behind";
    EXPECT_EQ(nlohmann::json::parse(ZipEntry(archive, "1.zorvimesh"))["nodes"].size(), 2u);
    // Bytes 1-3 of a PNG file are its "PNG" signature.
    EXPECT_EQ(ZipEntry(archive, "icon.png").substr(1, 3), "PNG");
    EXPECT_EQ(FolderNames(userFolder), std::set<std::string>{"Villa.zorvia"});
    // `unzip -tq` tests every entry's data and exits with 0 only if all of them are sound.
    EXPECT_EQ(std::system(("unzip -tq '" + archive.string() + "' >/dev/null").c_str()), 0);
}

// The export's scratch names, written by the user directly in the target folder, must come through
// unchanged, so the export's own work takes place elsewhere.
TEST_F(Exporter, UserFilesNamedLikeScratchItemsStayByteForByte) {
    AddMaterial("Brick", true);
    AddElement(1);
    for (const char* name : {"info.json", "icon.png", "1.zorvimesh"})
        std::ofstream(userFolder / name) << "mine";
    fs::create_directories(userFolder / "zorvi_texture");
    std::ofstream(userFolder / "zorvi_texture" / "texture1.png") << "mine";
    ASSERT_TRUE(Export());
    for (const char* name : {"info.json", "icon.png", "1.zorvimesh", "zorvi_texture/texture1.png"})
        EXPECT_EQ(ReadFile(userFolder / name), "mine") << name;
    EXPECT_EQ(FolderNames(userFolder), (std::set<std::string>{"1.zorvimesh", "Villa.zorvia", "icon.png",
                                                              "info.json", "zorvi_texture/"}));
}

// Only the column is selected, yet its two segments (code 71) are streamed with it, while the
// unselected element 4 is not.
TEST_F(Exporter, SelectedColumnStreamsItsSegments) {
    AddMaterial("Concrete");
    MD::Element& column = AddElement(1, HostElemType::Column);
    column.subElements[HostMemoArray::ColumnSegments] = {{GuidOf(2), GuidOf(3)}};
    AddElement(2, 71);
    AddElement(3, 71);
    AddElement(4);
    host.selection = {GuidOf(1)};
    ASSERT_TRUE(Export(true));
    nlohmann::json session = Session();
    std::set<std::string> names;
    for (const auto& node : session["nodes"])
        names.insert(node["name"]);
    EXPECT_EQ(names,
              (std::set<std::string>{GuidOf(1).ToString(), GuidOf(2).ToString(), GuidOf(3).ToString()}));
    // Exactly 3 nodes means that no segment was streamed twice.
    EXPECT_EQ(Session()["nodes"].size(), 3u);
}

// The host claims 5 selected elements but holds 1: only one node is streamed, while the mesh phase
// is still announced with 5 steps.
TEST_F(Exporter, SelectionLoopStopsAtTheArraysEnd) {
    AddMaterial("Concrete");
    AddElement(1);
    host.selection = {GuidOf(1)};
    host.selectionCountClaim = 5;
    ASSERT_TRUE(Export(true));
    EXPECT_EQ(Session()["nodes"].size(), 1u);
    EXPECT_EQ(HostCalls("SetNextProcessPhase \"Exporting Mesh...\" 5").size(), 1u);
}

// The mesh phase's progress and cancel test come at most once per 67 ms.
TEST_F(Exporter, MeshPhaseIsThrottledOnTheClock) {
    AddMaterial("Concrete");
    for (int n = 1; n <= 4; ++n)
        AddElement(n);
    // Materials take no time; each element's node moves the clock as it opens.
    int nodes = 0;
    // Time stands at 0 until the first node closes; after k nodes it reads elapsed[k-1].
    std::vector<int> elapsed = {30, 66, 67, 100};
    win::SetSteadyClock([&] {
        int opened = 0;
        for (const auto& c : journal::Texts("bridge"))
            opened += c.starts_with("ZorviEndNode");
        nodes = opened;
        // Element 3 reaches 67 ms, a full 67 after the start, and reports progress 3; element 2 at
        // 66 falls short, and element 4 at 100 is only 33 ms later. The 3 cancel tests are the
        // material's, the one at 67 ms and the end's.
        return win::SteadyTime{} + std::chrono::milliseconds(opened == 0 ? 0 : elapsed[opened - 1]);
    });
    ASSERT_TRUE(Export());
    EXPECT_EQ(nodes, 4);
    // One cancel test for the material, then one at 67 ms (element 3) and none at 100 (33 later).
    EXPECT_THAT(HostCalls("SetProcessValue"),
                ElementsAre("SetProcessValue 1", "SetProcessValue 1", "SetProcessValue 3",
                            "SetProcessValue 1", "SetProcessValue 60", "SetProcessValue 100"));
    EXPECT_EQ(HostCalls("IsProcessCanceled").size(), 3u);
}

// The forward declaration lets FailureCase hold a function taking Failures&.
class Failures;

struct FailureCase {
    const char* name;
    void (*arrange)(Failures&);
    bool selectedOnly;
    bool result;
    const char* alert;                  // "title|text" of the alert shown; null: none
    std::vector<int> nodes;             // the streamed nodes, by GUID number
    std::vector<std::string> materials; // the materials sent
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// The protected fixture members are made public, because the case table's lambdas are not members
// and must reach them.
class Failures : public ExportFixture, public ::testing::WithParamInterface<FailureCase> {
public:
    using ExportFixture::AddElement;
    using ExportFixture::AddMaterial;
    using ExportFixture::bridge;
    using ExportFixture::builder;
    using ExportFixture::host;
    using ExportFixture::userFolder;
    // Sets the host's answer to the `test`-th cancel test, counted from 1 in the order the comment
    // above the test gives.
    void Cancel(int test, int32_t answer) { host.progress.cancelAnswers[test] = answer; }
};

// Builds the journal text an alert leaves; for example, "Notice|Please install Zorvi Render."
// becomes alert -3 "Notice" "Please install Zorvi Render." "" | "OK" | "" | "".
std::string Alert(const std::string& spec) {
    auto bar = spec.find('|');
    return "alert -3 \"" + spec.substr(0, bar) + "\" \"" + spec.substr(bar + 1) +
           "\" \"\" | \"OK\" | \"\" | \"\"";
}

// Each export's cancel tests are counted in order: one per material (2), then the mesh
// phase's (every 67 ms: none here, the clock stands), one per texture image, the end's.
TEST_P(Failures, LeaveTheTargetAsItWas) {
    const FailureCase& c = GetParam();
    // An earlier archive is present, so that a failed export can be seen to leave it.
    std::ofstream(archive) << "earlier archive";
    AddMaterial("Plaster");
    AddMaterial("Brick", true);
    AddElement(1);
    AddElement(2);
    c.arrange(static_cast<Failures&>(*this));
    // When an alert is expected, the scripted user is told to take one.
    if (c.alert)
        scripted_user::ExpectAlert(1);
    std::set<std::string> before = FolderNames(userFolder);
    EXPECT_EQ(Export(c.selectedOnly), c.result);
    std::vector<std::string> alerts;
    for (const auto& text : journal::Texts("dialog"))
        if (text.starts_with("alert -3"))
            alerts.push_back(text);
    EXPECT_EQ(alerts, c.alert ? std::vector<std::string>{Alert(c.alert)} : std::vector<std::string>{});
    // The same listing as before means no scratch items remain and the target was not removed.
    EXPECT_EQ(FolderNames(userFolder), before) << "scratch items left, or the target removed";
    if (!c.result)
        EXPECT_EQ(ReadFile(archive), "earlier archive");
    // Without a bridge or a session there are no nodes or materials to check.
    if (!bridge || bridge->Sessions().empty())
        return;
    nlohmann::json session = Session();
    std::vector<std::string> nodes, materials, expected;
    for (const auto& node : session["nodes"])
        nodes.push_back(node["name"]);
    for (const auto& material : session["materials"])
        materials.push_back(material["name"]);
    for (int n : c.nodes)
        expected.push_back(GuidOf(n).ToString());
    EXPECT_EQ(nodes, expected);
    EXPECT_EQ(materials, c.materials);
}

const char* const kEmpty = "Notice|There is nothing to export.";
const char* const kNoObject = "Notice|Please select the elements to export.";
const char* const kNoBridge = "Notice|Please install Zorvi Render.";
const char* const kFailed = "Failed|An unknown problem occurred. Please retry.";
const std::vector<std::string> kBoth = {"Plaster", "Brick"};

// With 2 materials, no mesh test while the clock stands and 1 texture image, the cancel tests are
// numbered 1 and 2 for the materials, 3 for the texture and 4 for the end. A cancel at 1 still
// returns true with only "Plaster" sent, a cancel at 3 still returns true, and a cancel at 4
// returns false.
INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{"EmptyModel",
                    [](Failures& f) {
                        // Replacing the builder discards the two elements already added; re-adding
                        // the materials means they are still sent while no node is.
                        f.builder = hostsim::ModelBuilder{};
                        f.AddMaterial("Plaster");
                        f.AddMaterial("Brick", true);
                    },
                    false,
                    false,
                    kEmpty,
                    {},
                    kBoth},
        FailureCase{"NothingSelected", [](Failures&) {}, true, false, kNoObject, {}, kBoth},
        FailureCase{"SelectionUnknown",
                    [](Failures& f) {
                        // Neither GUID belongs to an element, so the selection resolves to
                        // nothing.
                        f.host.selection = {GuidOf(7), GuidOf(8)};
                    },
                    true,
                    false,
                    kNoObject,
                    {},
                    kBoth},
        FailureCase{"CancelDuringMaterials",
                    [](Failures& f) { f.Cancel(1, 1); },
                    false,
                    true,
                    nullptr,
                    {1, 2},
                    {"Plaster"}},
        FailureCase{
            "CancelAtTheEnd", [](Failures& f) { f.Cancel(4, 1); }, false, false, nullptr, {1, 2}, kBoth},
        FailureCase{"CancelWhilePackingTextures",
                    [](Failures& f) { f.Cancel(3, 1); },
                    false,
                    true,
                    nullptr,
                    {1, 2},
                    kBoth},
        FailureCase{"ScratchFolderFault",
                    [](Failures& f) {
                        // The scratch folder cannot be made, and the export stops before anything
                        // reaches the bridge.
                        win::InjectFaultPattern(win::Fault::CreateFolder,
                                                (f.userFolder / ".zorvia-*").string());
                    },
                    false,
                    false,
                    kFailed,
                    {},
                    {}},
        FailureCase{"NoGuidForTheScratchFolder",
                    [](Failures&) { win::FailGuidsAfter(0); },
                    false,
                    false,
                    kFailed,
                    {},
                    {}},
        FailureCase{"NoGuidForTheProductId",
                    [](Failures&) { win::FailGuidsAfter(1); },
                    false,
                    false,
                    kFailed,
                    {1, 2},
                    kBoth},
        FailureCase{"SessionRefused",
                    [](Failures& f) { f.bridge->RefuseSessionsAfter(0); },
                    false,
                    false,
                    kNoBridge,
                    {},
                    {}},
        FailureCase{"TextureFolderFault",
                    [](Failures& f) {
                        // The texture folder inside the scratch folder fails, yet the export still
                        // returns true without an alert.
                        win::InjectFaultPattern(win::Fault::CreateFolder,
                                                (f.userFolder / "*/zorvi_texture").string());
                    },
                    false,
                    true,
                    nullptr,
                    {1, 2},
                    kBoth},
        // The disk fills while the scratch files are written: no archive stands half made.
        FailureCase{"DiskFull",
                    [](Failures& f) { win::InjectFault(win::Fault::Write, f.userFolder.string() + "/"); },
                    false,
                    false,
                    kFailed,
                    {1, 2},
                    kBoth},
        // The bridge cannot write the mesh file; it says nothing, the file shows it.
        FailureCase{"MeshFileNotWritten",
                    [](Failures& f) {
                        // All nodes and materials are sent, and only the missing mesh file marks
                        // the failure.
                        win::InjectFaultPattern(win::Fault::Write, (f.userFolder / "*/1.zorvimesh").string());
                    },
                    false,
                    false,
                    kFailed,
                    {1, 2},
                    kBoth},
        // A texture image written but not readable for the archive: no archive lacks it.
        FailureCase{"TextureNotStored",
                    [](Failures& f) {
                        // The texture images inside the scratch folder cannot be opened for
                        // reading.
                        win::InjectFaultPattern(win::Fault::OpenForRead,
                                                (f.userFolder / "*/zorvi_texture/*").string());
                    },
                    false,
                    false,
                    kFailed,
                    {1, 2},
                    kBoth},
        FailureCase{"RenameFault",
                    [](Failures& f) {
                        // Renaming the finished scratch archive fails, so the earlier archive must
                        // stay as it was.
                        win::InjectFaultPattern(win::Fault::Rename,
                                                (f.userFolder / "*/archive.zorvia").string());
                    },
                    false,
                    false,
                    kFailed,
                    {1, 2},
                    kBoth}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Only the host's cancel code stops the mesh phase; any other answer lets it go on.
TEST_F(Exporter, MeshPhaseStopsOnlyOnTheHostsCancelCode) {
    // Each clock read is 67 ms after the one before, so every mesh-phase check is due. Test 2
    // answers 1, which is not the cancel code, and the export goes on; test 3 answers
    // HostErrCancelled and the export stops after 2 nodes, still returning true.
    AddMaterial("Concrete");
    for (int n = 1; n <= 4; ++n)
        AddElement(n);
    win::SetSteadyClock([] {
        // The static counter keeps counting across every clock read made in this test.
        static int calls = 0;
        return win::SteadyTime{} + std::chrono::milliseconds(67 * calls++);
    });
    host.progress.cancelAnswers = {{2, 1}, {3, HostErrCancelled}}; // test 1 is the material's
    ASSERT_TRUE(Export());
    nlohmann::json session = Session();
    ASSERT_EQ(session["nodes"].size(), 2u);
    EXPECT_EQ(session["nodes"][1]["name"], GuidOf(2).ToString());
}

class NoBridge : public ExportFixture {
protected:
    // No plugin is installed and `bridge` stays null.
    NoBridge() : ExportFixture(false) {}
};

TEST_F(NoBridge, RefusesTheExport) {
    AddMaterial("Concrete");
    AddElement(1);
    std::ofstream(archive) << "earlier archive";
    scripted_user::ExpectAlert(1);
    EXPECT_FALSE(Export());
    // Only the alert appears, and the folder keeps just the earlier, unchanged archive.
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_TRUE(journal::Contains("dialog", "alert -3 \"Notice\" \"Please install Zorvi Render.\""));
    EXPECT_EQ(FolderNames(userFolder), std::set<std::string>{"Villa.zorvia"});
    EXPECT_EQ(ReadFile(archive), "earlier archive");
}

// A bridge that lacks the export's functions is no bridge for it.
class PartialBridge : public ExportFixture {
protected:
    // A plugin file is installed under another name while `bridge` stays null; the export must
    // refuse it before CreateSession and leave the folder empty.
    PartialBridge() : ExportFixture(false) { sandbox.InstallBridge("PartialZorviPlugin.so"); }
};

TEST_F(PartialBridge, RefusesTheExport) {
    AddElement(1);
    scripted_user::ExpectAlert(1);
    EXPECT_FALSE(Export());
    EXPECT_FALSE(journal::Contains("bridge", "CreateSession"));
    EXPECT_EQ(FolderNames(userFolder), std::set<std::string>{});
}

} // namespace

namespace {

// The mesh handler's side: materials go to the bridge on every call, the first entry stays.
TEST_F(Exporter, MaterialEntriesReachTheBridgeEveryTimeTheFirstStays) {
    AddMaterial("Concrete");
    host.model = builder.BuildData();
    model = host.Model3D();
    KVN::MAExporter exporter(&model);
    auto first = std::make_shared<MeshUtil::MaterialData>(),
         second = std::make_shared<MeshUtil::MaterialData>();
    first->name = u"First";
    second->name = u"Second";
    // The same index is added twice: both entries reach the bridge, and FindMaterial keeps the
    // first. An index that was never added finds nullptr, and model material 1, never entered, is
    // not known.
    exporter.AddMaterialEntry(4, first);
    exporter.AddMaterialEntry(4, second);
    EXPECT_EQ(journal::Count("bridge", "AddMaterial"), 2u);
    EXPECT_EQ(exporter.FindMaterial(4), first);
    EXPECT_EQ(exporter.FindMaterial(1), nullptr);
    ModelerAPI::Material material;
    model.GetMaterial(1, &material);
    EXPECT_FALSE(exporter.IsMaterialKnown(material));
}

} // namespace

namespace {

// The parameter selects the export, true meaning the layered one.
class OnDisk : public ExportFixture, public ::testing::WithParamInterface<bool> {};

// Both exports: the new archive is flushed to the disk, and only then moved, writing
// through, first out of its part file, then over the earlier archive.
TEST_P(OnDisk, TheArchiveIsOnTheDiskBeforeItReplacesTheEarlierOne) {
    std::ofstream(archive) << "earlier archive";
    AddMaterial("Brick", true);
    builder.AddLayer(1, "Walls");
    MD::Element& element = AddElement(1);
    element.title = GS::UniString("Wall");
    element.layer = 1;
    host.model = builder.BuildData();
    model = host.Model3D();
    KVN::MAExporter exporter(&model);
    journal::Clear();
    ASSERT_TRUE(GetParam() ? exporter.exportLayerStructureScene(archive.u16string(), false)
                           : exporter.exportScene(archive.u16string(), false));

    // Only the flush and move steps on the scratch archive are kept. There must be 3: the part
    // file is flushed, moved onto the scratch archive and then moved over the target.
    std::vector<std::string> steps;
    for (const auto& text : journal::Texts("file"))
        if ((text.starts_with("flush ") || text.starts_with("move ")) &&
            text.find("/archive.zorvia") != std::string::npos)
            steps.push_back(text);
    ASSERT_EQ(steps.size(), 3u) << ::testing::PrintToString(steps);
    const std::string part = steps[0].substr(std::string("flush ").size());
    // The scratch archive is the part file's path with its last extension removed, and it must lie
    // in a ".zorvia-" folder inside the user's folder.
    const std::string scratchArchive = part.substr(0, part.rfind('.'));
    EXPECT_TRUE(scratchArchive.starts_with((userFolder / ".zorvia-").string())) << part;
    EXPECT_TRUE(scratchArchive.ends_with("/archive.zorvia")) << part;
    EXPECT_EQ(steps[1], "move " + part + " -> " + scratchArchive + " (write-through)");
    EXPECT_EQ(steps[2], "move " + scratchArchive + " -> " + archive.string() + " (write-through)");
    EXPECT_EQ(std::system(("unzip -tq '" + archive.string() + "' >/dev/null").c_str()), 0);
}

// Cases are named "Layered" for true and "Plain" for false.
INSTANTIATE_TEST_SUITE_P(Exports, OnDisk, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Layered" : "Plain"; });

} // namespace
