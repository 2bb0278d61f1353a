// Sync passes of the live link over generated models of 1,000 and 5,999 elements, against
// a bridge that only counts: a first pass, an unchanged pass, one changed element and
// every element changed, on 1, 2 and 8 threads. The prescribed wait of the material pass
// is skipped. Ratios: an unchanged pass against a first pass, and 8 threads against 1.
#include "counting_bridge.h"
#include "ratio_reporter.h"

#include "hostsim/model_builder.h"
#include "link/direct_linker.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <map>
#include <memory>

namespace {

enum Kind { kFirst, kUnchanged, kOneChanged, kAllChanged };

std::shared_ptr<const ModelerAPI::Data::Model> ModelOf(Int32 elements, Int32 changed) {
    static std::map<std::pair<Int32, Int32>, std::shared_ptr<const ModelerAPI::Data::Model>> models;
    auto [it, made] = models.try_emplace({elements, changed});
    if (made)
        it->second = hostsim::GenerateModelData(
            {.elements = elements, .polygonsPerElement = 24, .materials = 16, .changedElements = changed});
    return it->second;
}

void BM_Pass(benchmark::State& state) {
    static LinkBenchEnvironment environment(false);
    const auto elements = static_cast<Int32>(state.range(0));
    const auto kind = static_cast<Kind>(state.range(1));
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                static_cast<size_t>(state.range(2)));
    const Int32 changed = kind == kOneChanged ? 1 : kind == kAllChanged ? elements : 0;
    const auto base = ModelOf(elements, 0);
    const auto measured = ModelOf(elements, changed);
    int64_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Made and destroyed outside the timing: only the pass is measured. Each pass has a model
        // of its own, made by the host for it.
        environment.host.model = base;
        auto model = environment.PassModel();
        auto made = std::make_unique<DirectLinker>(model.get());
        DirectLinker& linker = *made;
        if (kind != kFirst)
            linker.link(3, API_Guid());
        model.reset();
        environment.host.model = measured;
        model = environment.PassModel();
        linker.SetModel(model.get());
        trianglesSent = 0;
        state.ResumeTiming();
        linker.link(kind == kFirst ? 3 : -2, API_Guid());
        state.PauseTiming();
        model.reset();
        triangles += trianglesSent;
        made.reset();
        SettleFreedMemory();
        state.ResumeTiming();
    }
    state.counters["passes"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

void Arguments(benchmark::internal::Benchmark* b) {
    for (int64_t elements : {1000, 5999})
        for (int64_t kind : {kFirst, kUnchanged, kOneChanged, kAllChanged})
            for (int64_t threads : {1, 2, 8})
                b->Args({elements, kind, threads});
}

BENCHMARK(BM_Pass)->Apply(Arguments)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(InPieces);

std::string Name(int64_t elements, Kind kind, int64_t threads) {
    return PieceName(RowName("BM_Pass", elements, kind, threads));
}

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter("passes");
    RunBenchmarks(&argc, argv, reporter, true);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int64_t elements : {1000, 5999}) {
        // Time of an unchanged pass over time of a first pass (the rates' inverse ratio).
        for (int64_t threads : {1, 8})
            pairs.push_back({Name(elements, kFirst, threads), Name(elements, kUnchanged, threads)});
        // Speed-up of a first pass on 8 threads over 1.
        pairs.push_back({Name(elements, kFirst, 8), Name(elements, kFirst, 1)});
        pairs.push_back({Name(elements, kAllChanged, 8), Name(elements, kAllChanged, 1)});
    }
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
}
