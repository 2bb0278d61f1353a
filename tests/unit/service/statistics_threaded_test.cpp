// Pool threads record texture formats while the host's thread reports: the lists must not
// be torn (the thread-sanitizer run shows a race).
#include "service/statistics.h"

#include "service_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class StatisticsThreaded : public ServiceTest {};

TEST_F(StatisticsThreaded, RecordingOnEightThreadsWhileReporting) {
    StartConfigured();
    GAManager::get_instance(kTestSecret, kTestMeasurementId, "CID");
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&go, t] {
            // Every writer spins until go, so all eight start together and overlap the reports.
            while (!go) {
            }
            for (int i = 0; i < 200; ++i) {
                RecordMapFormats({"png"});
                // Only one thread records lights, so just the map format list is written from all
                // eight threads.
                if (t == 0)
                    RecordLightStatistics(i, {"Omni"});
            }
        });
    go = true;
    for (int i = 0; i < 3; ++i)
        ReportStatistics();
    for (auto& w : writers)
        w.join();
    ReportStatistics();
    AwaitPendingPosts();
    auto requests = service->Requests();
    // Three reports during the writing and one after, each a separate post.
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& r : requests) {
        auto params = nlohmann::json::parse(r.body)["events"][1]["params"];
        std::string formats = params["map_format"];
        // Each record replaces the list with ["png"], so an intact list is either still empty or
        // exactly that.
        EXPECT_TRUE(formats == "[]" || formats == R"(["png"])") << formats;
    }
}

} // namespace
