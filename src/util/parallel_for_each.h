#pragma once
// The standard parallel for-each on the system thread pool, in which the calling thread
// takes part and which it joins. The pool's library is not built with ThreadSanitizer,
// which therefore cannot see that the items start after the call and end before its
// return; under it, that fork and join are announced by hand. Items are not ordered
// against each other by this.
#include <algorithm>
#include <execution>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace parallel_detail {
inline void Acquire([[maybe_unused]] void* address) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(address);
#endif
}
inline void Release([[maybe_unused]] void* address) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(address);
#endif
}
} // namespace parallel_detail

template <class Iterator, class Body> void ParallelForEach(Iterator first, Iterator last, Body body) {
    char fork = 0, join = 0;
    parallel_detail::Release(&fork);
    std::for_each(std::execution::par, first, last, [&](auto& item) {
        parallel_detail::Acquire(&fork);
        body(item);
        parallel_detail::Release(&join);
    });
    parallel_detail::Acquire(&join);
}
