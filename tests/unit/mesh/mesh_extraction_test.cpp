// Mesh bodies turned into triangle lists by the four extraction entry points.
#include "mesh/mesh_extraction.h"
#include "mesh_fixtures.h"
#include "util/parallel_for_each.h"

#include "hostsim/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <execution>
#include <fstream>
#include <map>
#include <numeric>
#include <set>

namespace fs = std::filesystem;
namespace MD = ModelerAPI::Data;
using ARGBPixel = ModelerAPI::Texture::ARGBPixel;

namespace {

// Only the name is set and every other field keeps its default, so the polygon keys these tests
// expect are spelled from this name alone.
MD::Material NamedMaterial(const char* name) {
    MD::Material m;
    m.name = GS::UniString(name);
    return m;
}

// A model of one element; materials 1 and 2 are fillers, so that "Brick" has index 3.
struct OneElementModel {
    // The two fillers come first so that Brick gets material index 3. The key tests rely on that
    // number when they check the registered index and the file "texture3.png".
    OneElementModel() {
        model.AddMaterial(NamedMaterial("Filler 1"));
        model.AddMaterial(NamedMaterial("Filler 2"));
        brick = model.AddMaterial(NamedMaterial("Brick"));
    }

    // Body vertices 1 to 5 at (0, i, 0), so that the first position component of a corner
    // names its vertex.
    void AddVertices() {
        // Only the missing vertices are added, so a later AddTriangle after an explicit
        // AddVertices keeps the body at five vertices. The entry points swap axes, so host y
        // becomes the first output component: vertex 3 at (0, 3, 0) comes out with a first
        // component of 3.
        while (body.body.vertices.size() < 5) {
            // The number is size plus one because body vertices are numbered from 1, matching the
            // indices the polygons use.
            auto i = static_cast<double>(body.body.vertices.size() + 1);
            body.AddVertex(0.0, i, 0.0);
        }
    }

    // A triangle on vertices 1, 2 and 3.
    MD::Polygon& AddTriangle(Int32 material) {
        // Every call adds a new polygon on the same vertices 1, 2 and 3. It returns the polygon so
        // the caller can give it a texture or flags before Build.
        AddVertices();
        return body.AddPolygon(material, {{1, 2, 3}});
    }

    // Puts the one body into a single element with the given transformation and builds the model.
    // The built model is kept in the member for the fixture's lifetime, and element 1 is returned.
    ModelerAPI::Element Build(const ModelerAPI::Transformation& localToWorld = {}) {
        model.AddElement({body.Build()}, localToWorld);
        built = model.Build();
        ModelerAPI::Element element;
        built.GetElement(1, &element);
        return element;
    }

    hostsim::ModelBuilder model;
    hostsim::BodyBuilder body;
    ModelerAPI::Model built;
    Int32 brick = 0;
};

using EntryPoint = std::function<std::vector<RecordedTriangles>(const ModelerAPI::Element&, RecordingHandler&,
                                                                const std::u16string& folder)>;

// Visits mesh bodies 1 to GetMeshBodyCount(), as the host numbers them from 1. Each body goes
// through the same handler, and everything the handler recorded is returned. The folder argument
// is unused here.
template <void (*Writer)(const ModelerAPI::MeshBody&, MeshUtil::MeshHandler&)>
std::vector<RecordedTriangles> RunWriter(const ModelerAPI::Element& element, RecordingHandler& handler,
                                         const std::u16string&) {
    for (Int32 b = 1; b <= element.GetMeshBodyCount(); ++b) {
        ModelerAPI::MeshBody body;
        element.GetMeshBody(b, &body);
        Writer(body, handler);
    }
    return handler.triangles;
}

// BuildElementMeshes returns its meshes instead of sending them. The check makes sure nothing
// reached the handler's triangle list, so the result comes only from the returned data.
std::vector<RecordedTriangles> RunBuild(const ModelerAPI::Element& element, RecordingHandler& handler,
                                        const std::u16string&) {
    auto out = Recorded(MeshUtil::BuildElementMeshes(element, handler));
    EXPECT_TRUE(handler.triangles.empty());
    return out;
}

// Uses a fresh builder and record on every call, with the coordinate system fixed by the template
// argument. The check confirms that BuildToSend leaves the handler's triangle list empty.
template <ModelerAPI::CoordinateSystem System>
std::vector<RecordedTriangles> RunBuildToSend(const ModelerAPI::Element& element, RecordingHandler& handler,
                                              const std::u16string&) {
    MeshUtil::ElementMeshBuilder builder;
    MeshUtil::MeshData meshes;
    builder.BuildToSend(element, handler, System, meshes);
    EXPECT_TRUE(handler.triangles.empty());
    return Recorded(meshes);
}

// Passes an empty caller's set, so no material counts as known before the call. The folder is
// where texture images are written.
std::vector<RecordedTriangles> RunWithMaterials(const ModelerAPI::Element& element, RecordingHandler& handler,
                                                const std::u16string& folder) {
    for (Int32 b = 1; b <= element.GetMeshBodyCount(); ++b) {
        ModelerAPI::MeshBody body;
        element.GetMeshBody(b, &body);
        MeshUtil::WriteMeshBodyWithMaterials(body, handler, {}, folder);
    }
    return handler.triangles;
}

// A row of the entry point table, consumed by several parameterised suites below.
struct EntryCase {
    const char* name;
    EntryPoint run;
    // Factor applied to expected positions only: WriteMeshBodyWithMaterials gives positions 100
    // times those of the others, e.g. 2100 where the others give 21. Normals and texture
    // coordinates are left unscaled.
    double scale;
    // The entry point whose key rule this one follows, by place in kEntryPoints.
    size_t keyRule;
    // Makes gtest print the case by its name instead of its bytes.
    friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
};

// The two BuildToSend rows reuse key rules 0 and 1, so they are checked against WriteMeshBody's
// and WriteLocalMeshBody's outcomes.
const std::array<EntryCase, 6> kEntryPoints = {{
    {"WriteMeshBody", &RunWriter<&MeshUtil::WriteMeshBody>, 1.0, 0},
    {"WriteLocalMeshBody", &RunWriter<&MeshUtil::WriteLocalMeshBody>, 1.0, 1},
    {"BuildElementMeshes", &RunBuild, 1.0, 2},
    {"WriteMeshBodyWithMaterials", &RunWithMaterials, 100.0, 3},
    {"BuildToSendWorld", &RunBuildToSend<ModelerAPI::CoordinateSystem::World>, 1.0, 0},
    {"BuildToSendLocal", &RunBuildToSend<ModelerAPI::CoordinateSystem::ElemLocal>, 1.0, 1},
}};

// Names each parameterised test after its entry point.
std::string EntryName(const ::testing::TestParamInfo<EntryCase>& info) {
    return info.param.name;
}

// The first position component of every corner: the vertex numbers of OneElementModel.
std::vector<int> CornerVertices(const RecordedTriangles& t) {
    // Steps by 3 because positions hold x, y, z per corner. The cast to int truncates, which is
    // exact for the small whole numbers OneElementModel places.
    std::vector<int> out;
    for (size_t c = 0; c < t.positions.size(); c += 3)
        out.push_back(static_cast<int>(t.positions[c]));
    return out;
}

// Corners in, expected triangle indices out, to be appended after the existing list contents.
struct FanCase {
    const char* name;
    std::vector<int32_t> corners;
    std::vector<int32_t> triangles;
    friend void PrintTo(const FanCase& c, std::ostream* os) { *os << c.name; }
};

class Fanning : public ::testing::TestWithParam<FanCase> {};

// The list starts with 9, 9, 9 so the test can tell appending from overwriting: the marker must
// survive at the front.
TEST_P(Fanning, AppendsTrianglesAroundTheFirstCorner) {
    std::vector<int32_t> list = {9, 9, 9};
    MeshUtil::FanTriangulate(GetParam().corners, list);
    std::vector<int32_t> expected = {9, 9, 9};
    expected.insert(expected.end(), GetParam().triangles.begin(), GetParam().triangles.end());
    EXPECT_EQ(list, expected);
}

// n corners give n - 2 triangles, each made of the first corner and two neighbours. The pentagon
// 4..8 gives (4,5,6), (4,6,7), (4,7,8). Under three corners nothing is added.
INSTANTIATE_TEST_SUITE_P(Cases, Fanning,
                         ::testing::Values(FanCase{"none", {}, {}}, FanCase{"two", {0, 1}, {}},
                                           FanCase{"triangle", {0, 1, 2}, {0, 1, 2}},
                                           FanCase{"quad", {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
                                           FanCase{"pentagon", {4, 5, 6, 7, 8}, {4, 5, 6, 4, 6, 7, 4, 7, 8}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One polygon made of the listed parts, each a list of body vertex numbers.
struct ShapeCase {
    const char* name;
    std::vector<std::vector<Int32>> parts;
    bool invisible;
    std::vector<int> corners; // body vertex of each emitted corner; empty: nothing emitted
    friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
};

class PolygonShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PolygonShapes, EmitTheirFannedCorners) {
    OneElementModel m;
    m.AddVertices();
    // The invisible flag is set on the polygon before the model is built.
    m.body.AddPolygon(m.brick, GetParam().parts).invisible = GetParam().invisible;
    ModelerAPI::Element element = m.Build();
    RecordingHandler handler;
    auto out = RunWriter<&MeshUtil::WriteMeshBody>(element, handler, u"");
    // An empty expectation means the handler got no polygon at all, not a polygon with zero
    // corners.
    if (GetParam().corners.empty()) {
        EXPECT_TRUE(out.empty());
        return;
    }
    // Everything fanned from one polygon arrives as a single entry; its count is corners, three
    // per triangle.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].count, static_cast<int32_t>(GetParam().corners.size()));
    EXPECT_EQ(CornerVertices(out[0]), GetParam().corners);
}

// A quad fans to two triangles around vertex 1, and separate parts are fanned one by one and
// concatenated. Parts under three vertices are dropped without stopping later parts, and an
// invisible polygon emits nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonShapes,
    ::testing::Values(ShapeCase{"quad", {{1, 2, 3, 4}}, false, {1, 2, 3, 1, 3, 4}},
                      ShapeCase{"two_triangular_parts", {{1, 2, 3}, {1, 3, 4}}, false, {1, 2, 3, 1, 3, 4}},
                      ShapeCase{"parts_under_three_vertices", {{1, 2}, {3}}, false, {}},
                      ShapeCase{"short_part_then_triangle", {{1, 2}, {2, 3, 4}}, false, {2, 3, 4}},
                      ShapeCase{"invisible", {{1, 2, 3, 4}}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two triangular parts give 6 corners, so 18 position floats (6 × 3), 18 normal floats and 12
// texture floats (6 × 2). Vertices 1 and 3 are shared by both parts but are not merged into one
// slot.
TEST(BuildElementMeshes, GivesEveryCornerOfEveryPartItsOwnSlot) {
    OneElementModel m;
    m.AddVertices();
    m.body.AddPolygon(m.brick, {{1, 2, 3}, {1, 3, 4}});
    RecordingHandler handler;
    auto meshes = MeshUtil::BuildElementMeshes(m.Build(), handler);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].indexCount, 6);
    EXPECT_EQ(meshes[0].positions.size(), 18u);
    EXPECT_EQ(meshes[0].normals.size(), 18u);
    EXPECT_EQ(meshes[0].uvs.size(), 12u);
}

// Keys and first position components, polygon by polygon.
std::vector<std::pair<std::u16string, std::vector<float>>> KeysAndPositions(
    const std::vector<RecordedTriangles>& triangles) {
    // The pair carries the polygon's whole position array, so the comparison covers every
    // component of every corner.
    std::vector<std::pair<std::u16string, std::vector<float>>> out;
    for (const auto& t : triangles)
        out.emplace_back(t.key, t.positions);
    return out;
}

// One builder and one record for a run of elements, as a pool thread sends them: each
// element gets its own polygons and keys, as WriteMeshBody would have handed them, however
// many the element before had and whichever materials it used.
TEST(ElementMeshBuilder, RefillsTheRecordForEveryElementOfARun) {
    // The sandbox gives the handler a folder of its own for texture output.
    hostsim::Sandbox sandbox;
    hostsim::ModelBuilder model;
    const Int32 a = model.AddMaterial(NamedMaterial("Stone"));
    const Int32 b = model.AddMaterial(NamedMaterial("Glass"));
    const Int32 c = model.AddMaterial(NamedMaterial("Oak floor"));
    // Element 3 includes material index 0 between two real materials, and element 2 uses only a
    // material that element 1 used last.
    const std::vector<std::vector<Int32>> elements = {{a, b, a, c, b}, {c}, {b, Int32{0}, a}};
    for (const auto& materials : elements) {
        hostsim::BodyBuilder body;
        for (int i = 1; i <= 4; ++i)
            body.AddVertex(i, static_cast<double>(model.Build().GetElementCount()), 0.0);
        for (Int32 material : materials)
            body.AddPolygon(material, {{1, 2, 3}, {1, 3, 4}});
        model.AddElement({body.Build()});
    }
    const ModelerAPI::Model built = model.Build();
    MeshUtil::ElementMeshBuilder builder;
    MeshUtil::MeshData record;
    RecordingHandler handler(U16(sandbox.root));
    for (Int32 i = 1; i <= built.GetElementCount(); ++i) {
        ModelerAPI::Element element;
        built.GetElement(i, &element);
        // The same builder and record serve every element, and the test never clears the record.
        // BuildToSend must replace its contents each time.
        builder.BuildToSend(element, handler, ModelerAPI::CoordinateSystem::World, record);
        RecordingHandler written(U16(sandbox.root));
        // The reference run uses a fresh handler per element, so it depends on nothing from
        // earlier elements.
        const auto expected = RunWriter<&MeshUtil::WriteMeshBody>(element, written, u"");
        // Tags any failure below with the element number.
        SCOPED_TRACE(i);
        EXPECT_EQ(KeysAndPositions(Recorded(record)), KeysAndPositions(expected));
    }
}

// A fresh sandbox per test, so texture files from one entry point cannot satisfy another's checks.
class EntryPoints : public ::testing::TestWithParam<EntryCase> {
protected:
    hostsim::Sandbox sandbox;
    // Declared after the sandbox because members initialise in declaration order; this line reads
    // sandbox.root.
    std::u16string folder = U16(sandbox.root);
};

// Vertex (1, 2, 3), normal (0, 1, 0), texture coordinate (0.25, 0.5).
OneElementModel ExampleModel() {
    // Vertices 2 and 3 only complete the triangle. The polygon normal (0, 1, 0) is passed to
    // AddPolygon.
    OneElementModel m;
    m.body.AddVertex(1.0, 2.0, 3.0);
    m.body.AddVertex(5.0, 0.0, 0.0);
    m.body.AddVertex(0.0, 5.0, 0.0);
    MD::Polygon& p = m.body.AddPolygon(m.brick, {{1, 2, 3}}, {0.0, 1.0, 0.0});
    // Axes of length 0.25 along x and y fit the (0.25, 0.5) above for vertex (1, 2, 3): 1 × 0.25
    // and 2 × 0.25.
    p.mapping.uAxis = {0.25, 0.0, 0.0};
    p.mapping.vAxis = {0.0, 0.25, 0.0};
    return m;
}

// Host (x, y, z) becomes (y, −x, z), times scale for positions: (1, 2, 3) gives (2, −1, 3). The
// normal (0, 1, 0) becomes (1, 0, 0), and the texture v is negated, so 0.5 becomes −0.5. An
// untextured Brick polygon keys as its plain name under every entry point.
TEST_P(EntryPoints, TurnTheExampleCornerIntoTheRenderersAxes) {
    OneElementModel m = ExampleModel();
    RecordingHandler handler(folder);
    auto out = GetParam().run(m.Build(), handler, folder);
    ASSERT_EQ(out.size(), 1u);
    const double s = GetParam().scale;
    EXPECT_EQ(std::vector<float>(out[0].positions.begin(), out[0].positions.begin() + 3),
              (std::vector<float>{static_cast<float>(2 * s), static_cast<float>(-1 * s),
                                  static_cast<float>(3 * s)}));
    EXPECT_EQ(std::vector<float>(out[0].normals.begin(), out[0].normals.begin() + 3),
              (std::vector<float>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(std::vector<float>(out[0].uvs.begin(), out[0].uvs.begin() + 2),
              (std::vector<float>{0.25f, -0.5f}));
    EXPECT_EQ(out[0].key, u"Brick");
}

// Only texture coordinates fail here. The polygon still arrives, with six zero floats for its
// three corners, while positions and normals keep their usual values.
TEST_P(EntryPoints, GiveZeroTextureCoordinatesWhenTheHostRaisesAnError) {
    OneElementModel m = ExampleModel();
    m.body.body.polygons[0].failTextureCoordinate = true;
    RecordingHandler handler(folder);
    auto out = GetParam().run(m.Build(), handler, folder);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].uvs, std::vector<float>(6, 0.0f));
    EXPECT_EQ(out[0].positions[0], static_cast<float>(2 * GetParam().scale));
    EXPECT_EQ(out[0].normals[0], 1.0f);
}

// Runs both tests above once per row of kEntryPoints.
INSTANTIATE_TEST_SUITE_P(All, EntryPoints, ::testing::ValuesIn(kEntryPoints), EntryName);

// A quarter turn about z, then a move by (10, 20, 30).
ModelerAPI::Transformation TurnAndMove() {
    // Starts from a translation by (10, 20, 30) and overwrites the upper-left 2 × 2. Local (1, 0,
    // 0) then maps to x = 0·1 + 10 = 10 and y = 1·1 + 20 = 21, giving world (10, 21, 30).
    ModelerAPI::Transformation t = hostsim::Translation(10.0, 20.0, 30.0);
    t.matrix[0][0] = 0.0;
    t.matrix[0][1] = -1.0;
    t.matrix[1][0] = 1.0;
    t.matrix[1][1] = 0.0;
    return t;
}

// Expected first position, normal and texture coordinate of the one polygon for an entry point.
struct ReadCase {
    const char* name;
    EntryPoint run;
    std::vector<float> position, normal, uv;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class CoordinateSystems : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CoordinateSystems, DecideWherePositionsAndNormalsComeFrom) {
    // Local vertex (1, 0, 0) with local normal (1, 0, 0) lies at world (10, 21, 30).
    OneElementModel m;
    m.body.AddVertex(1.0, 0.0, 0.0);
    m.body.AddVertex(1.0, 1.0, 0.0);
    m.body.AddVertex(1.0, 0.0, 1.0);
    // The local normal (1, 0, 0) turns into world (0, 1, 0) under TurnAndMove.
    m.body.AddPolygon(m.brick, {{1, 2, 3}}, {1.0, 0.0, 0.0});
    hostsim::Sandbox sandbox;
    RecordingHandler handler(U16(sandbox.root));
    auto out = GetParam().run(m.Build(TurnAndMove()), handler, U16(sandbox.root));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::vector<float>(out[0].positions.begin(), out[0].positions.begin() + 3),
              GetParam().position);
    EXPECT_EQ(std::vector<float>(out[0].normals.begin(), out[0].normals.begin() + 3), GetParam().normal);
    EXPECT_EQ(std::vector<float>(out[0].uvs.begin(), out[0].uvs.begin() + 2), GetParam().uv);
}

// World (10, 21, 30) in renderer axes is (21, −10, 30), and world normal (0, 1, 0) becomes (1, 0,
// 0). Local (1, 0, 0) becomes (0, −1, 0) for both position and normal. Texture coordinates are
// (10, −21) in every case, taken from world x and negated world y, and the scaled entry point
// leaves them unscaled.
INSTANTIATE_TEST_SUITE_P(
    EntryPoints, CoordinateSystems,
    ::testing::Values(
        ReadCase{"world", &RunWriter<&MeshUtil::WriteMeshBody>, {21, -10, 30}, {1, 0, 0}, {10, -21}},
        ReadCase{"local_positions_world_texture_coordinates",
                 &RunWriter<&MeshUtil::WriteLocalMeshBody>,
                 {0, -1, 0},
                 {0, -1, 0},
                 {10, -21}},
        ReadCase{"world_built", &RunBuild, {21, -10, 30}, {1, 0, 0}, {10, -21}},
        ReadCase{"world_built_to_send",
                 &RunBuildToSend<ModelerAPI::CoordinateSystem::World>,
                 {21, -10, 30},
                 {1, 0, 0},
                 {10, -21}},
        ReadCase{"local_built_to_send",
                 &RunBuildToSend<ModelerAPI::CoordinateSystem::ElemLocal>,
                 {0, -1, 0},
                 {0, -1, 0},
                 {10, -21}},
        ReadCase{"world_scaled_texture_coordinates_unscaled",
                 &RunWithMaterials,
                 {2100, -1000, 3000},
                 {1, 0, 0},
                 {10, -21}}),
    [](const auto& info) { return std::string(info.param.name); });

// Expected key and registration of one polygon, per entry point.
struct KeyOutcome {
    // Key the polygon should carry, whether one entry is registered, and whether that entry has a
    // texture written as "texture3.png".
    std::u16string key;
    bool registered;
    bool withImage;
};

// One polygon set-up, with its expected outcome under each of the four key rules.
struct KeyCase {
    const char* name;
    // Passed as the handler's second constructor argument.
    bool knownMaterial;
    std::function<void(MD::Polygon&)> setUp;
    // Indexed by EntryCase::keyRule, 0 to 3.
    std::array<KeyOutcome, 4> outcomes; // by the entry points' key rules
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class KeyRules : public ::testing::TestWithParam<std::tuple<KeyCase, size_t>> {};

// Each case runs under all six entry points, and an entry point finds its expectation through its
// keyRule.
TEST_P(KeyRules, ChooseTheKeyAndRegistration) {
    auto [c, entryIndex] = GetParam();
    // Both BuildToSend entries are held to WriteMeshBody's and WriteLocalMeshBody's outcomes
    // through the indirection.
    const KeyOutcome& expected = c.outcomes[kEntryPoints[entryIndex].keyRule];
    hostsim::Sandbox sandbox;
    OneElementModel m;
    c.setUp(m.AddTriangle(m.brick));
    RecordingHandler handler(U16(sandbox.root), c.knownMaterial);

    auto out = kEntryPoints[entryIndex].run(m.Build(), handler, U16(sandbox.root));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, expected.key);
    ASSERT_EQ(handler.registered.size(), expected.registered ? 1u : 0u);
    if (!expected.registered)
        return;
    const auto& r = handler.registered[0];
    // Index 3 is Brick's material index, fixed by the two fillers of OneElementModel.
    EXPECT_EQ(r.index, 3);
    EXPECT_EQ(r.entry->index, 3);
    EXPECT_EQ(r.entry->polygonIndex, 3);
    EXPECT_EQ(r.entry->name, expected.key);
    EXPECT_EQ(r.entry->texture != nullptr, expected.withImage);
    // The image file is named after the material index.
    EXPECT_EQ(fs::exists(sandbox.root / "texture3.png"), expected.withImage);
}

// Gives the polygon a texture named "Oak" of pixels × pixels. The cases use 0 for an image that is
// not written.
auto Textured(Int32 pixels) {
    return [pixels](MD::Polygon& p) { p.texture = hostsim::MakeTexture("Oak", pixels, pixels); };
}

const KeyOutcome kPlainUnregistered{u"Brick", false, false};
const KeyOutcome kEmpty{u"", false, false};
// The textured key joins material and texture names with " - ".
const KeyOutcome kTexturedRegistered{u"Brick - Oak", true, true};
const KeyOutcome kTexturedUnregistered{u"Brick - Oak", false, false};

// Untextured: only rule 3 registers, under the plain name. Known and valid texture: every rule
// registers with an image. Unknown material: rules 0 and 1 give an empty key and no entry, while 2
// and 3 register. Invalid index: rules 0 and 1 give an empty key, rule 2 registers, and rule 3
// falls back to the plain name. Image not written: textured key everywhere, nothing registered.
INSTANTIATE_TEST_SUITE_P(Cases, KeyRules,
                         ::testing::Combine(::testing::Values(KeyCase{"untextured",
                                                                      true,
                                                                      [](MD::Polygon&) {},
                                                                      {kPlainUnregistered, kPlainUnregistered,
                                                                       kPlainUnregistered,
                                                                       KeyOutcome{u"Brick", true, false}}},
                                                              KeyCase{
                                                                  "textured_known_valid",
                                                                  true,
                                                                  Textured(2),
                                                                  {kTexturedRegistered, kTexturedRegistered,
                                                                   kTexturedRegistered, kTexturedRegistered}},
                                                              KeyCase{"textured_unknown",
                                                                      false,
                                                                      Textured(2),
                                                                      {kEmpty, kEmpty, kTexturedRegistered,
                                                                       kTexturedRegistered}},
                                                              KeyCase{"textured_invalid_index",
                                                                      true,
                                                                      [](MD::Polygon& p) {
                                                                          // Applies the 2-pixel texture, then marks the
                                                                          // material index invalid on top of it.
                                                                          Textured(2)(p);
                                                                          p.materialIndexInvalid = true;
                                                                      },
                                                                      {kEmpty, kEmpty, kTexturedRegistered,
                                                                       kPlainUnregistered}},
                                                              KeyCase{"textured_image_not_written",
                                                                      true,
                                                                      Textured(0),
                                                                      {kTexturedUnregistered,
                                                                       kTexturedUnregistered,
                                                                       kTexturedUnregistered,
                                                                       kTexturedUnregistered}}),
                                            ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u)),
                         [](const auto& info) {
                             // Combines case name and entry point name into a unique test name.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    kEntryPoints[std::get<1>(info.param)].name;
                         });

// Two textured polygons of one material each get their own registration and entry, not a shared
// one. The handler's entry for index 3 is expected to be the first.
TEST(WriteMeshBody, ConvertsEveryTexturedPolygonAgain) {
    hostsim::Sandbox sandbox;
    OneElementModel m;
    Textured(2)(m.AddTriangle(m.brick));
    Textured(2)(m.AddTriangle(m.brick));
    RecordingHandler handler(U16(sandbox.root), true);
    auto out = RunWriter<&MeshUtil::WriteMeshBody>(m.Build(), handler, u"");
    ASSERT_EQ(handler.registered.size(), 2u);
    EXPECT_NE(handler.registered[0].entry, handler.registered[1].entry);
    EXPECT_EQ(handler.entries.at(3), handler.registered[0].entry);
}

// One polygon of a key sequence: its material's name and its texture.
struct KeyedPolygon {
    // Image is a 2 × 2 texture, and FailingImage a 0 × 0 one. InvalidIndex also gets the 2 × 2
    // texture, because any value other than None textures the polygon, and then the invalid flag
    // is added.
    const char* material;
    enum Texture { None, Image, FailingImage, InvalidIndex } texture = None;
};

// Each inner list of bodies becomes one body and one WriteMeshBodyWithMaterials call.
struct FirstSightCase {
    const char* name;
    std::vector<std::vector<KeyedPolygon>> bodies; // one call each
    std::vector<const char*> callersSet;           // materials the caller's set holds already
    std::vector<std::u16string> keys;
    std::vector<std::u16string> registered; // names of the registered entries, in order
    friend void PrintTo(const FirstSightCase& c, std::ostream* os) { *os << c.name; }
};

class FirstSightKeys : public ::testing::TestWithParam<FirstSightCase> {};

TEST_P(FirstSightKeys, KeyLaterPolygonsOnlyByWhatWasRegistered) {
    const FirstSightCase& c = GetParam();
    hostsim::Sandbox sandbox;
    hostsim::ModelBuilder model;
    std::map<std::string, Int32> materials;
    std::vector<std::shared_ptr<const MD::MeshBody>> bodies;
    for (const auto& polygons : c.bodies) {
        hostsim::BodyBuilder body;
        // Vertices (1, 1), (2, 4), (3, 9) in x and y form a non-degenerate triangle.
        for (int i = 1; i <= 3; ++i)
            body.AddVertex(i, i * i, 0.0);
        for (const KeyedPolygon& p : polygons) {
            // A material is added the first time its name appears, so repeated names share one
            // index, the empty name included.
            if (!materials.contains(p.material))
                materials[p.material] = model.AddMaterial(NamedMaterial(p.material));
            MD::Polygon& polygon = body.AddPolygon(materials[p.material], {{1, 2, 3}});
            if (p.texture != KeyedPolygon::None)
                Textured(p.texture == KeyedPolygon::FailingImage ? 0 : 2)(polygon);
            polygon.materialIndexInvalid = p.texture == KeyedPolygon::InvalidIndex;
        }
        bodies.push_back(body.Build());
    }
    model.AddElement(bodies);
    ModelerAPI::Model built = model.Build();
    // The caller's set holds host materials read back from the built model.
    std::set<ModelerAPI::Material> callersSet;
    for (const char* name : c.callersSet) {
        ModelerAPI::Material material;
        built.GetMaterial(materials.at(name), &material);
        callersSet.insert(material);
    }
    ModelerAPI::Element element;
    built.GetElement(1, &element);
    RecordingHandler handler(U16(sandbox.root));

    // Every body is a separate call with the same caller's set and handler. Per the cases below,
    // materials seen in an earlier call count as unseen again.
    for (Int32 b = 1; b <= element.GetMeshBodyCount(); ++b) {
        ModelerAPI::MeshBody body;
        element.GetMeshBody(b, &body);
        MeshUtil::WriteMeshBodyWithMaterials(body, handler, callersSet, U16(sandbox.root));
    }

    std::vector<std::u16string> keys, registered;
    for (const auto& t : handler.triangles)
        keys.push_back(t.key);
    for (const auto& r : handler.registered)
        registered.push_back(r.entry->name);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(registered, c.registered);
}

using P = KeyedPolygon;

// Case 1 registers the first textured Brick once and reuses its key for the second. The untextured
// Brick keys plainly, and Stone keys plainly because it was in the caller's set. Case 2 registers
// the untextured M in call one. In call two the first failing image keys "M - Oak" and registers
// nothing, and the second falls back to "M".
INSTANTIATE_TEST_SUITE_P(Cases, FirstSightKeys,
                         ::testing::Values(
                             // Stone was in the caller's set: no first sight in this call, so its plain name.
                             FirstSightCase{
                                 "registered_textured_key_reused",
                                 {{{"Brick", P::Image}, {"Brick", P::Image}, {"Brick"}, {"Stone", P::Image}}},
                                 {"Stone"},
                                 {u"Brick - Oak", u"Brick - Oak", u"Brick", u"Stone"},
                                 {u"Brick - Oak"}},
                             FirstSightCase{"failed_image_registers_nothing_to_reuse",
                                            {{{"M"}}, {{"M", P::FailingImage}, {"M", P::FailingImage}}},
                                            {},
                                            {u"M", u"M - Oak", u"M"},
                                            {u"M"}},
                             FirstSightCase{"invalid_index_registers_nothing_to_reuse",
                                            {{{"Brick", P::InvalidIndex}, {"Brick", P::Image}}},
                                            {},
                                            {u"Brick", u"Brick"},
                                            {}},
                             // Each call sees its materials afresh, however often they alternate.
                             FirstSightCase{"alternating_materials_register_once_per_call",
                                            {{{"A"}, {"B"}, {"A"}, {"B"}, {"A", P::Image}}, {{"A"}}},
                                            {},
                                            {u"A", u"B", u"A", u"B", u"A", u"A"},
                                            {u"A", u"B", u"A"}},
                             FirstSightCase{"untextured_polygon_of_an_unnamed_material_stays_unnamed",
                                            {{{"", P::Image}, {""}, {"", P::Image}}},
                                            {},
                                            {u" - Oak", u"", u" - Oak"},
                                            {u" - Oak"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The handler's folder is root/textures, while Write is given a folder per test.
class TextureFolderOfWriteMeshBodyWithMaterials : public ::testing::Test {
protected:
    // Polygons: untextured Brick (Brick has a texture of its own), textured Stone, untextured Brick.
    void Write(const fs::path& folder) {
        OneElementModel m;
        MD::Material stone = NamedMaterial("Stone");
        // With the fillers and OneElementModel's own Brick at 1 to 3, Stone gets index 4 and the
        // textured Brick 5. Hence "texture5.png" for the material's own texture.
        Int32 stoneIndex = m.model.AddMaterial(stone);
        MD::Material texturedBrick = NamedMaterial("Brick");
        texturedBrick.texture = hostsim::MakeTexture("Bricks", 2, 2);
        Int32 brick = m.model.AddMaterial(texturedBrick);
        m.AddTriangle(brick);
        Textured(2)(m.AddTriangle(stoneIndex));
        m.AddTriangle(brick);
        ModelerAPI::Element element = m.Build();
        ModelerAPI::MeshBody body;
        element.GetMeshBody(1, &body);
        MeshUtil::WriteMeshBodyWithMaterials(body, handler, {}, U16(folder));
    }

    hostsim::Sandbox sandbox;
    RecordingHandler handler{U16(sandbox.root / "textures")};
};

// The folder does not exist before the call. Two entries are registered, the first carrying a
// texture, and all three polygons arrive.
TEST_F(TextureFolderOfWriteMeshBodyWithMaterials, IsCreatedWhenMissing) {
    Write(sandbox.root / "textures");
    EXPECT_TRUE(DecodePng(sandbox.root / "textures" / "texture5.png").ok);
    ASSERT_EQ(handler.registered.size(), 2u);
    EXPECT_NE(handler.registered[0].entry->texture, nullptr);
    EXPECT_EQ(handler.triangles.size(), 3u);
}

TEST_F(TextureFolderOfWriteMeshBodyWithMaterials, ThatCannotBeCreatedStillLetsTheGeometryThrough) {
    CapturedLog log;
    // A plain file sits where the textures folder would go, so the subfolder passed to Write
    // cannot be created.
    std::ofstream(sandbox.root / "textures") << "a file where the folder should be";
    Write(sandbox.root / "textures" / "sub");

    std::vector<std::u16string> keys;
    for (const auto& t : handler.triangles)
        keys.push_back(t.key);
    // Geometry and keys still arrive in polygon order, Stone keeps its textured key, and only
    // Brick is registered, without a texture.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Brick", u"Stone - Oak", u"Brick"}));
    ASSERT_EQ(handler.registered.size(), 1u);
    EXPECT_EQ(handler.registered[0].entry->name, u"Brick");
    EXPECT_EQ(handler.registered[0].entry->texture, nullptr);
    // The failure is reported as a warning in the captured log.
    EXPECT_NE(log.Text().find("[warning]"), std::string::npos) << log.Text();
}

// Vertices (i, i², 0) for i = 0 to 3, and one quad per material in each body.
TEST(BuildElementMeshes, KeepsBodyAndPolygonOrder) {
    hostsim::ModelBuilder model;
    Int32 a = model.AddMaterial(NamedMaterial("A"));
    Int32 b = model.AddMaterial(NamedMaterial("B"));
    std::vector<std::shared_ptr<const MD::MeshBody>> bodies;
    for (auto materials : {std::vector<Int32>{a, b}, std::vector<Int32>{b}}) {
        hostsim::BodyBuilder body;
        for (int i = 0; i < 4; ++i)
            body.AddVertex(i, i * i, 0.0);
        for (Int32 material : materials)
            body.AddPolygon(material, {{1, 2, 3, 4}});
        bodies.push_back(body.Build());
    }
    model.AddElement(bodies);
    ModelerAPI::Model built = model.Build();
    ModelerAPI::Element element;
    built.GetElement(1, &element);
    RecordingHandler handler;

    auto meshes = MeshUtil::BuildElementMeshes(element, handler);
    // Three meshes, one per polygon: B's polygons in different bodies are not merged. Each quad
    // has 6 indices, two triangles of three.
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_EQ(meshes[0].materialKey, u"A");
    EXPECT_EQ(meshes[1].materialKey, u"B");
    EXPECT_EQ(meshes[2].materialKey, u"B");
    for (size_t i = 0; i < meshes.size(); ++i)
        EXPECT_EQ(meshes[i].indexCount, 6);
}

// One builder for a run of elements remembers keys from element to element: each element's
// record must still hold its own polygons' keys, whatever the elements before it used. A
// builder whose buffers were released in the run goes on as a new one would.
TEST(ElementMeshBuilder, ARunOfElementsGivesWhatEachGivesAlone) {
    // Each element gets two identical bodies from the same builder, and the elements use
    // overlapping material sets.
    hostsim::ModelBuilder model;
    std::vector<Int32> materials;
    for (const char* name : {"A", "B", "C", "D"})
        materials.push_back(model.AddMaterial(NamedMaterial(name)));
    for (auto used :
         {std::vector<size_t>{0, 1, 0, 2}, std::vector<size_t>{2, 3, 3}, std::vector<size_t>{1}}) {
        hostsim::BodyBuilder body;
        for (int i = 0; i < 4; ++i)
            body.AddVertex(i, i * i, 0.0);
        for (size_t m : used)
            body.AddPolygon(materials[m], {{1, 2, 3, 4}});
        model.AddElement({body.Build(), body.Build()});
    }
    ModelerAPI::Model built = model.Build();
    RecordingHandler handler;

    // Released before element 2 or 3, or never (0).
    for (Int32 releasedBefore : {0, 2, 3}) {
        MeshUtil::ElementMeshBuilder builder;
        for (Int32 e = 1; e <= built.GetElementCount(); ++e) {
            if (e == releasedBefore)
                builder.Release();
            ModelerAPI::Element element;
            built.GetElement(e, &element);
            // Each element's result from the shared builder is compared with a standalone
            // BuildElementMeshes of the same element.
            const MeshUtil::MeshData run = builder.Build(element, handler);
            const MeshUtil::MeshData alone = MeshUtil::BuildElementMeshes(element, handler);
            ASSERT_EQ(run.size(), alone.size()) << releasedBefore << " " << e;
            for (size_t i = 0; i < run.size(); ++i) {
                EXPECT_EQ(run[i].materialKey, alone[i].materialKey) << releasedBefore << " " << e << " " << i;
                EXPECT_EQ(run[i].indexCount, alone[i].indexCount) << releasedBefore << " " << e << " " << i;
                EXPECT_TRUE(std::ranges::equal(run[i].positions, alone[i].positions))
                    << releasedBefore << " " << e << " " << i;
            }
        }
    }
}

// 24 elements of 30 polygons share one handler across pool threads.
TEST(BuildElementMeshes, FromManyThreadsRegistersEveryTexturedPolygonAndWritesWholeImages) {
    hostsim::Sandbox sandbox;
    ModelerAPI::Model model = hostsim::GenerateModel({.elements = 24,
                                                      .polygonsPerElement = 30,
                                                      .materials = 6,
                                                      .texturedMaterials = 3,
                                                      .textureSize = 16});
    std::vector<ModelerAPI::Element> elements(static_cast<size_t>(model.GetElementCount()));
    for (size_t i = 0; i < elements.size(); ++i)
        model.GetElement(static_cast<Int32>(i + 1), &elements[i]);
    RecordingHandler handler(U16(sandbox.root));

    std::vector<size_t> meshCounts(elements.size());
    std::vector<size_t> order(elements.size());
    std::iota(order.begin(), order.end(), 0);
    ParallelForEach(order.begin(), order.end(), [&](size_t i) {
        // Each task writes only its own slot of meshCounts, so the vector needs no lock.
        meshCounts[i] = MeshUtil::BuildElementMeshes(elements[i], handler).size();
    });

    size_t texturedPolygons = 0;
    for (const auto& element : elements) {
        ModelerAPI::MeshBody body;
        element.GetMeshBody(1, &body);
        for (Int32 p = 1; p <= body.GetPolygonCount(); ++p) {
            ModelerAPI::Polygon polygon;
            body.GetPolygon(p, &polygon);
            // Only body 1 of each element is counted; the expected registration count is the
            // number of textured polygons found there.
            texturedPolygons += polygon.HasPolygonTexture();
        }
    }
    EXPECT_EQ(handler.registered.size(), texturedPolygons);
    for (size_t count : meshCounts)
        EXPECT_EQ(count, 30u);
    // Materials 1 to 3 are the textured ones. Each image file must decode and match the host
    // pixels exactly, so no write may be cut short or interleaved.
    for (Int32 m = 1; m <= 3; ++m) {
        ModelerAPI::Material material;
        model.GetMaterial(m, &material);
        ModelerAPI::Texture texture;
        material.GetTexture(&texture);
        std::vector<ARGBPixel> pixels(static_cast<size_t>(texture.GetPixelMapSize()));
        texture.GetPixelMap(pixels.data());
        DecodedPng png = DecodePng(sandbox.root / ("texture" + std::to_string(m) + ".png"));
        ASSERT_TRUE(png.ok) << m;
        EXPECT_TRUE(SamePixels(png.pixels, pixels)) << m;
    }
}

} // namespace
