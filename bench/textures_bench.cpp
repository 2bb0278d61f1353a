// Megapixels per second of the texture writer, beside libpng writing the same pixels
// straight from the host's ARGB map, both into a folder on disk as the add-on's texture folder
// is; the same again into a folder in memory. The ratio that counts is the one on disk.
#include "ratio_reporter.h"

#include "hostsim/model_builder.h"
#include "mesh/texture_images.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where the images go: a folder on disk, as the add-on's texture folder is (beside the program,
// in the build tree), or one in memory where the machine offers it, which leaves the disk's
// pace out.
enum Place { kDisk, kMemory };

fs::path ScratchRoot(Place place) {
    if (place == kDisk)
        return fs::canonical("/proc/self/exe").parent_path();
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

fs::path MakeFolder(Place place) {
    std::string pattern = (ScratchRoot(place) / "zorvic-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return fs::path(pattern);
}

const fs::path& Folder(Place place) {
    static const fs::path folders[] = {MakeFolder(kDisk), MakeFolder(kMemory)};
    return folders[place];
}

const ModelerAPI::Texture& TextureOfSize(Int32 size) {
    static std::map<Int32, ModelerAPI::Texture> textures;
    auto it = textures.find(size);
    if (it == textures.end())
        it = textures.emplace(size, ModelerAPI::Texture(hostsim::MakeTexture("bench", size, size))).first;
    return it->second;
}

void SetPixelRate(benchmark::State& state, Int32 size) {
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(size) * size, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WriteTexturePngByIndex(benchmark::State& state, Place place) {
    auto size = static_cast<Int32>(state.range(0));
    const ModelerAPI::Texture& texture = TextureOfSize(size);
    for (auto _ : state)
        if (!MeshUtil::WriteTexturePngByIndex(texture, size, Folder(place).u16string()))
            state.SkipWithError("no image");
    SetPixelRate(state, size);
}

bool WritePngDirectly(const fs::path& path, const std::vector<ModelerAPI::Texture::ARGBPixel>& pixels,
                      Int32 size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_swap_alpha(png);
    auto* bytes = reinterpret_cast<png_const_bytep>(pixels.data());
    for (Int32 y = 0; y < size; ++y)
        png_write_row(png, bytes + static_cast<size_t>(y) * size * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

void BM_LibpngDirect(benchmark::State& state, Place place) {
    auto size = static_cast<Int32>(state.range(0));
    const ModelerAPI::Texture& texture = TextureOfSize(size);
    std::vector<ModelerAPI::Texture::ARGBPixel> pixels(static_cast<size_t>(texture.GetPixelMapSize()));
    texture.GetPixelMap(pixels.data());
    fs::path path = Folder(place) / ("direct" + std::to_string(size) + ".png");
    for (auto _ : state)
        if (!WritePngDirectly(path, pixels, size))
            state.SkipWithError("no image");
    SetPixelRate(state, size);
}

// In wall time: the time a write waits on the folder's file system is no processor time.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(InPieces);
}

// The two writers' rows run in pieces, shuffled together, so that both meet the same moments
// of the machine.
BENCHMARK_CAPTURE(BM_WriteTexturePngByIndex, disk, kDisk)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibpngDirect, disk, kDisk)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_WriteTexturePngByIndex, memory, kMemory)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibpngDirect, memory, kMemory)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter("pixels");
    RunBenchmarks(&argc, argv, reporter, true);
    for (const std::string place : {"disk", "memory"})
        for (const std::string size : {"256", "1024", "2048"})
            reporter.PrintRatios({{PieceName("BM_WriteTexturePngByIndex/" + place + "/" + size),
                                   PieceName("BM_LibpngDirect/" + place + "/" + size)}});
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(kDisk), ec);
    fs::remove_all(Folder(kMemory), ec);
}
