#pragma once
// Console output plus the ratio of each benchmark's rate to its baseline's. Of repeated runs
// the median counts too, under its own name ("..._median").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::string counter) : counter_(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto it = run.counters.find(counter_);
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (it != run.counters.end() && (run.run_type == Run::RT_Iteration || median))
                rates_[run.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints rate(measured) / rate(baseline) for each pair whose both runs were reported.
    void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
        for (const auto& [measured, baseline] : pairs) {
            auto m = rates_.find(measured), b = rates_.find(baseline);
            if (m == rates_.end() || b == rates_.end() || b->second == 0.0)
                continue;
            std::printf("ratio %-40s / %-32s = %.3f\n", measured.c_str(), baseline.c_str(),
                        m->second / b->second);
        }
    }

private:
    std::string counter_;
    std::map<std::string, double> rates_;
};

// A shared machine's speed drifts with the load of its other tenants, so two rows run one
// after the other may meet different machines. Rows run in pieces instead: each row runs as
// kPieces short runs, shuffled among the other rows' pieces by RunBenchmarks, and its median
// piece counts.
inline constexpr int kPieces = 5;

inline void InPieces(benchmark::internal::Benchmark* b) {
    b->MinTime(0.2)->Repetitions(kPieces)->ReportAggregatesOnly(true);
}

// The name of the median piece of a row run in pieces: `row` is the benchmark's name with
// its arguments ("BM_Pass/1000/0/8").
inline std::string PieceName(const std::string& row, bool realTime = true) {
    return row + "/min_time:0.200/repeats:" + std::to_string(kPieces) + (realTime ? "/real_time" : "") +
           "_median";
}

// The row name of benchmark `name` with three arguments.
inline std::string RowName(const std::string& name, int64_t a, int64_t b, int64_t c) {
    return name + "/" + std::to_string(a) + "/" + std::to_string(b) + "/" + std::to_string(c);
}

// The start of a benchmark program: reads the options, says how many cores there are, and
// runs the selected benchmarks through the reporter. With `shuffled`, the pieces of rows run
// in pieces are interleaved.
inline void RunBenchmarks(int* argc, char** argv, RatioReporter& reporter, bool shuffled = false) {
    std::vector<char*> args(argv, argv + *argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (shuffled)
        args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}
