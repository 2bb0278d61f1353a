// The camera and light work of the live link against the stand-in bridge, each beside a
// baseline measured in the same run: a camera change against one bare camera call to the
// bridge, the light command against one pass over the model reading every element's lights.
#include "ratio_reporter.h"

#include "ScriptedUser.hpp"
#include "hostsim/host.h"
#include "hostsim/model_builder.h"
#include "hostsim/view3d.h"
#include "link/light_collection.h"
#include "link/view_following.h"
#include "util/host_calls.h"
#include "win/journal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>

namespace {

struct Host {
    Host() {
        std::memcpy(&gHostApiTable, &host.Table(), sizeof gHostApiTable);
        gHostApiTableSet = true;
        host.language = u""; // the light command's message in its default texts, no language file read
        session = CallZorviOr(ZorviSession{0}, &ZorviPluginApi::CreateSession);
    }
    hostsim::Host host;
    ZorviSession session = 0;
};

Host& TheHost() {
    static Host host;
    return host;
}

// The journal keeps every call, and the scripted user every message it was not told of:
// both are emptied now and then so that they do not grow.
void TrimJournal(int64_t iteration) {
    if (iteration % 4096 != 0)
        return;
    journal::Clear();
    scripted_user::Reset();
}

Modeler::Camera Camera(bool perspective, int step) {
    double dx = step % 2 ? 0.5 : 0.0;
    return perspective ? hostsim::PerspectiveCamera({1 + dx, 2, 1.5}, {4, 6, 1.5})
                       : hostsim::ParallelCamera({3 + dx, 4, 0}, {0, 0, -1}, 8.0);
}

void SetCallRate(benchmark::State& state) {
    state.counters["calls"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CameraSendBaseline(benchmark::State& state) {
    Host& host = TheHost();
    const float transform[9] = {-100, 200, 150, -300, 400, 0, 0, 0, 1};
    int64_t i = 0;
    for (auto _ : state) {
        CallZorvi(&ZorviPluginApi::SendCameraTransformFov, host.session, transform, 60.0f);
        TrimJournal(++i);
    }
    SetCallRate(state);
}

void CameraChanged(benchmark::State& state, bool perspective) {
    Host& host = TheHost();
    host.host.perspective = perspective;
    MySightObserver observer;
    observer.Follow(host.host.sight.get(), host.session);
    Modeler::Camera cameras[2] = {Camera(perspective, 0), Camera(perspective, 1)};
    int64_t i = 0;
    for (auto _ : state) {
        observer.CameraChanged(cameras[i % 2]);
        TrimJournal(++i);
    }
    observer.Unfollow();
    SetCallRate(state);
}

void BM_CameraChangedPerspective(benchmark::State& state) {
    CameraChanged(state, true);
}
void BM_CameraChangedParallel(benchmark::State& state) {
    CameraChanged(state, false);
}

const ModelerAPI::Model& LampModel(int lamps) {
    static std::map<int, ModelerAPI::Model> models;
    auto it = models.find(lamps);
    if (it == models.end())
        it = models
                 .emplace(lamps,
                          hostsim::GenerateModel(
                              {.elements = 20'000, .polygonsPerElement = 4, .materials = 4, .lamps = lamps}))
                 .first;
    return it->second;
}

void BM_LightScanBaseline(benchmark::State& state) {
    const ModelerAPI::Model& model = LampModel(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Int32 lights = 0;
        for (Int32 i = 1; i <= model.GetElementCount(); ++i) {
            ModelerAPI::Element element;
            model.GetElement(i, &element);
            lights += element.GetLightCount();
        }
        benchmark::DoNotOptimize(lights);
    }
    SetCallRate(state);
}

void BM_LightCommand(benchmark::State& state) {
    Host& host = TheHost();
    const ModelerAPI::Model& model = LampModel(static_cast<int>(state.range(0)));
    int64_t i = 0;
    for (auto _ : state) {
        SendLightsXml(u"/p/House.pln", "House", host.session, model);
        TrimJournal(++i);
    }
    SetCallRate(state);
}

} // namespace

BENCHMARK(BM_CameraSendBaseline);
BENCHMARK(BM_CameraChangedPerspective);
BENCHMARK(BM_CameraChangedParallel);
BENCHMARK(BM_LightScanBaseline)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightCommand)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter calls("calls");
    benchmark::RunSpecifiedBenchmarks(&calls);
    calls.PrintRatios({{"BM_CameraChangedPerspective", "BM_CameraSendBaseline"},
                       {"BM_CameraChangedParallel", "BM_CameraSendBaseline"},
                       {"BM_LightCommand/0", "BM_LightScanBaseline/0"},
                       {"BM_LightCommand/500", "BM_LightScanBaseline/500"}});
    benchmark::Shutdown();
    return 0;
}
