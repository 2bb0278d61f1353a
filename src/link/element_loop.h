#pragma once
// What the element pass's parallel loops share: the last pass's record of their scope, one
// slot per item saying whether it was recorded, and the first failure of a body.
#include "link/direct_linker.h"
#include "util/parallel_for_each.h"
#include "util/string_conv.h"

#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// Each body writes only its own item's slot of `synced`; the mutex guards the first error
// and the prototypes of the loop over uncategorised elements. The new GUID set and mark are
// made from `synced` after the join, so that unchanged elements cost the threads no lock.
struct DirectLinker::ElementLoop {
    ElementLoop(const std::set<GS::Guid>& oldGuids, UInt32 oldMark, size_t items)
        : oldGuids(oldGuids), oldMark(oldMark), synced(items) {}

    const std::set<GS::Guid>& oldGuids;
    const UInt32 oldMark;
    std::vector<char> synced;
    std::mutex mutex;
    std::exception_ptr firstError;
    // The group keys whose prototype node this loop has sent whole.
    std::unordered_set<std::u16string> createdPrototypes;
};

// Runs body(element, index) -> recorded for every item on the thread pool. An exception
// leaving a parallel loop body would end the host: the first is kept for the caller.
template <class Body>
void RunElementLoop(const std::vector<ModelerAPI::Element>& items, DirectLinker::ElementLoop& loop,
                    Body body) {
    ParallelForEach(items.begin(), items.end(), [&](const ModelerAPI::Element& element) {
        const auto index = static_cast<size_t>(&element - items.data());
        try {
            loop.synced[index] = body(element, index);
        } catch (...) {
            std::lock_guard lock(loop.mutex);
            if (!loop.firstError)
                loop.firstError = std::current_exception();
        }
    });
}
