#include "util/thread_pool.h"

#include "util/logging.h"

#include <oneapi/tbb/global_control.h>

#include <new>
#include <optional>

namespace {

// Also waits when the host unloads the add-on without asking it to free its data first.
struct PoolHold {
    std::optional<oneapi::tbb::task_scheduler_handle> handle;
    ~PoolHold() { Release(false); }
    void Release(bool log) {
        if (!handle)
            return;
        if (!oneapi::tbb::finalize(*handle, std::nothrow) && log)
            SPDLOG_WARN("The thread pool was still in use as the add-on unloaded");
        handle.reset();
    }
};
PoolHold pool;

} // namespace

void HoldThreadPool() {
    if (!pool.handle)
        pool.handle.emplace(oneapi::tbb::attach{});
}

void ReleaseThreadPool() {
    pool.Release(true);
}
