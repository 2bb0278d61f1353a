// One live pass of the live link at edit 100 and at edit 1,000 of a long live session: a
// generated model of 2,000 elements of mixed types, edited in turn by moving an element,
// adding one, deleting one and changing a material's colour, with a live pass after each,
// against a bridge that only counts. Only passes are timed, never the edits nor the edits
// before the measured ones: the run at edit 100 makes edits 1 to 99 with their passes
// untimed, then times the passes of edits 100 to 139 (1,000 to 1,039 for the other run); the
// median of three such sessions is reported. Ratio: the pass rate at edit 1,000 against the
// rate at edit 100 (1 when a pass does not slow down as the session goes on).
#include "counting_bridge.h"
#include "ratio_reporter.h"

#include "hostsim/edit_rotation.h"
#include "hostsim/model_builder.h"
#include "link/direct_linker.h"
#include "win/journal.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kElements = 2000;
constexpr int kMeasuredPasses = 40;
// Each repetition plays its session anew; the median of the three is reported.
constexpr int kRepetitions = 3;

class LongSession {
public:
    explicit LongSession(LinkBenchEnvironment& environment) : environment_(environment) {
        environment_.host.model = hostsim::GenerateModelData({.elements = kElements,
                                                              .polygonsPerElement = 4,
                                                              .materials = 8,
                                                              .distinctBodies = 40,
                                                              .mixedTypes = true});
        Pass(3); // the first pass of a session
    }

    // The next edit, then its live pass; answers the pass's seconds.
    double EditAndPass() {
        hostsim::PlayRotatingEdit(environment_.host, ++edits_);
        journal::Clear(); // the host's records of what it was asked
        return Pass(-2);
    }
    int Edits() const { return edits_; }

private:
    // On a model of its own, which the host makes for the pass; it goes when the pass ends.
    double Pass(API_ElementDBEventID event) {
        const auto model = environment_.PassModel();
        linker_.SetModel(model.get());
        const auto start = std::chrono::steady_clock::now();
        linker_.link(event, API_Guid());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    LinkBenchEnvironment& environment_;
    DirectLinker linker_{nullptr};
    int edits_ = 0;
};

void BM_LivePassAtEdit(benchmark::State& state) {
    static LinkBenchEnvironment environment(true);
    LongSession session(environment);
    while (session.Edits() < state.range(0) - 1)
        session.EditAndPass();
    double seconds = 0;
    for (auto _ : state) {
        const double pass = session.EditAndPass();
        state.SetIterationTime(pass);
        seconds += pass;
    }
    state.counters["passes"] = benchmark::Counter(static_cast<double>(state.iterations()) / seconds);
}

BENCHMARK(BM_LivePassAtEdit)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(kMeasuredPasses)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter("passes");
    RunBenchmarks(&argc, argv, reporter);
    reporter.PrintRatios({{"BM_LivePassAtEdit/1000/iterations:40/repeats:3/manual_time_median",
                           "BM_LivePassAtEdit/100/iterations:40/repeats:3/manual_time_median"}});
    benchmark::Shutdown();
}
