#pragma once
// The live link's benchmarks run against a bridge that only counts the triangles it is
// sent, with a renderer that is always ready, and a host whose project is saved.
#include "bridge/zorvi_plugin_api.h"
#include "util/host_calls.h"

#include <atomic>
#include <cstdint>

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
