// The plain export of generated textured models: wall time per export (the stand-in
// bridge's SaveToFile, which builds its mesh file as one JSON document, weighs heavily
// in it), peak memory beside the mesh file, and its archive
// step (the ZIP writer) beside `zip -6` packing the same files in the same run.
#include "ratio_reporter.h"

#include "export/zip_writer.h"
#include "export/zorvic_exporter.h"
#include "hostsim/host.h"
#include "hostsim/model_builder.h"
#include "hostsim/sandbox.h"
#include "util/host_calls.h"
#include "win/journal.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

// One sandbox and simulated host shared by every benchmark in the process. The constructor
// installs the sandbox's bridge, copies the simulated host's whole call table over gHostApiTable
// and flags it as set, then makes the Projects folder that every archive and unpacked folder below
// is placed in.
struct World {
    World() {
        sandbox.InstallBridge();
        std::memcpy(&gHostApiTable, &host.Table(), sizeof gHostApiTable);
        gHostApiTableSet = true;
        fs::create_directories(Folder());
    }
    fs::path Folder() const { return sandbox.root / "Projects"; }

    hostsim::Sandbox sandbox;
    hostsim::Host host;
};

// The holder is kept apart from TheWorld so that main can destroy the world at a point of its
// choosing, after benchmark::Shutdown, rather than leaving it to static destruction.
std::unique_ptr<World>& WorldHolder() {
    static std::unique_ptr<World> world;
    return world;
}

// The world is made on first use; every later call returns the same one.
World& TheWorld() {
    if (!WorldHolder())
        WorldHolder() = std::make_unique<World>();
    return *WorldHolder();
}

// Model data cached per element count: operator[] inserts an empty pointer on the first lookup of
// a size, and the null check fills it. Each size is generated once per process (12 polygons per
// element, 16 materials of which 8 are textured, texture size 128) and shared by every later
// export of that size.
std::shared_ptr<const ModelerAPI::Data::Model> ModelOf(int64_t elements) {
    static std::map<int64_t, std::shared_ptr<const ModelerAPI::Data::Model>> models;
    auto& model = models[elements];
    if (!model)
        model = hostsim::GenerateModelData({static_cast<Int32>(elements), 12, 16, 8, 128, 0});
    return model;
}

// For 1000 elements this is Projects/model1000.zorvia; BM_ExportScene's counters and PackedFiles
// read the same file back.
fs::path ArchiveOf(int64_t elements) {
    return TheWorld().Folder() / ("model" + std::to_string(elements) + ".zorvia");
}

// The journal is cleared after each export so that its entries do not pile up across iterations
// and runs.
bool ExportOnce(int64_t elements) {
    World& world = TheWorld();
    world.host.model = ModelOf(elements);
    ModelerAPI::Model model = world.host.Model3D();
    KVN::MAExporter exporter(&model);
    bool done = exporter.exportScene(ArchiveOf(elements).u16string(), false);
    journal::Clear();
    return done;
}

// On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB. It is the peak over the whole
// process so far, so a row's figure includes the peaks of every row run before it.
double PeakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Every iteration overwrites the same archive. With kIsIterationInvariantRate the elements counter
// is multiplied by the iterations and divided by the time, so it reads as elements exported per
// second.
void BM_ExportScene(benchmark::State& state) {
    for (auto _ : state)
        if (!ExportOnce(state.range(0)))
            state.SkipWithError("export failed");
    state.counters["elements"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(ArchiveOf(state.range(0)))) / 1048576.0;
    state.counters["peak_rss_MiB"] = PeakMemoryMiB();
}

// The files of an export's archive, unpacked into a folder of their own.
fs::path PackedFiles(int64_t elements) {
    // Only the folder's existence is checked: a folder found from an earlier call is reused as it
    // stands. Otherwise the archive is made first if it is missing, then unpacked with unzip -o
    // (overwrite) and -q (quiet). An empty path is returned when unzip fails.
    fs::path folder = TheWorld().Folder() / ("files" + std::to_string(elements));
    if (!fs::exists(folder)) {
        if (!fs::exists(ArchiveOf(elements)))
            ExportOnce(elements);
        fs::create_directories(folder);
        std::string command = "unzip -qo '" + ArchiveOf(elements).string() + "' -d '" + folder.string() + "'";
        if (std::system(command.c_str()) != 0)
            return {};
    }
    return folder;
}

// The input is the sum of the sizes of every regular file under the folder, recursively. As a
// rate, bytes reads as input bytes packed per second. size_ratio is archive bytes over input
// bytes, e.g. a 3 MiB archive of 10 MiB of files gives 0.3.
void SetPackCounters(benchmark::State& state, const fs::path& folder, const fs::path& archive) {
    uintmax_t input = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            input += entry.file_size();
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(input), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["zip_MiB"] = static_cast<double>(fs::file_size(archive)) / 1048576.0;
    state.counters["mesh_MiB"] = static_cast<double>(fs::file_size(folder / "1.zorvimesh")) / 1048576.0;
    state.counters["size_ratio"] = static_cast<double>(fs::file_size(archive)) / static_cast<double>(input);
}

// Each iteration creates the archive anew and adds the same entries as BM_ZipTool's command line
// (icon.png, the textures folder and its files, info.json, 1.zorvimesh), so both archives hold the
// same set of files. The folder entry is added before its files.
void BM_ZipWriter(benchmark::State& state) {
    fs::path folder = PackedFiles(state.range(0));
    fs::path archive = folder.string() + ".writer.zip";
    for (auto _ : state) {
        auto zip = KVN::ZipWriter::Create(archive.u16string());
        zip->AddFile(u"icon.png", (folder / "icon.png").u16string());
        zip->AddFolder(u"textures");
        for (const auto& entry : fs::directory_iterator(folder / "textures"))
            zip->AddFile(u"textures/" + entry.path().filename().u16string(), entry.path().u16string());
        zip->AddFile(u"info.json", (folder / "info.json").u16string());
        zip->AddFile(u"1.zorvimesh", (folder / "1.zorvimesh").u16string());
        if (!zip->Close())
            state.SkipWithError("not written");
    }
    SetPackCounters(state, folder, archive);
}

// rm -f runs first in every iteration because zip -r updates an existing archive rather than
// replacing it. Each iteration's time includes starting the shell and the zip process. Level 6 is
// zip's default.
void BM_ZipTool(benchmark::State& state) {
    fs::path folder = PackedFiles(state.range(0));
    fs::path archive = folder.string() + ".tool.zip";
    std::string command = "cd '" + folder.string() + "' && rm -f '" + archive.string() +
                          "' && zip -6 -q -r '" + archive.string() +
                          "' icon.png textures info.json 1.zorvimesh";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("zip failed");
    SetPackCounters(state, folder, archive);
}

// The same generated model of 1,000 elements on 10 layers, all titled, 8 of 16 materials
// textured, exported both ways; the layer form's time and bytes go beside the plain form's.
std::shared_ptr<const ModelerAPI::Data::Model> LayeredModel() {
    // The static lambda runs once, on the first call. The six options are positional, and layers
    // and titled are then set by name.
    static auto model = [] {
        hostsim::GeneratedModelOptions options{1000, 12, 16, 8, 128, 0};
        options.layers = 10;
        options.titled = true;
        return hostsim::GenerateModelData(options);
    }();
    return model;
}

// seconds is the mean time per export of the exporter call alone; bytes is the size of the last
// archive written.
struct FormResult {
    double seconds = 0.0;
    double bytes = 0.0;
};
std::map<std::string, FormResult>& FormResults() {
    static std::map<std::string, FormResult> results;
    return results;
}

// Only the exporter call is timed with steady_clock, so fetching the model and clearing the
// journal are left out of seconds, though the row's real time includes them. The two forms write
// to different archive names, so neither size overwrites the other.
void BM_ExportForm(benchmark::State& state, bool layers) {
    World& world = TheWorld();
    fs::path archive = world.Folder() / (layers ? "layers.zorvia" : "plain.zorvia");
    double seconds = 0.0;
    for (auto _ : state) {
        world.host.model = LayeredModel();
        ModelerAPI::Model model = world.host.Model3D();
        KVN::MAExporter exporter(&model);
        auto start = std::chrono::steady_clock::now();
        bool done = layers ? exporter.exportLayerStructureScene(archive.u16string(), false)
                           : exporter.exportScene(archive.u16string(), false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        journal::Clear();
        if (!done)
            state.SkipWithError("export failed");
    }
    // A missing archive counts as 0 bytes.
    double bytes = fs::exists(archive) ? static_cast<double>(fs::file_size(archive)) : 0.0;
    state.counters["archive_bytes"] = bytes;
    FormResults()[layers ? "layers" : "plain"] = {seconds / static_cast<double>(state.iterations()), bytes};
}

void PrintFormRatios() {
    auto& r = FormResults();
    // Both forms must have run and the plain form's figures must be positive, so neither ratio
    // divides by zero. contains is checked before operator[], so no empty entries are created;
    // when a filter runs only one form, nothing is printed.
    if (!r.contains("layers") || !r.contains("plain") || r["plain"].seconds <= 0 || r["plain"].bytes <= 0)
        return;
    std::printf("layer/plain export of 1000 elements: time %.2f, archive bytes %.2f\n",
                r["layers"].seconds / r["plain"].seconds, r["layers"].bytes / r["plain"].bytes);
}

// Google Benchmark runs rows in the order they are registered. Both forms run a fixed 2
// iterations, so their mean times rest on the same count.
BENCHMARK_CAPTURE(BM_ExportForm, plain, false)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportForm, layers, true)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// A single export per size is enough for its counters; the zip rows then reuse its archive through
// PackedFiles.
BENCHMARK(BM_ExportScene)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ZipWriter)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZipTool)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The writer row and the tool row of the same size are paired. Their names end in /real_time
// because both rows use UseRealTime.
int main(int argc, char** argv) {
    RatioReporter reporter("bytes");
    RunBenchmarks(&argc, argv, reporter);
    for (const char* n : {"1000", "5000"})
        reporter.PrintRatios({{std::string("BM_ZipWriter/") + n + "/real_time",
                               std::string("BM_ZipTool/") + n + "/real_time"}});
    PrintFormRatios();
    benchmark::Shutdown();
    WorldHolder().reset(); // removes the sandbox
}
