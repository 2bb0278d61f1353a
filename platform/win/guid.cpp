#include "win/guid.h"

#include <deque>
#include <memory>
#include <random>

namespace win {

void SetNextGuids(const std::vector<GUID>& guids) {
    auto next = std::make_shared<std::deque<GUID>>(guids.begin(), guids.end());
    // Runs under CoCreateGuid's lock: one caller at a time.
    SetGuidSource([next](GUID* guid) {
        if (!next->empty()) {
            *guid = next->front();
            next->pop_front();
            return S_OK;
        }
        static std::mt19937_64 engine{std::random_device{}()};
        uint64_t high = engine(), low = engine();
        guid->Data1 = static_cast<uint32_t>(high >> 32);
        guid->Data2 = static_cast<uint16_t>(high >> 16);
        guid->Data3 = static_cast<uint16_t>(high);
        for (int i = 0; i < 8; ++i)
            guid->Data4[i] = static_cast<uint8_t>(low >> (8 * (7 - i)));
        return S_OK;
    });
}

} // namespace win
