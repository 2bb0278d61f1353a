// A parallel loop whose body adds to a shared counter without a lock, on purpose: the
// thread-sanitizer run must report it, or it would not see the add-on's own loops either.
#include "util/parallel_for_each.h"

#include <tbb/task_arena.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

int main() {
    if (tbb::this_task_arena::max_concurrency() < 2) {
        std::puts("a race needs two threads, and the pool has one");
        return 1;
    }
    std::vector<unsigned> items(2000);
    unsigned counted = 0;
    // A thread that has counted goes on only once a second thread has counted too, so that
    // every run races however the threads are scheduled (one alone could take every item).
    // Relaxed, so that the waiting orders neither count before the other.
    std::atomic<int> threadsCounting{0};
    ParallelForEach(items.begin(), items.end(), [&](unsigned& item) {
        item = ++counted;
        thread_local bool counting = false;
        if (!std::exchange(counting, true))
            threadsCounting.fetch_add(1, std::memory_order_relaxed);
        while (threadsCounting.load(std::memory_order_relaxed) < 2)
            std::this_thread::yield();
    });
    std::printf("counted %u of %zu items\n", counted, items.size());
}
