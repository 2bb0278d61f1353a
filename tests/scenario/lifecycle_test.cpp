// The host's start-up and unload of the add-on.
#include "scenario/scenario_fixture.h"
#include "win/files.h"
#include "win/module.h"

#include <cstring>
#include <fstream>

namespace {

using hostsim::fs::path;

// Writes one character so the file exists and is not empty; the stream closes at the end of the
// statement.
void Touch(const path& file) { std::ofstream(file) << "x"; }

// Until SetImportedFuncAddrs hands over the host's table, CheckEnvironment answers 0, the other
// three callbacks answer HostErrGeneral, and no menu reaches the host.
TEST_F(ScenarioTest, CallbacksBeforeTheTableIsSetDoNothing) {
    auto& a = Load();
    a.ExportRecord();
    EXPECT_EQ(a.CheckEnvironment(a.environment), 0);
    EXPECT_EQ(a.RegisterInterface(), HostErrGeneral);
    EXPECT_EQ(a.Initialize(), HostErrGeneral);
    EXPECT_EQ(a.FreeData(), HostErrGeneral);
    EXPECT_TRUE(host.menus.empty());
    a.Unload();
    // No context was kept, so the unload is not reported as abnormal.
    EXPECT_FALSE(journal::Contains("host", "DBPrintf Abnormal"));
}

// One build under test, with the values its exported record must carry and the size of its host's
// function table.
struct RecordCase {
    const char* build;
    uint32_t versionWord;
    uint32_t hostVersion;
    size_t hostTableBytes; // the length of that host's API table
    // Names each parameterized case by its build in the test output.
    friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.build; }
};

class ExportRecordTest : public ScenarioTest, public ::testing::WithParamInterface<RecordCase> {};

// Besides the two version fields and four non-null callback pointers, every other byte of the
// record must be zero.
TEST_P(ExportRecordTest, HoldsOnlyTheVersionsAndTheFourCallbacks) {
    auto record = Load(GetParam().build).ExportRecord();
    EXPECT_EQ(record.versionWord, GetParam().versionWord);
    EXPECT_EQ(record.hostVersion, GetParam().hostVersion);
    EXPECT_NE(record.checkEnvironment, nullptr);
    EXPECT_NE(record.registerInterface, nullptr);
    EXPECT_NE(record.initialize, nullptr);
    EXPECT_NE(record.freeData, nullptr);
    // Only bytes 0 to 3 and 8 to 43 may be non-zero; bytes 4 to 7 and every byte from 44 up to
    // sizeof record are checked one by one, so a stray field or an uncleared gap fails with its
    // byte index.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) {
        bool named = i < 4 || (i >= 8 && i < 44);
        if (!named) EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
}

// Each build reads no further than its own host's table (the sanitizer run shows an
// overrun) and starts on it.
TEST_P(ExportRecordTest, StartsOnItsOwnHostsShorterTable) {
    auto& a = Load(GetParam().build);
    a.ExportRecord();
    // The length passed is this host's own, e.g. 4152 bytes for zorvic_22_ch against 5152 for the
    // 29 builds, so a build that reads a later slot reads past the end of its table.
    EXPECT_EQ(a.SetImportedFuncAddrs(host, GetParam().hostTableBytes), NoError);
    a.CheckEnvironment(a.environment);
    EXPECT_EQ(a.RegisterInterface(), NoError);
    EXPECT_EQ(a.Initialize(), NoError);
    // Initialize leaves all eleven menus registered; ShutDown then ends the run.
    EXPECT_EQ(host.menus.size(), 11u);
    a.ShutDown();
}

// Five builds: the two 29 builds differ only in language, and the test expects the same record and
// table size for both.
INSTANTIATE_TEST_SUITE_P(Builds, ExportRecordTest,
                         ::testing::Values(RecordCase{"zorvic_29_en", 0x1D0001, 29000, 5152},
                                           RecordCase{"zorvic_29_ch", 0x1D0001, 29000, 5152},
                                           RecordCase{"zorvic_26_en", 0x1A0001, 26000, 5000},
                                           RecordCase{"zorvic_25_en", 0x190001, 25000, 4928},
                                           RecordCase{"zorvic_22_ch", 0x160001, 22000, 4152}));

// Three marker folders each hold a pair of leftovers; only the one the program-folder listing
// gives last (AAA) loses them, together with the two ZorviPlugin.so leftovers in the program
// folder, while the installed add-on file stays.
TEST_F(ScenarioTest, CheckEnvironmentDeletesTheLeftoversOfTheLastInstallFolder) {
    path aaa = sandbox.AddMarkerFolder("AAA");
    path zzz = sandbox.AddMarkerFolder("ZZZ");
    // The sandbox's own marker folder is filled too, to show that it keeps its leftovers.
    for (const path& folder : {aaa, zzz, sandbox.markerDir}) {
        hostsim::fs::create_directories(folder / "ZORVIC");
        Touch(folder / "ZORVIC" / "zorvic_29_en.apx.old");
        Touch(folder / "ZORVIC" / "zorvic_29_en.apx.new");
    }
    Touch(sandbox.programDir / "ZorviPlugin.so.old");
    Touch(sandbox.programDir / "ZorviPlugin.so.new");
    // The listing order decides, not the names: "AAA" is listed last.
    win::SetListingOrder(sandbox.programDir.string(), {"ZZZ", "AddOns", "AAA"});

    auto& a = Load();
    a.ExportRecord();
    a.SetImportedFuncAddrs(host);
    // 2 is the answer once the table is set, the same as in the long-path case below; before that
    // the answer is 0.
    EXPECT_EQ(a.CheckEnvironment(a.environment), 2);

    for (const char* leftover : {"zorvic_29_en.apx.old", "zorvic_29_en.apx.new"}) {
        EXPECT_FALSE(exists(aaa / "ZORVIC" / leftover)) << leftover;
        EXPECT_TRUE(exists(zzz / "ZORVIC" / leftover)) << leftover;
        EXPECT_TRUE(exists(sandbox.markerDir / "ZORVIC" / leftover)) << leftover;
    }
    EXPECT_FALSE(exists(sandbox.programDir / "ZorviPlugin.so.old"));
    EXPECT_FALSE(exists(sandbox.programDir / "ZorviPlugin.so.new"));
    // The add-on file in dataDir survives; only the .old and .new names are removed.
    EXPECT_TRUE(exists(sandbox.dataDir / "zorvic_29_en.apx"));
    // Item 1 of the name list is the submenu title; name and description are absent.
    EXPECT_TRUE(a.environment.addOnName.IsEmpty());
    EXPECT_TRUE(a.environment.addOnDescription.IsEmpty());
}

TEST_F(ScenarioTest, RegisterInterfaceRegistersTheElevenItemsInTableOrder) {
    auto& a = Load();
    a.ExportRecord();
    a.SetImportedFuncAddrs(host);
    EXPECT_EQ(a.RegisterInterface(), NoError);

    // Registration follows the build's table order, not ascending ids; each prompt resource id is
    // the menu id plus 30, e.g. 32509 gives 32539.
    const int16_t ids[] = {32509, 32505, 32515, 32507, 32510, 32514, 32502, 32501, 32506, 32503, 32513};
    // Flag 1 marks table items 0, 3, 6 and 7 (ids 32509, 32507, 32502 and 32501); the rest carry
    // 0.
    const int32_t flags[] = {1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0};
    ASSERT_EQ(host.menus.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        const auto& record = host.menus[i].record;
        EXPECT_EQ(record.menuResID, ids[i]);
        EXPECT_EQ(record.promptResID, ids[i] + 30);
        EXPECT_EQ(record.position, 0);
        EXPECT_EQ(record.flags, flags[i]);
        EXPECT_EQ(host.menus[i].title, "Zorvi Render");
        // Every reserved byte of each registration record must be zero.
        for (uint8_t b : record.reserved) EXPECT_EQ(b, 0);
    }
    // These are the item texts given at registration, kept verbatim with their suffixes; the
    // localization tests check the separate shown text.
    EXPECT_EQ(host.menus[0].itemText, "启动Zorvi渲染器^E3^ES^EE^EI^ED^EL^EW^ET^EM^32512");
    EXPECT_EQ(host.menus[4].itemText, "同步相机 ^G^E3^32513");
}

// StartUp runs the whole sequence; handlers are installed in ascending id order, unlike the table
// order of registration, and the project event mask has all 32 bits set.
TEST_F(ScenarioTest, InitializeCatchesAllProjectEventsAndInstallsHandlersByAscendingId) {
    EXPECT_EQ(Load().StartUp(host), NoError);
    EXPECT_EQ(host.projectEventMask, 0xFFFFFFFFu);
    EXPECT_NE(host.projectEventHandler, nullptr);
    const std::vector<int16_t> ascending = {32501, 32502, 32503, 32505, 32506, 32507,
                                            32509, 32510, 32513, 32514, 32515};
    EXPECT_EQ(host.handlerOrder, ascending);
    // The scripted answers are queued in the order in which the ascending choices below raise
    // their dialogs.
    scripted_user::ExpectDialog(32608, {scripted_user::Cancel()}); // the settings command's dialog
    scripted_user::ExpectDialog(32620, {scripted_user::Cancel()}); // the export command needs the 3D window
    scripted_user::ExpectDialog(32600, {scripted_user::Cancel()}); // the About dialog
    scripted_user::ExpectDialog(32610, {scripted_user::Cancel()}); // no update service: the network error
    scripted_user::ExpectDialog(32620, {scripted_user::Cancel()}); // the start command asks where the renderer is
    // The camera and light commands find the project never saved.
    scripted_user::ExpectDialog(32617, {scripted_user::Accept()});
    scripted_user::ExpectDialog(32617, {scripted_user::Accept()});
    // Each of the eleven commands, chosen in ascending id order, must answer NoError even when its
    // dialog is cancelled.
    for (int16_t id : ascending) EXPECT_EQ(host.ChooseMenuItem(id), NoError) << id;
    // The renderer's version and client identifier are read through the bridge.
    EXPECT_TRUE(journal::Contains("bridge", "ZorviGetRenderVersion 33"));
    EXPECT_TRUE(journal::Contains("bridge", "ZorviGetCid 33"));
}

TEST_F(ScenarioTest, AnEmptyHostSlotAnswersNoFunctionThroughTheOr) {
    // With the menu-registration slot cleared, RegisterInterface answers HostErrNoFunction and
    // registers no menu.
    host.ClearSlot(HostApiSlot::RegisterMenu);
    auto& a = Load();
    a.ExportRecord();
    a.SetImportedFuncAddrs(host);
    EXPECT_EQ(a.RegisterInterface(), HostErrNoFunction);
    EXPECT_TRUE(host.menus.empty());
}

TEST_F(ScenarioTest, UnloadWithoutFreeDataIsReportedAsAbnormal) {
    auto& a = Load();
    a.StartUp(host);
    // Unloading straight after StartUp, with no FreeData call, makes the host print the
    // abnormal-termination line naming the add-on's path, then a separate line holding only a
    // newline.
    a.Unload();
    auto lines = journal::Texts("host");
    auto it = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.starts_with("DBPrintf Abnormal"); });
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(*it, "DBPrintf Abnormal add-on termination (\"" + (sandbox.dataDir / "zorvic_29_en.apx").string() +
                       "\")");
    ASSERT_NE(it + 1, lines.end());
    EXPECT_EQ(*(it + 1), "DBPrintf \n");
}

TEST_F(ScenarioTest, UnloadAfterFreeDataIsQuiet) {
    auto& a = Load();
    a.StartUp(host);
    // FreeData answers NoError and leaves nothing for the unload to report: no DBPrintf line at
    // all.
    EXPECT_EQ(a.FreeData(), NoError);
    a.Unload();
    EXPECT_FALSE(journal::Contains("host", "DBPrintf"));
}

TEST_F(ScenarioTest, StartUpCompletesWithoutTheBridge) {
    // Without the bridge library the load attempt is still journaled, yet start-up finishes with
    // all eleven handlers and makes no bridge call.
    auto& a = Load("zorvic_29_en", /*withBridge=*/false);
    EXPECT_EQ(a.StartUp(host), NoError);
    EXPECT_EQ(host.handlerOrder.size(), 11u);
    EXPECT_TRUE(journal::Contains("win", "LoadLibrary "));
    EXPECT_TRUE(journal::Texts("bridge").empty());
    a.ShutDown();
}

// A program folder whose executable path has exactly `length` characters, padded under root.
path ProgramFolderOfLength(const path& root, size_t length) {
    path folder = root;
    // The root and the "/HostApp" suffix (8 characters) count against the target; std::min stops
    // the unsigned subtraction from wrapping when they already exceed it, leaving need at 0.
    size_t need = length - std::min(length, root.string().size() + std::string("/HostApp").size());
    // Each step appends one separator and step-1 characters, so a remainder of 1 cannot be filled
    // and a step that would leave 1 is shortened. E.g. need 102 gives steps of 100 then 2: a
    // 99-character name, then "d". If need starts at 1, the path stays one short and the test's
    // assertion catches it.
    while (need >= 2) {
        size_t step = std::min<size_t>(need, 101); // "/" and a name of at most 100 characters
        if (need - step == 1) --step;
        folder /= std::string(step - 1, 'd');
        need -= step;
    }
    return folder;
}

TEST(LongPaths, LeftoversBeyondThePathBufferAreRefusedNotCut) {
    // The host executable's path and the marker's fit 260 characters, the add-on's leftover
    // paths do not: they are refused rather than cut short (a cut ".apx.old" could name the
    // add-on).
    hostsim::Sandbox sandbox;
    // The executable path is padded to exactly 228 characters, so the marker path stays under 260
    // while the leftover path reaches it.
    path deep = ProgramFolderOfLength(sandbox.root, 228);
    const std::string exe = (deep / "HostApp").string();
    ASSERT_EQ(exe.size(), 228u) << "the sandbox's folder is too long for this test";
    ASSERT_LT((exe + "/../AddOns/XReadCfg.txt").size(), 260u);
    // This leftover path, at 260 characters or more, is the one that must be refused.
    ASSERT_GE((exe + "/../AddOns//ZORVIC/zorvic_29_en.apx.old").size(), 260u);
    hostsim::fs::create_directories(deep / "AddOns" / "ZORVIC");
    std::ofstream(deep / "AddOns" / "XReadCfg.txt") << "marker";
    Touch(deep / "AddOns" / "ZORVIC" / "zorvic_29_en.apx.old");
    Touch(deep / "ZorviPlugin.so.old");
    Touch(deep / "HostApp");
    win::SetHostExecutablePath((deep / "HostApp").string());

    hostsim::Host host;
    hostsim::Addon addon(sandbox.InstallAddon());
    addon.ExportRecord();
    addon.SetImportedFuncAddrs(host);
    // CheckEnvironment still answers 2; the too-long .apx.old survives, while the short
    // ZorviPlugin.so.old path is deleted.
    EXPECT_EQ(addon.CheckEnvironment(addon.environment), 2);
    EXPECT_TRUE(exists(deep / "AddOns" / "ZORVIC" / "zorvic_29_en.apx.old"));
    EXPECT_FALSE(exists(deep / "ZorviPlugin.so.old")); // that path fits
    // No file line journaled in the run names an .apx path, so the too-long path was not cut and
    // used.
    for (const auto& line : journal::Texts("file")) EXPECT_EQ(line.find(".apx"), std::string::npos) << line;
}

} // namespace
