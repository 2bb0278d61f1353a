// A bridge that exports only a few names, to show the add-on fills only those slots.
#include "win/journal.h"

#include <atomic>
#include <cstdint>
#include <string>

// This matches the bridge header's export macro, so dlsym finds these names in this library too.
#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))

// Always answers 4 and journals the call.
PARTIAL_EXPORT int GetZorviRenderStatus(int*) {
    journal::Append("bridge", "GetZorviRenderStatus -> 4");
    return 4;
}

PARTIAL_EXPORT void ZorviGetRenderVersion(char16_t* buffer, int size) {
    std::u16string_view version = u"1.5.0";
    // Copies at most size - 1 characters and then terminates, so a size of 3 gives "1." and its
    // terminator. A null buffer or a size of zero or less leaves the buffer untouched, but the
    // call is still journaled.
    if (buffer && size > 0)
        buffer[version.copy(buffer, size - 1)] = u'\0';
    journal::Append("bridge", "ZorviGetRenderVersion " + std::to_string(size) + " -> \"1.5.0\"");
}

PARTIAL_EXPORT void ZorviGetCid(char* buffer, int size) {
    std::string_view cid = "zorvi-standin-cid-0001";
    if (buffer && size > 0)
        buffer[cid.copy(buffer, size - 1)] = '\0';
    journal::Append("bridge", "ZorviGetCid " + std::to_string(size) + " -> " + std::string(cid));
}

PARTIAL_EXPORT int64_t CreateSession() {
    // The atomic counter starts at 1, so a handle is never 0 and never repeats within a run, even
    // when calls come from several threads.
    static std::atomic<int64_t> next = 1;
    int64_t h = next++;
    journal::Append("bridge", "CreateSession -> " + std::to_string(h));
    return h;
}
