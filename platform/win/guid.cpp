#include "win/guid.h"

#include <deque>
#include <mutex>
#include <random>

namespace win {
namespace {

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

std::deque<GUID>& Next() {
    static auto* next = new std::deque<GUID>;
    return *next;
}

GUID RandomGuid() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    GUID guid;
    guid.Data1 = static_cast<uint32_t>(rng());
    guid.Data2 = static_cast<uint16_t>(rng());
    guid.Data3 = static_cast<uint16_t>((rng() & 0x0FFF) | 0x4000);
    for (auto& b : guid.Data4)
        b = static_cast<uint8_t>(rng());
    return guid;
}

} // namespace

HRESULT CoCreateGuid(GUID* guid) {
    if (guid == nullptr)
        return static_cast<HRESULT>(0x80070057); // E_INVALIDARG
    std::lock_guard guard(Lock());
    if (Next().empty()) {
        *guid = RandomGuid();
    } else {
        *guid = Next().front();
        Next().pop_front();
    }
    return 0;
}

void SetNextGuids(const std::vector<GUID>& guids) {
    std::lock_guard guard(Lock());
    Next().assign(guids.begin(), guids.end());
}

} // namespace win
