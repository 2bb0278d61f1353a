// Reaching the renderer through the bridge, the installation folder and its file, the
// version test and the running test.
#include "addon/renderer_connection.h"
#include "captured_log.h"
#include "file_text.h"
#include "hostsim/bridge.h"
#include "unit/addon/host_fixture.h"
#include "win/codepage.h"
#include "win/faults.h"
#include "win/known_folders.h"

#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;
namespace user = scripted_user;

// The project path handed to every connect; the bridge journal shows it verbatim as the argument
// of the link start.
const char16_t* const kProject = u"/Projects/Villa.pln";

// Journal text of the connect failure dialog 32611: its title, item 1 the OK button and item 2 the
// message.
std::string ConnectMessage(const std::string& text) {
    return "show 32611 \"Zorvi Render could not be started\" | 1 \"OK\" | 2 \"" + text + "\"";
}

const std::string kPleaseInstall = "Please install the latest version of Zorvi Render.";
const std::string kQuitRenderMode = "Please leave the render mode of Zorvi Render or retry later.";
// Item 3, the Choose button, opens the folder chooser; item 1 closes the dialog without a choice.
const std::string kSetPathDialog =
    "show 32623 \"Set Zorvi Render Path\" | 1 \"OK\" | 2 \"Please install the latest "
    "version of Zorvi Render, or select installation folder if it has been "
    "installed.\" | 3 \"Choose\"";
// Shown after a chosen folder is refused, before the user is back in the set-path dialog.
const std::string kPathError =
    "show 32624 \"Zorvi Render Path Error\" | 1 \"OK\" | 2 \"This folder does not hold Zorvi Render. Please "
    "select "
    "the installation folder of Zorvi Render, or update Zorvi Render to the latest version and retry.\"";

class Connection : public HostFixture {
protected:
    // By default the bridge library is put into the sandbox's program folder and a simulated
    // bridge is bound to it; with false there is no bridge at all, which WithoutBridge relies on.
    explicit Connection(bool withBridge = true) {
        if (!withBridge) return;
        sandbox.InstallBridge();
        bridge = std::make_unique<hostsim::Bridge>(sandbox.programDir / "ZorviPlugin.so");
    }

    // The file that holds the renderer's installation folder, under the roaming application data
    // folder.
    fs::path InstallFile() const { return sandbox.roamingAppData / "ZORVIC" / "installation.cfg"; }

    void StoreInstallFolder(const std::string& content) {
        fs::create_directories(InstallFile().parent_path());
        // Written in binary mode so that the line ends in content reach the file byte for byte.
        std::ofstream(InstallFile(), std::ios::binary) << content;
    }

    std::string StoredInstallFolder() const { return ReadFile(InstallFile()); }

    // The installation was not found; the renderer is installed in `folder`.
    void InstallationNotFound(const std::u16string& folder = u"/opt/Zorvi") {
        // A first start result of 3 sends ConnectRenderer to the stored folder and the dialogs;
        // the bridge then answers 1 to the set-path call for folder and 0 for another folder.
        bridge->SetStartResults({3});
        bridge->SetRenderInstallFolder(folder);
    }

    std::unique_ptr<hostsim::Bridge> bridge;
};

// One start result and the message it must show; a null message means the connect succeeds without
// any dialog.
struct StartCase {
    int result;
    const char* message; // null: none
    // Names each case by its result in gtest's output.
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << "result " << c.result; }
};

class StartResult : public Connection, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartResult, ShowsItsMessage) {
    bridge->SetStartResults({GetParam().result});
    // The scripted user clicks OK in the failure dialog whenever one is expected.
    if (GetParam().message) user::ExpectDialog(32611, {user::Click(1)});
    // ConnectRenderer gives true exactly for the case without a message.
    EXPECT_EQ(ConnectRenderer(kProject), GetParam().message == nullptr);
    std::vector<std::string> shown;
    if (GetParam().message) shown.push_back(ConnectMessage(GetParam().message));
    EXPECT_EQ(Shown(), shown);
}

// Results 2 and 4 share the leave-render-mode text, and 7, 9 and -1 all fall to the unknown
// problem; 3 is not here, as it leads to the installation dialogs tested below.
INSTANTIATE_TEST_SUITE_P(
    Results, StartResult,
    ::testing::Values(StartCase{0, nullptr}, StartCase{1, kPleaseInstall.c_str()},
                      StartCase{2, kQuitRenderMode.c_str()}, StartCase{4, kQuitRenderMode.c_str()},
                      StartCase{5,
                                "Zorvi Render is being updated. Please retry when the update has finished."},
                      StartCase{6, "The operation was cancelled by the user."},
                      StartCase{7, "An unknown problem occurred. Please retry."},
                      StartCase{8, "Network error, code: "},
                      StartCase{9, "An unknown problem occurred. Please retry."},
                      StartCase{-1, "An unknown problem occurred. Please retry."}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so -1 is named minus_1.
        return info.param.result < 0 ? "minus_" + std::to_string(-info.param.result)
                                     : std::to_string(info.param.result);
    });

// The bridge's default start result is 0, so the connect goes straight through: the sync mode is
// set to 1 first, then the link is started for the project, then the client is opened.
TEST_F(Connection, StartsTheRendererForTheProjectThenOpensTheClient) {
    EXPECT_TRUE(ConnectRenderer(kProject));
    EXPECT_EQ(journal::Texts("bridge"),
              (std::vector<std::string>{"SetSyncMode 1", "StartLinkZorviRender \"/Projects/Villa.pln\" -> 0",
                                        "ZorviInitMeshSyncClient 127.0.0.1 37856 12121 Archicad -> 0"}));
    EXPECT_EQ(bridge->SyncMode(), 1);
}

class StoredFolder : public Connection, public ::testing::WithParamInterface<const char*> {};

// A stored folder the bridge accepts is passed to the set-path call and the link is started a
// second time, with no dialog at all.
TEST_P(StoredFolder, TheBridgeAcceptsLinksWithoutADialog) {
    InstallationNotFound(u"C:/Program Files/Zorvi");
    StoreInstallFolder(GetParam());
    EXPECT_TRUE(ConnectRenderer(kProject));
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_TRUE(journal::Contains("bridge", "SetZorviRenderPath \"C:/Program Files/Zorvi\" -> 1"));
    EXPECT_EQ(journal::Count("bridge", "StartLinkZorviRender"), 2u);
    // The file is only read: each line end, and the second line, are still in it afterwards, while
    // the text before the first line end is what reaches the bridge.
    EXPECT_EQ(StoredInstallFolder(), GetParam());
}

// Files written by other programs end their line.
INSTANTIATE_TEST_SUITE_P(LineEnds, StoredFolder,
                         ::testing::Values("C:/Program Files/Zorvi", "C:/Program Files/Zorvi\n",
                                           "C:/Program Files/Zorvi\r\n",
                                           "C:/Program Files/Zorvi\r\nD:/second"));

// One way of not reaching the renderer through the stored folder: the file's content, if there is
// a file, and what the second link start gives back.
struct NotLinkedCase {
    const char* name;
    std::optional<std::string> stored; // none: no file
    int secondStart;
    friend void PrintTo(const NotLinkedCase& c, std::ostream* os) { *os << c.name; }
};

class NotLinked : public Connection, public ::testing::WithParamInterface<NotLinkedCase> {};

TEST_P(NotLinked, OffersTheInstallationDialog) {
    InstallationNotFound();
    // Matters only once a stored folder is accepted; 2 makes that second start fail.
    bridge->SetStartLinkResult(GetParam().secondStart);
    if (GetParam().stored) StoreInstallFolder(*GetParam().stored);
    // The user closes the set-path dialog with OK rather than Choose, then confirms the failure
    // message.
    user::ExpectDialog(32623, {user::Click(1)});
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(ConnectRenderer(kProject));
    EXPECT_EQ(Shown(), (std::vector<std::string>{kSetPathDialog, ConnectMessage(kQuitRenderMode)}));
    // Nothing is written when no folder is chosen; the no-file case expects an empty read.
    EXPECT_EQ(StoredInstallFolder(), GetParam().stored.value_or(""));
}

// refused_folder stores a folder other than the accepted /opt/Zorvi; second_start_fails stores the
// accepted one, but the second start gives 2, and the dialog is offered all the same.
INSTANTIATE_TEST_SUITE_P(Files, NotLinked,
                         ::testing::Values(NotLinkedCase{"no_file", std::nullopt, 0},
                                           NotLinkedCase{"empty_file", "", 0},
                                           NotLinkedCase{"refused_folder", "/old/Zorvi", 0},
                                           NotLinkedCase{"second_start_fails", "/opt/Zorvi", 2}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Connection, AnAcceptedChoiceIsStoredExactlyAndTheUserStartsAgain) {
    // printf directives and non-ASCII characters show that the chosen folder is stored as plain
    // UTF-8 text and never used as a format.
    const std::u16string folder = u"/opt/Zorvi 100%s %d %n 渲染";
    InstallationNotFound(folder);
    // A stored folder the bridge refuses, ending in CRLF, which the accepted choice must replace
    // entirely.
    StoreInstallFolder("/old/Zorvi\r\n");
    user::ExpectDialog(32623, {user::Click(3)});
    user::ExpectFolderChoice(folder);
    // Even after an accepted choice this connect fails and the user is told to start again.
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(ConnectRenderer(kProject));
    EXPECT_EQ(Shown(), (std::vector<std::string>{kSetPathDialog, "show folder dialog",
                                                 ConnectMessage(kQuitRenderMode)}));
    EXPECT_EQ(StoredInstallFolder(), "/opt/Zorvi 100%s %d %n 渲染");

    // The second connect reads the newly stored folder and succeeds without any dialog.
    journal::Clear();
    EXPECT_TRUE(ConnectRenderer(kProject));
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

// "/home/user/Downloads" is refused with 0, the path error is shown, and a second Choose in the
// same set-path dialog picks the accepted folder; the file ends up holding just that folder.
TEST_F(Connection, ARefusedChoiceIsToldAndTheDialogStaysOpen) {
    InstallationNotFound(u"/opt/Zorvi");
    user::ExpectDialog(32623, {user::Click(3), user::Click(3)});
    user::ExpectFolderChoice(u"/home/user/Downloads");
    user::ExpectDialog(32624, {user::Click(1)});
    user::ExpectFolderChoice(u"/opt/Zorvi");
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(ConnectRenderer(kProject));
    EXPECT_EQ(Shown(), (std::vector<std::string>{kSetPathDialog, "show folder dialog", kPathError,
                                                 "show folder dialog", ConnectMessage(kQuitRenderMode)}));
    EXPECT_TRUE(journal::Contains("bridge", "SetZorviRenderPath \"/home/user/Downloads\" -> 0"));
    EXPECT_EQ(StoredInstallFolder(), "/opt/Zorvi");
}

// A folder of `length` characters.
std::string FolderOfLength(size_t length) {
    // "/opt/" is 5 characters, so FolderOfLength(259) is "/opt/" and 254 z's; length must be at
    // least 5.
    return "/opt/" + std::string(length - 5, 'z');
}

// used: whether the stored folder is handed to the bridge so that the connect succeeds without a
// dialog.
struct LineCase {
    const char* name;
    std::string folder;
    std::string rest; // what follows the folder in the file
    bool used;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

// fgetws gives back 259 characters of a line: a longer line is never cut into another folder.
class StoredLine : public Connection, public ::testing::WithParamInterface<LineCase> {};

TEST_P(StoredLine, IsUsedOnlyWhenReadWhole) {
    const LineCase& c = GetParam();
    InstallationNotFound(win::Utf8ToUtf16(c.folder));
    StoreInstallFolder(c.folder + c.rest);
    if (!c.used) {
        user::ExpectDialog(32623, {user::Click(1)});
        user::ExpectDialog(32611, {user::Click(1)});
    }
    EXPECT_EQ(ConnectRenderer(kProject), c.used);
    // A line cut short would reach the set-path call with other text; the second check shows that
    // no folder reaches it at all when the line is not used.
    EXPECT_EQ(journal::Contains("bridge", "SetZorviRenderPath \"" + c.folder + "\" -> 1"), c.used);
    EXPECT_EQ(journal::Contains("bridge", "SetZorviRenderPath"), c.used);
}

// 259 is the longest line read whole; 259 and a CRLF is still whole, since the read stops at the
// line end; 260 and 300 overrun it, and with the pair 258 characters take 260 units, one past the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Lengths, StoredLine,
    ::testing::Values(LineCase{"259", FolderOfLength(259), "", true},
                      LineCase{"259_and_a_line_end", FolderOfLength(259), "\r\nD:/second", true},
                      LineCase{"260", FolderOfLength(260), "", false},
                      // 258 characters, then a surrogate pair that the line buffer cannot take.
                      LineCase{"260_ending_in_a_pair", FolderOfLength(258) + "\xF0\x9F\x8F\xA0", "", false},
                      LineCase{"300", FolderOfLength(300), "", false}),
    [](const auto& info) { return info.param.name; });

class ChosenFolderLength : public Connection, public ::testing::WithParamInterface<size_t> {};

// A chosen folder of up to 259 characters is stored; a longer one is refused with the path error,
// though it is the folder the bridge would accept, so the user then closes the set-path dialog
// with OK.
TEST_P(ChosenFolderLength, IsTakenUpToWhatALineGivesBack) {
    const bool storable = GetParam() <= 259;
    const std::string text = FolderOfLength(GetParam());
    // Every character of FolderOfLength is ASCII, so widening byte by byte gives the same text.
    const std::u16string folder(text.begin(), text.end());
    InstallationNotFound(folder);
    user::ExpectDialog(32623,
                       storable ? std::vector{user::Click(3)} : std::vector{user::Click(3), user::Click(1)});
    user::ExpectFolderChoice(folder);
    if (!storable)
        user::ExpectDialog(32624, {user::Click(1)});
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(ConnectRenderer(kProject));
    // No file existed before, so a choice that is not stored reads as empty.
    EXPECT_EQ(StoredInstallFolder(), storable ? text : "");
}

INSTANTIATE_TEST_SUITE_P(Lengths, ChosenFolderLength, ::testing::Values(259u, 260u, 300u));

// A way to make storing the chosen folder fail, and what the file must hold afterwards.
struct StoreFailure {
    const char* name;
    bool (*inject)(const fs::path& file); // false: not possible here
    std::optional<std::string> left;      // the file afterwards; none: not readable
    friend void PrintTo(const StoreFailure& c, std::ostream* os) { *os << c.name; }
};

class FailedStore : public Connection, public ::testing::WithParamInterface<StoreFailure> {};

TEST_P(FailedStore, IsLoggedAndTheUserIsStillToldToStartAgain) {
    InstallationNotFound(u"/opt/Zorvi");
    StoreInstallFolder("/old/Zorvi");
    // Installed after the old folder is written, so only the store under test meets the fault.
    if (!GetParam().inject(InstallFile()))
        GTEST_SKIP() << "the failure cannot be made here";
    CapturedLog log;
    user::ExpectDialog(32623, {user::Click(3)});
    user::ExpectFolderChoice(u"/opt/Zorvi");
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(ConnectRenderer(kProject));
    EXPECT_EQ(Shown(), (std::vector<std::string>{kSetPathDialog, "show folder dialog",
                                                 ConnectMessage(kQuitRenderMode)}));
    // The log names the file that could not be written, with its full path.
    EXPECT_EQ(log.Text(),
              "[error] The renderer's folder cannot be stored in " + InstallFile().string() + "\n");
    if (GetParam().left)
        EXPECT_EQ(StoredInstallFolder(), *GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedStore,
                         ::testing::Values(
                             // The reading open ("a+") succeeds; the rewriting one ("w") fails.
                             StoreFailure{"open",
                                          [](const fs::path& file) {
                                              win::InjectFault(win::Fault::OpenForWrite, file.string(), 1);
                                              return true;
                                          },
                                          "/old/Zorvi"},
                             StoreFailure{"write",
                                          [](const fs::path& file) {
                                              // The "w" open empties the file before the write
                                              // fails, which is why an empty file is expected.
                                              win::InjectFault(win::Fault::Write, file.string());
                                              return true;
                                          },
                                          ""},
                             // The text fits the stream's buffer: only closing the file fails.
                             StoreFailure{"close",
                                          [](const fs::path& file) {
                                              // Where /dev/full is absent the case is skipped.
                                              if (!fs::exists("/dev/full"))
                                                  return false;
                                              fs::remove(file);
                                              // Every write to /dev/full fails for lack of space,
                                              // but the short text waits in the stream's buffer
                                              // until close; reading the device back gives no
                                              // stored text, so its content is not compared.
                                              fs::create_symlink("/dev/full", file);
                                              return true;
                                          },
                                          std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// After Cancel in the chooser the user cancels the set-path dialog; the old folder stays stored
// and no empty folder reaches the bridge.
TEST_F(Connection, ACancelledChooserStoresNothing) {
    InstallationNotFound(u"/opt/Zorvi");
    StoreInstallFolder("/old/Zorvi");
    user::ExpectDialog(32623, {user::Click(3), user::Cancel()});
    user::ExpectFolderCancel();
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(ConnectRenderer(kProject));
    EXPECT_EQ(StoredInstallFolder(), "/old/Zorvi");
    EXPECT_FALSE(journal::Contains("bridge", "SetZorviRenderPath \"\""));
}

TEST_F(Connection, OnAFreshProfileTheChooserIsOffered) {
    // No folder exists yet, so storing the choice must create the add-on's folder and its file.
    ASSERT_FALSE(fs::exists(sandbox.roamingAppData / "ZORVIC"));
    InstallationNotFound(u"/opt/Zorvi");
    user::ExpectDialog(32623, {user::Click(3)});
    user::ExpectFolderChoice(u"/opt/Zorvi");
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(ConnectRenderer(kProject));
    EXPECT_EQ(StoredInstallFolder(), "/opt/Zorvi");
}

// A file that exists but cannot be read asks for the latest renderer and offers no set-path
// dialog.
TEST_F(Connection, AnInstallationFileThatCannotBeOpenedAsksForTheLatestRenderer) {
    InstallationNotFound();
    StoreInstallFolder("/opt/Zorvi");
    win::InjectFault(win::Fault::OpenForRead, InstallFile().string());
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(ConnectRenderer(kProject));
    EXPECT_EQ(Shown(), std::vector<std::string>{ConnectMessage(kPleaseInstall)});
}

TEST_F(Connection, WithoutAnApplicationDataFolderNothingIsWrittenElsewhere) {
    // Recorded first, since such a folder at the root may already exist on the machine running the
    // tests.
    bool rootFolderBefore = fs::exists("/ZORVIC");
    // An empty application data folder must not become a path at the root or beside the program.
    win::SetRoamingAppDataFolder("");
    InstallationNotFound();
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(ConnectRenderer(kProject));
    EXPECT_EQ(Shown(), std::vector<std::string>{ConnectMessage(kPleaseInstall)});
    EXPECT_EQ(fs::exists("/ZORVIC"), rootFolderBefore);
    EXPECT_FALSE(fs::exists(sandbox.programDir / "ZORVIC"));
}

class WithoutBridge : public Connection {
protected:
    // Builds the fixture with no bridge library in the sandbox.
    WithoutBridge() : Connection(false) {}
};

TEST_F(WithoutBridge, NothingStartsAndTheUserIsTold) {
    // Without a bridge the connect fails with the unknown problem message.
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(ConnectRenderer(kProject));
    EXPECT_EQ(Shown(),
              std::vector<std::string>{ConnectMessage("An unknown problem occurred. Please retry.")});
}

TEST_F(WithoutBridge, TheRendererIsNotActive) {
    // The check also shows a dialog 32611, which the user confirms.
    user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_FALSE(CheckRendererActive());
}

struct StatusCase {
    int status;
    bool active;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << "status " << c.status; }
};

class RendererStatus : public Connection, public ::testing::WithParamInterface<StatusCase> {};

// Among these cases status 4 alone is active; 0, 3, 5 and -4 show the not-running message.
TEST_P(RendererStatus, OnlyFourIsActive) {
    bridge->SetRenderStatus(GetParam().status);
    if (!GetParam().active) user::ExpectDialog(32611, {user::Click(1)});
    EXPECT_EQ(CheckRendererActive(), GetParam().active);
    std::vector<std::string> shown;
    if (!GetParam().active)
        shown.push_back(
            "show 32611 \"Zorvi Render Not Running\" | 1 \"OK\" | 2 \"Zorvi Render is not running. "
            "Please start it and retry.\"");
    EXPECT_EQ(Shown(), shown);
}

INSTANTIATE_TEST_SUITE_P(Statuses, RendererStatus,
                         ::testing::Values(StatusCase{4, true}, StatusCase{0, false}, StatusCase{3, false},
                                           StatusCase{5, false}, StatusCase{-4, false}));

struct VersionCase {
    const char* version;
    bool supported;
    friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << '"' << c.version << '"'; }
};

class RendererVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(RendererVersion, IsSupportedFromTwoSeven) {
    // "10.1" and "2.10.0" pass, so the parts are compared as numbers, not as text; a leading space
    // or '+' and a trailing "-preview" are accepted; a bare "3" passes and "2" fails; "3.x", ".9",
    // "2.", "-3.9" and eleven-digit parts are refused.
    EXPECT_EQ(IsRendererVersionSupported(GetParam().version), GetParam().supported);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, RendererVersion,
    ::testing::Values(VersionCase{"2.7", true}, VersionCase{"2.7.0", true}, VersionCase{"10.1", true},
                      VersionCase{"2.6.9", false}, VersionCase{"1.99", false}, VersionCase{"3", true},
                      VersionCase{"2", false}, VersionCase{"2.10.0", true}, VersionCase{" 2.8", true},
                      VersionCase{"2.8-preview", true}, VersionCase{"+3.0", true}, VersionCase{"-3.9", false},
                      VersionCase{"", false}, VersionCase{"abc", false}, VersionCase{"99999999999.1", false},
                      VersionCase{"2.99999999999", false}, VersionCase{"3.x", false},
                      VersionCase{".9", false}, VersionCase{"2.", false}));

} // namespace
