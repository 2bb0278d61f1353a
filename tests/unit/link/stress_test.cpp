// Many textured elements sent from eight threads at once: a bridge that keeps one open
// node per session must never see two elements' node sequences interleave.
#include "unit/link/live_link_fixture.h"

#include <tbb/global_control.h>

namespace {

class LiveLinkStress : public LiveLinkFixture {
protected:
    static hostsim::GeneratedModelOptions Options(Int32 changedElements) {
        return {.elements = 2000,
                .polygonsPerElement = 6,
                .materials = 4,
                .texturedMaterials = 2,
                .textureSize = 4,
                .changedElements = changedElements};
    }
};

TEST_F(LiveLinkStress, TwoThousandTexturedElementsOnEightThreads) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
    ModelerAPI::Model model = hostsim::GenerateModel(Options(0));
    ASSERT_TRUE(Pass(3, model));
    // Every element changed: each is deleted and sent again under the same lock.
    ModelerAPI::Model changed = hostsim::GenerateModel(Options(2000));
    ASSERT_TRUE(Pass(-2, changed));

    const auto received = Received();
    ASSERT_EQ(received["nodes"].size(), 4000u);
    EXPECT_EQ(received["deleted"].size(), 2000u);
    std::set<std::string> materials;
    for (const auto& material : received["materials"])
        materials.insert(material["name"].get<std::string>());
    for (const auto& node : received["nodes"]) {
        ASSERT_TRUE(node["ended"]);
        ASSERT_EQ(node["triangles"].size(), 6u) << node["name"];
        for (const auto& list : node["triangles"])
            ASSERT_TRUE(materials.contains(list["material"].get<std::string>())) << list["material"];
    }
    EXPECT_TRUE(materials.contains("Material 1 - Texture 1"));
    EXPECT_EQ(received["strayTriangles"], 0);
}

} // namespace
