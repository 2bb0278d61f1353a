#include "win/clock.h"

#include <mutex>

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

} // namespace win
