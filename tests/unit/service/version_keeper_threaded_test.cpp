// Copies of the version record taken on the host's thread while the update answer is
// written on another: every copy is whole (the thread-sanitizer run shows a race).
#include "service/version_keeper.h"

#include "file_text.h"
#include "hostsim/sandbox.h"
#include "util/logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(VersionKeeperThreaded, CopiesWhileTheAnswerIsWrittenAreWhole) {
    VersionKeeper record;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 500; ++i) {
            std::string version = "1.3.0." + std::to_string(i) + std::string(40, 'v');
            std::string address = "https://dl.example.test/" + std::to_string(i) + std::string(40, 'a');
            record.HandleUpdateResponse(200, R"({"code":0,"data":{"canUpgrade":true,"latestVersion":")" +
                                                 version + R"(","address":")" + address + R"("}})");
        }
        done = true;
    });
    VersionKeeper copy;
    int copies = 0;
    while (!done || copies == 0) {
        copy = record;
        VersionKeeper another(record);
        ++copies;
        if (copy.isUpdateAvailable()) {
            EXPECT_EQ(copy.getStatusCode(), 200);
            EXPECT_FALSE(copy.getDownloadAddress().empty());
        }
        EXPECT_EQ(another.getCurrentVersion(), "1.2.0.0002");
    }
    writer.join();
    EXPECT_TRUE(copy.isUpdateAvailable() || record.isUpdateAvailable());
}

// The answer's log line is written on the request's worker while Initialize builds the
// add-on's logger; no line may be lost or written through a logger that is being replaced.
TEST(VersionKeeperThreaded, TheAnswerLogsWhileTheLoggerIsReplaced) {
    constexpr int kAnswers = 200;
    hostsim::Sandbox sandbox;
    const std::u16string logFolder = sandbox.root.u16string();
    InitLogger(logFolder);
    VersionKeeper record;
    std::thread worker([&] {
        for (int i = 0; i < kAnswers; ++i)
            record.HandleUpdateResponse(200, R"({"code":0,"data":{"canUpgrade":false}})");
    });
    for (int i = 0; i < kAnswers; ++i)
        InitLogger(logFolder);
    worker.join();
    spdlog::default_logger()->flush();
    const std::string log = ReadFile(sandbox.root / "ac.log");
    size_t lines = 0;
    for (size_t at = log.find("Update check answered 200"); at != std::string::npos;
         at = log.find("Update check answered 200", at + 1))
        ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(kAnswers));
}

} // namespace
