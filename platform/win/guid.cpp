/*
 * Installs scripted GUID sources through SetGuidSource: a queue of given GUIDs that falls back to
 * random ones, or a countdown of successes after which every call fails.
 */
#include "win/guid.h"

#include <deque>
#include <memory>

namespace win {

void SetNextGuids(const std::vector<GUID>& guids) {
    // The shared deque lives as long as any copy of the source.
    auto next = std::make_shared<std::deque<GUID>>(guids.begin(), guids.end());
    // Runs under CoCreateGuid's lock: one caller at a time.
    SetGuidSource([next](GUID* guid) {
        if (!next->empty()) {
            *guid = next->front();
            next->pop_front();
            return S_OK;
        }
        return RandomGuid(guid);
    });
}

// A negative count restores the random source. With calls = 2, two GUIDs succeed, then every later
// call answers E_FAIL.
void FailGuidsAfter(int calls) {
    if (calls < 0)
        return SetGuidSource({});
    auto left = std::make_shared<int>(calls);
    SetGuidSource([left](GUID* guid) {
        if (*left == 0)
            return E_FAIL;
        --*left;
        return RandomGuid(guid);
    });
}

} // namespace win
