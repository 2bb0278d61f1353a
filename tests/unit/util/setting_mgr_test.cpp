// The settings file in the user's application-data folder, and its failures.
#include "file_text.h"
#include "hostsim/sandbox.h"
#include "util/logging.h"
#include "util/setting_mgr.h"
#include "win/faults.h"
#include "win/known_folders.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// The saved file must equal SettingsXml's output exactly: this declaration and a newline, then the
// whole tree on one line with no trailing newline.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::string SettingsXml(const std::string& folder) {
    return kDeclaration + "<Settings><TextureFolder><Custom>" + folder +
           "</Custom></TextureFolder></Settings>";
}

class Settings : public ::testing::Test {
protected:
    // The body runs after the members are built, and log is declared after sandbox because its
    // path comes from sandbox.root.
    Settings() { CreateLogger(log.string()); }

    fs::path Folder() const { return sandbox.roamingAppData / "ZORVIC"; }
    fs::path File() const { return Folder() / "zorvic_archicad_settings.xml"; }
    // The default texture folder sits beside the settings file in the ZORVIC folder.
    std::string DefaultFolder() const { return (Folder() / "zorvi_pics").string(); }

    void Store(const std::string& content) {
        fs::create_directories(Folder());
        std::ofstream(File(), std::ios::binary) << content;
    }

    // The log's lines, each reduced to its level, function and message.
    std::vector<std::string> LogLines() {
        spdlog::default_logger()->flush();
        std::vector<std::string> lines;
        for (const auto& line : ReadLines(log)) {
            // The first "] [" closes the timestamp, so the three characters after its start lead
            // to the level letter.
            size_t level = line.find("] [") + 3;
            size_t function = line.find('#') + 1;
            size_t message = line.find("> ", function);
            lines.push_back(line.substr(level, 1) + " " + line.substr(function, message - function) + " " +
                            line.substr(message + 2));
        }
        return lines;
    }

    hostsim::Sandbox sandbox;
    fs::path log = sandbox.root / "ac.log";
};

TEST_F(Settings, TheApplicationDataFolderComesFromTheShell) {
    EXPECT_EQ(GetAppDataFolder(), sandbox.roamingAppData.u16string());
    EXPECT_EQ(SettingMgr::getSettingFilePath(), File());
    // An empty shell answer gives an empty folder, with no fallback to another place.
    win::SetRoamingAppDataFolder("");
    EXPECT_EQ(GetAppDataFolder(), u"");
}

struct QueryCase {
    const char* name;
    std::vector<uint32_t> failingTypes;
    bool found;
    friend void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }
};

class AppDataQuery : public Settings, public ::testing::WithParamInterface<QueryCase> {};

// The current path first, the default path when that fails.
TEST_P(AppDataQuery, FallsBackToTheDefaultPath) {
    // Each listed query type is made to fail. When only the default query fails, the current one
    // still answers; when both fail, the folder is empty.
    for (uint32_t type : GetParam().failingTypes)
        win::InjectFolderQueryFault(type);
    EXPECT_EQ(GetAppDataFolder(), GetParam().found ? sandbox.roamingAppData.u16string() : u"");
}

INSTANTIATE_TEST_SUITE_P(
    Types, AppDataQuery,
    ::testing::Values(QueryCase{"current", {}, true},
                      QueryCase{"default_after_current_failed", {win::SHGFP_TYPE_CURRENT}, true},
                      QueryCase{"current_without_default", {win::SHGFP_TYPE_DEFAULT}, true},
                      QueryCase{"none", {win::SHGFP_TYPE_CURRENT, win::SHGFP_TYPE_DEFAULT}, false}),
    [](const auto& info) { return info.param.name; });

// The host's current folder is its program folder: nothing may land there.
TEST_F(Settings, WithoutAnApplicationDataFolderNoFileIsReadOrWritten) {
    win::SetRoamingAppDataFolder("");
    // With no application-data folder, a relative path would resolve under the current folder,
    // which is why this exact place is checked.
    const fs::path relative = fs::current_path() / "ZORVIC" / "zorvic_archicad_settings.xml";
    EXPECT_EQ(SettingMgr::getSettingFilePath(), fs::path());
    EXPECT_FALSE(SettingMgr::setTextureFolder("D:/pics"));
    // The failed save leaves no ZORVIC folder behind in the current folder.
    EXPECT_FALSE(fs::exists(relative.parent_path()));
    EXPECT_EQ(LogLines(),
              std::vector<std::string>{"E SettingMgr::setTextureFolder <unspecified file>: write error"});

    // A file placed in that relative folder is then neither read nor changed.
    fs::create_directories(relative.parent_path());
    std::ofstream(relative, std::ios::binary) << SettingsXml("D:/relative");
    EXPECT_NE(SettingMgr::getTextureFolder(), "D:/relative");
    EXPECT_EQ(ReadFile(relative), SettingsXml("D:/relative"));
}

TEST_F(Settings, WithoutAFileTheDefaultFolderComesSilently) {
    // With no file, the default folder is returned, and it is not created on the way.
    EXPECT_EQ(SettingMgr::getTextureFolder(), DefaultFolder());
    EXPECT_FALSE(fs::exists(Folder() / "zorvi_pics"));
    EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

TEST_F(Settings, AnUnreadableFileGivesTheDefaultFolderSilently) {
    Store(SettingsXml("D:/pics"));
    // A file that cannot be opened is treated like a missing one: default folder and no log line,
    // unlike a file that opens but does not parse.
    win::InjectFault(win::Fault::OpenForRead, File().string());
    EXPECT_EQ(SettingMgr::getTextureFolder(), DefaultFolder());
    EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

struct StoredCase {
    const char* name;
    std::string content;
    std::string folder;     // empty with a log line: the default folder
    std::string logMessage; // empty: nothing logged
    friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
};

class StoredSettings : public Settings, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredSettings, GiveTheStoredFolderOrTheDefaultWithALine) {
    const StoredCase& c = GetParam();
    Store(c.content);
    // Only when a log line is expected does the folder fall back to the default; an empty folder
    // field with no line is a stored empty value.
    bool fallback = !c.logMessage.empty();
    EXPECT_EQ(SettingMgr::getTextureFolder(), fallback ? DefaultFolder() : c.folder);
    std::vector<std::string> expected;
    if (fallback) expected.push_back("E SettingMgr::getTextureFolder " + c.logMessage);
    EXPECT_EQ(LogLines(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoredSettings,
    ::testing::Values(StoredCase{"stored", SettingsXml("D:/pics"), "D:/pics", ""},
                      StoredCase{"empty_folder", SettingsXml(""), "", ""},
                      StoredCase{"blanks_kept", SettingsXml(" D:/pics \t"), " D:/pics \t", ""},
                      StoredCase{"entities", SettingsXml("C:/A&amp;B &lt;1&gt;"), "C:/A&B <1>", ""},
                      StoredCase{"without_declaration",
                                 "<Settings><TextureFolder><Custom>E:/t</Custom></TextureFolder></Settings>",
                                 "E:/t", ""},
                      StoredCase{"missing_key", kDeclaration + "<Settings><TextureFolder/></Settings>", "",
                                 "Unkown exception."},
                      StoredCase{"other_root", kDeclaration + "<Options><Custom>D:/pics</Custom></Options>",
                                 "", "Unkown exception."},
                      StoredCase{"broken", kDeclaration + "<Settings><TextureFolder><Custom>D:/pics</Custom>",
                                 "", "<unspecified file>(2): unexpected end of data"},
                      StoredCase{"not_xml", "texture=D:/pics", "", "<unspecified file>(1): expected <"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Settings, ANonAsciiFolderRoundTrips) {
    // Ampersand and angle brackets must be escaped on write and decoded on read; the four-byte
    // UTF-8 character and "%s" must come back unchanged.
    const std::string folder = "D:/纹理/Ünïcode \xF0\x9F\x8F\xA0 100%s & <x>";
    ASSERT_TRUE(SettingMgr::setTextureFolder(folder));
    EXPECT_EQ(SettingMgr::getTextureFolder(), folder);
    EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

TEST_F(Settings, SavingMakesTheMissingFolderAndWritesOnlyTheKey) {
    // The settings folder is created by the first save; the second save replaces the first
    // completely.
    ASSERT_FALSE(fs::exists(Folder()));
    ASSERT_TRUE(SettingMgr::setTextureFolder("D:/first"));
    ASSERT_TRUE(SettingMgr::setTextureFolder("D:/second"));
    EXPECT_EQ(ReadFile(File()), SettingsXml("D:/second"));
}

TEST_F(Settings, SavingReplacesAnyOtherContent) {
    // The Other element is not kept: a save writes the whole file anew from the one key.
    Store(kDeclaration +
          "<Settings><Other>1</Other><TextureFolder><Custom>D:/old</Custom></TextureFolder></Settings>");
    ASSERT_TRUE(SettingMgr::setTextureFolder("D:/new"));
    EXPECT_EQ(ReadFile(File()), SettingsXml("D:/new"));
}

// Each failure strikes a save over an older file, except where the folder is missing.
struct WriteFailure {
    const char* name;
    bool keepsOldFile;
    void (*inject)(const fs::path& folder, const fs::path& file);
    friend void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }
};

class FailedSave : public Settings, public ::testing::WithParamInterface<WriteFailure> {};

// Whole or not at all: the older file stays byte for byte, and no temporary file is left.
TEST_P(FailedSave, AnswersFalseWithALineAndKeepsTheOldFile) {
    // Only folder_not_made starts with no old file, because its folder cannot exist.
    if (GetParam().keepsOldFile)
        Store(SettingsXml("D:/old"));
    GetParam().inject(Folder(), File());
    EXPECT_FALSE(SettingMgr::setTextureFolder("D:/pics"));
    EXPECT_EQ(LogLines(),
              std::vector<std::string>{"E SettingMgr::setTextureFolder <unspecified file>: write error"});
    win::ClearFaults();
    if (GetParam().keepsOldFile) {
        EXPECT_EQ(ReadFile(File()), SettingsXml("D:/old"));
        // Exactly one entry, the settings file, shows that no temporary file was left in the
        // folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
    } else {
        // With the folder never made, a failed save must leave no file at all.
        EXPECT_FALSE(fs::exists(File()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedSave,
    ::testing::Values(WriteFailure{"folder_not_writable", true,
                                   [](const fs::path& folder, const fs::path&) {
                                       // Opening for write fails inside the settings folder, so
                                       // the new text never reaches disk.
                                       win::InjectFault(win::Fault::OpenForWrite, folder.string() + "/");
                                   }},
                      WriteFailure{"folder_not_made", false,
                                   [](const fs::path& folder, const fs::path&) {
                                       // Creating the settings folder fails, so there is nowhere
                                       // to write.
                                       win::InjectFault(win::Fault::CreateFolder, folder.string());
                                   }},
                      // The disk fills while the text is written: only the close shows it.
                      WriteFailure{"disk_full", true,
                                   [](const fs::path& folder, const fs::path&) {
                                       win::InjectFault(win::Fault::Write, folder.string() + "/");
                                   }},
                      WriteFailure{"not_renamed", true,
                                   [](const fs::path& folder, const fs::path&) {
                                       // The write succeeds but the final rename does not, so the
                                       // old file must survive and the written copy must be
                                       // removed.
                                       win::InjectFault(win::Fault::Rename, folder.string() + "/");
                                   }}),
    [](const auto& info) { return info.param.name; });

} // namespace
