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

// The name the library gives a run of benchmark `name` with three arguments, a minimum time of
// 0.5 s and real time measured, for pairing runs in PrintRatios.
inline std::string RunName(const std::string& name, int64_t a, int64_t b, int64_t c) {
    return name + "/" + std::to_string(a) + "/" + std::to_string(b) + "/" + std::to_string(c) +
           "/min_time:0.500/real_time";
}

// The start of a benchmark program: reads the options, says how many cores there are, and
// runs the selected benchmarks through the reporter.
inline void RunBenchmarks(int* argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(argc, argv);
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}
