#pragma once
// The one monotonic clock behind the add-on's stopwatches and waits, so that tests can
// move time on instead of sleeping.
#include <chrono>
#include <functional>

namespace win {

using SteadyTime = std::chrono::steady_clock::time_point;

SteadyTime SteadyNow();
// Replaces the clock; an empty function restores the real one.
void SetSteadyClock(std::function<SteadyTime()> clock);

// Blocks the calling thread for `duration`, or hands the wait to the replacement.
void Sleep(std::chrono::milliseconds duration);
// Replaces the wait (tests record it); an empty function restores the real one.
void SetSleeper(std::function<void(std::chrono::milliseconds)> sleeper);

} // namespace win
