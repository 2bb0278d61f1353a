// The add-on's log file: where it lands, what its lines look like, and its fallbacks.
#include "file_text.h"
#include "addon/renderer_info.h"
#include "hostsim/bridge.h"
#include "hostsim/sandbox.h"
#include "util/logging.h"
#include "win/clock.h"
#include "win/known_folders.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The file the add-on's logger writes to; empty when it writes to no file.
std::string LogFileInUse() {
    // "not the logger" differs from any path, so a missing ACSync logger, one that is not the
    // default, or one with other than a single sink fails every check below; a single sink that is
    // not a rotating file gives "".
    auto logger = spdlog::get("ACSync");
    if (!logger || logger != spdlog::default_logger() || logger->sinks().size() != 1) return "not the logger";
    auto file = std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(logger->sinks()[0]);
    return file ? file->filename() : "";
}

class Logging : public ::testing::Test {
protected:
    // Clears any level left by the environment or by an earlier LogLevel case; TearDown puts back
    // the real steady clock after the timing test.
    void SetUp() override { unsetenv("AC_LOG_LEVEL"); }
    void TearDown() override { win::SetSteadyClock({}); }

    // Flushing first is needed because the file sink may still hold lines that have not reached
    // the file.
    std::string Flushed(const fs::path& file) {
        spdlog::default_logger()->flush();
        return ReadFile(file);
    }

    hostsim::Sandbox sandbox;
};

struct FolderCase {
    const char16_t* folder;
    const char16_t* file;
};

class LogFile : public ::testing::TestWithParam<FolderCase> {};

TEST_P(LogFile, IsJoinedToTheFolderWithOneSeparator) {
    EXPECT_EQ(LogFilePath(GetParam().folder), GetParam().file);
}

// An empty folder gives a bare relative "ac.log"; a trailing separator, slash or backslash, is not
// doubled, and backslashes are kept.
INSTANTIATE_TEST_SUITE_P(Folders, LogFile,
                         ::testing::Values(FolderCase{u"", u"ac.log"}, FolderCase{u"/logs", u"/logs/ac.log"},
                                           FolderCase{u"/logs/", u"/logs/ac.log"},
                                           FolderCase{u"C:\\Logs\\", u"C:\\Logs\\ac.log"}));

TEST_F(Logging, TheLogLiesInTheFolderTheBridgeReports) {
    sandbox.InstallBridge();
    fs::path folder = sandbox.root / "Logs";
    hostsim::Bridge bridge(sandbox.programDir / "ZorviPlugin.so");
    // The bridge reports the folder with a trailing slash, which LogFilePath must not double.
    bridge.SetLogDir(folder.u16string() + u"/");
    InitLogger(ReadRendererLogDir());
    EXPECT_EQ(LogFileInUse(), (folder / "ac.log").string());
    spdlog::info("written");
    EXPECT_NE(Flushed(folder / "ac.log").find("written"), std::string::npos);
}

// With no bridge installed, the reported folder leads to the relative "ac.log", which lands in
// sandbox.programDir, the current folder here.
TEST_F(Logging, WithoutTheBridgeTheLogLiesInTheCurrentFolder) {
    InitLogger(ReadRendererLogDir());
    EXPECT_EQ(LogFileInUse(), "ac.log");
    spdlog::info("written");
    EXPECT_NE(Flushed(sandbox.programDir / "ac.log").find("written"), std::string::npos);
}

TEST_F(Logging, AFileThatCannotBeOpenedFallsBackToTheApplicationDataFolder) {
    // A regular file used as a folder makes the requested log file impossible to open.
    std::ofstream(sandbox.root / "NotAFolder") << "x";
    std::string refused = (sandbox.root / "NotAFolder" / "ac.log").string();
    CreateLogger(refused);
    fs::path fallback = sandbox.roamingAppData / "ZORVIC" / "ac.log";
    EXPECT_EQ(LogFileInUse(), fallback.string());
    spdlog::info("still logging");
    std::string text = Flushed(fallback);
    // The fallback file itself records which path was refused.
    EXPECT_NE(text.find("Log file \"" + refused + "\" cannot be used"), std::string::npos) << text;
    EXPECT_NE(text.find("still logging"), std::string::npos);
}

TEST_F(Logging, WithNoUsableFolderTheLoggerWritesNowhere) {
    std::ofstream(sandbox.root / "NotAFolder") << "x";
    // Both the requested path and the fallback folder lie under a regular file; the logger is
    // still made, with a sink that writes no file, and logging goes on without throwing.
    win::SetRoamingAppDataFolder((sandbox.root / "NotAFolder").string());
    EXPECT_NO_THROW(CreateLogger((sandbox.root / "NotAFolder" / "ac.log").string()));
    EXPECT_EQ(LogFileInUse(), "");
    EXPECT_NO_THROW(spdlog::info("lost"));
}

TEST_F(Logging, APathThatCannotBeConvertedFallsBack) {
    sandbox.InstallBridge();
    hostsim::Bridge bridge(sandbox.programDir / "ZorviPlugin.so");
    // A lone high surrogate cannot be converted to UTF-8, so the bridge's folder is dropped in
    // favour of the application-data folder.
    bridge.SetLogDir(std::u16string(u"/logs/") + char16_t(0xD800));
    InitLogger(ReadRendererLogDir());
    EXPECT_EQ(LogFileInUse(), (sandbox.roamingAppData / "ZORVIC" / "ac.log").string());
}

TEST_F(Logging, AFolderTooLongForTheBufferIsNotCutButFallsBack) {
    sandbox.InstallBridge();
    hostsim::Bridge bridge(sandbox.programDir / "ZorviPlugin.so");
    // Five components of 200 bytes each, plus "renderer-logs", pass 1024 bytes; the folder must be
    // refused whole rather than read as a shortened path.
    fs::path folder = sandbox.root / std::string(200, 'l') / std::string(200, 'o') / std::string(200, 'g') /
                      std::string(200, 's') / std::string(200, 'x') / "renderer-logs";
    ASSERT_GT(folder.string().size(), 1024u);
    bridge.SetLogDir(folder.u16string());
    InitLogger(ReadRendererLogDir());
    EXPECT_EQ(LogFileInUse(), (sandbox.roamingAppData / "ZORVIC" / "ac.log").string());
}

TEST_F(Logging, TimingLinesGiveTheLabelAndTheSecondsWithoutASourceLocation) {
    fs::path file = sandbox.root / "ac.log";
    CreateLogger(file.string());
    auto now = std::chrono::steady_clock::now();
    // The injected clock makes the elapsed times exact: 2500 ms prints as 2.5 and 125 ms as 0.125.
    win::SetSteadyClock([&] { return now; });
    {
        TimedScope timing("Export scene");
        now += 2500ms;
    }
    // The scope is left through an exception, and its timing line is still written.
    try {
        TimedScope timing("Zip zorvia");
        now += 125ms;
        throw std::runtime_error("export failed");
    } catch (const std::exception&) {
    }
    std::string text = Flushed(file);
    // "<:#>" means empty file, line and function fields; "eplased" is matched as the code writes
    // it.
    EXPECT_NE(text.find("] <:#> Export scene Time eplased: 2.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] <:#> Zip zorvia Time eplased: 0.125\n"), std::string::npos) << text;
}

TEST_F(Logging, LinesFollowThePattern) {
    fs::path file = sandbox.root / "ac.log";
    CreateLogger(file.string());
    spdlog::warn("Texture folder \"{}\" not existed and failed to create. {}", "T", "denied");
    SPDLOG_ERROR("Unkown exception.");
    std::string text = Flushed(file);
    // Groups: 1 level letter, 2 source file, 3 line, 4 function, 5 message; the date fields are
    // two digits each and the seconds carry milliseconds.
    const std::regex line(R"(\[\d\d-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[(\w)\] \[\d+\] \[\d+\] <([^:>]*):(\d*)#(\w*)> (.*))");
    std::vector<std::string> all = SplitLines(text);
    ASSERT_EQ(all.size(), 2u) << text;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(all[0], m, line)) << all[0];
    EXPECT_EQ(m[1], "W");
    // spdlog::warn passes no source location, so the file field is empty; SPDLOG_ERROR passes one,
    // which gives this file and gtest's TestBody.
    EXPECT_EQ(m[2], "");
    EXPECT_EQ(m[5], "Texture folder \"T\" not existed and failed to create. denied");
    ASSERT_TRUE(std::regex_match(all[1], m, line)) << all[1];
    EXPECT_EQ(m[1], "E");
    EXPECT_EQ(m[2], "logging_test.cpp");
    EXPECT_EQ(m[4], "TestBody");
}

struct LevelCase {
    const char* name;
    const char* variable; // null: unset
    bool trace;
    bool info;
    friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
};

class LogLevel : public Logging, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LogLevel, ComesFromTheAddOnsOwnVariable) {
    if (GetParam().variable) setenv("AC_LOG_LEVEL", GetParam().variable, 1);
    fs::path file = sandbox.root / "ac.log";
    CreateLogger(file.string());
    SPDLOG_TRACE("a trace line");
    spdlog::info("an info line");
    std::string text = Flushed(file);
    EXPECT_EQ(text.find("a trace line") != std::string::npos, GetParam().trace) << text;
    EXPECT_EQ(text.find("an info line") != std::string::npos, GetParam().info) << text;
}

// The variable is read in spdlog's level syntax: "ACSync=trace" raises this logger,
// "off,other=trace" turns it off so even info is lost, and "err" hides info; unset or empty keeps
// info but not trace.
INSTANTIATE_TEST_SUITE_P(Values, LogLevel,
                         ::testing::Values(LevelCase{"unset", nullptr, false, true},
                                           LevelCase{"empty", "", false, true},
                                           LevelCase{"trace", "trace", true, true},
                                           LevelCase{"this_logger", "ACSync=trace", true, true},
                                           LevelCase{"other_logger", "off,other=trace", false, false},
                                           LevelCase{"error", "err", false, false}),
                         [](const auto& info) { return info.param.name; });

} // namespace
