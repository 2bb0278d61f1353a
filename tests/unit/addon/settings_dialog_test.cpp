// The settings command's dialog, played by the scripted user over the real settings file.
#include "addon/menu_handlers.h"
#include "addon/settings_dialog.h"
#include "captured_log.h"
#include "file_text.h"
#include "unit/addon/host_fixture.h"
#include "win/faults.h"
#include "win/known_folders.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace user = scripted_user;
using Action = user::Action;

// Text of the permission dialog 32618 as the journal shows it.
const std::string kDenied =
    "show 32618 \"Read/Write Permission Denied\" | 1 \"OK\" | 2 \"Please restart the host "
    "application with administrative privileges, or use the default texture folder.\"";

// The exact bytes the add-on writes; an empty folder is written as <Custom/>.
std::string SettingsXml(const std::string& folder) {
    std::string custom = folder.empty() ? "<Custom/>" : "<Custom>" + folder + "</Custom>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Settings><TextureFolder>" + custom +
           "</TextureFolder></Settings>";
}

class SettingsDialog : public HostFixture {
protected:
    // The add-on's folder under roaming application data, holding the settings file.
    fs::path Folder() const { return sandbox.roamingAppData / "ZORVIC"; }
    fs::path File() const { return Folder() / "zorvic_archicad_settings.xml"; }

    // The dialog as it showed, with the folder in its edit field.
    static std::string ShownWith(const std::string& folder) {
        // Item 2 is the edit field; item 3, the browse button, is not in this text but is clicked
        // to open the folder chooser; 4 saves and 5 cancels.
        return "show 32608 \"Settings\" | 1 \"Textures Folder\" | 2 \"" + folder +
               "\" | 4 \"Save\" | 5 \"Cancel\"";
    }

    // One run of the command: the user does `actions` in the dialog.
    void Run(std::vector<Action> actions) {
        // The script must be in place before the command, which shows the dialog and returns when
        // it closes.
        user::ExpectDialog(32608, std::move(actions));
        Do_Settings();
    }
};

// With no folder yet, the field shows the default picture folder under the newly made folder;
// Browse puts the chosen folder in the field and Save writes it.
TEST_F(SettingsDialog, AFirstUseMakesTheFolderShowsTheDefaultAndSavesTheChosenFolder) {
    ASSERT_FALSE(fs::exists(Folder()));
    user::ExpectDialog(32608, {user::Click(3), user::Click(4)});
    user::ExpectFolderChoice(u"D:/Textures");
    Do_Settings();
    EXPECT_TRUE(fs::is_directory(Folder()));
    // The first entry of Shown is the dialog as it opened, before the browse.
    EXPECT_EQ(Shown()[0], ShownWith((Folder() / "zorvi_pics").string()));
    EXPECT_EQ(ReadFile(File()), SettingsXml("D:/Textures"));
    EXPECT_EQ(journal::Texts("dialog").back(), "closed 32608 accept");
}

struct KeepCase {
    const char* name;
    std::vector<Action> actions;
    friend void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsLeftAlone : public SettingsDialog, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(SettingsLeftAlone, LeavesTheFileByteForByte) {
    // Laid out as the add-on never writes it, so that any rewrite shows.
    const std::string stored =
        "<?xml version=\"1.0\"?>\r\n<Settings>\r\n <TextureFolder><Custom>E:/pics</Custom>"
        "</TextureFolder>\r\n</Settings>\r\n";
    fs::create_directories(Folder());
    std::ofstream(File(), std::ios::binary) << stored;
    // Both ways type another folder first, so a save on leaving would show in the file.
    Run(GetParam().actions);
    EXPECT_EQ(ReadFile(File()), stored);
    EXPECT_EQ(journal::Texts("dialog").back(), "closed 32608 cancel");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SettingsLeftAlone,
    ::testing::Values(KeepCase{"cancel_button", {user::SetText(2, u"F:/other"), user::Click(5)}},
                      KeepCase{"close_box", {user::SetText(2, u"F:/other"), user::Cancel()}}),
    [](const auto& info) { return info.param.name; });

// When the chooser is cancelled the field keeps what was typed, and Save stores it.
TEST_F(SettingsDialog, ACancelledBrowseKeepsTheField) {
    user::ExpectDialog(32608, {user::SetText(2, u"typed/by hand"), user::Click(3), user::Click(4)});
    user::ExpectFolderCancel();
    Do_Settings();
    EXPECT_EQ(ReadFile(File()), SettingsXml("typed/by hand"));
}

// What is typed is stored as typed, and the next opening shows exactly that.
class SettingsRoundTrip : public SettingsDialog, public ::testing::WithParamInterface<const char*> {};

TEST_P(SettingsRoundTrip, StoresTheTextAsTypedAndShowsItAgain) {
    const std::string typed = GetParam();
    Run({user::SetText(2, GS::UniString(typed.c_str(), GS::CC_UTF8)), user::Click(4)});
    // A second run that only cancels shows, in the field, what the first run stored.
    Run({user::Click(5)});
    EXPECT_EQ(ReadFile(File()), SettingsXml(typed));
    EXPECT_EQ(Shown().back(), ShownWith(typed));
}

// Empty, relative, nonexistent and non-ASCII texts are all stored without any check; the empty one
// gives <Custom/> and an empty field.
INSTANTIATE_TEST_SUITE_P(Texts, SettingsRoundTrip,
                         ::testing::Values("", "relative/pics", "Z:/missing/folder",
                                           "D:/纹理/图片 \xF0\x9F\x8F\xA0"));

struct DeniedCase {
    const char* name;
    win::Fault fault;
    bool folderExists;
    friend void PrintTo(const DeniedCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsFolderDenied : public SettingsDialog, public ::testing::WithParamInterface<DeniedCase> {};

// Either the folder is there but cannot be accessed, or it is missing and cannot be made; both
// show the permission message in place of the dialog, and no file is written.
TEST_P(SettingsFolderDenied, ShowsTheMessageAndNoDialog) {
    if (GetParam().folderExists)
        fs::create_directories(Folder());
    win::InjectFault(GetParam().fault, Folder().string());
    user::ExpectDialog(32618, {user::Click(1)});
    Do_Settings();
    win::ClearFaults();
    EXPECT_EQ(Shown(), std::vector<std::string>{kDenied});
    EXPECT_FALSE(fs::exists(File()));
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsFolderDenied,
                         ::testing::Values(DeniedCase{"no_access", win::Fault::Access, true},
                                           DeniedCase{"not_creatable", win::Fault::CreateFolder, false}),
                         [](const auto& info) { return info.param.name; });

// The add-on's folder name must fit in 260 characters with its terminator; a longer one
// would be cut to some other folder.
class SettingsFolderLength : public SettingsDialog, public ::testing::WithParamInterface<size_t> {};

TEST_P(SettingsFolderLength, OnlyANameThatFitsIsUsed) {
    // An application-data folder of exactly the length asked for.
    fs::path appData = sandbox.root;
    // Each step adds a component of at most 100 'a's, with 1 left for the separator so the path
    // ends at exactly the length: a 30-character root and 251 asked give 131, then 232, then 251.
    while (appData.string().size() < GetParam()) {
        size_t missing = GetParam() - appData.string().size() - 1;
        appData /= std::string(std::min<size_t>(missing, 100), 'a');
    }
    ASSERT_EQ(appData.string().size(), GetParam());
    fs::create_directories(appData);
    win::SetRoamingAppDataFolder(appData.string());
    // The added folder part is 8 characters: 251 + 8 = 259 leaves room for the terminator in 260,
    // while 252 + 8 = 260 does not.
    bool fits = GetParam() + std::string("/ZORVIC/").size() < 260;
    if (fits)
        user::ExpectDialog(32608, {user::Click(5)});
    else
        user::ExpectDialog(32618, {user::Click(1)});
    Do_Settings();
    // The folder is made only when its name fits.
    EXPECT_EQ(fs::exists(appData / "ZORVIC"), fits);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SettingsFolderLength, ::testing::Values(251u, 252u, 259u));

TEST_F(SettingsDialog, AnUnknownApplicationDataFolderCountsAsNotWritable) {
    // An empty application data folder is treated as an unwritable one.
    win::SetRoamingAppDataFolder("");
    user::ExpectDialog(32618, {user::Click(1)});
    Do_Settings();
    EXPECT_EQ(Shown(), std::vector<std::string>{kDenied});
}

TEST_F(SettingsDialog, AFailedSaveSaysSoAndKeepsTheDialogOpen) {
    fs::create_directories(Folder());
    // With this fault Save cannot open the settings file for writing.
    win::InjectFault(win::Fault::OpenForWrite, Folder().string() + "/");
    user::ExpectDialog(
        32608, {user::SetText(2, u"D:/new"), user::Click(4), user::SetText(2, u"D:/other"), user::Click(5)});
    user::ExpectDialog(32618, {user::Click(1)});
    Do_Settings();
    win::ClearFaults();
    // The permission message comes second, after the dialog, which stays open for more edits until
    // Cancel.
    EXPECT_EQ(Shown()[1], kDenied);
    EXPECT_EQ(journal::Texts("dialog").back(), "closed 32608 cancel");
    EXPECT_FALSE(fs::exists(File()));
}

// The dialog's handler runs inside the callback guard: an error the host raises in it (here
// from its folder chooser) is logged, and the dialog and the host go on.
TEST_F(SettingsDialog, AHandlerThatThrowsIsLoggedAndTheDialogGoesOn) {
    // The chooser's error is raised when Browse is clicked; the field keeps "D:/kept", and Save
    // still stores it and closes with accept.
    CapturedLog log;
    user::ExpectDialog(32608, {user::SetText(2, u"D:/kept"), user::Click(3), user::Click(4)});
    user::ExpectFolderChooserError();
    EXPECT_NO_THROW(Do_Settings());
    EXPECT_NE(log.Text().find("[error] SettingDialog::onButtonClick: the folder dialog cannot be shown\n"),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(ReadFile(File()), SettingsXml("D:/kept"));
    EXPECT_EQ(journal::Texts("dialog").back(), "closed 32608 accept");
}

// The command runs under its host name for every item; the dialog only for the add-on's.
TEST_F(SettingsDialog, TheCommandRunsAsTheNamedHostCommand) {
    // Item index 2 runs the named command but shows no dialog; index 1 shows the settings dialog,
    // and both runs are recorded under the same command name.
    API_MenuParams params{{32501, 2}};
    EXPECT_EQ(Settings(&params), NoError);
    EXPECT_TRUE(Shown().empty());
    user::ExpectDialog(32608, {user::Click(5)});
    params.menuItemRef.itemIndex = 1;
    EXPECT_EQ(Settings(&params), NoError);
    EXPECT_EQ(host.namedCommands, (std::vector<std::string>{"Settings Function", "Settings Function"}));
    EXPECT_EQ(Shown().size(), 1u);
}

} // namespace
