// Corners per second of mesh extraction on a generated body of 10,000 polygons, beside a
// baseline that reads the same corners straight from the model into float arrays. A
// corner is one vertex of one convex part, as read from the host.
#include "ratio_reporter.h"

#include "hostsim/model_builder.h"
#include "mesh/mesh_extraction.h"

#include <benchmark/benchmark.h>

namespace {

// The handler reports every material as unknown and gives no texture folder. Its only work on
// triangles is adding the count argument to triangleCorners, so what is timed is the extraction's
// own work.
class CountingHandler : public MeshUtil::MeshHandler {
public:
    std::shared_ptr<MeshUtil::MaterialData> FindMaterial(int64_t) override { return nullptr; }
    void AddMaterialEntry(int64_t, const std::shared_ptr<MeshUtil::MaterialData>&) override {}
    void AddTriangles(int32_t count, const std::u16string&, const float*, const float*,
                      const float*) override {
        triangleCorners += count;
    }
    bool IsMaterialKnown(ModelerAPI::Material) override { return false; }
    std::u16string GetTextureFolder() override { return {}; }

    int64_t triangleCorners = 0;
};

// A single element with one body of 10,000 polygons over 16 materials. Its corners are counted
// once here, walking every polygon's convex parts through the host API's 1-based indices. The
// count sizes the baseline's arrays and sets every row's corner rate.
struct Fixture {
    Fixture() {
        model = hostsim::GenerateModel({.elements = 1, .polygonsPerElement = 10'000, .materials = 16});
        model.GetElement(1, &element);
        element.GetMeshBody(1, &body);
        for (Int32 p = 1; p <= body.GetPolygonCount(); ++p) {
            ModelerAPI::Polygon polygon;
            body.GetPolygon(p, &polygon);
            for (Int32 c = 1; c <= polygon.GetConvexPolygonCount(); ++c) {
                ModelerAPI::ConvexPolygon part;
                polygon.GetConvexPolygon(c, &part);
                corners += part.GetVertexCount();
            }
        }
    }
    ModelerAPI::Model model;
    ModelerAPI::Element element;
    ModelerAPI::MeshBody body;
    int64_t corners = 0;
};

// Built on the first call and shared by every row, so all rates are over the same body.
const Fixture& Body() {
    static const Fixture fixture;
    return fixture;
}

// The counter is multiplied by the iterations and divided by the time. For example, 40,000 corners
// at 2 ms per iteration would read as 20 M corners per second.
void SetCornerRate(benchmark::State& state) {
    state.counters["corners"] = benchmark::Counter(static_cast<double>(Body().corners),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// The arrays are sized once, before the loop, so no allocation is timed. Each corner writes 3
// position floats and 3 normal floats at corner*3, and 2 UV floats at corner*2.
void BM_CornerBaseline(benchmark::State& state) {
    const ModelerAPI::MeshBody& body = Body().body;
    std::vector<float> positions(Body().corners * 3), normals(Body().corners * 3), uvs(Body().corners * 2);
    for (auto _ : state) {
        size_t corner = 0;
        for (Int32 p = 1; p <= body.GetPolygonCount(); ++p) {
            ModelerAPI::Polygon polygon;
            body.GetPolygon(p, &polygon);
            for (Int32 c = 1; c <= polygon.GetConvexPolygonCount(); ++c) {
                ModelerAPI::ConvexPolygon part;
                polygon.GetConvexPolygon(c, &part);
                for (Int32 k = 1; k <= part.GetVertexCount(); ++k, ++corner) {
                    auto v = body.GetVertex(part.GetVertexIndex(k), ModelerAPI::CoordinateSystem::World);
                    auto n = part.GetNormalVectorByVertex(k, ModelerAPI::CoordinateSystem::World);
                    auto uv = polygon.GetTextureCoordinate(v);
                    float* pos = &positions[corner * 3];
                    // (x, y, z) becomes (y, -x, z) for both positions and normals, a -90 degree
                    // turn about z. The v coordinate of the UV is negated.
                    pos[0] = static_cast<float>(v.y), pos[1] = static_cast<float>(-v.x),
                    pos[2] = static_cast<float>(v.z);
                    float* nrm = &normals[corner * 3];
                    nrm[0] = static_cast<float>(n.y), nrm[1] = static_cast<float>(-n.x),
                    nrm[2] = static_cast<float>(n.z);
                    uvs[corner * 2] = static_cast<float>(uv.u),
                                 uvs[corner * 2 + 1] = static_cast<float>(-uv.v);
                }
            }
        }
        // Nothing reads the arrays, so these calls keep the compiler from dropping the stores.
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::DoNotOptimize(uvs.data());
        benchmark::ClobberMemory();
    }
    SetCornerRate(state);
}

// The handler is reused across iterations, so triangleCorners keeps growing over all of them. It
// is read only to keep the calls from being optimised away.
void BM_WriteMeshBody(benchmark::State& state) {
    CountingHandler handler;
    for (auto _ : state)
        MeshUtil::WriteMeshBody(Body().body, handler);
    benchmark::DoNotOptimize(handler.triangleCorners);
    SetCornerRate(state);
}

// The returned meshes go out of scope at the end of each iteration, so freeing them is timed too.
void BM_BuildElementMeshes(benchmark::State& state) {
    CountingHandler handler;
    for (auto _ : state) {
        auto meshes = MeshUtil::BuildElementMeshes(Body().element, handler);
        benchmark::DoNotOptimize(meshes);
    }
    SetCornerRate(state);
}

// One polygon made of many triangular parts: the corner table must grow in amortised
// steps, not by one part at a time.
void BM_ManyPartPolygon(benchmark::State& state) {
    // Each triangle gets three vertices of its own, none shared; triangle t spans x from t to t +
    // 1. The counter is 3 corners per part, e.g. 16,000 parts give 48,000 corners. Comparing the
    // two arguments shows whether the corner rate holds as parts grow 16-fold.
    const auto parts = static_cast<Int32>(state.range(0));
    hostsim::BodyBuilder body;
    std::vector<std::vector<Int32>> triangles;
    for (Int32 t = 0; t < parts; ++t) {
        Int32 a = body.AddVertex(t, 0, 0), b = body.AddVertex(t + 1, 0, 0), c = body.AddVertex(t, 1, 0);
        triangles.push_back({a, b, c});
    }
    hostsim::ModelBuilder builder;
    builder.AddMaterial({});
    body.AddPolygon(1, triangles);
    builder.AddElement({body.Build()});
    ModelerAPI::Model model = builder.Build();
    ModelerAPI::Element element;
    model.GetElement(1, &element);
    CountingHandler handler;
    for (auto _ : state) {
        auto meshes = MeshUtil::BuildElementMeshes(element, handler);
        benchmark::DoNotOptimize(meshes);
    }
    state.counters["corners"] =
        benchmark::Counter(3.0 * parts, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CornerBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMeshBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildElementMeshes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyPartPolygon)->Arg(1'000)->Arg(16'000)->Unit(benchmark::kMillisecond);

} // namespace

// Each extraction row is paired with the baseline over the same body.
int main(int argc, char** argv) {
    RatioReporter reporter("corners");
    RunBenchmarks(&argc, argv, reporter);
    reporter.PrintRatios(
        {{"BM_WriteMeshBody", "BM_CornerBaseline"}, {"BM_BuildElementMeshes", "BM_CornerBaseline"}});
    benchmark::Shutdown();
}
