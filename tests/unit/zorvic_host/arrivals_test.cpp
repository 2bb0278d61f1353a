// The main job's judgement of what reached the renderer: an element arrives only when what the
// renderer holds draws its triangles where the element is.
#include "arrivals.h"

#include "hostsim/model_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using hostsim::HeldNode;
using zorvic_host::ElementGeometry;

// A unit square at x = `at`, as two triangles (glTF's axes).
std::vector<float> Square(float at) {
    return {at, 0, 0, at + 1, 0, 0, at + 1, 1, 0, at, 0, 0, at + 1, 1, 0, at, 1, 0};
}

std::vector<float> Joined(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// A wall (type 1) or an object (type 6) drawing the square at x = `at`.
ElementGeometry Element(const std::string& guid, float at, int32_t typeCode = 1) {
    ElementGeometry element{guid, typeCode, 2, {}};
    element.box.Add(at, 0, 0);
    element.box.Add(at + 1, 1, 0);
    return element;
}

struct ArrivalCase {
    const char* name;
    std::vector<HeldNode> scene;
    size_t nodes, inCategoryNodes, copies;
    std::vector<std::string> missing; // the start of each line
    friend void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }
};

class Arrivals : public testing::TestWithParam<ArrivalCase> {};

// Walls A, B and C at x = 0, 2 and 4; objects D and E at x = 10 and 12.
TEST_P(Arrivals, CountOnlyWhatTheRendererDrawsInItsPlace) {
    const std::vector<ElementGeometry> elements = {Element("A", 0), Element("B", 2), Element("C", 4),
                                                   Element("D", 10, 6), Element("E", 12, 6)};
    const auto a = zorvic_host::CountArrivals(elements, GetParam().scene);
    EXPECT_EQ(a.nodes, GetParam().nodes);
    EXPECT_EQ(a.inCategoryNodes, GetParam().inCategoryNodes);
    EXPECT_EQ(a.copies, GetParam().copies);
    ASSERT_EQ(a.missing.size(), GetParam().missing.size()) << testing::PrintToString(a.missing);
    for (size_t i = 0; i < a.missing.size(); ++i)
        EXPECT_THAT(a.missing[i], testing::StartsWith(GetParam().missing[i]));
}

const HeldNode kWalls{"wall", "", true, Joined({Square(0), Square(2), Square(4)})};
const HeldNode kNodeD{"D", "", true, Square(10)};
const HeldNode kCopyE{"E", "17", true, Square(12)};

INSTANTIATE_TEST_SUITE_P(
    Scenes, Arrivals,
    testing::Values(
        ArrivalCase{"AllInPlace", {kWalls, kNodeD, kCopyE}, 1, 3, 1, {}},
        // The node's triangle count adds up and its box spans B's place, yet B is not there.
        ArrivalCase{"ADoubledWallHidesNoLostOne",
                    {{"wall", "", true, Joined({Square(0), Square(0), Square(4)})}, kNodeD, kCopyE},
                    1,
                    2,
                    1,
                    {"B: node \"wall\" draws fewer than the element's 2 triangles in its place"}},
        ArrivalCase{"ACategoryNodeShortOfTriangles",
                    {{"wall", "", true, Joined({Square(0), Square(4)})}, kNodeD, kCopyE},
                    1,
                    0,
                    1,
                    {"A: node \"wall\" draws 4 triangles, its 3 elements have 6", "B: ", "C: "}},
        ArrivalCase{"AnUnendedCategoryNode",
                    {{"wall", "", false, kWalls.corners}, kNodeD, kCopyE},
                    1,
                    0,
                    1,
                    {"A: node \"wall\" was never ended", "B: ", "C: "}},
        ArrivalCase{"ANodeWithoutItsTriangles",
                    {kWalls, {"D", "", true, {}}, kCopyE},
                    0,
                    3,
                    1,
                    {"D: its node draws 0 triangles, the element has 2"}},
        ArrivalCase{"ANodeElsewhere",
                    {kWalls, {"D", "", true, Square(11)}, kCopyE},
                    0,
                    3,
                    1,
                    {"D: its node lies elsewhere than the element"}},
        ArrivalCase{"ACopyWithoutItsPrototype",
                    {kWalls, kNodeD, {"E", "17", false, {}}},
                    1,
                    3,
                    0,
                    {"E: its copy of \"17\" has no finished prototype node"}},
        ArrivalCase{"ACopyElsewhere",
                    {kWalls, kNodeD, {"E", "17", true, Square(13)}},
                    1,
                    3,
                    0,
                    {"E: its copy of \"17\" lies elsewhere than the element"}},
        ArrivalCase{"NothingHeld", {kWalls, kCopyE}, 0, 3, 1, {"D: the renderer holds nothing of it"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The model's side: visible polygons fanned into triangles, placed in the world, in glTF's
// axes (the host's (x, y, z) is glTF's (x, z, -y)).
TEST(ModelGeometry, CountsTheVisibleTrianglesInTheirWorldPlace) {
    hostsim::ModelBuilder builder;
    const Int32 material = builder.AddMaterial({});
    hostsim::BodyBuilder body;
    for (auto [x, y, z] : {std::tuple{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 5}})
        body.AddVertex(x, y, z);
    body.AddPolygon(material, {{1, 2, 3, 4}});         // two triangles
    body.AddPolygon(material, {{1, 2, 3}, {1, 3, 4}}); // one each
    body.AddPolygon(material, {{1, 2, 5}}).invisible = true;
    builder.AddElement({body.Build()}, hostsim::Translation(10, 20, 30)).typeCode = 5;
    const auto geometry = zorvic_host::ModelGeometry(*builder.BuildData());
    ASSERT_EQ(geometry.size(), 1u);
    EXPECT_EQ(geometry[0].typeCode, 5);
    EXPECT_EQ(geometry[0].triangles, 4u);
    EXPECT_THAT(geometry[0].box.min, testing::ElementsAre(10, 30, -21));
    EXPECT_THAT(geometry[0].box.max, testing::ElementsAre(11, 30, -20));
}

} // namespace
