// Every menu command of the two build families, chosen from the menu and from its palette item:
// what item index 1 does, and that both ways leave the same journal.
#include "scenario/syncing_fixture.h"

#include "build/help_pages.h"
#include "hostsim/view3d.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <regex>

namespace {

namespace fs = std::filesystem;
namespace user = scripted_user;

constexpr short kPalette = 32625;
constexpr int16_t kStart = 32509;

// One host run of a build, started in a saved project with its 3D window active and the
// update message of the first start closed: the state every row begins from.
struct World {
    explicit World(const std::string& build) : build(build) {
        sandbox.InstallBridge();
        addon = std::make_unique<hostsim::Addon>(sandbox.InstallAddon(build));
        addon->StartUp(host);
        bridge = std::make_unique<hostsim::Bridge>(sandbox.programDir / "ZorviPlugin.so");
        user::ExpectDialog(32610, {user::Click(1)});
        host.ChooseMenuItem(kStart, 2);
        bridge->SetVersionText(u"2.7");
        host.activeWindowType = Host3DWindow;
        host.project.untitled = false;
        host.project.file = u"/projects/house.pln";
        host.model = SquaresModel({0, 0});
        host.cameras = {hostsim::CameraAt({1, 2, 1.5}, {4, 6, 1.5}),
                        hostsim::CameraAt({0, 0, 1.5}, {1, 1, 1.5})};
    }
    ~World() { addon->Unload(); }

    bool Checked(int16_t menu) { return (host.Menu(menu)->flags & HostMenuItemChecked) != 0; }

    std::string build;
    hostsim::Sandbox sandbox;
    hostsim::Host host;
    std::unique_ptr<hostsim::Addon> addon;
    std::unique_ptr<hostsim::Bridge> bridge;
};

struct Row {
    const char* name;
    int16_t menu;
    short paletteItem; // 0: the palette has no item for the command
    // Menu commands chosen before the journal is cleared.
    std::vector<int16_t> before;
    // The user's answers to what the command shows, given the world it runs in.
    std::function<void(World&)> answers;
    // Journal lines of the command that show its effect, in order (a line matches when it
    // contains the text); "29:" or "22:" in front limits one to that host.
    std::vector<std::string> effect;
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

const std::vector<Row> kRows = {
    {"Start",
     32509,
     1,
     {},
     nullptr,
     {"StartLinkZorviRender", "ZorviInitMeshSyncClient", "SetMenuItemFlags 32509 1 0x2", "GetModel3D",
      "ZorviSendProcessed", "SetMenuItemFlags 32507 1 0x2"}},
    {"Stop",
     32509,
     1,
     {32509},
     nullptr,
     {"DestroySession 1", "RunNamedCommand \"Stop Sync Function\"", "SetMenuItemFlags 32509 1 0x0"}},
    {"SyncOnceInLive", 32505, 2, {32509}, nullptr, {}},
    {"SyncOnceInOnce", 32505, 2, {32509, 32515}, nullptr, {"GetModel3D", "ZorviSendProcessed 1"}},
    {"LiveMode", 32515, 3, {32509}, nullptr, {"SetMenuItemFlags 32515 1 0x0"}},
    {"SceneSync",
     32507,
     4,
     {},
     nullptr,
     {"RunNamedCommand \"Scene Sync Function\"", "SetMenuItemFlags 32507 1 0x2"}},
    {"Cameras", 32510, 5, {32509}, nullptr, {"AddScene 1", "AddScene 1", "SendScenes 1"}},
    {"Lights",
     32514,
     6,
     {32509},
     [](World&) { user::ExpectDialog(32617, {user::Accept()}); },
     {"SendLightsDataXml 1", "show 32617"}},
    {"Export",
     32502,
     7,
     {},
     [](World& w) {
         if (w.build == "zorvic_29_en")
             user::ExpectDialog(32609, {user::Click(3)});
         user::ExpectFileChoice(GS::UniString((w.sandbox.root / "house.zorvia").u16string()));
         user::ExpectAlert(1);
     },
     {"29:show 32609", "show file dialog save", "22:access", "ExportStart 1", "house.zorvia"}},
    {"Settings",
     32501,
     8,
     {},
     [](World&) { user::ExpectDialog(32608, {user::Cancel()}); },
     {"RunNamedCommand \"Settings Function\"", "show 32608"}},
    {"About",
     32506,
     0,
     {},
     [](World&) { user::ExpectDialog(32600, {user::Cancel()}); },
     {"RunNamedCommand \"AboutZORVIC Function\"", "1.2.0.0002"}},
    {"Help",
     32503,
     0,
     {},
     nullptr,
     {"RunNamedCommand \"Online Help Function\"", std::string("29:ShellExecuteW open \"") + kEnglishHelpPage,
      std::string("22:ShellExecuteW open \"") + kChineseHelpPage}},
    {"Palette",
     32513,
     0,
     {},
     nullptr,
     {"RunNamedCommand \"Show ZORVIC Palette Function\"", "palette 32625 hide",
      "SetMenuItemFlags 32513 1 0x0"}},
};

// The journal with the host run's own folder written as "<root>".
std::vector<std::string> Journal(const World& world) {
    std::vector<std::string> lines;
    const std::string root = world.sandbox.root.string();
    // The export's working folder, its part archive and the cameras' ids differ from run to run.
    static const std::regex unstable("\\.zorvia-[0-9a-f]+|\\.zorvia\\.[0-9a-f]{8}|"
                                     "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    for (auto record : journal::Records()) {
        for (size_t at; (at = record.text.find(root)) != std::string::npos;)
            record.text.replace(at, root.size(), "<root>");
        lines.push_back(std::regex_replace(record.source + ": " + record.text, unstable, "<id>"));
    }
    return lines;
}

class MenuCommands : public ::testing::TestWithParam<std::tuple<const char*, Row>> {
protected:
    // Runs the row in a fresh host run, from the menu or from the palette.
    std::vector<std::string> Run(bool fromPalette) {
        const auto& [build, row] = GetParam();
        World world(build);
        for (int16_t menu : row.before)
            world.host.ChooseMenuItem(menu);
        if (row.answers)
            row.answers(world);
        journal::Clear();
        if (fromPalette)
            world.host.ClickPaletteItem(kPalette, row.paletteItem);
        else
            EXPECT_EQ(world.host.ChooseMenuItem(row.menu), NoError);
        auto lines = Journal(world);
        lines.erase(lines.begin()); // the choice or the click itself
        return lines;
    }
};

// The effect lines, in order, with those of the other host dropped.
bool ShowsEffect(const std::vector<std::string>& lines, const std::string& build,
                 std::vector<std::string> effect) {
    const std::string host = build == "zorvic_22_ch" ? "22:" : "29:";
    auto line = lines.begin();
    for (auto& text : effect) {
        if (text.size() > 3 && text[2] == ':' && std::isdigit(text[0])) {
            if (!text.starts_with(host))
                continue;
            text.erase(0, 3);
        }
        line = std::find_if(line, lines.end(),
                            [&](const std::string& l) { return l.find(text) != std::string::npos; });
        if (line == lines.end())
            return false;
        ++line;
    }
    return true;
}

TEST_P(MenuCommands, ItemOneHasItsEffectTheSameFromMenuAndPalette) {
    const auto& [build, row] = GetParam();
    const auto menu = Run(false);
    EXPECT_TRUE(ShowsEffect(menu, build, row.effect)) << ::testing::PrintToString(menu);
    if (row.effect.empty())
        EXPECT_TRUE(menu.empty()) << ::testing::PrintToString(menu);
    if (std::get<1>(GetParam()).paletteItem != 0)
        EXPECT_EQ(Run(true), menu);
}

INSTANTIATE_TEST_SUITE_P(Builds, MenuCommands,
                         ::testing::Combine(::testing::Values("zorvic_29_en", "zorvic_22_ch"),
                                            ::testing::ValuesIn(kRows)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).name) +
                                    (std::string(std::get<0>(info.param)) == "zorvic_22_ch" ? "22" : "29");
                         });

} // namespace
