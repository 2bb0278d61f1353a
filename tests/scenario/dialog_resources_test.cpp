// The dialog resources each build ships.
#include "scenario/scenario_fixture.h"

namespace {

TEST_F(ScenarioTest, TheBuildForHost22ShipsItsOwnButtonLayouts) {
    // Each call loads one build, gives the host its imported function addresses, parses its GSDG
    // resource as JSON and unloads it again, then returns the rect of one item of one dialog.
    auto rect = [&](const std::string& build, const char* dialog, const char* item) {
        Load(build).SetImportedFuncAddrs(host);
        auto layouts = nlohmann::json::parse(RS::ResourceJson(host.AddonResources(), "GSDG"));
        addon->Unload();
        return layouts[dialog]["items"][item]["rect"].get<std::vector<int>>();
    };
    EXPECT_EQ(rect("zorvic_29_en", "32611", "1"), (std::vector<int>{168, 80, 64, 32}));
    // The same item in both builds has different rects, so each build reads its own layouts.
    EXPECT_EQ(rect("zorvic_22_ch", "32611", "1"), (std::vector<int>{168, 78, 64, 36}));
    EXPECT_EQ(rect("zorvic_22_ch", "32611", "2"), (std::vector<int>{55, 30, 220, 50}));
    EXPECT_EQ(rect("zorvic_22_ch", "32625", "1"), (std::vector<int>{0, 0, 32, 32}));
}

} // namespace
