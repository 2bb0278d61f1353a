#pragma once
// What the element pass's parallel loops share: the last pass's record of their scope, one
// slot per item saying whether it was recorded and how it stood against that record, and
// the first failure of a body.
#include "link/direct_linker.h"
#include "util/parallel_for_each.h"
#include "util/string_conv.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// A GUID as two words that order like its bytes, for lookups without a byte comparison.
struct GuidWords {
    uint64_t high;
    uint64_t low;
    auto operator<=>(const GuidWords&) const = default;
};

inline uint64_t BigEndianWord(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

inline GuidWords WordsOf(const GS::Guid& guid) {
    return {BigEndianWord(guid.bytes), BigEndianWord(guid.bytes + 8)};
}

inline GS::Guid GuidOf(const GuidWords& words) {
    GS::Guid guid;
    for (int k = 0; k < 8; ++k) {
        guid.bytes[k] = static_cast<uint8_t>(words.high >> (56 - 8 * k));
        guid.bytes[8 + k] = static_cast<uint8_t>(words.low >> (56 - 8 * k));
    }
    return guid;
}

// Each body writes only its own item's slots; the mutex guards the first error and the
// prototypes of the loop over uncategorised elements. The new GUID set and mark are made
// from the slots after the join, so that unchanged elements cost the threads no lock and the
// calling thread no second look at the old set.
struct DirectLinker::ElementLoop {
    ElementLoop(const std::set<GS::Guid>& oldGuids, UInt32 oldMark, size_t items)
        : oldMark(oldMark), synced(items), seen(items) {
        oldOrder.reserve(oldGuids.size());
        for (const GS::Guid& id : oldGuids)
            oldOrder.push_back(WordsOf(id));
    }

    // An item against the old record: its place in `oldOrder`, or one of these.
    static constexpr int32_t kUnread = -2;
    static constexpr int32_t kNew = -1;
    struct Seen {
        int32_t place = kUnread;
        UInt32 genId = 0;
    };

    // True when the last pass recorded `id`, the GUID of item `item`.
    bool Knows(size_t item, const GS::Guid& id) {
        seen[item].place = PlaceOf(id);
        return seen[item].place != kNew;
    }

    // A recorded item's standing, for the record made after the loop.
    void Note(size_t item, const ModelerAPI::Element& element) {
        if (seen[item].place == kUnread)
            seen[item].place = PlaceOf(element.GetElemGuid());
        seen[item].genId = element.GetGenId();
    }

    int32_t PlaceOf(const GS::Guid& id) const {
        const GuidWords words = WordsOf(id);
        auto it = std::lower_bound(oldOrder.begin(), oldOrder.end(), words);
        return it != oldOrder.end() && *it == words ? static_cast<int32_t>(it - oldOrder.begin()) : kNew;
    }

    const UInt32 oldMark;
    // The old set in its order.
    std::vector<GuidWords> oldOrder;
    std::vector<char> synced;
    std::vector<Seen> seen;
    std::mutex mutex;
    std::exception_ptr firstError;
    // The group keys whose prototype node this loop has sent whole.
    std::unordered_set<std::u16string> createdPrototypes;
};

// Runs body() -> recorded for item `index` and notes how the item stood. An exception
// leaving a parallel loop body would end the host: the first is kept for the caller.
template <class Body>
void RunLoopItem(DirectLinker::ElementLoop& loop, size_t index, const ModelerAPI::Element& element,
                 Body body) {
    try {
        loop.synced[index] = body();
        if (loop.synced[index])
            loop.Note(index, element);
    } catch (...) {
        loop.synced[index] = false;
        std::lock_guard lock(loop.mutex);
        if (!loop.firstError)
            loop.firstError = std::current_exception();
    }
}

// Runs body(element, index) -> recorded for every item on the thread pool.
template <class Body>
void RunElementLoop(const std::vector<ModelerAPI::Element>& items, DirectLinker::ElementLoop& loop,
                    Body body) {
    ParallelForEach(items.begin(), items.end(), [&](const ModelerAPI::Element& element) {
        const auto index = static_cast<size_t>(&element - items.data());
        RunLoopItem(loop, index, element, [&] { return body(element, index); });
    });
}
