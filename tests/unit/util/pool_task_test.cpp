// A function run on the pool while the caller goes on: its result or its error reaches the
// caller once taken, on a pool of one thread or of several, and one never taken is still
// waited for before what it uses goes.
#include "util/pool_task.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

class PoolTaskOnThreads : public ::testing::TestWithParam<size_t> {
protected:
    tbb::global_control threads{tbb::global_control::max_allowed_parallelism, GetParam()};
};

TEST_P(PoolTaskOnThreads, TheResultIsTakenAndAnErrorIsThrownWhereItIsTaken) {
    PoolTask<std::string> made([] { return std::string(100, 'm'); });
    EXPECT_EQ(made.Take(), std::string(100, 'm'));

    PoolTask<int> failed([]() -> int { throw std::runtime_error("unreadable material"); });
    try {
        failed.Take();
        ADD_FAILURE() << "the error was not thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unreadable material");
    }
}

TEST_P(PoolTaskOnThreads, OneNeverTakenEndsBeforeItIsDestroyed) {
    std::atomic<bool> ended{false};
    {
        PoolTask<int> slow([&ended] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ended = true;
            return 1;
        });
    }
    EXPECT_TRUE(ended);
}

INSTANTIATE_TEST_SUITE_P(Pools, PoolTaskOnThreads, ::testing::Values(1, 4),
                         [](const auto& info) { return std::to_string(info.param) + "_threads"; });

} // namespace
