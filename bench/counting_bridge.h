#pragma once
// The live link's benchmarks run against a bridge that only counts the triangles it is
// sent, with a renderer that is always ready, and a host whose project is saved.
#include "bridge/zorvi_plugin_api.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "util/host_calls.h"
#include "win/clock.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

inline std::atomic<int64_t> trianglesSent{0};

inline void CountTriangles(ZorviSession, const char16_t*, int32_t count, const float*, const float*,
                           const float*, int) {
    trianglesSent += count;
}

inline void CountingBridge() {
    ZorviPluginApi& api = GetZorviPluginApi();
    api = ZorviPluginApi{};
    api.CreateSession = [] { return ZorviSession{1}; };
    api.GetZorviRenderStatus = [](int*) { return 4; };
    api.ZorviProcessedSyncConnect = [](ZorviSession) { return 0; };
    api.MaxAddTriangles = &CountTriangles;
}

// Called after a linker made for one iteration is destroyed outside the timing. The C library
// leaves the blocks it freed in the arena of the thread that made them and merges them only at
// that thread's next request for a large block, which would charge the teardown to the next
// measured pass. Every thread the benchmark allows makes one such request here; each waits
// for the others (for a short while at most), so that no thread takes two turns.
inline void SettleFreedMemory() {
    const int threads = static_cast<int>(
        std::min<size_t>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism),
                         static_cast<size_t>(tbb::this_task_arena::max_concurrency())));
    std::atomic<int> arrived{0};
    tbb::parallel_for(
        0, threads,
        [&](int) {
            void* block = std::malloc(4096);
            benchmark::DoNotOptimize(block);
            std::free(block);
            ++arrived;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            while (arrived.load() < threads && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        },
        tbb::static_partitioner());
}

inline GSErrCode SavedProject(HostApiContext, HostProjectInfo* info) {
    info->location = new IO::Location(GS::UniString(u"/projects/house.pln"));
    return NoError;
}

// What every live-link benchmark runs in: the add-on's language files, logging off, the
// material pass's prescribed wait skipped, the counting bridge, a saved project and the host's 3D
// model. With `hostAnswers` the simulated host's table answers the other host calls (element
// records and memos of the host's model).
struct LinkBenchEnvironment {
    explicit LinkBenchEnvironment(bool hostAnswers) {
        sandbox.InstallLanguageFiles(); // the progress window's texts are looked up in every pass
        spdlog::set_level(spdlog::level::off);
        win::SetSleeper([](std::chrono::milliseconds) {});
        if (hostAnswers) {
            std::memcpy(&gHostApiTable, &host.Table(), sizeof gHostApiTable);
            gHostApiTableSet = true;
        }
        gHostApiTable.slots[HostApiSlot::GetProjectInfo] = reinterpret_cast<void*>(&SavedProject);
        gHostApiTable.slots[HostApiSlot::GetModel3D] = host.Table().slots[HostApiSlot::GetModel3D];
        CountingBridge();
    }

    // The model of one pass, as the add-on gets it from the host: made for the pass from the
    // project's model as it stands, and to be destroyed when the pass ends.
    std::unique_ptr<ModelerAPI::Model> PassModel() {
        auto model = std::make_unique<ModelerAPI::Model>();
        if (HostGetModel3D(host.sight.get(), model.get()) != NoError)
            std::abort();
        return model;
    }
    hostsim::Sandbox sandbox;
    hostsim::Host host;
};
