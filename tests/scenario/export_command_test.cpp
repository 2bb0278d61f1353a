// The export command of each build, reached through its menu item.
#include "hostsim/model_builder.h"
#include "scenario/scenario_fixture.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace user = scripted_user;

// What a case expects the export command to show; Nothing means no dialog at all.
enum class Shows { Nothing, Not3DMessage, ExportDialog, SaveDialog };

// Expected journal lines: the dialog id and title, then each item's number and text, joined by " |
// ".
const char* const kNot3D =
    "show 32620 \"Not a 3D Window\" | 1 \"OK\" | 2 \"Please change to the 3D window and retry.\"";
const char* const kDialog =
    "show 32609 \"Export Settings\" | 1 \"Selected elements only\" | 2 \"Preserve layer "
    "structure\" | 3 \"Export\"";
const char* const kSaveDialog = "show file dialog save \"Export as ...\" | .zorvia";

// One case: the build to load, the host's active window type, whether the host has a sight, the
// menu item index chosen, and what must be shown.
struct CommandCase {
    const char* name;
    const char* build;
    int32_t window;
    bool sight;
    int16_t item;
    Shows shows;
    friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
};

class ExportCommand : public ScenarioTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ExportCommand, ShowsWhatTheBuildAndTheHostStateCallFor) {
    Load(GetParam().build).StartUp(host);
    host.activeWindowType = GetParam().window;
    // Resetting the sight leaves the host without one; the no_sight case then expects nothing to
    // be shown.
    if (!GetParam().sight)
        host.sight.reset();
    std::vector<std::string> expected;
    // Each scripted answer closes the dialog it expects by a click, a cancel or a cancelled file
    // choice, so the command returns without writing anything.
    switch (GetParam().shows) {
    case Shows::Nothing:
        break;
    case Shows::Not3DMessage:
        user::ExpectDialog(32620, {user::Click(1)});
        expected = {kNot3D};
        break;
    case Shows::ExportDialog:
        user::ExpectDialog(32609, {user::Cancel()});
        expected = {kDialog};
        break;
    case Shows::SaveDialog:
        user::ExpectFileCancel();
        expected = {kSaveDialog};
        break;
    }
    // The journal is emptied after start-up, so only what the menu choice shows is compared.
    journal::Clear();
    EXPECT_EQ(host.ChooseMenuItem(32502, GetParam().item), NoError);
    EXPECT_EQ(ShownDialogs(), expected);
    // No scripted answer may be left over: a dialog expected but never shown fails here.
    EXPECT_EQ(user::PendingAnswers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ExportCommand,
    ::testing::Values(
        CommandCase{"dialog", "zorvic_29_en", Host3DWindow, true, 1, Shows::ExportDialog},
        CommandCase{"dialog_25", "zorvic_25_en", Host3DWindow, true, 1, Shows::ExportDialog},
        CommandCase{"other_item", "zorvic_29_en", Host3DWindow, true, 2, Shows::Nothing},
        CommandCase{"floor_plan", "zorvic_29_en", HostFloorPlanWindow, true, 1, Shows::Not3DMessage},
        CommandCase{"no_sight", "zorvic_29_en", Host3DWindow, false, 1, Shows::Nothing},
        CommandCase{"save_dialog_at_once_22", "zorvic_22_ch", Host3DWindow, true, 1, Shows::SaveDialog},
        CommandCase{"floor_plan_22", "zorvic_22_ch", HostFloorPlanWindow, true, 1, Shows::Not3DMessage}),
    [](const auto& info) { return info.param.name; });

struct LayerCodeCase {
    const char* build;
    // One layer code per build; the 29 build is checked with 1 and the 26 and 25 builds with 2.
    int32_t hostCode; // the layer attribute type code of the host the build is made for
    friend void PrintTo(const LayerCodeCase& c, std::ostream* os) { *os << c.build; }
};

class LayerTypeCode : public ScenarioTest, public ::testing::WithParamInterface<LayerCodeCase> {};

// Each build reads layers with its host's type code: the layer's name reaches the archive.
TEST_P(LayerTypeCode, TheLayerNameReachesTheArchive) {
    Load(GetParam().build).StartUp(host);
    // The simulated host is told which code its layer attributes carry; the title checked below is
    // found only when the build asks with that same code.
    host.layerTypeCode = GetParam().hostCode;
    host.activeWindowType = Host3DWindow;
    hostsim::ModelBuilder builder;
    builder.AddLayer(3, "Walls");
    ModelerAPI::Data::Material plaster;
    plaster.name = GS::UniString("Plaster");
    builder.AddMaterial(plaster);
    hostsim::BodyBuilder body;
    body.AddVertex(0, 0, 0);
    body.AddVertex(1, 0, 0);
    body.AddVertex(1, 1, 0);
    body.AddPolygon(1, {{1, 2, 3}});
    // One element with a single triangle body on layer 3, so the export has geometry on a named
    // layer.
    auto& element = builder.AddElement({body.Build()});
    element.typeCode = 1;
    element.layer = 3;
    element.title = GS::UniString("Wall");
    host.model = builder.BuildData();
    const fs::path archive = sandbox.root / "layers.zorvia";
    // Item 2 ("Preserve layer structure") is checked before item 3 ("Export") is clicked; the file
    // choice then gives the archive path and the closing alert is answered with button 1.
    user::ExpectDialog(32609, {user::SetCheck(2, true), user::Click(3)});
    user::ExpectFileChoice(GS::UniString(archive.u16string()));
    user::ExpectAlert(1);
    EXPECT_EQ(host.ChooseMenuItem(32502), NoError);
    const fs::path groupInfo = sandbox.root / "groupinfo.json";
    // groupinfo.json is extracted from the archive with unzip -p into the sandbox and parsed as
    // JSON.
    std::string command = "unzip -p '" + archive.string() + "' groupinfo.json > '" + groupInfo.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(groupInfo);
    auto doc = nlohmann::json::parse(in);
    // The test expects the layer in group 1: its title is the layer's name and its id the layer
    // index 3 as a string.
    EXPECT_EQ(doc["groups"][1]["title"], "Walls");
    EXPECT_EQ(doc["groups"][1]["id"], "3");
}

INSTANTIATE_TEST_SUITE_P(Builds, LayerTypeCode,
                         ::testing::Values(LayerCodeCase{"zorvic_29_en", 1}, LayerCodeCase{"zorvic_26_en", 2},
                                           LayerCodeCase{"zorvic_25_en", 2}),
                         [](const auto& info) { return std::string(info.param.build); });

} // namespace
