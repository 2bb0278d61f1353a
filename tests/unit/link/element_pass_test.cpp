// The element pass: new, changed, unchanged, vanished and invalid elements, and a host
// read that fails inside the parallel loop.
#include "unit/link/live_link_fixture.h"
#include "util/localized_text.h"

namespace {

class ElementPass : public LiveLinkFixture {
protected:
    std::vector<std::string> Deleted() const { return Received()["deleted"].get<std::vector<std::string>>(); }
};

TEST_F(ElementPass, NewElementsBecomeWellFormedNodesThenTheRendererProcesses) {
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
    auto lastEnd = std::find(calls.rbegin(), calls.rend(), "ZorviEndNode 1");
    EXPECT_EQ(*(lastEnd - 1), "ZorviSendProcessed 1");
    EXPECT_EQ(linker.GetGuidSet(DirectLinker::kAll).size(), 3u);
}

// The second model's elements would fail to give their meshes: an unchanged pass must
// not ask for them.
TEST_F(ElementPass, AnUnchangedPassReadsNoMeshAndOnlyEndsTheSend) {
    ModelerAPI::Model model = BuildModel({{1, 4}, {2, 7}});
    ASSERT_TRUE(Pass(3, model));
    ModelerAPI::Model unreadable = BuildModel({{1, 4, false, true}, {2, 7, false, true}});
    TakeBridgeCalls();

    ASSERT_TRUE(Pass(-2, unreadable));

    EXPECT_EQ(TakeBridgeCalls(),
              (std::vector<std::string>{"ZorviProcessedSyncConnect 1 -> 0", "GetZorviRenderStatus -> 4",
                                        "ZorviSendProcessed 1", "ZorviProcessedSyncConnect 1 -> 0",
                                        "GetZorviRenderStatus -> 4", "DisConnect 1"}));
    EXPECT_EQ(linker.GetMaxGenId(DirectLinker::kAll), 7u);
}

TEST_F(ElementPass, VanishedAndInvalidElementsAreDeletedInGuidOrder) {
    ModelerAPI::Model model = BuildModel({{5}, {3}, {9}, {1}});
    ASSERT_TRUE(Pass(3, model));
    ModelerAPI::Model later = BuildModel({{3, 1, true}, {1}});

    ASSERT_TRUE(Pass(-2, later));

    EXPECT_EQ(Deleted(), (std::vector<std::string>{TestGuidText(3), TestGuidText(5), TestGuidText(9)}));
    const auto& phase = host.progress.phases.back();
    EXPECT_EQ(phase.text, GetLocalizedText("kDeleteElements", "DeleteElements"));
    EXPECT_EQ(phase.maxValue, 3);
    EXPECT_EQ(phase.values, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(linker.GetGuidSet(DirectLinker::kAll), std::set<GS::Guid>{TestGuid(1)});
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
        EXPECT_EQ(lists[k]["positions"].size(), 9u * static_cast<size_t>(expected[k].second));
    }
    // The host's (x, y, z) reaches the renderer as (y, -x, z): the Oak triangle's corners.
    EXPECT_EQ(lists[1]["positions"].get<std::vector<float>>(),
              (std::vector<float>{0, -1, 0, 0, -2, 0, 1, -1, 0}));
}

TEST_F(ElementPass, APassThatAddsAndRemovesElementsRecordsExactlyWhatItSaw) {
    ModelerAPI::Model model = BuildModel({{1}, {2}, {3}});
    ASSERT_TRUE(Pass(3, model));
    ModelerAPI::Model later = BuildModel({{4}, {2}, {5, 1, true}, {6, 3}});

    ASSERT_TRUE(Pass(-2, later));

    EXPECT_EQ(Deleted(), (std::vector<std::string>{TestGuidText(1), TestGuidText(3)}));
    EXPECT_EQ(linker.GetGuidSet(DirectLinker::kAll),
              (std::set<GS::Guid>{TestGuid(2), TestGuid(4), TestGuid(6)}));
    EXPECT_EQ(linker.GetMaxGenId(DirectLinker::kAll), 3u);
    EXPECT_EQ(Received()["nodes"].size(), 5u);
}

TEST_F(ElementPass, AfterResetEveryElementIsNewAgain) {
    ModelerAPI::Model model = BuildModel({{1, 3}, {2, 3}});
    ASSERT_TRUE(Pass(3, model));
    linker.Reset();
    ASSERT_TRUE(Pass(3, model));
    EXPECT_EQ(bridge->Session(2)["nodes"].size(), 2u);
    EXPECT_EQ(bridge->Session(2)["deleted"], nlohmann::json::array());
}

// The failure reaches the caller after the pass has finished for the other elements; the
// next pass sends the failed element as new and nothing else twice.
TEST_F(ElementPass, AnElementWhoseHostReadFailsDoesNotEndThePass) {
    ModelerAPI::Model failing = BuildModel({{1}, {2, 1, false, true}, {3}});
    EXPECT_THROW(Pass(3, failing), GS::Exception);

    EXPECT_EQ(Received()["nodes"].size(), 2u);
    EXPECT_EQ(Received()["sendProcessed"], 1);
    EXPECT_EQ(linker.GetGuidSet(DirectLinker::kAll), (std::set<GS::Guid>{TestGuid(1), TestGuid(3)}));
    EXPECT_EQ(host.progress.closed, 1);

    ModelerAPI::Model healed = BuildModel({{1}, {2}, {3}});
    ASSERT_TRUE(Pass(-2, healed));
    const auto nodes = Received()["nodes"];
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[2]["name"], TestGuidText(2));
    EXPECT_EQ(Received()["deleted"], nlohmann::json::array());
}

TEST_F(ElementPass, AnEmptyModelDeletesEverythingAndStillEndsTheSend) {
    ModelerAPI::Model model = BuildModel({{1}, {2}});
    ASSERT_TRUE(Pass(3, model));
    ModelerAPI::Model empty = BuildModel({});
    ASSERT_TRUE(Pass(-2, empty));
    EXPECT_EQ(Deleted(), (std::vector<std::string>{TestGuidText(1), TestGuidText(2)}));
    EXPECT_EQ(Received()["sendProcessed"], 2);
}

} // namespace
