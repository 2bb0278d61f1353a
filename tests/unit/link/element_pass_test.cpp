// The element pass: new, changed, unchanged, vanished and invalid elements, and a host
// read that fails inside the parallel loop.
#include "unit/link/live_link_fixture.h"
#include "util/localized_text.h"

namespace {

class ElementPass : public LiveLinkFixture {
protected:
    // Reads the "deleted" entry of what the renderer side received as plain strings, so tests can
    // compare deletions as one ordered list of GUID texts.
    std::vector<std::string> Deleted() const { return Received()["deleted"].get<std::vector<std::string>>(); }
};

TEST_F(ElementPass, NewElementsBecomeWellFormedNodesThenTheRendererProcesses) {
    // Three elements with one material; the loop below shows each becomes one node with a single
    // list of two triangles, an identity transform, a second name equal to its name, and an ended
    // flag.
    ModelerAPI::Model model = BuildModel({{1}, {2}, {3}}, {ColouredMaterial("Brick", 1.0)});
    ASSERT_TRUE(Pass(3, model));

    const auto received = Received();
    ASSERT_EQ(received["nodes"].size(), 3u);
    std::set<std::string> names;
    for (const auto& node : received["nodes"]) {
        names.insert(node["name"].get<std::string>());
        EXPECT_TRUE(node["ended"]);
        EXPECT_EQ(node["name2"], node["name"]);
        EXPECT_EQ(node["transform"], nlohmann::json({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
        ASSERT_EQ(node["triangles"].size(), 1u);
        EXPECT_EQ(node["triangles"][0]["count"], 2);
        EXPECT_EQ(node["triangles"][0]["mode"], 2);
    }
    EXPECT_EQ(names, (std::set<std::string>{TestGuidText(1), TestGuidText(2), TestGuidText(3)}));
    EXPECT_EQ(received["sendProcessed"], 1);
    const auto calls = journal::Texts("bridge");
    // Searches from the end for the last node's end; stepping the reverse iterator back by one
    // gives the call that follows it in forward order, so the processed signal must come right
    // after the last node ends.
    auto lastEnd = std::find(calls.rbegin(), calls.rend(), "ZorviEndNode 1");
    EXPECT_EQ(*(lastEnd - 1), "ZorviSendProcessed 1");
    // The record holds every element the pass sent, one GUID each.
    EXPECT_EQ(linker.GetGuidSet(DirectLinker::kAll).size(), 3u);
}

// The second model's elements would fail to give their meshes: an unchanged pass must
// not ask for them.
TEST_F(ElementPass, AnUnchangedPassReadsNoMeshAndOnlyEndsTheSend) {
    // In a test element the second field is the gen id and the fourth makes the element's mesh
    // read fail.
    ModelerAPI::Model model = BuildModel({{1, 4}, {2, 7}});
    ASSERT_TRUE(Pass(3, model));
    ModelerAPI::Model unreadable = BuildModel({{1, 4, false, true}, {2, 7, false, true}});
    // Drains the first pass's calls so the comparison below sees only the second pass.
    TakeBridgeCalls();

    ASSERT_TRUE(Pass(-2, unreadable));

    // No node is begun or ended: both elements keep gen ids that are not above the mark, so the
    // pass only syncs, sends the processed signal and disconnects.
    EXPECT_EQ(TakeBridgeCalls(),
              (std::vector<std::string>{"ZorviProcessedSyncConnect 1 -> 0", "GetZorviRenderStatus -> 4",
                                        "ZorviSendProcessed 1", "ZorviProcessedSyncConnect 1 -> 0",
                                        "GetZorviRenderStatus -> 4", "DisConnect 1"}));
    // The mark stays at 7, the highest gen id the first pass saw.
    EXPECT_EQ(linker.GetMaxGenId(DirectLinker::kAll), 7u);
}

TEST_F(ElementPass, VanishedAndInvalidElementsAreDeletedInGuidOrder) {
    ModelerAPI::Model model = BuildModel({{5}, {3}, {9}, {1}});
    ASSERT_TRUE(Pass(3, model));
    // GUID 3 is still present but invalid, so it is deleted like the vanished 5 and 9.
    ModelerAPI::Model later = BuildModel({{3, 1, true}, {1}});

    ASSERT_TRUE(Pass(-2, later));

    // The model lists 5, 3, 9, 1, yet deletions come out sorted by GUID: 3, 5, 9.
    EXPECT_EQ(Deleted(), (std::vector<std::string>{TestGuidText(3), TestGuidText(5), TestGuidText(9)}));
    const auto& phase = host.progress.phases.back();
    EXPECT_EQ(phase.text, GetLocalizedText("kDeleteElements", "DeleteElements"));
    // One progress phase for the deletions: its maximum is their count and each deletion advances
    // it by one.
    EXPECT_EQ(phase.maxValue, 3);
    EXPECT_EQ(phase.values, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(linker.GetGuidSet(DirectLinker::kAll), DirectLinker::GuidRecord{TestGuid(1)});
}

// Polygons of alternating materials and sizes: each reaches the node as its own list, in
// the order of the body, with its own corners.
TEST_F(ElementPass, ANodeHoldsEachPolygonsListInOrder) {
    hostsim::ModelBuilder builder;
    builder.AddMaterial(ColouredMaterial("Brick", 1.0));
    builder.AddMaterial(ColouredMaterial("Oak", 0.5));
    hostsim::BodyBuilder body;
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}})
        body.AddVertex(x, y, 0);
    body.AddPolygon(1, {{1, 2, 3, 4}});
    // Vertex indices start at 1, so this Oak triangle uses corners (1,0,0), (2,0,0) and (1,1,0);
    // material 1 is the first material added, Brick.
    body.AddPolygon(2, {{2, 5, 3}});
    body.AddPolygon(1, {{1, 2, 3}});
    builder.AddElement({body.Build()}).guid = TestGuid(1);
    ModelerAPI::Model model = builder.Build();

    ASSERT_TRUE(Pass(3, model));

    const auto lists = Received()["nodes"][0]["triangles"];
    ASSERT_EQ(lists.size(), 3u);
    const std::pair<const char*, int> expected[] = {{"Brick", 2}, {"Oak", 1}, {"Brick", 1}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lists[k]["material"], expected[k].first);
        EXPECT_EQ(lists[k]["count"], expected[k].second);
        // Each triangle has three corners of three floats, so a list of n triangles holds 9n
        // positions; the four-corner polygon gives two triangles.
        EXPECT_EQ(lists[k]["positions"].size(), 9u * static_cast<size_t>(expected[k].second));
    }
    // The host's (x, y, z) reaches the renderer as (y, -x, z): the Oak triangle's corners.
    EXPECT_EQ(lists[1]["positions"].get<std::vector<float>>(),
              (std::vector<float>{0, -1, 0, 0, -2, 0, 1, -1, 0}));
}

TEST_F(ElementPass, APassThatAddsAndRemovesElementsRecordsExactlyWhatItSaw) {
    ModelerAPI::Model model = BuildModel({{1}, {2}, {3}});
    ASSERT_TRUE(Pass(3, model));
    // GUID 4 and 6 are new, 2 is unchanged, 5 is invalid and new, and 1 and 3 have vanished.
    ModelerAPI::Model later = BuildModel({{4}, {2}, {5, 1, true}, {6, 3}});

    ASSERT_TRUE(Pass(-2, later));

    // Only recorded GUIDs are deleted: invalid 5 was never recorded, so it appears neither here
    // nor in the record.
    EXPECT_EQ(Deleted(), (std::vector<std::string>{TestGuidText(1), TestGuidText(3)}));
    EXPECT_EQ(linker.GetGuidSet(DirectLinker::kAll),
              (DirectLinker::GuidRecord{TestGuid(2), TestGuid(4), TestGuid(6)}));
    // The mark rises to 3 from GUID 6's gen id.
    EXPECT_EQ(linker.GetMaxGenId(DirectLinker::kAll), 3u);
    // Received nodes accumulate over both passes: three from the first plus 4 and 6; unchanged 2
    // and invalid 5 are not sent.
    EXPECT_EQ(Received()["nodes"].size(), 5u);
}

TEST_F(ElementPass, AfterResetEveryElementIsNewAgain) {
    ModelerAPI::Model model = BuildModel({{1, 3}, {2, 3}});
    ASSERT_TRUE(Pass(3, model));
    linker.Reset();
    ASSERT_TRUE(Pass(3, model));
    // After the reset the second session gets both elements again and no deletions, although their
    // gen ids did not rise.
    EXPECT_EQ(bridge->Session(2)["nodes"].size(), 2u);
    EXPECT_EQ(bridge->Session(2)["deleted"], nlohmann::json::array());
}

// The failure reaches the caller after the pass has finished for the other elements; the
// next pass sends the failed element as new and nothing else twice.
TEST_F(ElementPass, AnElementWhoseHostReadFailsDoesNotEndThePass) {
    ModelerAPI::Model failing = BuildModel({{1}, {2, 1, false, true}, {3}});
    // Element 2's mesh read throws; the pass still sends 1 and 3, signals processed once and
    // closes the progress before the exception arrives here.
    EXPECT_THROW(Pass(3, failing), GS::Exception);

    EXPECT_EQ(Received()["nodes"].size(), 2u);
    EXPECT_EQ(Received()["sendProcessed"], 1);
    // The failed element stays out of the record, which is why the next pass treats it as new.
    EXPECT_EQ(linker.GetGuidSet(DirectLinker::kAll), (DirectLinker::GuidRecord{TestGuid(1), TestGuid(3)}));
    EXPECT_EQ(host.progress.closed, 1);

    ModelerAPI::Model healed = BuildModel({{1}, {2}, {3}});
    ASSERT_TRUE(Pass(-2, healed));
    const auto nodes = Received()["nodes"];
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[2]["name"], TestGuidText(2));
    // No deletion: 1 and 3 are unchanged and 2 was never recorded.
    EXPECT_EQ(Received()["deleted"], nlohmann::json::array());
}

TEST_F(ElementPass, AnEmptyModelDeletesEverythingAndStillEndsTheSend) {
    ModelerAPI::Model model = BuildModel({{1}, {2}});
    ASSERT_TRUE(Pass(3, model));
    ModelerAPI::Model empty = BuildModel({});
    ASSERT_TRUE(Pass(-2, empty));
    EXPECT_EQ(Deleted(), (std::vector<std::string>{TestGuidText(1), TestGuidText(2)}));
    // The counter spans both passes: the empty pass still sends its processed signal.
    EXPECT_EQ(Received()["sendProcessed"], 2);
}

// The record across passes: what the last pass wrote decides what the next one sends.
struct RecordCase {
    const char* name;
    // One element list per pass; the first pass runs with 3, every later one with -2.
    std::vector<std::vector<TestElement>> passes;
    // Of the last pass: the nodes sent and deleted, and the record and mark it leaves.
    std::vector<int> sent;
    std::vector<int> deleted;
    std::vector<int> recorded;
    // The highest gen id recorded after the last pass.
    UInt32 mark;
};

// Lets the test framework print a case by its name alone.
void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

class ElementRecord : public ElementPass, public testing::WithParamInterface<RecordCase> {};

TEST_P(ElementRecord, TheLastPassSendsAndRecordsWhatTheRecordSays) {
    const RecordCase& c = GetParam();
    std::vector<ModelerAPI::Model> models;
    for (const auto& elements : c.passes)
        models.push_back(BuildModel(elements));
    ASSERT_TRUE(Pass(3, models[0]));
    // Runs every pass between the first and the last; with two passes this loop does nothing.
    for (size_t k = 1; k + 1 < models.size(); ++k)
        ASSERT_TRUE(Pass(-2, models[k]));
    // Node items are objects carrying a name, deleted items are plain strings; a missing key gives
    // an empty list.
    auto names = [this](const char* key) {
        const nlohmann::json received = Received();
        std::vector<std::string> out;
        if (received.contains(key))
            for (const auto& item : received[key])
                out.push_back(item.is_object() ? item["name"] : item);
        return out;
    };
    // Counted before the last pass so that only what it adds is compared.
    const size_t nodesBefore = names("nodes").size(), deletedBefore = names("deleted").size();
    ASSERT_TRUE(Pass(-2, models.back()));

    std::vector<std::string> sent = names("nodes"), deleted = names("deleted");
    sent.erase(sent.begin(), sent.begin() + static_cast<long>(nodesBefore));
    deleted.erase(deleted.begin(), deleted.begin() + static_cast<long>(deletedBefore));
    std::vector<std::string> expectedSent, expectedDeleted;
    for (int number : c.sent)
        expectedSent.push_back(TestGuidText(number));
    for (int number : c.deleted)
        expectedDeleted.push_back(TestGuidText(number));
    DirectLinker::GuidRecord expectedRecord;
    for (int number : c.recorded)
        expectedRecord.insert(TestGuid(number));
    // Sent names are sorted so send order is ignored; deleted names are not, so their order must
    // match the expected ascending list.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, expectedSent);
    EXPECT_EQ(deleted, expectedDeleted);
    EXPECT_EQ(linker.GetGuidSet(DirectLinker::kAll), expectedRecord);
    EXPECT_EQ(linker.GetMaxGenId(DirectLinker::kAll), c.mark);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElementRecord,
    testing::Values(
        RecordCase{"GenIdEqualToTheMarkIsUnchanged", {{{1, 5}, {2, 3}}, {{1, 5}, {2, 5}}}, {}, {}, {1, 2}, 5},
        RecordCase{"GenIdAboveTheMarkIsResent", {{{1, 5}, {2, 3}}, {{1, 5}, {2, 6}}}, {2}, {2}, {1, 2}, 6},
        RecordCase{"AnElementThatVanishedAndCameBackIsNew",
                   {{{1}, {2}, {3}}, {{1}, {3}}, {{1}, {2}, {3}}},
                   {2},
                   {},
                   {1, 2, 3},
                   1},
        RecordCase{"NewElementsAmongKnownOnesInAnyOrder",
                   {{{4}, {8}}, {{9, 2}, {8}, {1}, {4}, {6}}},
                   {1, 6, 9},
                   {},
                   {1, 4, 6, 8, 9},
                   2},
        RecordCase{"VanishedAndNewInOnePassWithOneNewGuidTwice",
                   {{{1}, {3}, {5}}, {{2}, {3}, {2}, {6}}},
                   {2, 2, 6},
                   {1, 5},
                   {2, 3, 6},
                   1},
        RecordCase{
            "AMarkNeverFallsWhenOnlyLowerGenIdsRemain", {{{1, 9}, {2, 2}}, {{2, 2}}}, {}, {1}, {2}, 9}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// GUIDs that differ in their first bytes, above and below 0x80: the record's lookups and the
// order of the deletions follow the GUIDs' own order.
TEST_F(ElementPass, GuidsAreFoundAndDeletedInTheirOwnOrderWhateverTheirFirstBytes) {
    const char* texts[] = {"80000000-0000-0000-0000-000000000000", "7F000000-0000-0000-0000-000000000000",
                           "00000000-0000-0000-FF00-000000000000", "00000000-0000-0000-0100-000000000000",
                           "00000001-0000-0000-0000-000000000000"};
    auto build = [&](std::initializer_list<int> picked) {
        hostsim::ModelBuilder builder;
        for (int k : picked) {
            hostsim::BodyBuilder body;
            for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}})
                body.AddVertex(x, y, k);
            body.AddPolygon(0, {{1, 2, 3}});
            builder.AddElement({body.Build()}).guid = GS::Guid(texts[k]);
        }
        return builder.Build();
    };
    // The second model keeps entries 4, 2 and 0, dropping 1 and 3.
    ModelerAPI::Model all = build({0, 1, 2, 3, 4}), some = build({4, 2, 0});
    ASSERT_TRUE(Pass(3, all));
    ASSERT_TRUE(Pass(-2, some));

    std::vector<GS::Guid> gone = {GS::Guid(texts[1]), GS::Guid(texts[3])};
    // Sorting with the GUID type's own comparison gives the expected deletion order, independent
    // of how the texts would sort.
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(Deleted(),
              (std::vector<std::string>{gone[0].ToUniString().ToCStr(), gone[1].ToUniString().ToCStr()}));
    // All five nodes come from the first pass; the second sends none, since its kept elements are
    // unchanged.
    EXPECT_EQ(Received()["nodes"].size(), 5u);
    EXPECT_EQ(linker.GetGuidSet(DirectLinker::kAll),
              (DirectLinker::GuidRecord{GS::Guid(texts[0]), GS::Guid(texts[2]), GS::Guid(texts[4])}));
}

} // namespace
