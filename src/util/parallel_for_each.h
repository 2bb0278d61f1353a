#pragma once
// The standard parallel for-each on the system thread pool, in which the calling thread
// takes part and which it joins. Items are not ordered against each other by this.
//
// The pool's library is not built with ThreadSanitizer, which then sees neither the pool's
// hand-overs nor, through them, the loop bodies. Under it the same bodies run on plain
// threads instead, as many as the pool would give the loop, the calling thread among them.
#include <algorithm>

#if defined(__SANITIZE_THREAD__)
#include <atomic>
#include <cstddef>
#include <exception>
#include <iterator>
#include <thread>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#else
#include <execution>
#endif

#if defined(__SANITIZE_THREAD__)
namespace parallel_detail {
// What the pool would give: its threads, the calling one among them, within any limit set.
inline size_t PoolConcurrency() {
    return std::min(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism),
                    static_cast<size_t>(tbb::this_task_arena::max_concurrency()));
}
} // namespace parallel_detail

// Each thread claims the next item until none is left. The claims are relaxed, so that they
// order the items no more than the pool does and the sanitizer misses no race between them.
// A body that throws ends the process, as it does on the pool.
template <class Iterator, class Body> void ParallelForEach(Iterator first, Iterator last, Body body) {
    const auto count = static_cast<size_t>(std::distance(first, last));
    const size_t threads = std::min(parallel_detail::PoolConcurrency(), count);
    if (threads < 2) {
        for (; first != last; ++first)
            body(*first);
        return;
    }
    std::atomic<size_t> next{0};
    auto work = [&]() noexcept {
        for (;;) {
            const size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count)
                return;
            body(*std::next(first, static_cast<std::ptrdiff_t>(i)));
        }
    };
    std::vector<std::thread> helpers;
    // Fewer helpers than asked for only take longer: the calling thread works through the rest.
    try {
        helpers.reserve(threads - 1);
        while (helpers.size() < threads - 1)
            helpers.emplace_back(work);
    } catch (const std::exception&) {
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}
#else
template <class Iterator, class Body> void ParallelForEach(Iterator first, Iterator last, Body body) {
    std::for_each(std::execution::par, first, last, [&body](auto& item) { body(item); });
}
#endif
