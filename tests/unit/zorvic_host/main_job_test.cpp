// The main job on the demo model, run through a loaded build and the stand-in bridge: every
// element reaches the renderer, the report's JSON has its shape, and the received scene
// lines up with the model.
#include "main_job.h"

#include "gltf_fixture.h"
#include "scenario/scenario_fixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path kModel = fs::path(ZORVIC_SOURCE_DIR) / "tests" / "fixtures" / "fzk-haus.glb";

class MainJob : public ScenarioTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Load().StartUp(host), NoError);
        fs::create_directories(sandbox.root / "Projects");
        options.projectFile = sandbox.root / "Projects" / "fzk-haus.pln";
        options.jsonFile = sandbox.root / "report.json";
        options.receivedFile = sandbox.root / "received.glb";
    }

    int Run() { return zorvic_host::RunMainJob(host, BridgeControl(), project, options, out, errors); }

    hostsim::GltfProject project = hostsim::ReadGltfProject(kModel);
    zorvic_host::MainJobOptions options;
    std::ostringstream out, errors;
};

TEST_F(MainJob, EveryElementOfTheDemoModelReachesTheRendererAsANode) {
    ASSERT_EQ(Run(), 0) << out.str() << errors.str();
    EXPECT_EQ(errors.str(), "");
    auto sessions = bridge->Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    auto session = bridge->Session(sessions[0]);
    EXPECT_TRUE(session["destroyed"]) << "the job ends with stop";
    std::set<std::string> nodes, expected;
    for (const auto& node : session["nodes"])
        if (node["isElement"])
            nodes.insert(node["name"].get<std::string>());
    for (const auto& element : project.elements)
        expected.insert(element.guid.ToString());
    EXPECT_EQ(expected.size(), 83u);
    EXPECT_EQ(nodes, expected);

    std::string text = out.str();
    EXPECT_THAT(text, testing::HasSubstr("Elements that reached the renderer as nodes: 83 of 83\n"));
    // The start's calls by name, in the order they came, on lines of their own.
    size_t from = text.find("Start (menu 32509), bridge calls:\n"),
           to = text.find("What the renderer received");
    ASSERT_LT(from, to) << text;
    std::string calls = text.substr(from, to - from);
    for (size_t at; (at = calls.find("\n  ")) != std::string::npos;)
        calls.replace(at, 3, " ");
    EXPECT_THAT(calls,
                testing::ContainsRegex("SetSyncMode, .*StartLinkZorviRender, .*ZorviInitMeshSyncClient, "
                                       ".*ZorviBeginNode x83"));
}

TEST_F(MainJob, TheJsonReportHoldsEachPassAndTheTotals) {
    ASSERT_EQ(Run(), 0) << errors.str();
    std::ifstream file(options.jsonFile);
    auto report = nlohmann::json::parse(file);
    EXPECT_EQ(report["model"], kModel.string());
    const std::set<std::string> fields = {"sessions",  "nodes",   "triangles",
                                          "materials", "deletes", "seconds"};
    auto keys = [](const nlohmann::json& object) {
        std::set<std::string> names;
        for (const auto& [key, value] : object.items())
            names.insert(key);
        return names;
    };
    ASSERT_GE(report["passes"].size(), 2u);
    nlohmann::json sums = {{"nodes", 0}, {"triangles", 0}, {"materials", 0}, {"deletes", 0}};
    for (const auto& pass : report["passes"]) {
        auto expected = fields;
        expected.insert("pass");
        EXPECT_EQ(keys(pass), expected) << pass.dump();
        for (auto& [key, sum] : sums.items())
            sum = sum.get<size_t>() + pass[key].get<size_t>();
    }
    const auto& start = report["passes"].front();
    EXPECT_EQ(start["pass"], "start");
    EXPECT_EQ(start["sessions"], 1);
    EXPECT_EQ(start["nodes"], 83);
    EXPECT_EQ(start["triangles"], hostsim::Summarize(*project.model).triangles);
    // The once pass after the live edits were undone finds nothing new to send.
    const auto& once = report["passes"].back();
    EXPECT_EQ(once["nodes"], 0);
    EXPECT_EQ(once["triangles"], 0);
    EXPECT_EQ(once["deletes"], 0);
    EXPECT_EQ(keys(report["totals"]), fields);
    for (const auto& [key, sum] : sums.items())
        EXPECT_EQ(report["totals"][key], sum) << key;
    EXPECT_EQ(report["totals"]["sessions"], 1);
}

// One node per element, the model's triangles and its box: the received scene lines up with
// the model it came from.
void ExpectReceivedSceneMatches(const hostsim::GltfProject& project, const fs::path& receivedFile) {
    auto source = gltf_fixture::ReadWorld(project.file);
    auto received = gltf_fixture::ReadWorld(receivedFile);
    EXPECT_EQ(received.triangles, source.triangles);
    ASSERT_EQ(received.nodes.size(), project.elements.size());
    for (const auto& element : project.elements)
        EXPECT_TRUE(received.nodes.contains(element.guid.ToString())) << element.guid.ToString();
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(received.box.min[axis], source.box.min[axis], 1e-4) << axis;
        EXPECT_NEAR(received.box.max[axis], source.box.max[axis], 1e-4) << axis;
    }
}

TEST_F(MainJob, TheReceivedSceneHasOneNodePerElementAndTheModelsTrianglesAndBox) {
    ASSERT_EQ(Run(), 0) << errors.str();
    ExpectReceivedSceneMatches(project, options.receivedFile);
}

class OtherModels : public MainJob, public testing::WithParamInterface<const char*> {};

TEST_P(OtherModels, ReachTheRendererWhole) {
    project = hostsim::ReadGltfProject(kModel.parent_path() / GetParam());
    ASSERT_EQ(Run(), 0) << out.str() << errors.str();
    ExpectReceivedSceneMatches(project, options.receivedFile);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OtherModels, testing::Values("duplex.glb", "ifc-open-house.glb"),
                         [](const auto& info) {
                             std::string name = fs::path(info.param).stem().string();
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(MainJob, AStartTheRendererRefusesFailsTheJobAndIsNotRetried) {
    BridgeControl().SetStartResults({1, 0}); // a second start would succeed
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(errors.str(), testing::HasSubstr("zorvic-host: the add-on showed "));
    EXPECT_THAT(errors.str(), testing::HasSubstr("zorvic-host: not every element reached the renderer\n"));
    EXPECT_TRUE(bridge->Sessions().empty()) << "the closing stop started a session";
    scripted_user::Reset(); // the message was the point
}

TEST_F(MainJob, AFileThatCannotBeWrittenFailsTheJobWithOneLine) {
    options.receivedFile = sandbox.root / "missing-folder" / "received.glb";
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(errors.str(),
              "zorvic-host: " + options.receivedFile.string() + ": the received scene cannot be written\n");
}

} // namespace
