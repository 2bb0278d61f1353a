// Host projects read from glTF: the building models, the axis change, shared base
// identities, materials with textures, and the files that are refused.
#include "hostsim/gltf_reader.h"
#include "hostsim/model_builder.h"

#include "file_text.h"
#include "gltf_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
namespace MD = ModelerAPI::Data;
using gltf_fixture::Builder;

namespace {

// Fixtures sit under the source tree named by ZORVIC_SOURCE_DIR, so the paths do not depend on the
// working directory.
const fs::path kFixtures = fs::path(ZORVIC_SOURCE_DIR) / "tests" / "fixtures";

// Four distinct GUIDs in a form the reader accepts for element nodes.
const char* const kGuidA = "145B3B0A-BF19-4509-BA9A-E1604CE9FA67";
const char* const kGuidB = "245B3B0A-BF19-4509-BA9A-E1604CE9FA67";
const char* const kGuidC = "345B3B0A-BF19-4509-BA9A-E1604CE9FA67";
const char* const kGuidD = "445B3B0A-BF19-4509-BA9A-E1604CE9FA67";

using gltf_fixture::TempFolder;

// Every world point of the project's bodies, back in glTF's axes.
gltf_fixture::Box WorldBox(const hostsim::GltfProject& project) {
    gltf_fixture::Box box;
    ModelerAPI::Model model(project.model);
    // The host API counts elements, bodies and vertices from 1, so each loop runs from 1 up to its
    // count inclusive.
    for (Int32 e = 1; e <= model.GetElementCount(); ++e) {
        ModelerAPI::Element element;
        model.GetElement(e, &element);
        for (Int32 b = 1; b <= element.GetMeshBodyCount(); ++b) {
            ModelerAPI::MeshBody body;
            element.GetMeshBody(b, &body);
            for (Int32 v = 1; v <= body.GetVertexCount(); ++v) {
                // Each world vertex is converted back through HostToGltf, so the box compares
                // directly with the one ReadWorld takes from the file itself.
                auto p = hostsim::HostToGltf(body.GetVertex(v, ModelerAPI::CoordinateSystem::World));
                box.Add(std::array<double, 3>{p.x, p.y, p.z});
            }
        }
    }
    return box;
}

// Checks the minimum and maximum on each of the three axes within 1e-5.
void ExpectSameBox(const gltf_fixture::Box& actual, const gltf_fixture::Box& expected) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual.min[i], expected.min[i], 1e-5) << "axis " << i;
        EXPECT_NEAR(actual.max[i], expected.max[i], 1e-5) << "axis " << i;
    }
}

struct ModelCase {
    const char* file;
    // Expected totals from Summarize, plus the number of distinct non-empty layer names.
    size_t elements, bodies, triangles, materials, layers;
    // Maps an element type code to the number of elements with it. The counts add up to
    // `elements`; for fzk-haus, 13 + 4 + 11 + 5 + 4 + 1 + 42 + 1 + 2 = 83.
    std::map<Int32, size_t> types;
};

class BuildingModels : public testing::TestWithParam<ModelCase> {};

TEST_P(BuildingModels, ElementsTypesTrianglesAndPlaceAsTheFileHasThem) {
    const ModelCase& c = GetParam();
    fs::path file = kFixtures / c.file;
    hostsim::GltfProject project = hostsim::ReadGltfProject(file);
    auto summary = hostsim::Summarize(*project.model);
    EXPECT_EQ(summary.elements, c.elements);
    EXPECT_EQ(summary.bodies, c.bodies);
    EXPECT_EQ(summary.triangles, c.triangles);
    EXPECT_EQ(summary.materials, c.materials);
    std::map<Int32, size_t> types;
    std::set<std::string> layers;
    for (const auto& info : project.elements) {
        ++types[info.elementType];
        // Elements without a layer are left out of the count, which is why ifc-open-house expects
        // 0.
        if (!info.layer.empty())
            layers.insert(info.layer);
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(layers.size(), c.layers);
    // A separate reading of the same file supplies the triangle count and the world box, so every
    // body's placement is checked against the file.
    auto world = gltf_fixture::ReadWorld(file);
    EXPECT_EQ(world.triangles, c.triangles);
    ExpectSameBox(WorldBox(project), world.box);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BuildingModels,
    testing::Values(
        ModelCase{"fzk-haus.glb",
                  83,
                  245,
                  21722,
                  8,
                  9,
                  {{1, 13}, {3, 4}, {4, 11}, {5, 5}, {8, 4}, {10, 1}, {39, 42}, {47, 1}, {51, 2}}},
        ModelCase{"duplex.glb",
                  215,
                  692,
                  26774,
                  17,
                  12,
                  {{1, 57}, {3, 8}, {4, 24}, {5, 14}, {6, 81}, {8, 21}, {39, 4}, {50, 2}, {51, 4}}},
        ModelCase{"ifc-open-house.glb",
                  35,
                  38,
                  1098,
                  7,
                  0,
                  {{1, 4}, {5, 1}, {6, 1}, {8, 2}, {10, 1}, {39, 20}, {40, 5}, {50, 1}}}),
    [](const auto& info) {
        // Test parameter names allow only letters, digits and underscores, so "fzk-haus.glb"
        // becomes "fzkhaus".
        std::string name = fs::path(info.param.file).stem().string();
        std::erase(name, '-');
        return name;
    });

TEST(GltfReader, AnElementTurnedAboutGltfYIsTurnedAboutHostZ) {
    TempFolder temp;
    Builder b;
    // Positions (0,0,0), (1,0,0) and (0,0,1), no material (-1), and every normal set to glTF's up
    // (0, 1, 0).
    int mesh = b.AddMesh({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2}, -1, {0, 1, 0, 0, 1, 0, 0, 1, 0});
    int element = b.AddNode("Turned", mesh, gltf_fixture::QuarterTurnAboutY(1, 2, 3), kGuidA);
    // A part with an empty GUID and type 0 under the element; its body joins the element's bodies.
    b.AddNode("Part", mesh, gltf_fixture::Translation(0, 0.5, 0), "", 0, element);
    b.Write(temp.path / "turned.glb");

    auto project = hostsim::ReadGltfProject(temp.path / "turned.glb");
    ASSERT_EQ(project.model->elements.size(), 1u);
    const MD::Element& e = project.model->elements[0];
    // A quarter turn about the host's Z axis; the move (1, 2, 3) is the host's (1, -3, 2).
    const double expected[3][4] = {{0, -1, 0, 1}, {1, 0, 0, -3}, {0, 0, 1, 2}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(e.localToWorld.matrix[r][c], expected[r][c], 1e-12) << r << "," << c;
    // The child's body sits half a metre higher in the element's own frame.
    ASSERT_EQ(e.bodies.size(), 2u);
    const auto& child = e.bodies[1]->vertices;
    // The second vertex, glTF (1, 0, 0) moved by the part's (0, 0.5, 0), is the host's (1, 0,
    // 0.5).
    EXPECT_NEAR(child[1].x, 1.0, 1e-12);
    EXPECT_NEAR(child[1].z, 0.5, 1e-12);
    // glTF's up (0, 1, 0) is the host's up.
    const auto& normal = e.bodies[0]->polygons[0].parts[0].normals[0];
    EXPECT_NEAR(normal.z, 1.0, 1e-12);
    // Also checks the world positions of both bodies against the file.
    ExpectSameBox(WorldBox(project), gltf_fixture::ReadWorld(temp.path / "turned.glb").box);
}

TEST(GltfReader, ElementsBuiltFromTheSameMeshesAlikeShareOneBaseIdentity) {
    TempFolder temp;
    Builder b;
    // Two separate mesh indices; base identity is compared across them.
    int triangle = b.AddTriangle();
    int other = b.AddTriangle();
    // A and B differ only in their placement; C holds the same mesh with a part moved;
    // D another mesh.
    int a = b.AddNode("A", triangle, gltf_fixture::Translation(0, 0, 0), kGuidA);
    b.AddNode("part", triangle, gltf_fixture::Translation(1, 0, 0), "", 0, a);
    // B is turned and moved, but its mesh and its part's offset match A's.
    int bNode = b.AddNode("B", triangle, gltf_fixture::QuarterTurnAboutY(5, 0, 0), kGuidB);
    b.AddNode("part", triangle, gltf_fixture::Translation(1, 0, 0), "", 0, bNode);
    int c = b.AddNode("C", triangle, gltf_fixture::Translation(0, 0, 0), kGuidC);
    // C's part sits 2 m along x instead of 1 m.
    b.AddNode("part", triangle, gltf_fixture::Translation(2, 0, 0), "", 0, c);
    b.AddNode("D", other, gltf_fixture::Translation(0, 0, 0), kGuidD);
    b.Write(temp.path / "shared.glb");

    auto project = hostsim::ReadGltfProject(temp.path / "shared.glb");
    const auto& e = project.model->elements;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].baseElemId, e[1].baseElemId);
    EXPECT_NE(e[0].baseElemId, e[2].baseElemId);
    EXPECT_NE(e[0].baseElemId, e[3].baseElemId);
    EXPECT_NE(e[2].baseElemId, e[3].baseElemId);
}

TEST(GltfReader, MaterialsKeepColourAlphaEmissionAndTexture) {
    TempFolder temp;
    Builder b;
    // 2 x 1 pixels: opaque red, then blue at half alpha.
    const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                                 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
                                 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4, 0x22, 0x7F, 0x8A, 0x00, 0x00, 0x00,
                                 0x0E, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
                                 0x42, 0x0D, 0x00, 0x0F, 0x7A, 0x03, 0x7E, 0x77, 0xE9, 0x7F, 0x97, 0x00,
                                 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    b.AddImage("Oak", std::string(std::begin(png), std::end(png)));
    tinygltf::Texture texture;
    texture.source = 0;
    b.model.textures.push_back(texture);
    tinygltf::Material material;
    material.name = "Glass";
    // The base colour's alpha of 0.4 is expected back as a transparency of 1 - 0.4 = 0.6.
    material.pbrMetallicRoughness.baseColorFactor = {0.25, 0.5, 0.75, 0.4};
    material.pbrMetallicRoughness.baseColorTexture.index = 0;
    material.emissiveFactor = {0.1, 0.2, 0.3};
    b.model.materials.push_back(material);
    // Positions (0,0,0), (2,0,0) and (0,0,-2) with material 0, no normals, and texture coordinates
    // (0,0), (1,0) and (0,1), the values checked below.
    int mesh = b.AddMesh({0, 0, 0, 2, 0, 0, 0, 0, -2}, {0, 1, 2}, 0, {}, {0, 0, 1, 0, 0, 1});
    b.AddNode("Pane", mesh, gltf_fixture::Translation(3, 0, 0), kGuidA);
    b.Write(temp.path / "glass.glb");

    auto project = hostsim::ReadGltfProject(temp.path / "glass.glb");
    ASSERT_EQ(project.model->materials.size(), 1u);
    const MD::Material& m = *project.model->materials[0];
    EXPECT_EQ(m.name, GS::UniString("Glass"));
    EXPECT_NEAR(m.surfaceColor.blue, 0.75, 1e-12);
    EXPECT_NEAR(m.transparency, 0.6, 1e-12);
    EXPECT_NEAR(m.emissionColor.green, 0.2, 1e-12);
    ASSERT_TRUE(m.texture);
    EXPECT_EQ(m.texture->name, GS::UniString("Oak"));
    ASSERT_EQ(m.texture->pixels.size(), 2u);
    EXPECT_EQ(m.texture->pixels[1].alpha, 128);
    EXPECT_EQ(m.texture->pixels[1].blue, 255);

    // Each corner's texture coordinate, as the host computes it from the world point, is
    // the one the file gives.
    ModelerAPI::Model model(project.model);
    ModelerAPI::Element element;
    model.GetElement(1, &element);
    ModelerAPI::MeshBody body;
    element.GetMeshBody(1, &body);
    ASSERT_EQ(body.GetPolygonCount(), 1);
    ModelerAPI::Polygon polygon;
    body.GetPolygon(1, &polygon);
    EXPECT_TRUE(polygon.HasPolygonTexture());
    const double uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (Int32 v = 1; v <= 3; ++v) {
        auto coordinate =
            polygon.GetTextureCoordinate(body.GetVertex(v, ModelerAPI::CoordinateSystem::World));
        EXPECT_NEAR(coordinate.u, uv[v - 1][0], 1e-9) << v;
        EXPECT_NEAR(coordinate.v, uv[v - 1][1], 1e-9) << v;
    }
}

struct RefusedCase {
    const char* name;
    // Creates the faulty file at the given path, or writes nothing at all.
    std::function<void(const fs::path&)> write;
    // A piece of the expected message, not the whole of it.
    const char* fault;
};

void WriteText(const fs::path& file, const std::string& text) {
    // Binary mode writes the bytes exactly as given, including the newlines of the plain-text
    // case.
    std::ofstream(file, std::ios::binary) << text;
}

// With an empty guid, the reader reports the node as having no GUID.
void WriteOneElement(const fs::path& file, const std::string& guid) {
    Builder b;
    b.AddNode("Wall", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), guid);
    b.Write(file);
}

// One element whose positions claim `count` items.
void WriteWithPositionCount(const fs::path& file, size_t count) {
    Builder b;
    b.AddNode("Wall", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), kGuidA);
    // Accessor 0 holds the positions. For the wraparound case, (2^62 + 1) items of 12 bytes make
    // 12·2^62 + 12, which modulo 2^64 is just 12 bytes, one item, and the reader must still refuse
    // it.
    b.model.accessors[0].count = count;
    b.Write(file);
}

class RefusedFiles : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFiles, GiveOneLineNamingTheFileAndTheFault) {
    TempFolder temp;
    fs::path file = temp.path / "model.glb";
    GetParam().write(file);
    try {
        hostsim::ReadGltfProject(file);
        FAIL() << "read";
    } catch (const hostsim::GltfError& e) {
        std::string message = e.what();
        // rfind from position 0 can only match at the start, so the message must begin with the
        // file path and ": ".
        EXPECT_EQ(message.rfind(file.string() + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(GetParam().fault), std::string::npos) << message;
        // The message must hold no newline, so it stays on one line.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// Each case's name becomes the instance name. Missing writes nothing, so the path does not exist,
// and NotGltf writes plain text.
INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedFiles,
    testing::Values(
        RefusedCase{"NotGltf", [](const fs::path& f) { WriteText(f, "solid cube\nendsolid\n"); },
                    "not a valid glTF 2.0 file"},
        RefusedCase{"Missing", [](const fs::path&) {}, "the file cannot be opened"},
        RefusedCase{"Truncated",
                    [](const fs::path& f) {
                        std::string bytes = ReadFile(kFixtures / "fzk-haus.glb");
                        // Keeps only the first half of a valid fixture.
                        WriteText(f, bytes.substr(0, bytes.size() / 2));
                    },
                    "not a valid glTF 2.0 file"},
        RefusedCase{"MissingGuid", [](const fs::path& f) { WriteOneElement(f, ""); },
                    "element node 0 \"Wall\" has no GUID"},
        RefusedCase{"BadGuid", [](const fs::path& f) { WriteOneElement(f, "145B3B0A-BF19-4509-BA9A"); },
                    "has no usable GUID: \"145B3B0A-BF19-4509-BA9A\""},
        RefusedCase{"NullGuid",
                    [](const fs::path& f) { WriteOneElement(f, "00000000-0000-0000-0000-000000000000"); },
                    "has no usable GUID"},
        RefusedCase{"RepeatedGuid",
                    [](const fs::path& f) {
                        Builder b;
                        int mesh = b.AddTriangle();
                        b.AddNode("Wall", mesh, gltf_fixture::Translation(0, 0, 0), kGuidA);
                        // Slab reuses Wall's GUID, and the message names the second node, index 1.
                        b.AddNode("Slab", mesh, gltf_fixture::Translation(0, 0, 0), kGuidA);
                        b.Write(f);
                    },
                    "element node 1 \"Slab\" has the GUID"},
        RefusedCase{"IndexBeyondVertices",
                    [](const fs::path& f) {
                        Builder b;
                        // Three vertices take indices 0 to 2, so index 3 lies past the end.
                        b.AddNode("Wall", b.AddMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}),
                                  gltf_fixture::Translation(0, 0, 0), kGuidA);
                        b.Write(f);
                    },
                    "index 3 names a vertex beyond the 3"},
        // The indices, the mesh's last accessor, read as floats: the middle one is not a number.
        RefusedCase{"IndexNotANumber",
                    [](const fs::path& f) {
                        Builder b;
                        int mesh = b.AddMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0x7fc00000u, 2});
                        // Changing the component type makes the same index bytes be read as
                        // floats.
                        b.model.accessors.back().componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
                        b.AddNode("Wall", mesh, gltf_fixture::Translation(0, 0, 0), kGuidA);
                        b.Write(f);
                    },
                    "index nan names a vertex beyond the 3"},
        RefusedCase{"ElementTypeOutOfRange",
                    [](const fs::path& f) {
                        Builder b;
                        b.AddNode("Wall", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), kGuidA);
                        // Gives an element type number far too large for any code; the message
                        // prints it as 1e+300.
                        b.model.nodes[0].extras.Get<tinygltf::Value::Object>()["elementType"] =
                            tinygltf::Value(1e300);
                        b.Write(f);
                    },
                    "node \"Wall\": extras.elementType 1e+300 is no element type code"},
        RefusedCase{"ElementTypeNotWhole",
                    [](const fs::path& f) {
                        Builder b;
                        b.AddNode("Wall", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), kGuidA);
                        b.model.nodes[0].extras.Get<tinygltf::Value::Object>()["elementType"] =
                            tinygltf::Value(2.5);
                        b.Write(f);
                    },
                    "extras.elementType 2.5 is no element type code"},
        RefusedCase{"ManyItemsWithoutBuffer",
                    [](const fs::path& f) {
                        Builder b;
                        b.AddNode("Wall", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), kGuidA);
                        // A bufferView of -1 leaves the accessor without a buffer.
                        b.model.accessors[0].bufferView = -1;
                        // With no buffer, a count of 65537 is refused.
                        b.model.accessors[0].count = 65537;
                        b.Write(f);
                    },
                    "accessor 0 has 65537 items and no buffer"},
        RefusedCase{"NodeWithTwoParents",
                    [](const fs::path& f) {
                        Builder b;
                        int wall = b.AddNode("Wall", -1, gltf_fixture::Translation(0, 0, 0), kGuidA);
                        int part = b.AddNode("Part", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), "",
                                             1, wall);
                        // Part is now listed twice among Wall's children, so the reader counts
                        // more than one parent for node 1.
                        b.model.nodes[static_cast<size_t>(wall)].children.push_back(part);
                        b.Write(f);
                    },
                    "node 1 has more than one parent"},
        RefusedCase{"HierarchyDeeperThanAThousandLevels",
                    [](const fs::path& f) {
                        Builder b;
                        // Wall is node 0. Each pass adds a child under the previous node, so the
                        // last of the 1001 nodes is node 1001.
                        int node = b.AddNode("Wall", -1, gltf_fixture::Translation(0, 0, 0), kGuidA);
                        for (int level = 0; level < 1001; ++level)
                            node = b.AddNode("Level", -1, gltf_fixture::Translation(0, 0, 0), "", 1, node);
                        // The deepest node gets the mesh.
                        b.model.nodes.back().mesh = b.AddTriangle();
                        b.Write(f);
                    },
                    "node 1001 lies deeper than 1000 levels"},
        RefusedCase{"AccessorBeyondBuffer", [](const fs::path& f) { WriteWithPositionCount(f, 1000); },
                    "accessor 0 reaches outside its buffer"},
        // The lights it knows pass; the first extension it does not know is named.
        RefusedCase{"RequiredExtensionNotSupported",
                    [](const fs::path& f) {
                        Builder b;
                        b.AddNode("Wall", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), kGuidA);
                        // KHR_lights_punctual is accepted, so the error names the Draco extension.
                        b.model.extensionsRequired = {"KHR_lights_punctual", "KHR_draco_mesh_compression"};
                        // Required extensions are also listed as used, as glTF asks.
                        b.model.extensionsUsed = b.model.extensionsRequired;
                        b.Write(f);
                    },
                    "the required extension \"KHR_draco_mesh_compression\" is not supported"},
        // Times 12 bytes, the count wraps around to a small size.
        RefusedCase{"AccessorCountThatWrapsAround",
                    [](const fs::path& f) { WriteWithPositionCount(f, (size_t{1} << 62) + 1); },
                    "accessor 0 reaches outside its buffer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GltfReader, AFileThatRequiresOnlyTheLightsExtensionIsRead) {
    TempFolder temp;
    Builder b;
    b.AddNode("Wall", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), kGuidA);
    b.model.extensionsRequired = {"KHR_lights_punctual"};
    b.model.extensionsUsed = b.model.extensionsRequired;
    b.Write(temp.path / "lights.glb");
    EXPECT_EQ(hostsim::ReadGltfProject(temp.path / "lights.glb").elements.size(), 1u);
}

TEST(GltfReader, ALoneNodeWithoutGeometryOrGuidIsNoElement) {
    TempFolder temp;
    Builder b;
    b.AddNode("Wall", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), kGuidA);
    // A node with no mesh and no GUID is not made an element.
    b.AddNode("Camera", -1, gltf_fixture::Translation(0, 0, 0));
    b.Write(temp.path / "camera.glb");
    auto project = hostsim::ReadGltfProject(temp.path / "camera.glb");
    ASSERT_EQ(project.elements.size(), 1u);
    EXPECT_EQ(project.elements[0].guid, GS::Guid(kGuidA));
    EXPECT_EQ(project.elements[0].layer, "Walls");
}

} // namespace
