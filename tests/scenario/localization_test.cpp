// The menu items' texts in the host's language, set at start-up.
#include "scenario/scenario_fixture.h"
#include "win/files.h"

#include <fmt/format.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The table order in which the eleven items are registered and their texts are set.
const std::vector<int16_t> kMenuOrder = {32509, 32505, 32515, 32507, 32510, 32514,
                                         32502, 32501, 32506, 32503, 32513};

class MenuTexts : public ScenarioTest {
protected:
    // The texts the host's menu shows, in registration order.
    std::vector<std::string> Shown() const {
        // Reads each registered menu's shown text, not the raw item text given at registration.
        std::vector<std::string> texts;
        for (const auto& menu : host.menus) texts.push_back(menu.text);
        return texts;
    }

    // Starts the build; answers what the start-up wrote to standard error.
    // What start-up says on standard error about the language files (the missing sync-mode
    // file is reported there too, and left out here).
    std::string StartUp() {
        // Captures standard error around StartUp, which must answer NoError, and keeps every line
        // except those naming zorvi_config.json.
        CaptureStderr();
        EXPECT_EQ(addon->StartUp(host), NoError);
        std::istringstream said(GetCapturedStderr());
        std::string kept;
        for (std::string line; std::getline(said, line);)
            if (line.find("zorvi_config.json") == std::string::npos) kept += line + '\n';
        return kept;
    }
};

struct LanguageCase {
    const char16_t* language;
    std::vector<std::string> texts;
    // Names each case by its first menu text.
    friend void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.texts.front(); }
};

class MenuLanguage : public MenuTexts, public ::testing::WithParamInterface<LanguageCase> {};

// With the language file present, start-up writes nothing to standard error; GER shows the English
// texts, and an empty language name shows the built-in default texts.
TEST_P(MenuLanguage, ShowsTheTextsOfTheHostsLanguage) {
    Load();
    host.language = GetParam().language;
    EXPECT_EQ(StartUp(), "");
    EXPECT_EQ(Shown(), GetParam().texts);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, MenuLanguage,
    ::testing::Values(LanguageCase{u"USA",
                                   {"Start Zorvi Render", "Sync Once", "Live Sync", "Sync View", "Sync Cameras",
                                    "Sync Lights", "Export", "Settings", "About", "Help", "Zorvi Toolbar"}},
                      LanguageCase{u"GER",
                                   {"Start Zorvi Render", "Sync Once", "Live Sync", "Sync View", "Sync Cameras",
                                    "Sync Lights", "Export", "Settings", "About", "Help", "Zorvi Toolbar"}},
                      LanguageCase{u"CHI",
                                   {"启动Zorvi渲染器", "单次发送", "实时同步", "同步视角", "同步相机", "同步灯光",
                                    "导出", "设置", "关于", "帮助", "Zorvi工具栏"}},
                      LanguageCase{u"",
                                   {"StartZorviRender", "SyncOnce", "Vellio", "SyncView", "SyncScene", "SyncLight",
                                    "Export", "Setting", "About", "Help", "ZorviToolbar"}}));

TEST_F(MenuTexts, WithoutLanguageFilesEachItemReportsTheFileAndShowsItsDefault) {
    Load();
    // With USA.json removed, each of the eleven items reports the missing file separately, the
    // path written as the host executable's path plus "/../AddOns/ZORVIC/USA.json", and shows its
    // default text.
    fs::remove(sandbox.dataDir / "USA.json");
    std::string expected;
    for (int i = 0; i < 11; ++i)
        expected += "Failed to open file: " + sandbox.hostExe.string() + "/../AddOns/ZORVIC/USA.json\n";
    EXPECT_EQ(StartUp(), expected);
    EXPECT_EQ(Shown().front(), "StartZorviRender");
    EXPECT_EQ(Shown().back(), "ZorviToolbar");
}

TEST_F(MenuTexts, AreSetInTableOrderAfterAllLookups) {
    Load();
    StartUp();
    std::vector<std::string> calls;
    for (const auto& line : journal::Texts("host"))
        if (line.starts_with("GetApplicationInfo") || line.starts_with("SetMenuItemText")) calls.push_back(line);
    // Expects 22 journaled calls: eleven GetApplicationInfo lookups first, then eleven
    // SetMenuItemText calls in kMenuOrder with item index 1 and the shown text in quotes, so no
    // text is set before every lookup has run.
    ASSERT_EQ(calls.size(), 22u);
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(calls[i], "GetApplicationInfo USA");
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(calls[11 + i], fmt::format("SetMenuItemText {} 1 \"{}\"", kMenuOrder[i], Shown()[i]));
}

TEST_F(MenuTexts, ComeFromTheFirstFolderListedWithTheMarker) {
    Load();
    fs::path first = sandbox.AddMarkerFolder("Earlier");
    fs::create_directories(first / "ZORVIC");
    // This file defines only the Export text; the other items fall back to their defaults, not to
    // the AddOns file's texts, as 32509 shows.
    std::ofstream(first / "ZORVIC" / "USA.json") << R"({"kExport": {"Export": "Export from Earlier"}})";
    win::SetListingOrder(sandbox.programDir.string(), {"Earlier", "AddOns"});
    StartUp();
    EXPECT_EQ(host.Menu(32502)->text, "Export from Earlier");
    EXPECT_EQ(host.Menu(32509)->text, "StartZorviRender");
}

TEST_F(MenuTexts, AMalformedLanguageFileDoesNotStopTheStartUp) {
    Load();
    // A truncated JSON document: each item writes one error line (eleven in all) and keeps its
    // default text, and all eleven handlers are still installed.
    std::ofstream(sandbox.dataDir / "USA.json") << R"({"kExport": )";
    std::string err = StartUp();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 11) << err;
    EXPECT_EQ(Shown().front(), "StartZorviRender");
    EXPECT_EQ(host.handlerOrder.size(), 11u);
}

} // namespace
