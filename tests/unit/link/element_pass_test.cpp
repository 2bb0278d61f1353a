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
