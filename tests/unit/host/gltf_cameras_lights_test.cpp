// Cameras and lights read from glTF: camera elements and the 3D view, lamps with their
// lights, and the demo house that holds both.
#include "hostsim/gltf_reader.h"
#include "hostsim/host.h"

#include "gltf_fixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace fs = std::filesystem;
using gltf_fixture::Builder;
using gltf_fixture::Matrix;
using gltf_fixture::Translation;

namespace {

// Fixtures are found under the source tree that ZORVIC_SOURCE_DIR names, so the paths do not
// depend on the working directory.
const fs::path kFixtures = fs::path(ZORVIC_SOURCE_DIR) / "tests" / "fixtures";
// Four distinct GUIDs in a form the reader accepts for element nodes; the tests only need them to
// differ.
const char* const kGuidA = "145B3B0A-BF19-4509-BA9A-E1604CE9FA67";
const char* const kGuidB = "245B3B0A-BF19-4509-BA9A-E1604CE9FA67";
const char* const kGuidC = "345B3B0A-BF19-4509-BA9A-E1604CE9FA67";
const char* const kGuidD = "445B3B0A-BF19-4509-BA9A-E1604CE9FA67";
constexpr double kPi = std::numbers::pi;

using gltf_fixture::TempFolder;

// Writes the builder's model into a fresh temporary folder and reads it back. Each call is
// therefore a separate reading of the same content, and the project is returned by value after the
// read.
hostsim::GltfProject ReadBack(Builder& b) {
    TempFolder temp;
    b.Write(temp.path / "project.glb");
    return hostsim::ReadGltfProject(temp.path / "project.glb");
}

// A quarter turn about glTF's Z (the camera's view axis), then a move.
Matrix QuarterTurnAboutZ(double x, double y, double z) {
    // In glTF's column-major order the first columns send X to +Y and Y to -X, and the last four
    // entries are the move. A camera's up (glTF +Y) therefore ends up along glTF -X, which is the
    // host's -X.
    return {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// A quarter turn about glTF's X that makes -Z point down, then a move.
Matrix FacingDown(double x, double y, double z) {
    // The columns send Y to -Z and Z to +Y, so a camera's view axis -Z becomes glTF -Y, straight
    // down; the last four entries are the move.
    return {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, x, y, z, 1};
}

// Accepts any type with x, y and z members, so positions, directions and up vectors all compare
// within 1e-9; `what` labels the failure.
template <class Point>
void ExpectNear(const Point& actual, const ModelerAPI::Vector& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-9) << what;
}

// Wraps an object as a glTF value, so it can be assigned to a node's or a scene's extras.
tinygltf::Value Extras(tinygltf::Value::Object object) {
    return tinygltf::Value(std::move(object));
}

// ---- Cameras

struct CameraCase {
    // The name the camera should carry, taken from its node.
    const char* name;
    double x, y, z, targetX, targetY, targetZ; // host axes, metres
    // Both in radians: viewCone is the angle passed to AddCamera, and roll is the turn of the
    // camera's up about its view axis.
    double viewCone, roll;
};

TEST(GltfCameras, BecomeCameraElementsNamedAfterTheirNodesInHostAxes) {
    Builder b;
    b.AddNode("Wall", b.AddTriangle(), Translation(0, 0, 0), kGuidA);
    // Host axes take glTF x as x, -z as y and y as z, so (1, 1.5, -2) becomes the host's (1, 2,
    // 1.5). The camera looks along glTF -Z, which is the host's +Y, and its target lies 1 m ahead
    // at (1, 3, 1.5).
    b.AddCamera("Front", 0.8, Translation(1, 1.5, -2));
    // This camera stands at host (4, 0, 3), and the quarter turn points its view along host -X,
    // which puts its target at (3, 0, 3).
    b.AddCamera("Side", 1.2, gltf_fixture::QuarterTurnAboutY(4, 3, 0));
    b.AddCamera("Tilted", 0.5, QuarterTurnAboutZ(0, 2, 0));
    // Under a group node: placed by both transforms.
    int group = b.AddNode("Views", -1, Translation(10, 0, 0));
    // The node's (0, 1, 0) plus the group's (10, 0, 0) gives glTF (10, 1, 0), which is the host's
    // (10, 0, 1).
    b.AddCamera("Nested", 0.6, Translation(0, 1, 0), group);
    auto project = ReadBack(b);

    const CameraCase cases[] = {
        {"Front", 1, 2, 1.5, 1, 3, 1.5, 0.8, 0},
        {"Side", 4, 0, 3, 3, 0, 3, 1.2, 0},
        {"Tilted", 0, 0, 2, 0, 1, 2, 0.5, -kPi / 2}, // its up turned to the host's -X
        {"Nested", 10, 0, 1, 10, 1, 1, 0.6, 0},
    };
    // Cameras come out in the order they were added, so the cases line up with them by index.
    ASSERT_EQ(project.cameras.size(), std::size(cases));
    // Of the nodes, only Wall became an element.
    EXPECT_EQ(project.elements.size(), 1u) << "cameras are no model elements";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto& camera = project.cameras[i];
        EXPECT_EQ(camera.name, c.name);
        const HostCameraPart& v = camera.values;
        // Flattened in the same order as CameraCase's fields, so one loop compares all eight
        // values and reports the index k on failure.
        const double actual[] = {v.x,       v.y,       v.cameraZ,  v.targetX,
                                 v.targetY, v.targetZ, v.viewCone, v.rollAngle};
        const double expected[] = {c.x, c.y, c.z, c.targetX, c.targetY, c.targetZ, c.viewCone, c.roll};
        for (size_t k = 0; k < std::size(actual); ++k)
            EXPECT_NEAR(actual[k], expected[k], 1e-9) << c.name << " value " << k;
    }
}

TEST(GltfCameras, KeepAGuidFromExtrasAndOtherwiseGetTheSameOneEveryReading) {
    Builder b;
    int front = b.AddCamera("Front", 0.8, Translation(0, 0, 0));
    // Front's node carries its GUID in extras. Back has none, so the reader has to derive one.
    b.model.nodes[static_cast<size_t>(front)].extras =
        Extras({{"guid", tinygltf::Value(std::string(kGuidB))}});
    b.AddCamera("Back", 0.8, Translation(0, 0, 0));
    auto first = ReadBack(b);
    // A second write and read of the same builder shows whether the derived GUID stays the same
    // across readings.
    auto second = ReadBack(b);
    ASSERT_EQ(first.cameras.size(), 2u);
    EXPECT_EQ(first.cameras[0].guid, GS::Guid(kGuidB));
    EXPECT_FALSE(first.cameras[1].guid.IsNull());
    EXPECT_EQ(first.cameras[1].guid, second.cameras[1].guid);
    EXPECT_NE(first.cameras[1].guid, first.cameras[0].guid);
}

struct ViewCase {
    const char* name;
    const char* view; // the scene's extras.view; null for none
    // The camera name the view should take.
    const char* expected;
};

class GltfViews : public testing::TestWithParam<ViewCase> {};

TEST_P(GltfViews, TheSceneNamesTheViewOrTheFirstCameraIsIt) {
    Builder b;
    b.AddCamera("Front", 0.8, Translation(1, 1.5, -2));
    b.AddCamera("Side", 1.2, gltf_fixture::QuarterTurnAboutY(4, 3, 0));
    // Only the Named case sets extras.view. FirstCamera leaves the scene without it, so the reader
    // falls back to the first camera, Front.
    if (GetParam().view)
        b.model.scenes[0].extras = Extras({{"view", tinygltf::Value(std::string(GetParam().view))}});
    auto project = ReadBack(b);
    ASSERT_TRUE(project.view);
    EXPECT_EQ(project.view->name, GetParam().expected);
    EXPECT_TRUE(project.view->perspective);
    // There are only two cameras, so the name picks the index: Front is 0 and Side is 1.
    const auto& chosen = project.cameras[project.view->name == "Front" ? 0 : 1].values;
    const Modeler::Camera& camera = project.view->camera;
    EXPECT_DOUBLE_EQ(camera.viewPoint.x, chosen.x);
    EXPECT_DOUBLE_EQ(camera.viewPoint.y, chosen.y);
    EXPECT_DOUBLE_EQ(camera.viewPoint.z, chosen.cameraZ);
    EXPECT_DOUBLE_EQ(camera.targetPoint.x, chosen.targetX);
    EXPECT_DOUBLE_EQ(camera.targetPoint.y, chosen.targetY);
    // viewCone is in radians and fieldOfView in degrees; for example, Side's 1.2 becomes about
    // 68.75.
    EXPECT_NEAR(camera.fieldOfView, chosen.viewCone * 180 / kPi, 1e-12) << "degrees";
}

// The lambda names each instance after its case, for example
// Choices/GltfViews.TheSceneNamesTheViewOrTheFirstCameraIsIt/Named.
INSTANTIATE_TEST_SUITE_P(Choices, GltfViews,
                         testing::Values(ViewCase{"FirstCamera", nullptr, "Front"},
                                         ViewCase{"Named", "Side", "Side"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GltfViews, AViewNamingNoCameraRefusesTheFileAndNoCameraGivesNoView) {
    Builder b;
    b.AddNode("Wall", b.AddTriangle(), Translation(0, 0, 0), kGuidA);
    // With an element node and no camera, the project has no view.
    EXPECT_FALSE(ReadBack(b).view);
    b.AddCamera("Front", 0.8, Translation(0, 0, 0));
    // The builder is reused, so it now holds Wall and Front, while the view names a camera that
    // does not exist.
    b.model.scenes[0].extras = Extras({{"view", tinygltf::Value(std::string("Garden"))}});
    // The inner try checks the message and then rethrows, so EXPECT_THROW still sees a GltfError;
    // any other exception type fails the test.
    EXPECT_THROW(
        {
            try {
                ReadBack(b);
            } catch (const hostsim::GltfError& e) {
                EXPECT_NE(std::string(e.what()).find("extras.view \"Garden\" names no camera"),
                          std::string::npos)
                    << e.what();
                throw;
            }
        },
        hostsim::GltfError);
}

TEST(GltfViews, AnOrthographicCameraGivesAParallelViewAcrossItsWidth) {
    Builder b;
    // A zero angle and the 5.0 argument make an orthographic camera facing down from glTF (2, 20,
    // -3), the host's (2, 3, 20); the -1 keeps it at the root.
    b.AddCamera("Plan", 0, FacingDown(2, 20, -3), -1, 5.0);
    auto project = ReadBack(b);
    ASSERT_TRUE(project.view);
    EXPECT_FALSE(project.view->perspective);
    const Modeler::Camera& camera = project.view->camera;
    // Ties kx to the window width over 10, which is twice the 5.0 given to AddCamera.
    EXPECT_DOUBLE_EQ(camera.kx, camera.windowWidth / 10.0);
    // The target is the camera's own place in host axes, and the view point lies above it.
    EXPECT_NEAR(camera.targetPoint.x, 2, 1e-9);
    EXPECT_NEAR(camera.targetPoint.y, 3, 1e-9);
    EXPECT_NEAR(camera.targetPoint.z, 20, 1e-9);
    EXPECT_GT(camera.viewPoint.z, camera.targetPoint.z) << "it looks down";
    // An orthographic camera keeps a view cone of zero.
    EXPECT_EQ(project.cameras.at(0).values.viewCone, 0.0);
}

TEST(GltfProjects, OpenInTheHostWithModelCamerasAndView) {
    Builder b;
    b.AddNode("Wall", b.AddTriangle(), Translation(0, 0, 0), kGuidA);
    b.AddCamera("Front", 0.8, Translation(1, 1.5, -2));
    b.AddCamera("Side", 1.2, gltf_fixture::QuarterTurnAboutY(4, 3, 0));
    b.model.scenes[0].extras = Extras({{"view", tinygltf::Value(std::string("Side"))}});
    auto project = ReadBack(b);
    hostsim::Host host;
    // Set to false first, so the later check shows that OpenProject switched the host to the
    // perspective of the Side view.
    host.perspective = false;
    hostsim::OpenProject(host, project);
    EXPECT_EQ(host.model, project.model);
    ASSERT_EQ(host.cameras.size(), 2u);
    EXPECT_EQ(host.cameras[1].name, "Side");
    EXPECT_TRUE(host.perspective);
    // Side's place in host axes is (4, 0, 3).
    EXPECT_DOUBLE_EQ(host.sight->GetCamera().viewPoint.x, 4);
    EXPECT_DOUBLE_EQ(host.sight->GetCamera().viewPoint.z, 3);
}

// ---- Lights

const ModelerAPI::Element& ElementAt(const ModelerAPI::Model& model, Int32 index,
                                     ModelerAPI::Element& element) {
    // Fills the caller's element and returns it, so the reference is valid for as long as that
    // element is. Element indices count from 1.
    model.GetElement(index, &element);
    return element;
}

ModelerAPI::Light LightOf(const ModelerAPI::Element& element, Int32 index = 1) {
    ModelerAPI::Light light;
    // Light indices also count from 1, so the default takes an element's first light.
    element.GetLight(index, &light);
    return light;
}

std::string Kind(const ModelerAPI::Light& light) {
    ModelerAPI::ParameterList parameters;
    light.GetExtraParameters(&parameters);
    // Parameter lists count from 1, so parameters[1] is the first entry, the kind; an empty list
    // gives "".
    return parameters.GetParameterCount() > 0 ? parameters[1].GetStringValue().ToCStr() : "";
}

// Three copies of a lamp mesh with a spot light 2 m above it (one with its own parameter
// list), the mesh without a light, a lone ceiling light, a downward spot in a group node and
// a directional light.
hostsim::GltfProject LampProject() {
    // Elements come out in node order: Lamp 1, Lamp 2, Lamp 3, Plain, Ceiling and Porch.
    Builder b;
    int mesh = b.AddTriangle();
    int spot = b.AddLight("spot");
    int point = b.AddLight("point");
    const char* guids[] = {kGuidA, kGuidB, kGuidC};
    for (int i = 0; i < 3; ++i) {
        // The lamps stand 4 m apart along x with element type 6, and each gets its bulb as a child
        // node.
        int lamp = b.AddNode(fmt::format("Lamp {}", i + 1), mesh, Translation(i * 4.0, 0, 0), guids[i], 6);
        tinygltf::Value extras;
        // Only Lamp 3 gets its own parameter list (Spot, 2.5), which sets it apart from the other
        // two copies.
        if (i == 2)
            extras = Extras(
                {{"lightParameters", tinygltf::Value(tinygltf::Value::Array{
                                         tinygltf::Value(std::string("Spot")), tinygltf::Value(2.5)})}});
        b.AddLightNode("Bulb", spot, Translation(0, 2, 0), lamp, extras);
    }
    b.AddNode("Plain", mesh, Translation(12, 0, 0), kGuidD, 6);
    // The third entry is an object with a type, a text and a value, and it is read as one
    // parameter carrying all three.
    auto parameters = tinygltf::Value::Array{tinygltf::Value(std::string("Area")), tinygltf::Value(0.75),
                                             Extras({{"type", tinygltf::Value(2)},
                                                     {"text", tinygltf::Value(std::string("Rectangle"))},
                                                     {"value", tinygltf::Value(1.5)}})};
    // A point light at glTF (3, 2.5, -1), the host's (3, 1, 2.5), placed at the root and given the
    // layer Lights.
    b.AddLightNode("Ceiling", point, Translation(3, 2.5, -1), -1,
                   Extras({{"lightParameters", tinygltf::Value(parameters)},
                           {"layer", tinygltf::Value(std::string("Lights"))}}));
    int group = b.AddNode("Outside", -1, Translation(0, 0, -10));
    // The group's (0, 0, -10) plus (1, 3, 0) places the porch light at glTF (1, 3, -10), the
    // host's (1, 10, 3), facing down.
    b.AddLightNode("Porch", spot, FacingDown(1, 3, 0), group);
    b.AddLightNode("Sun", b.AddLight("directional"), Translation(0, 50, 0));
    return ReadBack(b);
}

TEST(GltfLights, ALightUnderAnElementNodeIsThatElementsPlacedAndAimedByItsNode) {
    auto project = LampProject();
    ModelerAPI::Model model(project.model);
    ModelerAPI::Element element;
    // Index 2, counting from 1, is Lamp 2 at glTF (4, 0, 0). project.elements counts from 0, so
    // its entry there is [1].
    const auto& lamp = ElementAt(model, 2, element);
    ASSERT_EQ(lamp.GetLightCount(), 1);
    EXPECT_EQ(lamp.GetMeshBodyCount(), 1);
    EXPECT_EQ(project.elements[1].elementType, 6) << "its own type stays";
    auto light = LightOf(lamp);
    EXPECT_EQ(Kind(light), "Spot");
    using ModelerAPI::CoordinateSystem;
    // The bulb's glTF (0, 2, 0) is (0, 0, 2) in the element's host frame. Adding the lamp's (4, 0,
    // 0) gives the world point (4, 0, 2), and glTF's +Y up becomes host +Z.
    ExpectNear(light.GetPosition(CoordinateSystem::ElemLocal), {0, 0, 2}, "local position");
    ExpectNear(light.GetPosition(CoordinateSystem::World), {4, 0, 2}, "world position");
    ExpectNear(light.GetDirection(CoordinateSystem::World), {0, 1, 0}, "glTF's -Z is the host's +Y");
    ExpectNear(light.GetUpVector(CoordinateSystem::World), {0, 0, 1}, "up");
}

TEST(GltfLights, OtherPointAndSpotLightsAreLampElementsOfTheirOwnAndDirectionalOnesAreLeftOut) {
    auto project = LampProject();
    ASSERT_EQ(project.elements.size(), 6u) << "three lamps, the plain mesh, ceiling and porch; no sun";
    ModelerAPI::Model model(project.model);
    using ModelerAPI::CoordinateSystem;
    struct Expected {
        const char* name;
        const char* kind;
        ModelerAPI::Vector position, direction;
    } expected[] = {{"Ceiling", "Area", {3, 1, 2.5}, {0, 1, 0}}, {"Porch", "Spot", {1, 10, 3}, {0, 0, -1}}};
    for (size_t i = 0; i < 2; ++i) {
        const auto& e = expected[i];
        // project.elements and model->elements count from 0, while GetElement counts from 1, so [4
        // + i] and 5 + i name the same element.
        const auto& info = project.elements[4 + i];
        EXPECT_EQ(info.name, e.name);
        // Both get type code 7, while the lamps with meshes keep the 6 they were given.
        EXPECT_EQ(info.elementType, 7);
        ModelerAPI::Element element;
        ElementAt(model, static_cast<Int32>(5 + i), element);
        EXPECT_EQ(project.model->elements[4 + i].typeCode, 7) << "the host's records say lamp";
        // With no mesh, the element holds only its light.
        EXPECT_EQ(element.GetMeshBodyCount(), 0);
        ASSERT_EQ(element.GetLightCount(), 1) << e.name;
        auto light = LightOf(element);
        EXPECT_EQ(Kind(light), e.kind);
        ExpectNear(light.GetPosition(CoordinateSystem::World), e.position, std::string(e.name) + " position");
        ExpectNear(light.GetDirection(CoordinateSystem::World), e.direction,
                   std::string(e.name) + " direction");
    }
    EXPECT_EQ(project.elements[4].layer, "Lights");
}

TEST(GltfLights, ExtrasGiveTheWholeParameterList) {
    auto project = LampProject();
    ModelerAPI::Model model(project.model);
    ModelerAPI::Element element;
    ModelerAPI::ParameterList parameters;
    // Element 5 is Ceiling, whose extras give three parameters.
    LightOf(ElementAt(model, 5, element)).GetExtraParameters(&parameters);
    ASSERT_EQ(parameters.GetParameterCount(), 3);
    EXPECT_EQ(parameters[1].GetStringValue(), GS::UniString("Area"));
    EXPECT_DOUBLE_EQ(static_cast<double>(parameters[2]), 0.75);
    EXPECT_EQ(parameters[3].GetType(), 2);
    EXPECT_EQ(parameters[3].GetStringValue(), GS::UniString("Rectangle"));
    // The object entry supplies its type, its text and its value all at once.
    EXPECT_DOUBLE_EQ(static_cast<double>(parameters[3]), 1.5);
    // Without extras the list is the kind alone.
    LightOf(ElementAt(model, 1, element)).GetExtraParameters(&parameters);
    // The list was reused from Ceiling, so a count of 1 also shows that its earlier three entries
    // are gone.
    EXPECT_EQ(parameters.GetParameterCount(), 1);
}

TEST(GltfLights, CountInTheBaseIdentityOfLamps) {
    auto project = LampProject();
    const auto& e = project.model->elements;
    // Elements 0 to 3 are Lamp 1, Lamp 2, Lamp 3 and Plain.
    EXPECT_EQ(e[0].baseElemId, e[1].baseElemId) << "two copies of one lamp";
    EXPECT_NE(e[0].baseElemId, e[2].baseElemId) << "another parameter list";
    EXPECT_NE(e[0].baseElemId, e[3].baseElemId) << "the same mesh without its light";
}

TEST(GltfLights, AParameterListOfTheWrongKindRefusesTheFile) {
    Builder b;
    // The second entry, true, is a boolean; the message numbers the entries from 1.
    b.AddLightNode(
        "Ceiling", b.AddLight("point"), Translation(0, 0, 0), -1,
        Extras({{"lightParameters", tinygltf::Value(tinygltf::Value::Array{
                                        tinygltf::Value(std::string("Omni")), tinygltf::Value(true)})}}));
    try {
        ReadBack(b);
        // Reached only if the read did not throw. Any exception other than GltfError ends the test
        // with an error.
        FAIL() << "read";
    } catch (const hostsim::GltfError& e) {
        EXPECT_NE(std::string(e.what()).find("light parameter 2 is not a text, number or object"),
                  std::string::npos)
            << e.what();
    }
}

// ---- The demo house

TEST(GltfDemoHouse, TheCopyWithCamerasAndLampsLoads) {
    // A fixture in the source tree; the expected names and counts are the ones stored in it.
    auto project = hostsim::ReadGltfProject(kFixtures / "fzk-haus-lit.glb");
    ASSERT_EQ(project.cameras.size(), 2u);
    ASSERT_TRUE(project.view);
    EXPECT_EQ(project.view->name, "Gartenansicht");
    EXPECT_EQ(project.cameras[1].name, "Eckansicht");
    std::vector<const ModelerAPI::Data::Element*> lamps;
    // Keeps the elements that have lights, in model order.
    for (const auto& element : project.model->elements)
        if (!element.lights.empty())
            lamps.push_back(&element);
    ASSERT_EQ(lamps.size(), 4u) << "two copies of one lamp, a spot, a light-only lamp";
    // The first two lamps have bodies and share a base identity. The last one has only lights and
    // type code 7.
    EXPECT_FALSE(lamps[0]->bodies.empty());
    EXPECT_EQ(lamps[0]->baseElemId, lamps[1]->baseElemId);
    EXPECT_TRUE(lamps[3]->bodies.empty());
    EXPECT_EQ(lamps[3]->typeCode, 7);
    size_t spots = 0;
    for (const auto* lamp : lamps)
        spots += lamp->lights[0]->parameters.at(0).text == GS::UniString("Spot");
    EXPECT_EQ(spots, 1u);
}

} // namespace
