// Peak resident memory of exports, above the process's memory just before each: a layered
// export of 200 and of 2,000 models that share one 2048 x 2048 texture, and a plain export
// of 1,000 and 5,000 elements. The bridge here keeps no scene: it counts the bytes of the
// triangles each session is sent (32 per corner) and writes a mesh file of that size, so
// that the figures are the add-on's own. Ratios: peak memory of the layered export of 2,000
// models against that of 200, above idle (the add-on's own: the stand-in host's larger model
// left out), and the same of the whole process.
//
// Each export runs in a process of its own, so that every size starts from the same idle
// state: in one process the allocator keeps what an earlier export taught it (glibc raises
// its mmap threshold once a large block is freed), and the larger export after the smaller
// one kept some 7 MiB more resident than it does from a fresh start.
#include "bridge/zorvi_plugin_api.h"
#include "export/zorvic_exporter.h"
#include "hostsim/host.h"
#include "hostsim/model_builder.h"
#include "hostsim/sandbox.h"
#include "util/host_calls.h"
#include "win/journal.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::mutex bridgeMutex;
std::map<ZorviSession, uint64_t> sessionBytes;
ZorviSession nextSession = 1;
uint64_t largestMeshFile = 0;

void SizeWritingBridge() {
    ZorviPluginApi& api = GetZorviPluginApi();
    api = ZorviPluginApi{};
    api.SetSyncMode = [](int*) {};
    api.CreateSession = [] {
        std::lock_guard lock(bridgeMutex);
        sessionBytes[nextSession] = 0;
        return nextSession++;
    };
    api.DestroySession = [](ZorviSession s) {
        std::lock_guard lock(bridgeMutex);
        sessionBytes.erase(s);
    };
    api.ExportStart = [](ZorviSession) {};
    api.ExportEnd = [](ZorviSession) {};
    api.ZorviSetSceneSettings = [](ZorviSession, float, int, int) {};
    api.AddMaterial = [](ZorviSession, const char16_t*, const char16_t*) {};
    api.ZorviBeginNode = [](ZorviSession, const char16_t*, const float*, const char16_t*, bool) {};
    api.ZorviEndNode = [](ZorviSession) {};
    api.MaxDeleteNode = [](ZorviSession, const char16_t*) {};
    api.MaxAddTriangles = [](ZorviSession s, const char16_t*, int32_t triangles, const float*, const float*,
                             const float*, int) {
        std::lock_guard lock(bridgeMutex);
        sessionBytes[s] += static_cast<uint64_t>(std::max(triangles, 0)) * 3 * 32;
    };
    api.SaveToFile = [](ZorviSession s, const char16_t* path) {
        std::lock_guard lock(bridgeMutex);
        const uint64_t size = sessionBytes[s];
        largestMeshFile = std::max(largestMeshFile, size);
        std::ofstream out(fs::path(std::u16string(path)), std::ios::binary | std::ios::trunc);
        std::vector<char> block(1 << 16, 'm');
        for (uint64_t left = size; left > 0;) {
            const auto n = static_cast<std::streamsize>(std::min<uint64_t>(left, block.size()));
            out.write(block.data(), n);
            left -= static_cast<uint64_t>(n);
        }
    };
}

struct World {
    World() {
        spdlog::set_level(spdlog::level::off);
        std::memcpy(&gHostApiTable, &host.Table(), sizeof gHostApiTable);
        gHostApiTableSet = true;
        SizeWritingBridge();
        fs::create_directories(sandbox.root / "Projects");
    }
    hostsim::Sandbox sandbox;
    hostsim::Host host;
};

World& TheWorld() {
    static World world;
    return world;
}

// A value of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key + ":"))
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0.0;
}

// Sets the process's peak resident size back to its present size.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::map<std::string, double>& Peaks() {
    static std::map<std::string, double> peaks;
    return peaks;
}

void Measure(benchmark::State& state, const std::string& name, const hostsim::GeneratedModelOptions& options,
             bool layered) {
    World& world = TheWorld();
    world.host.model = hostsim::GenerateModelData(options);
    const fs::path archive = world.sandbox.root / "Projects" / (name + ".zorvia");
    double idle = 0.0, peak = 0.0, heapKept = 0.0;
    size_t heapBefore = 0;
    {
        std::lock_guard lock(bridgeMutex);
        largestMeshFile = 0;
    }
    for (auto _ : state) {
        ModelerAPI::Model model = world.host.Model3D();
        KVN::MAExporter exporter(&model);
        journal::Clear();
        heapBefore = mallinfo2().uordblks;
        idle = StatusMiB("VmRSS");
        ResetPeak();
        const bool done = layered ? exporter.exportLayerStructureScene(archive.u16string(), false)
                                  : exporter.exportScene(archive.u16string(), false);
        peak = StatusMiB("VmHWM");
        heapKept = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore);
        if (!done)
            state.SkipWithError("export failed");
    }
    world.host.model.reset();
    journal::Clear();
    state.counters["peak_MiB"] = peak;
    state.counters["idle_MiB"] = idle;
    state.counters["heap_kept_MiB"] = heapKept / 1048576.0;
    state.counters["above_idle_MiB"] = peak - idle;
    state.counters["mesh_MiB"] = static_cast<double>(largestMeshFile) / 1048576.0;
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(archive)) / 1048576.0;
    Peaks()[name] = peak;
    Peaks()[name + " above idle"] = peak - idle;
    Peaks()[name + " above idle / mesh file"] =
        (peak - idle) / (static_cast<double>(largestMeshFile) / 1048576.0);
}

void BM_LayeredExportMemory(benchmark::State& state) {
    const auto models = static_cast<Int32>(state.range(0));
    Measure(state, "layered" + std::to_string(models),
            {.elements = models,
             .polygonsPerElement = 12,
             .materials = 1,
             .texturedMaterials = 1,
             .textureSize = 2048,
             .layers = 10,
             .titled = true},
            true);
}

void BM_PlainExportMemory(benchmark::State& state) {
    const auto elements = static_cast<Int32>(state.range(0));
    Measure(state, "plain" + std::to_string(elements),
            {.elements = elements,
             .polygonsPerElement = 100,
             .materials = 16,
             .texturedMaterials = 8,
             .textureSize = 128},
            false);
}

BENCHMARK(BM_LayeredExportMemory)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainExportMemory)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Runs the benchmarks whose names start with `run` in a child process; the peaks it
// measured, or none when it failed.
std::map<std::string, double> RunAlone(const std::string& run, int argc, char** argv) {
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::vector<char*> args(argv, argv + argc);
        std::string filter = "--benchmark_filter=^" + run;
        args.push_back(filter.data());
        int count = static_cast<int>(args.size());
        args.push_back(nullptr);
        benchmark::Initialize(&count, args.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        FILE* out = ::fdopen(channel[1], "w");
        for (const auto& [name, value] : Peaks())
            std::fprintf(out, "%s\t%.17g\n", name.c_str(), value);
        std::fclose(out);
        std::exit(0);
    }
    ::close(channel[1]);
    std::map<std::string, double> peaks;
    if (FILE* in = ::fdopen(channel[0], "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, in) != nullptr)
            if (char* tab = std::strchr(line, '\t')) {
                *tab = '\0';
                peaks[line] = std::strtod(tab + 1, nullptr);
            }
        std::fclose(in);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return peaks;
}

void PrintRatio(const std::map<std::string, double>& peaks, const std::string& label, const std::string& of,
                const std::string& to) {
    if (peaks.contains(of) && peaks.contains(to) && peaks.at(to) > 0)
        std::printf("ratio %s = %.3f\n", label.c_str(), peaks.at(of) / peaks.at(to));
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, double> peaks;
    for (const char* run : {"BM_LayeredExportMemory/200/", "BM_LayeredExportMemory/2000/",
                            "BM_PlainExportMemory/1000/", "BM_PlainExportMemory/5000/"})
        peaks.merge(RunAlone(run, argc, argv));
    PrintRatio(peaks, "peak_memory layered 2000 / 200", "layered2000 above idle", "layered200 above idle");
    PrintRatio(peaks, "peak_memory with the host's model layered 2000 / 200", "layered2000", "layered200");
    if (peaks.contains("plain5000 above idle / mesh file"))
        std::printf("ratio peak_memory above idle plain 5000 / mesh file = %.3f\n",
                    peaks.at("plain5000 above idle / mesh file"));
}
