// The stand-in bridge writes the renderer's final scene as glTF: fed the way the add-on
// feeds it (renderer axes), the file lines up with the source model.
#include "bridge/control.h"
#include "bridge/exports.h"
#include "bridge_library.h"
#include "hostsim/bridge.h"
#include "hostsim/gltf_reader.h"

#include "gltf_fixture.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fixture model, a binary glTF under the source tree; the first test sends it element by
// element and compares the written scene against it.
const fs::path kModel = fs::path(ZORVIC_SOURCE_DIR) / "tests" / "fixtures" / "fzk-haus.glb";

std::u16string U16(const std::string& text) {
    return std::u16string(text.begin(), text.end()); // the texts here are ASCII
}

// Every node here begins with this identity matrix, so the corners reach the bridge exactly as
// they are sent.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Triangle lists in host axes, keyed by material name.
using Lists = std::vector<std::pair<std::string, std::vector<ModelerAPI::Vertex>>>;

// One node, sent in the renderer's axes: (x, y, z) as (y, -x, z), times `unitsPerMetre`.
void SendNode(int64_t session, const std::string& name, const Lists& lists, float unitsPerMetre = 1.0f) {
    // The one UTF-16 key serves as both the node's name and its identifier; the trailing true
    // sends it as an element node, as in the last test's send helper.
    auto key = U16(name);
    CALL(ZorviBeginNode)(session, key.c_str(), kIdentity, key.c_str(), true);
    for (const auto& [material, corners] : lists) {
        std::vector<float> positions, normals, uvs;
        for (const auto& p : corners) {
            // Worked example: the host corner (1, 2, 3) with unitsPerMetre 100 goes out as (200,
            // -100, 300).
            positions.insert(positions.end(), {static_cast<float>(p.y) * unitsPerMetre,
                                               -static_cast<float>(p.x) * unitsPerMetre,
                                               static_cast<float>(p.z) * unitsPerMetre});
            // Normals and texture coordinates are placeholders; the comparisons in this file read
            // back only positions and bounds for nodes sent this way.
            normals.insert(normals.end(), {0, 0, 1});
            uvs.insert(uvs.end(), {0, 0});
        }
        auto materialKey = U16(material);
        // Each corner list holds whole triangles, so the count is corners / 3; a list of 6 corners
        // sends 2 triangles.
        CALL(MaxAddTriangles)
        (session, materialKey.c_str(), static_cast<int32_t>(corners.size() / 3), positions.data(),
         normals.data(), uvs.data(), 2);
    }
    CALL(ZorviEndNode)(session);
}

// One list per polygon: its world corners, fanned per convex part, host axes.
Lists WorldLists(const ModelerAPI::Data::Model& model, const ModelerAPI::Data::Element& element) {
    // Polygons are not merged by material, so two polygons with the same material give two
    // separate lists.
    Lists lists;
    for (const auto& body : element.bodies)
        for (const auto& polygon : body->polygons) {
            auto& [material, corners] = lists.emplace_back();
            // Material indices are 1-based, hence the minus one; index 0 would wrap around to a
            // huge size_t.
            material = model.materials[static_cast<size_t>(polygon.materialIndex - 1)]->name.ToCStr();
            // Fan triangulation: a part with corners 0..3 gives (0, 1, 2) then (0, 2, 3), and a
            // part with fewer than 3 corners adds nothing. Vertex indices are also 1-based, and
            // each corner goes through the element's local-to-world transform.
            for (const auto& part : polygon.parts)
                for (size_t k = 2; k < part.vertices.size(); ++k)
                    for (size_t v : {size_t{0}, k - 1, k})
                        corners.push_back(element.localToWorld.Apply(
                            body->vertices[static_cast<size_t>(part.vertices[v] - 1)]));
        }
    return lists;
}

std::string MaterialXml(const ModelerAPI::Data::Material& m) {
    // Truncates instead of rounding: 0.5 gives 127, written as 7F. This is why the colour check
    // below allows a tolerance of 1/255.
    auto channel = [](double c) { return static_cast<unsigned>(c * 255.0); };
    // "#RRGGBB" plus its terminator fills exactly 8 bytes; the & 0xFF keeps each channel at two
    // hex digits even when a value above 1 overflows.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", channel(m.surfaceColor.red) & 0xFF,
                  channel(m.surfaceColor.green) & 0xFF, channel(m.surfaceColor.blue) & 0xFF);
    // Opacity is 1 − transparency. std::to_string prints six decimals, which sets the 1e-6
    // tolerance on alpha below.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Material><Name>" + m.name.ToCStr() +
           "</Name><Type>Custom</Type><Opacity>" + std::to_string(1.0 - m.transparency) +
           "</Opacity><DiffuseColor>" + colour +
           "</DiffuseColor><EmissiveColor>#000000</EmissiveColor></Material>";
}

class ReceivedScene : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Bridge(), nullptr) << dlerror();
        CALL(ZorviStandin_Reset)();
        std::string pattern = (fs::temp_directory_path() / "received_XXXXXX").string();
        folder = mkdtemp(pattern.data());
        session = CALL(CreateSession)();
    }
    void TearDown() override { fs::remove_all(folder); }

    // Uses EXPECT rather than ASSERT, so a failed write or load still returns a model, which may
    // be empty, and the caller's own checks then fail.
    tinygltf::Model Written() {
        // Through the command-line host's own handle on the library: the same instance.
        hostsim::Bridge controls(fs::read_symlink("/proc/self/exe").parent_path() / "ZorviPlugin.so");
        EXPECT_TRUE(controls.WriteReceivedGlb(session, folder / "received.glb"));
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        EXPECT_TRUE(loader.LoadBinaryFromFile(&model, &error, &warning, (folder / "received.glb").string()))
            << error;
        return model;
    }

    fs::path folder;
    int64_t session = 0;
};

// Scene settings are set here, so positions go out unscaled with unitsPerMetre 1.
TEST_F(ReceivedScene, TheDemoModelSentElementByElementLinesUpWithTheSource) {
    auto project = hostsim::ReadGltfProject(kModel);
    CALL(ZorviSetSceneSettings)(session, 100.0f, 3, 0);
    for (const auto& material : project.model->materials) {
        auto name = U16(material->name.ToCStr()), xml = U16(MaterialXml(*material));
        CALL(AddMaterial)(session, name.c_str(), xml.c_str());
    }
    const auto& elements = project.model->elements;
    // A node that is deleted is dropped; one sent again replaces the earlier.
    SendNode(session, "gone", {{"", {{0, 0, 100}, {1, 0, 100}, {0, 1, 100}}}});
    // A throwaway triangle under the first element's key; the full send below must replace it
    // rather than add to it.
    SendNode(session, elements[0].guid.ToString(), {{"", {{50, 50, 50}, {51, 50, 50}, {50, 51, 50}}}});
    CALL(MaxDeleteNode)(session, u"gone");
    for (const auto& element : elements)
        SendNode(session, element.guid.ToString(), WorldLists(*project.model, element));
    // The session is destroyed before the scene is written, so the received scene must outlive its
    // session.
    CALL(DestroySession)(session);

    tinygltf::Model written = Written();
    auto source = gltf_fixture::ReadWorld(kModel);
    auto received = gltf_fixture::ReadWorld(folder / "received.glb");
    EXPECT_EQ(received.triangles, source.triangles);
    // Both the node order and each node's bounding box per axis must match the source, within
    // 1e-4.
    ASSERT_EQ(received.order.size(), elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        std::string key = elements[i].guid.ToString();
        ASSERT_EQ(received.order[i], key);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(received.nodes[key].min[axis], source.nodes[key].min[axis], 1e-4)
                << key << " axis " << axis;
            EXPECT_NEAR(received.nodes[key].max[axis], source.nodes[key].max[axis], 1e-4)
                << key << " axis " << axis;
        }
    }
    // Colours come back from the material descriptions, to a 255th.
    const auto& first = *project.model->materials[0];
    auto it = std::find_if(written.materials.begin(), written.materials.end(),
                           [&](const auto& m) { return m.name == first.name.ToCStr(); });
    ASSERT_NE(it, written.materials.end());
    // Index 1 is green and index 3 is alpha in glTF's RGBA base colour factor.
    EXPECT_NEAR(it->pbrMetallicRoughness.baseColorFactor[1], first.surfaceColor.green, 1.0 / 255);
    EXPECT_NEAR(it->pbrMetallicRoughness.baseColorFactor[3], 1.0 - first.transparency, 1e-6);
}

struct UnitCase {
    const char* name;
    // In the Centimetres case, leaving out scene settings makes the bridge expect positions scaled
    // by 100.
    bool sceneSettings; // the live link's unscaled metres; without, the layer export's centimetres
    float unitsPerMetre;
};

class ReceivedUnits : public ReceivedScene, public testing::WithParamInterface<UnitCase> {};

// The first item of a written float attribute.
std::vector<float> FirstItem(const tinygltf::Model& m, const char* attribute, size_t components) {
    const auto& accessor =
        m.accessors[static_cast<size_t>(m.meshes[0].primitives[0].attributes.at(attribute))];
    const auto& view = m.bufferViews[static_cast<size_t>(accessor.bufferView)];
    std::vector<float> item(components);
    std::memcpy(item.data(), &m.buffers[0].data[view.byteOffset + accessor.byteOffset],
                components * sizeof(float));
    return item;
}

TEST_P(ReceivedUnits, AHostCornerComesBackAtItsGltfPlace) {
    if (GetParam().sceneSettings)
        CALL(ZorviSetSceneSettings)(session, 100.0f, 3, 0);
    // The host's corner (1, 2, 3) with normal (0, 1, 0) and texture coordinate (0.25, 0.5),
    // as the renderer receives it.
    const float u = GetParam().unitsPerMetre;
    // All three corners are the same point, so the triangle is degenerate; only the per-corner
    // conversion is checked. With u = 100 each corner is (200, -100, 300).
    const float positions[9] = {2 * u, -1 * u, 3 * u, 2 * u, -1 * u, 3 * u, 2 * u, -1 * u, 3 * u};
    // The host's normal (0, 1, 0) in renderer axes (y, −x, z) becomes (1, 0, 0).
    const float normals[9] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    // The v coordinate arrives negated; glTF must read back 0.5.
    const float uvs[6] = {0.25f, -0.5f, 0.25f, -0.5f, 0.25f, -0.5f};
    CALL(ZorviBeginNode)(session, u"n", kIdentity, u"n", true);
    CALL(MaxAddTriangles)(session, u"", 1, positions, normals, uvs, 2);
    CALL(ZorviEndNode)(session);

    tinygltf::Model written = Written();
    ASSERT_EQ(written.nodes.size(), 1u);
    EXPECT_EQ(written.nodes[0].name, "n");
    // In glTF: (1, 3, -2), normal (0, 0, -1), texture coordinate (0.25, 0.5).
    EXPECT_THAT(FirstItem(written, "POSITION", 3),
                testing::Pointwise(testing::FloatNear(1e-5f), std::vector<float>{1, 3, -2}));
    EXPECT_THAT(FirstItem(written, "NORMAL", 3),
                testing::Pointwise(testing::FloatNear(1e-6f), std::vector<float>{0, 0, -1}));
    EXPECT_THAT(FirstItem(written, "TEXCOORD_0", 2),
                testing::Pointwise(testing::FloatNear(1e-6f), std::vector<float>{0.25f, 0.5f}));
}

// The name lambda turns each case's name into the test suffix, for example
// AHostCornerComesBackAtItsGltfPlace/Metres.
INSTANTIATE_TEST_SUITE_P(Units, ReceivedUnits,
                         testing::Values(UnitCase{"Metres", true, 1.0f},
                                         UnitCase{"Centimetres", false, 100.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the renderer holds for the main job's check: its element nodes, then its copies, each
// with the corners it draws in glTF's places; a copy draws its prototype's triangles moved.
TEST_F(ReceivedScene, TheHeldSceneListsNodesAndCopiesWithWhatEachDraws) {
    CALL(ZorviSetSceneSettings)(session, 100.0f, 3, 0);
    const float atHostPlace[9] = {2, -1, 3, 2, -1, 3, 2, -1, 3}; // the host's (1, 2, 3), thrice
    const float atOrigin[9] = {};
    // Only the last row of this matrix carries the offset (2, −1, 3): the host's (1, 2, 3) in
    // renderer axes.
    const float toHostPlace[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, -1, 3, 1};
    auto send = [&](const char16_t* name, const float* positions, bool isElement, bool end) {
        CALL(ZorviBeginNode)(session, name, kIdentity, name, isElement);
        // Normals and texture coordinates both point at the zero array; its 9 floats cover the 6
        // texture values too.
        CALL(MaxAddTriangles)(session, u"", 1, positions, atOrigin, atOrigin, 2);
        if (end)
            CALL(ZorviEndNode)(session);
    };
    send(u"gone", atHostPlace, true, true);
    CALL(MaxDeleteNode)(session, u"gone");
    send(u"A", atHostPlace, true, true);
    send(u"p", atOrigin, false, true);
    // "q" was never sent, so the copy D has no triangles to draw and is expected to hold 0
    // corners.
    CALL(MaxDuplicateNode)(session, u"q", u"D", toHostPlace);
    // C copies the non-element "p" from the origin, moved to the host place; it is expected to
    // draw p's one triangle there.
    CALL(MaxDuplicateNode)(session, u"p", u"C", toHostPlace);
    // B's node is never ended, and it is expected to list with false in the third field, as D
    // does.
    send(u"B", atHostPlace, true, false);
    CALL(DestroySession)(session);

    hostsim::Bridge controls(fs::read_symlink("/proc/self/exe").parent_path() / "ZorviPlugin.so");
    const auto held = controls.HeldScene(session);
    std::vector<std::tuple<std::string, std::string, bool, size_t>> listed;
    for (const auto& node : held)
        listed.emplace_back(node.name, node.copyOf, node.whole, node.corners.size() / 9);
    EXPECT_EQ(listed,
              (std::vector<std::tuple<std::string, std::string, bool, size_t>>{
                  {"A", "", true, 1}, {"B", "", false, 1}, {"C", "p", true, 1}, {"D", "q", false, 0}}));
    const std::vector<float> inGltf = {1, 3, -2, 1, 3, -2, 1, 3, -2};
    // Index 0 is A and index 2 is C: the element drawn in place and the copy moved there must land
    // on the same glTF corners.
    for (size_t i : {0u, 2u})
        EXPECT_THAT(held.at(i).corners, testing::Pointwise(testing::FloatNear(1e-5f), inGltf))
            << held.at(i).name;
    // session + 100 was never created, so nothing is held for it.
    EXPECT_TRUE(controls.HeldScene(session + 100).empty());
}

TEST_F(ReceivedScene, AnUnknownSessionWritesNothing) {
    // An unknown session must report failure and must also leave no file behind.
    EXPECT_FALSE(CALL(ZorviStandin_WriteReceivedGlb)(session + 100, (folder / "none.glb").c_str()));
    EXPECT_FALSE(fs::exists(folder / "none.glb"));
}

} // namespace
