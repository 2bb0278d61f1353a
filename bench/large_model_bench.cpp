// Sync passes of the live link over generated large models (6,000 and 30,000 elements of
// mixed types, uncategorised ones repeating 40 bodies in varied placements), against a
// bridge that only counts: a first pass, an unchanged pass and one changed wall, on 1 and
// 8 threads. Beside the time: triangles sent per pass against those the renderer shows (a
// copy shows its prototype's), the mesh caches' heap bytes against their float arrays'
// (32 bytes per corner), and the process's peak resident size. The prescribed wait of the
// material pass is skipped. The floor of an unchanged pass is BM_CategoryBaseline: only the
// host calls every pass makes per element (the element read and its progress value, the
// record for its category, the base element id of one without, and the loop's test whether
// it is valid and changed) and every cached triangle sent, measured as the unchanged pass is:
// right after a first pass. Ratios: an unchanged pass against a first pass and against that
// floor, one changed wall against an unchanged pass, and 8 threads against 1.
#include "counting_bridge.h"
#include "ratio_reporter.h"

#include "HostElements.hpp"
#include "hostsim/host.h"
#include "hostsim/model_builder.h"
#include "link/direct_linker.h"
#include "util/host_calls.h"
#include "util/process_window.h"
#include "win/journal.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <tbb/global_control.h>

#include <map>
#include <memory>
#include <set>

namespace {

namespace MD = ModelerAPI::Data;

enum Kind { kFirst, kUnchanged, kOneWall };

// The host answers the element records; the journal it keeps is cleared between runs.
LinkBenchEnvironment& Environment() {
    static LinkBenchEnvironment environment(true);
    return environment;
}

std::shared_ptr<const MD::Model> ModelOf(Int32 elements) {
    static std::map<Int32, std::shared_ptr<const MD::Model>> models;
    auto [it, made] = models.try_emplace(elements);
    if (made)
        it->second = hostsim::GenerateModelData({.elements = elements,
                                                 .polygonsPerElement = 24,
                                                 .materials = 16,
                                                 .distinctBodies = 40,
                                                 .mixedTypes = true});
    return it->second;
}

// Triangles the renderer shows: every element's but the curtain walls' (type 37).
int64_t TrianglesShown(const MD::Model& model) {
    int64_t triangles = 0;
    for (const auto& element : model.elements) {
        if (element.typeCode == HostElemType::CurtainWall)
            continue;
        for (const auto& body : element.bodies)
            for (const auto& polygon : body->polygons)
                for (const auto& part : polygon.parts)
                    triangles += std::max<int64_t>(0, static_cast<int64_t>(part.vertices.size()) - 2);
    }
    return triangles;
}

// Heap bytes of the caches (buckets, entries, keys and records) and the bytes of their float
// arrays alone.
std::pair<double, double> CacheBytes(const DirectLinker& linker) {
    double heap = 0, floats = 0;
    for (int scope = DirectLinker::kCurtainwall; scope < DirectLinker::kScopeCount; ++scope) {
        const auto& cache = linker.GetMeshCache(static_cast<DirectLinker::Scope>(scope));
        heap += static_cast<double>(cache.bucket_count() * sizeof(void*));
        for (const auto& [key, meshes] : cache) {
            heap += static_cast<double>(sizeof(std::pair<const std::u16string, MeshUtil::MeshData>) +
                                        sizeof(void*) + key.capacity() * 2 + meshes.HeapBytes());
            for (size_t i = 0; i < meshes.size(); ++i)
                floats += static_cast<double>(meshes[i].indexCount) * 32;
        }
    }
    return {heap, floats};
}

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LargePass(benchmark::State& state) {
    LinkBenchEnvironment& environment = Environment();
    const auto elements = static_cast<Int32>(state.range(0));
    const auto kind = static_cast<Kind>(state.range(1));
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                static_cast<size_t>(state.range(2)));
    // The wall is changed in place, as the host changes an element: the pass after it reads the
    // model where the pass before read it, as an unchanged pass does. A changed copy of the
    // model would have every element read from memory that no pass had read yet.
    auto data = std::make_shared<MD::Model>(*ModelOf(elements));
    ModelerAPI::Model model(data);
    UInt32& wallGenId = data->elements.front().genId; // element 1 is a wall
    environment.host.model = data;
    int64_t triangles = 0;
    std::pair<double, double> cache;
    for (auto _ : state) {
        state.PauseTiming();
        // Made and destroyed outside the timing: freeing a large model's caches is no part of a pass.
        auto made = std::make_unique<DirectLinker>(&model);
        DirectLinker& linker = *made;
        if (kind != kFirst)
            linker.link(3, API_Guid());
        if (kind == kOneWall)
            ++wallGenId;
        trianglesSent = 0;
        journal::Clear();
        state.ResumeTiming();
        linker.link(kind == kFirst ? 3 : -2, API_Guid());
        state.PauseTiming();
        if (kind == kOneWall)
            --wallGenId;
        triangles += trianglesSent;
        cache = CacheBytes(linker);
        made.reset();
        SettleFreedMemory();
        state.ResumeTiming();
    }
    state.counters["passes"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sent/pass"] =
        benchmark::Counter(static_cast<double>(triangles) / static_cast<double>(state.iterations()));
    state.counters["shown"] = benchmark::Counter(static_cast<double>(TrianglesShown(*data)));
    state.counters["cacheHeapMiB"] = benchmark::Counter(cache.first / 1048576.0);
    state.counters["cacheFloatMiB"] = benchmark::Counter(cache.second / 1048576.0);
    state.counters["peakRssMiB"] = benchmark::Counter(PeakResidentMiB());
}

bool IsCategorised(Int32 typeCode) {
    static const std::set<Int32> categorised = {1, 2, 3, 4, 5, 8, 38, 39, 40, 41, 42, 70, 71};
    return categorised.contains(typeCode);
}

// One element's prescribed calls: the element read and its progress value, its record, the
// base element id of one that goes to no category node, and the loop body's test of the
// element against the last pass (valid, GUID, generation id) for one that goes anywhere.
void PrescribedCalls(const ModelerAPI::Model& model, Int32 index) {
    ModelerAPI::Element element;
    model.GetElement(index, &element);
    HostSetProcessValue(index);
    HostElementRecord record{};
    record.header.guid = element.GetElemGuid();
    HostGetElement(&record);
    if (record.header.typeID == HostElemType::CurtainWall)
        return;
    benchmark::DoNotOptimize(element.IsInvalid());
    benchmark::DoNotOptimize(element.GetElemGuid());
    benchmark::DoNotOptimize(element.GetGenId());
    if (IsCategorised(record.header.typeID))
        return;
    ModelerAPI::BaseElemId id;
    GS::NonInterruptibleProcessControl control(true);
    element.GetBaseElemId(&id, control, true, true, true, true);
    benchmark::DoNotOptimize(id);
}

// As a pass sends them: each record's polygons in one walk, the records walked as the pass
// walks them.
void SendCached(const DirectLinker& linker) {
    const auto add = GetZorviPluginApi().MaxAddTriangles;
    for (int scope = DirectLinker::kCurtainwall; scope < DirectLinker::kScopeCount; ++scope)
        DirectLinker::ForEachCached(linker.GetMeshCache(static_cast<DirectLinker::Scope>(scope)),
                                    [add](const MeshUtil::MeshData& meshes) {
                                        meshes.ForEachPolygon([add](int32_t cornerCount, const std::u16string& key,
                                                                    const float* positions, const float* normals,
                                                                    const float* uvs) {
                                            add(1, key.c_str(), cornerCount / 3, positions, normals, uvs, 2);
                                        });
                                    });
}

void BM_CategoryBaseline(benchmark::State& state) {
    LinkBenchEnvironment& environment = Environment();
    const auto elements = static_cast<Int32>(state.range(0));
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                static_cast<size_t>(state.range(1)));
    auto data = ModelOf(elements);
    ModelerAPI::Model model(data);
    environment.host.model = data;
    int64_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // As the unchanged pass it bounds is measured: right after the first pass of a new linker.
        auto made = std::make_unique<DirectLinker>(&model);
        made->link(3, API_Guid());
        trianglesSent = 0;
        journal::Clear();
        state.ResumeTiming();
        {
            ProcessWindow window(GS::UniString(u"Sendingdata"), 3);
            HostSetNextProcessPhase(GS::UniString(u"ExportingMesh"), elements, true);
            for (Int32 i = 1; i <= elements; ++i)
                PrescribedCalls(model, i);
            SendCached(*made);
        }
        state.PauseTiming();
        triangles += trianglesSent;
        made.reset();
        SettleFreedMemory();
        state.ResumeTiming();
    }
    state.counters["passes"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sent/pass"] =
        benchmark::Counter(static_cast<double>(triangles) / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_CategoryBaseline)
    ->ArgsProduct({{6000, 30000}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(InPieces);

void Arguments(benchmark::internal::Benchmark* b) {
    for (int64_t elements : {6000, 30000})
        for (int64_t kind : {kFirst, kUnchanged, kOneWall})
            for (int64_t threads : {1, 8})
                b->Args({elements, kind, threads});
}

BENCHMARK(BM_LargePass)->Apply(Arguments)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(InPieces);

std::string Name(int64_t elements, Kind kind, int64_t threads) {
    return PieceName(RowName("BM_LargePass", elements, kind, threads));
}

std::string BaselineName(int64_t elements, int64_t threads) {
    return PieceName("BM_CategoryBaseline/" + std::to_string(elements) + "/" + std::to_string(threads));
}

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter("passes");
    RunBenchmarks(&argc, argv, reporter, true);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int64_t elements : {6000, 30000}) {
        for (int64_t threads : {1, 8}) {
            pairs.push_back({Name(elements, kFirst, threads), Name(elements, kUnchanged, threads)});
            pairs.push_back({BaselineName(elements, threads), Name(elements, kUnchanged, threads)});
            pairs.push_back({Name(elements, kUnchanged, threads), Name(elements, kOneWall, threads)});
        }
        pairs.push_back({Name(elements, kFirst, 8), Name(elements, kFirst, 1)});
    }
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
}
