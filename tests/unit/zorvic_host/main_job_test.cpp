// The main job on the demo model, run through a loaded build and the stand-in bridge: every
// element reaches the renderer, the report's JSON has its shape, and the received scene
// lines up with the model.
#include "main_job.h"
#include "pass_report.h"

#include "gltf_fixture.h"
#include "scenario/scenario_fixture.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <fstream>
#include <regex>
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
    EXPECT_THAT(text, testing::HasSubstr("Elements that reached the renderer: 83 of 83 (83 as nodes, 0 "
                                         "inside category nodes, 0 as copies)\n"));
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

// The model's triangles and box, and each element received by its own name (a node or a
// copy) where the model has it: the received scene lines up with the model it came from.
gltf_fixture::World ExpectReceivedGeometryMatches(const hostsim::GltfProject& project,
                                                  const fs::path& receivedFile) {
    auto source = gltf_fixture::ReadWorld(project.file);
    auto received = gltf_fixture::ReadWorld(receivedFile);
    EXPECT_EQ(received.triangles, source.triangles);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(received.box.min[axis], source.box.min[axis], 1e-4) << axis;
        EXPECT_NEAR(received.box.max[axis], source.box.max[axis], 1e-4) << axis;
    }
    for (const auto& [name, box] : received.nodes) {
        auto element = source.nodes.find(name);
        if (element == source.nodes.end())
            continue; // a category node
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(box.min[axis], element->second.min[axis], 1e-4) << name;
            EXPECT_NEAR(box.max[axis], element->second.max[axis], 1e-4) << name;
        }
    }
    return received;
}

// One node per element besides.
void ExpectReceivedSceneMatches(const hostsim::GltfProject& project, const fs::path& receivedFile) {
    auto received = ExpectReceivedGeometryMatches(project, receivedFile);
    ASSERT_EQ(received.nodes.size(), project.elements.size());
    for (const auto& element : project.elements)
        EXPECT_TRUE(received.nodes.contains(element.guid.ToString())) << element.guid.ToString();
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

// A real model tiled into thousands of elements takes the category path: most elements reach
// the renderer inside the category nodes or as copies of a prototype.
TEST_F(MainJob, ATiledModelArrivesInsideCategoryNodesAndAsCopies) {
    project = hostsim::ReadGltfProject(ZORVIC_TILED_MODEL);
    ASSERT_GE(project.elements.size(), 6000u);
    ASSERT_EQ(Run(), 0) << out.str() << errors.str();
    std::smatch counts;
    const std::string text = out.str();
    ASSERT_TRUE(
        std::regex_search(text, counts,
                          std::regex("Elements that reached the renderer: (\\d+) of (\\d+) \\((\\d+) as "
                                     "nodes, (\\d+) inside category nodes, (\\d+) as copies\\)\n")))
        << text;
    const size_t all = project.elements.size();
    EXPECT_EQ(std::stoul(counts[1]), all);
    EXPECT_EQ(std::stoul(counts[2]), all);
    EXPECT_EQ(std::stoul(counts[3]) + std::stoul(counts[4]) + std::stoul(counts[5]), all);
    size_t categorised = 0;
    for (const auto& element : project.elements)
        categorised += zorvic_host::CategoryNodeOf(element.elementType) ? 1 : 0;
    EXPECT_EQ(std::stoul(counts[4]), categorised);
    EXPECT_GT(std::stoul(counts[5]), 0u) << "the tiles repeat their families";

    auto received = ExpectReceivedGeometryMatches(project, options.receivedFile);
    for (const auto& category : zorvic_host::kCategoryNodes)
        EXPECT_TRUE(received.nodes.contains(category.word)) << category.word;
}

// On the category path a curtain wall is left out by rule: its parts carry the geometry.
TEST_F(MainJob, ACurtainWallOfALargeModelIsCountedAsLeftOutByRule) {
    project = hostsim::ReadGltfProject(ZORVIC_TILED_MODEL);
    auto& element = project.elements.back();
    const auto guid = element.guid;
    element.elementType = 37;
    for (auto& data : project.model->elements)
        if (data.guid == guid)
            data.typeCode = 37;
    ASSERT_EQ(Run(), 0) << out.str() << errors.str();
    EXPECT_THAT(out.str(), testing::HasSubstr(fmt::format("Elements that reached the renderer: {0} of {0} (",
                                                          project.elements.size() - 1)));
    EXPECT_THAT(out.str(),
                testing::HasSubstr("Curtain walls left out by rule, their parts carry the geometry: 1\n"));
}

// A pass that cannot read an element's meshes fails inside the add-on, which logs it, while
// the start command answers success; the job fails on the logged error and on the element
// the renderer lacks, whether it was to come in its category node or as a node of its own.
struct UnreadableCase {
    const char* name;
    const char* model; // a fixture; empty for the tiled model
    friend void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }
};

class UnreadableMeshes : public MainJob, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableMeshes, FailTheJobWithTheAddOnsError) {
    project = hostsim::ReadGltfProject(*GetParam().model ? kModel.parent_path() / GetParam().model
                                                         : fs::path(ZORVIC_TILED_MODEL));
    auto& elements = project.model->elements;
    auto wall = std::find_if(elements.begin(), elements.end(), [](const auto& e) { return e.typeCode == 1; });
    ASSERT_NE(wall, elements.end());
    wall->failMeshRead = true;
    EXPECT_EQ(Run(), 1) << out.str();
    EXPECT_THAT(errors.str(),
                testing::HasSubstr("zorvic-host: the add-on logged an error during \"start\": The "
                                   "sync pass failed: the element's mesh body cannot be read\n"));
    EXPECT_THAT(errors.str(), testing::HasSubstr("zorvic-host: not every element reached the renderer\n  " +
                                                 wall->guid.ToString() + ": "));
}

INSTANTIATE_TEST_SUITE_P(Elements, UnreadableMeshes,
                         testing::Values(UnreadableCase{"InItsCategoryNode", ""},
                                         UnreadableCase{"AsItsOwnNode", "fzk-haus.glb"}),
                         [](const auto& info) { return std::string(info.param.name); });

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
