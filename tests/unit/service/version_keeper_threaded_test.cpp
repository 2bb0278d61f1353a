// Copies of the version record taken on the host's thread while the update answer is
// written on another: every copy is whole (the thread-sanitizer run shows a race).
#include "service/version_keeper.h"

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

} // namespace
