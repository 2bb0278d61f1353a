#pragma once
// The live link's benchmarks run against a bridge that only counts the triangles it is
// sent, with a renderer that is always ready, and a host whose project is saved.
#include "bridge/zorvi_plugin_api.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "util/host_calls.h"
#include "win/clock.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdint>
#include <cstring>

inline std::atomic<int64_t> trianglesSent{0};

inline void CountTriangles(ZorviSession, const char16_t*, int32_t count, const float*, const float*, const float*,
                           int) {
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

inline GSErrCode SavedProject(HostApiContext, HostProjectInfo* info) {
    info->location = new IO::Location(GS::UniString(u"/projects/house.pln"));
    return NoError;
}

// What every live-link benchmark runs in: the add-on's language files, logging off, the
// material pass's prescribed wait skipped, the counting bridge and a saved project. With `hostAnswers` the simulated host's
// table answers the other host calls (element records and memos of the host's model).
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
        CountingBridge();
    }
    hostsim::Sandbox sandbox;
    hostsim::Host host;
};
