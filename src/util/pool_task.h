#pragma once
// One function run on the system thread pool while the calling thread goes on with other
// work; its result is taken once, waiting for the function when it has not ended. With a
// pool of one thread the function runs on the calling thread as its result is taken. As in
// ParallelForEach, the start and the end are announced by hand to ThreadSanitizer.
#include "util/parallel_for_each.h"

#include <tbb/task_group.h>

#include <exception>
#include <optional>
#include <utility>

template <class T> class PoolTask {
public:
    template <class Function> explicit PoolTask(Function function) {
        parallel_detail::Release(&fork_);
        group_.run([this, function = std::move(function)] {
            parallel_detail::Acquire(&fork_);
            try {
                result_.emplace(function());
            } catch (...) {
                error_ = std::current_exception();
            }
            parallel_detail::Release(&join_);
        });
    }
    // A result never taken is waited for: the function may use what the caller owns. The join
    // is announced here too, since the result the pool thread made is destroyed on this one.
    ~PoolTask() {
        group_.wait();
        parallel_detail::Acquire(&join_);
    }
    PoolTask(const PoolTask&) = delete;
    PoolTask& operator=(const PoolTask&) = delete;

    // Rethrows what the function threw.
    T Take() {
        group_.wait();
        parallel_detail::Acquire(&join_);
        if (error_)
            std::rethrow_exception(error_);
        return std::move(*result_);
    }

private:
    tbb::task_group group_;
    char fork_ = 0, join_ = 0;
    std::optional<T> result_;
    std::exception_ptr error_;
};
