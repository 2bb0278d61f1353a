/*
 * Routes every steady-clock read and every sleep through optional replacement functions, so a
 * caller can install a fake clock or sleeper. One leaked mutex guards both replacements. Each call
 * copies the function under the lock and runs it after the lock is released, so a replacement may
 * take time or call the setters without blocking. An empty function falls back to the real steady
 * clock or thread sleep.
 */
#include "win/clock.h"

#include <mutex>
#include <thread>

namespace win {
namespace {

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

std::function<SteadyTime()>& Replacement() {
    static auto* clock = new std::function<SteadyTime()>;
    return *clock;
}

std::function<void(std::chrono::milliseconds)>& SleeperReplacement() {
    static auto* sleeper = new std::function<void(std::chrono::milliseconds)>;
    return *sleeper;
}

} // namespace

SteadyTime SteadyNow() {
    std::function<SteadyTime()> clock;
    {
        std::lock_guard guard(Lock());
        clock = Replacement();
    }
    return clock ? clock() : std::chrono::steady_clock::now();
}

void SetSteadyClock(std::function<SteadyTime()> clock) {
    std::lock_guard guard(Lock());
    Replacement() = std::move(clock);
}

void Sleep(std::chrono::milliseconds duration) {
    std::function<void(std::chrono::milliseconds)> sleeper;
    {
        std::lock_guard guard(Lock());
        sleeper = SleeperReplacement();
    }
    if (sleeper)
        return sleeper(duration);
    std::this_thread::sleep_for(duration);
}

void SetSleeper(std::function<void(std::chrono::milliseconds)> sleeper) {
    std::lock_guard guard(Lock());
    SleeperReplacement() = std::move(sleeper);
}

} // namespace win
