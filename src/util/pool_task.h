#pragma once
// One function run on the system thread pool while the calling thread goes on with other
// work; its result is taken once, waiting for the function when it has not ended. With a
// pool of one thread the function runs on the calling thread as its result is taken. As in
// ParallelForEach, under ThreadSanitizer a plain thread stands in for the pool.
#include "util/parallel_for_each.h"

#include <exception>
#include <optional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <future>
#include <thread>
#else
#include <tbb/task_group.h>
#endif

namespace parallel_detail {
#if defined(__SANITIZE_THREAD__)
// The one task of a PoolTask, on a thread of its own, or run by the waiting thread where the
// pool would have only that one.
class TaskGroup {
public:
    ~TaskGroup() { wait(); }

    template <class Task> void run(Task task) {
        if (PoolConcurrency() > 1)
            thread_ = std::thread(std::move(task));
        else
            deferred_ = std::packaged_task<void()>(std::move(task));
    }
    void wait() {
        if (thread_.joinable())
            thread_.join();
        if (deferred_.valid())
            std::exchange(deferred_, {})();
    }

private:
    std::thread thread_;
    std::packaged_task<void()> deferred_;
};
#else
using TaskGroup = tbb::task_group;
#endif
} // namespace parallel_detail

template <class T> class PoolTask {
public:
    template <class Function> explicit PoolTask(Function function) {
        group_.run([this, function = std::move(function)] {
            try {
                result_.emplace(function());
            } catch (...) {
                error_ = std::current_exception();
            }
        });
    }
    // A result never taken is waited for: the function may use what the caller owns.
    ~PoolTask() { group_.wait(); }
    PoolTask(const PoolTask&) = delete;
    PoolTask& operator=(const PoolTask&) = delete;

    // Rethrows what the function threw.
    T Take() {
        group_.wait();
        if (error_)
            std::rethrow_exception(error_);
        return std::move(*result_);
    }

private:
    parallel_detail::TaskGroup group_;
    std::optional<T> result_;
    std::exception_ptr error_;
};
