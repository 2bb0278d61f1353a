// The add-on's log through the host's start-up and unload.
#include "file_text.h"
#include "scenario/scenario_fixture.h"

#include <cstdlib>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;

class Logging : public ScenarioTest {
protected:
    // Each test starts with AC_LOG_LEVEL unset, so only the tests that set it get trace lines.
    void SetUp() override { unsetenv("AC_LOG_LEVEL"); }

    // Starts the build with the bridge reporting `folder`, then frees and unloads it: the
    // unload closes the log file.
    void RunHost(const std::u16string& folder, const std::string& build = "zorvic_29_en") {
        auto& a = Load(build);
        BridgeControl().SetLogDir(folder);
        EXPECT_EQ(a.StartUp(host), NoError);
        a.ShutDown();
    }

    // The folder reported through the bridge; ac.log and its rotated copies are written directly
    // in it.
    fs::path logDir = sandbox.root / "Logs";
};

TEST_F(Logging, WithoutTheVariableNoTraceLineIsWritten) {
    RunHost(logDir.u16string());
    ASSERT_TRUE(fs::exists(logDir / "ac.log"));
    // A trace line is recognised by its "[T]" level field.
    for (const auto& line : ReadLines(logDir / "ac.log"))
        EXPECT_EQ(line.find("] [T] ["), std::string::npos) << line;
}

TEST_F(Logging, WithTraceTheEntryLinesNameTheirFunction) {
    setenv("AC_LOG_LEVEL", "trace", 1);
    // A trailing slash on the folder still yields logDir/ac.log.
    RunHost(logDir.u16string() + u"/");
    auto lines = ReadLines(logDir / "ac.log");
    ASSERT_EQ(lines.size(), 2u);
    // Each entry begins with a millisecond timestamp, the level, two numeric fields, and
    // lifecycle.cpp with its line and function name; only the function name is captured.
    const std::regex entry(R"(\[\d\d-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[T\] \[\d+\] \[\d+\] <lifecycle\.cpp:\d+#(\w+)> )");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, entry)) << lines[0];
    EXPECT_EQ(m[1], "Initialize");
    ASSERT_TRUE(std::regex_match(lines[1], m, entry)) << lines[1];
    EXPECT_EQ(m[1], "FreeData");
}

TEST_F(Logging, AFullLogRotatesKeepingThreeOldFiles) {
    fs::create_directories(logDir);
    {
        std::ofstream(logDir / "ac.log") << "current";
        std::ofstream(logDir / "ac.1.log") << "old 1";
        std::ofstream(logDir / "ac.2.log") << "old 2";
        std::ofstream(logDir / "ac.3.log") << "old 3";
    }
    // 52428800 bytes is 50 MiB (50 × 1024 × 1024); the file sits 10 bytes below it, so the first
    // trace line passes the limit and triggers rotation: ac.log becomes ac.1.log at its full size,
    // 1 moves to 2, 2 moves to 3, and the old content of ac.3.log is dropped.
    fs::resize_file(logDir / "ac.log", 52428800 - 10); // the next line passes 50 MiB
    setenv("AC_LOG_LEVEL", "trace", 1);
    RunHost(logDir.u16string());

    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(logDir)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"ac.1.log", "ac.2.log", "ac.3.log", "ac.log"}));
    EXPECT_EQ(fs::file_size(logDir / "ac.1.log"), 52428800u - 10);
    EXPECT_EQ(ReadLines(logDir / "ac.2.log"), std::vector<std::string>{"old 1"});
    EXPECT_EQ(ReadLines(logDir / "ac.3.log"), std::vector<std::string>{"old 2"});
    auto lines = ReadLines(logDir / "ac.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("#Initialize> "), std::string::npos) << lines[0];
}

TEST_F(Logging, AnUnwritableLogFolderDoesNotStopTheStartUp) {
    std::ofstream(sandbox.root / "NotAFolder") << "x";
    setenv("AC_LOG_LEVEL", "trace", 1);
    // The folder is a plain file, so logging falls back to ZORVIC/ac.log under the roaming
    // application data folder, where a warning comes before the Initialize entry; start-up still
    // installs eleven handlers.
    RunHost((sandbox.root / "NotAFolder").u16string());
    auto lines = ReadLines(sandbox.roamingAppData / "ZORVIC" / "ac.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("] [W] ["), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("#Initialize> "), std::string::npos) << lines[1];
    EXPECT_EQ(host.menuHandlers.size(), 11u);
}

TEST_F(Logging, TheAddOnCanBeUnloadedAndLoadedAgainWhileLogging) {
    setenv("AC_LOG_LEVEL", "trace", 1);
    // A second load of the same file appends to ac.log: the third and fourth lines are the second
    // run's Initialize and FreeData entries.
    RunHost(logDir.u16string());
    host.menus.clear();
    addon = std::make_unique<hostsim::Addon>(sandbox.dataDir / "zorvic_29_en.apx");
    EXPECT_EQ(addon->StartUp(host), NoError);
    addon->ShutDown();
    auto lines = ReadLines(logDir / "ac.log");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find("#Initialize> "), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("#FreeData> "), std::string::npos) << lines[3];
}

} // namespace
