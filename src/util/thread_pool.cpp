#include "util/thread_pool.h"

#include "util/logging.h"

#include <oneapi/tbb/global_control.h>

#include <new>
#include <optional>

namespace {
std::optional<oneapi::tbb::task_scheduler_handle> poolHandle;
}

void HoldThreadPool() {
    if (!poolHandle)
        poolHandle.emplace(oneapi::tbb::attach{});
}

void ReleaseThreadPool() {
    if (!poolHandle)
        return;
    if (!oneapi::tbb::finalize(*poolHandle, std::nothrow))
        SPDLOG_WARN("The thread pool was still in use as the add-on unloaded");
    poolHandle.reset();
}
