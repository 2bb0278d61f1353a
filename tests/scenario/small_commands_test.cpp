// The help and palette commands of a loaded build, and the palette over the add-on's life.
#include "scenario/scenario_fixture.h"

#include "build/help_pages.h"

namespace {

// The palette's id, the same one that appears in the journal lines "palette 32625 ...".
constexpr short kPalette = 32625;

std::vector<std::string> ShellCalls() {
    // The "win" journal holds the shell calls, such as the ShellExecuteW line the help command
    // makes.
    return journal::Texts("win");
}

struct HelpCase {
    const char* build;
    const char* address;
    friend void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.build; }
};

class HelpCommand : public ScenarioTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpCommand, OpensTheBuildsHelpPageOnlyForItemOne) {
    Load(GetParam().build).StartUp(host);
    // The journal is cleared after StartUp, so only the help command's own shell calls count.
    journal::Clear();
    EXPECT_EQ(host.ChooseMenuItem(32503, 2), NoError);
    EXPECT_TRUE(ShellCalls().empty());
    EXPECT_EQ(host.ChooseMenuItem(32503), NoError);
    EXPECT_EQ(ShellCalls(),
              std::vector<std::string>{std::string("ShellExecuteW open \"") + GetParam().address + "\" 1"});
    // Both choices are recorded by name, including item 2, which opens no page.
    EXPECT_EQ(host.namedCommands, (std::vector<std::string>{"Online Help Function", "Online Help Function"}));
}

INSTANTIATE_TEST_SUITE_P(Builds, HelpCommand,
                         ::testing::Values(HelpCase{"zorvic_29_en", kEnglishHelpPage},
                                           HelpCase{"zorvic_26_en", kEnglishHelpPage},
                                           HelpCase{"zorvic_29_ch", kChineseHelpPage},
                                           HelpCase{"zorvic_22_ch", kChineseHelpPage}));

TEST_F(ScenarioTest, StartUpShowsThePaletteAndChecksItsMenuItem) {
    Load().StartUp(host);
    auto palette = host.Palette(kPalette);
    ASSERT_TRUE(palette);
    EXPECT_TRUE(palette->visible);
    EXPECT_EQ(host.Menu(32513)->flags, HostMenuItemChecked);
    EXPECT_TRUE(journal::Contains("dialog", "palette 32625 show -32768"));
}

TEST_F(ScenarioTest, StartUpHidesThePaletteWhenTheHostKeptItsItemChecked) {
    auto& a = Load();
    // The startup steps run one by one so that the host can set the palette item's checked flag
    // after RegisterInterface and before Initialize.
    a.ExportRecord();
    a.SetImportedFuncAddrs(host);
    a.CheckEnvironment(a.environment);
    a.RegisterInterface();
    host.Menu(32513)->flags = HostMenuItemChecked;
    // Initialize treats the checked item as a toggle: it hides the palette and clears the flag.
    EXPECT_EQ(a.Initialize(), NoError);
    EXPECT_FALSE(host.Palette(kPalette)->visible);
    EXPECT_EQ(host.Menu(32513)->flags, 0);
}

TEST_F(ScenarioTest, ThePaletteCommandHidesAndShowsThePaletteRefreshed) {
    Load().StartUp(host);
    EXPECT_EQ(host.ChooseMenuItem(32513), NoError);
    EXPECT_FALSE(host.Palette(kPalette)->visible);
    EXPECT_EQ(host.Menu(32513)->flags, 0);

    host.Menu(32502)->flags = HostMenuItemDisabled;
    // Choosing item 2 neither shows the palette nor changes the flag. The next item-1 choice shows
    // it.
    EXPECT_EQ(host.ChooseMenuItem(32513, 2), NoError);
    EXPECT_FALSE(host.Palette(kPalette)->visible);
    EXPECT_EQ(host.ChooseMenuItem(32513), NoError);
    auto palette = host.Palette(kPalette);
    EXPECT_TRUE(palette->visible);
    // The palette is refreshed when shown: item 7 picks up the disabled flag set on 32502 while it
    // was hidden.
    EXPECT_FALSE(palette->items.at(7).enabled);
    EXPECT_EQ(host.Menu(32513)->flags, HostMenuItemChecked);
    // Three named commands, one per choice, item 2 included.
    EXPECT_EQ(host.namedCommands, std::vector<std::string>(3, "Show ZORVIC Palette Function"));
}

// The palette lives until the add-on unloads and leaves the dialog library clean.
TEST_F(ScenarioTest, ThePaletteIsDestroyedAtUnload) {
    auto& a = Load();
    a.StartUp(host);
    // ShutDown unloads the build, so the palette is gone afterwards and the dialog journal records
    // its destruction.
    a.ShutDown();
    EXPECT_FALSE(host.Palette(kPalette));
    EXPECT_TRUE(journal::Contains("dialog", "palette 32625 destroyed"));
}

} // namespace
