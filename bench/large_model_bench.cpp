// Sync passes of the live link over large models against a bridge that only counts: generated
// models of 6,000 and 30,000 elements of mixed types (uncategorised ones repeating 40 bodies in
// varied placements, GUIDs ascending in model order), and the duplex fixture tiled 30 times
// (6,450 elements, GUIDs in random order). A first pass, an unchanged pass and one wall moved,
// on 1 and 8 threads; each pass on a model of its own that the host makes for it and destroys
// when it ends, and the wall moved in a changed copy of the model, as the host edits. Beside the
// time: triangles sent per pass against those the renderer shows (a copy shows its prototype's),
// the mesh caches' heap bytes against their float arrays' (32 bytes per corner), and the
// process's peak resident size. The prescribed wait of the material pass is skipped. The floor
// of an unchanged pass is BM_CategoryBaseline: what such a pass must read of the model and ask
// of the host per element (ReadAsUnchangedPass) and every cached triangle sent, measured as the
// unchanged pass is: right after a first pass, on a model of its own. Ratios: an unchanged pass
// against a first pass and against that floor, one moved wall against an unchanged pass, and 8
// threads against 1.
#include "counting_bridge.h"
#include "ratio_reporter.h"

#include "HostElements.hpp"
#include "hostsim/gltf_reader.h"
#include "hostsim/host.h"
#include "hostsim/model_builder.h"
#include "link/direct_linker.h"
#include "util/host_calls.h"
#include "util/parallel_for_each.h"
#include "util/process_window.h"
#include "win/journal.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <tbb/global_control.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace MD = ModelerAPI::Data;

enum Kind { kFirst, kUnchanged, kOneWall };
constexpr const char* kKindNames[] = {"first", "unchanged", "onewall"};
constexpr Int32 kWallType = 1;
using ModelData = std::shared_ptr<const MD::Model>;

// The host answers the element records; the journal it keeps is cleared between runs.
LinkBenchEnvironment& Environment() {
    static LinkBenchEnvironment environment(true);
    return environment;
}

ModelData ModelOf(Int32 elements) {
    static std::map<Int32, ModelData> models;
    auto [it, made] = models.try_emplace(elements);
    if (made)
        it->second = hostsim::GenerateModelData({.elements = elements,
                                                 .polygonsPerElement = 24,
                                                 .materials = 16,
                                                 .distinctBodies = 40,
                                                 .mixedTypes = true});
    return it->second;
}

// Made by the build (the tiled_model target); none when it cannot be read. Indexed by GUID as
// the generated models are, so that the host finds an element's record as fast in both.
ModelData TiledModel() {
    static const ModelData model = []() -> ModelData {
        try {
            auto read = hostsim::ReadGltfProject(ZORVIC_TILED_MODEL).model;
            hostsim::IndexElements(*read);
            return read;
        } catch (const hostsim::GltfError&) {
            return nullptr;
        }
    }();
    return model;
}

GS::Guid FirstWall(const MD::Model& model) {
    for (const auto& element : model.elements)
        if (element.typeCode == kWallType)
            return element.guid;
    return GS::Guid();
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

void LargePass(benchmark::State& state, const ModelData& data, Kind kind, int64_t threadCount) {
    if (!data)
        return state.SkipWithError("no tiled model: the tests' tiled_model target makes it");
    LinkBenchEnvironment& environment = Environment();
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                static_cast<size_t>(threadCount));
    const GS::Guid wall = FirstWall(*data);
    if (kind == kOneWall && wall.IsNull())
        return state.SkipWithError("the model has no wall");
    environment.host.model = data;
    int64_t triangles = 0;
    std::pair<double, double> cache;
    for (auto _ : state) {
        state.PauseTiming();
        // Made and destroyed outside the timing: freeing a large model's caches is no part of a pass.
        auto model = environment.PassModel();
        auto made = std::make_unique<DirectLinker>(model.get());
        DirectLinker& linker = *made;
        if (kind != kFirst) {
            linker.link(3, API_Guid());
            model.reset();
            if (kind == kOneWall)
                environment.host.MoveElement(wall, {0.25, 0.0, 0.0});
            model = environment.PassModel();
            linker.SetModel(model.get());
        }
        trianglesSent = 0;
        journal::Clear();
        state.ResumeTiming();
        linker.link(kind == kFirst ? 3 : -2, API_Guid());
        state.PauseTiming();
        model.reset();
        environment.host.model = data;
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

void BM_LargePass(benchmark::State& state) {
    LargePass(state, ModelOf(static_cast<Int32>(state.range(0))), static_cast<Kind>(state.range(1)),
              state.range(2));
}

bool IsCategorised(Int32 typeCode) {
    static const std::set<Int32> categorised = {1, 2, 3, 4, 5, 8, 38, 39, 40, 41, 42, 70, 71};
    return categorised.contains(typeCode);
}

// What an unchanged pass asks of the model and the host, as the pass asks it: on the calling
// thread every element read into the pass's list with its progress value, then each classified
// by its record, with the base element id of one of no category; then, in a parallel loop, the
// test of every element that goes anywhere against the last pass (valid, GUID, generation id).
// No mesh is read: an unchanged pass takes every triangle from its caches.
void ReadAsUnchangedPass(const ModelerAPI::Model& model) {
    const Int32 count = model.GetElementCount();
    std::vector<ModelerAPI::Element> elements(static_cast<size_t>(count));
    for (Int32 i = 1; i <= count; ++i) {
        model.GetElement(i, &elements[static_cast<size_t>(i - 1)]);
        HostSetProcessValue(i);
    }
    std::vector<const ModelerAPI::Element*> looped;
    looped.reserve(elements.size());
    for (const ModelerAPI::Element& element : elements) {
        HostElementRecord record{};
        record.header.guid = element.GetElemGuid();
        HostGetElement(&record);
        if (record.header.typeID == HostElemType::CurtainWall)
            continue;
        if (!IsCategorised(record.header.typeID)) {
            ModelerAPI::BaseElemId id;
            GS::NonInterruptibleProcessControl control(true);
            element.GetBaseElemId(&id, control, true, true, true, true);
            benchmark::DoNotOptimize(id);
        }
        looped.push_back(&element);
    }
    ParallelForEach(looped.begin(), looped.end(), [](const ModelerAPI::Element* element) {
        benchmark::DoNotOptimize(element->IsInvalid());
        benchmark::DoNotOptimize(element->GetElemGuid());
        benchmark::DoNotOptimize(element->GetGenId());
    });
}

// As a pass sends them: each record's polygons in one walk, the records walked as the pass
// walks them.
void SendCached(const DirectLinker& linker) {
    const auto add = GetZorviPluginApi().MaxAddTriangles;
    for (int scope = DirectLinker::kCurtainwall; scope < DirectLinker::kScopeCount; ++scope)
        DirectLinker::ForEachCached(
            linker.GetMeshCache(static_cast<DirectLinker::Scope>(scope)),
            [add](const MeshUtil::MeshData& meshes) {
                meshes.ForEachPolygon([add](int32_t cornerCount, const std::u16string& key,
                                            const float* positions, const float* normals, const float* uvs) {
                    add(1, key.c_str(), cornerCount / 3, positions, normals, uvs, 2);
                });
            });
}

void CategoryBaseline(benchmark::State& state, const ModelData& data, int64_t threadCount) {
    if (!data)
        return state.SkipWithError("no tiled model: the tests' tiled_model target makes it");
    LinkBenchEnvironment& environment = Environment();
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                static_cast<size_t>(threadCount));
    environment.host.model = data;
    const auto elements = static_cast<Int32>(data->elements.size());
    int64_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // As the unchanged pass it bounds is measured: right after the first pass of a new linker,
        // on a model of its own.
        auto model = environment.PassModel();
        auto made = std::make_unique<DirectLinker>(model.get());
        made->link(3, API_Guid());
        model.reset();
        model = environment.PassModel();
        trianglesSent = 0;
        journal::Clear();
        state.ResumeTiming();
        {
            ProcessWindow window(GS::UniString(u"Sendingdata"), 3);
            HostSetNextProcessPhase(GS::UniString(u"ExportingMesh"), elements, true);
            ReadAsUnchangedPass(*model);
            SendCached(*made);
        }
        state.PauseTiming();
        model.reset();
        triangles += trianglesSent;
        made.reset();
        SettleFreedMemory();
        state.ResumeTiming();
    }
    state.counters["passes"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sent/pass"] =
        benchmark::Counter(static_cast<double>(triangles) / static_cast<double>(state.iterations()));
}

void BM_CategoryBaseline(benchmark::State& state) {
    CategoryBaseline(state, ModelOf(static_cast<Int32>(state.range(0))), state.range(1));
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

// The tiled model's rows, named by word: "BM_LargePass/tiled/unchanged/1".
std::string TiledRow(const std::string& name, int64_t threads, const char* kind = nullptr) {
    return name + "/tiled/" + (kind ? std::string(kind) + "/" : "") + std::to_string(threads);
}

void RegisterTiledRows() {
    for (int64_t threads : {1, 8}) {
        benchmark::RegisterBenchmark(
            TiledRow("BM_CategoryBaseline", threads).c_str(),
            [threads](benchmark::State& state) { CategoryBaseline(state, TiledModel(), threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Apply(InPieces);
        for (Kind kind : {kFirst, kUnchanged, kOneWall})
            benchmark::RegisterBenchmark(
                TiledRow("BM_LargePass", threads, kKindNames[kind]).c_str(),
                [kind, threads](benchmark::State& state) { LargePass(state, TiledModel(), kind, threads); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Apply(InPieces);
    }
}

std::string Name(int64_t elements, Kind kind, int64_t threads) {
    return PieceName(RowName("BM_LargePass", elements, kind, threads));
}

std::string BaselineName(int64_t elements, int64_t threads) {
    return PieceName("BM_CategoryBaseline/" + std::to_string(elements) + "/" + std::to_string(threads));
}

std::string TiledName(Kind kind, int64_t threads) {
    return PieceName(TiledRow("BM_LargePass", threads, kKindNames[kind]));
}

} // namespace

int main(int argc, char** argv) {
    RegisterTiledRows();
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
    // On the tiled model the floor's ratio is the other way round: the unchanged pass's rate as a
    // share of the floor's.
    for (int64_t threads : {1, 8}) {
        pairs.push_back({TiledName(kFirst, threads), TiledName(kUnchanged, threads)});
        pairs.push_back(
            {TiledName(kUnchanged, threads), PieceName(TiledRow("BM_CategoryBaseline", threads))});
        pairs.push_back({TiledName(kUnchanged, threads), TiledName(kOneWall, threads)});
    }
    pairs.push_back({TiledName(kFirst, 8), TiledName(kFirst, 1)});
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
}
