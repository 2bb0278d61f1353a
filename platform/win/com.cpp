/*
 * Supplies CoCreateGuid from a replaceable source: a function set with SetGuidSource or, by
 * default, a randomly seeded 64-bit Mersenne Twister. One leaked mutex guards the source, and
 * CoCreateGuid holds it while generating.
 */
#include "win/com.h"

#include <mutex>
#include <random>

namespace win {
namespace {

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

std::function<HRESULT(GUID*)>& Source() {
    static auto* source = new std::function<HRESULT(GUID*)>;
    return *source;
}

} // namespace

HRESULT RandomGuid(GUID* guid) {
    static auto* engine = new std::mt19937_64(std::random_device{}());
    uint64_t high = (*engine)();
    uint64_t low = (*engine)();
    // The first draw fills Data1, Data2 and Data3 (32+16+16 bits). The second draw fills Data4,
    // most significant byte first.
    guid->Data1 = static_cast<uint32_t>(high >> 32);
    guid->Data2 = static_cast<uint16_t>(high >> 16);
    guid->Data3 = static_cast<uint16_t>(high);
    for (int i = 0; i < 8; ++i)
        guid->Data4[i] = static_cast<uint8_t>(low >> (8 * (7 - i)));
    return S_OK;
}

HRESULT CoCreateGuid(GUID* guid) {
    if (guid == nullptr)
        return E_FAIL;
    std::lock_guard guard(Lock());
    return Source() ? Source()(guid) : RandomGuid(guid);
}

void SetGuidSource(std::function<HRESULT(GUID*)> source) {
    std::lock_guard guard(Lock());
    Source() = std::move(source);
}

} // namespace win
