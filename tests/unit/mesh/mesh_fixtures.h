/*
 * RecordingHandler implements MeshUtil::MeshHandler by storing the arguments of each call in
 * public containers, all guarded by one mutex, so a test can inspect them once the code under test
 * returns. Recorded turns a MeshData record into the same RecordedTriangles shape, so the polygons
 * a handler received can be compared with the polygons that were expected. DecodePng reads a PNG
 * back as ARGB pixels through libpng's simplified API, and SamePixels compares two pixel vectors.
 * U16 converts paths to the UTF-16 strings that the handler and writers take.
 */
#pragma once
// Shared pieces of the mesh tests: a handler that records what it receives and PNG
// decoding.
#include "captured_log.h"
#include "hostsim/model_builder.h"
#include "mesh/mesh_handler.h"

#include <png.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Holds one AddTriangles call: the count as passed, the material key, and copies of the arrays,
// with 3 floats per count for positions and normals and 2 for uvs.
struct RecordedTriangles {
    int32_t count = 0;
    std::u16string key;
    std::vector<float> positions, normals, uvs;
};

// The polygons of a record, as a handler would have received them.
inline std::vector<RecordedTriangles> Recorded(const MeshUtil::MeshData& meshes) {
    std::vector<RecordedTriangles> out;
    for (size_t i = 0; i < meshes.size(); ++i) {
        const auto m = meshes[i];
        // Brace order follows the field order, so a record's indexCount lands in count and
        // compares directly with the count a handler was given.
        out.push_back({m.indexCount,
                       m.materialKey,
                       {m.positions.begin(), m.positions.end()},
                       {m.normals.begin(), m.normals.end()},
                       {m.uvs.begin(), m.uvs.end()}});
    }
    return out;
}

struct Registration {
    int64_t index = 0;
    std::shared_ptr<MeshUtil::MaterialData> entry;
};

class RecordingHandler : public MeshUtil::MeshHandler {
public:
    explicit RecordingHandler(std::u16string folder = u"", bool knowsMaterials = false)
        : folder_(std::move(folder)), knowsMaterials_(knowsMaterials) {}

    // Takes the same lock as the other overrides and answers nullptr for an index that was never
    // added.
    std::shared_ptr<MeshUtil::MaterialData> FindMaterial(int64_t index) override {
        std::lock_guard guard(mutex_);
        auto it = entries.find(index);
        return it == entries.end() ? nullptr : it->second;
    }
    // registered keeps every call in order, repeated indices included, while entries is the map
    // that FindMaterial searches.
    void AddMaterialEntry(int64_t index, const std::shared_ptr<MeshUtil::MaterialData>& entry) override {
        std::lock_guard guard(mutex_);
        registered.push_back({index, entry});
        entries.emplace(index, entry);
    }
    void AddTriangles(int32_t count, const std::u16string& key, const float* positions, const float* normals,
                      const float* uvs) override {
        std::lock_guard guard(mutex_);
        // The caller's arrays must hold at least this many floats: for a count of 6, 18 floats
        // each are copied from positions and normals and 12 from uvs.
        auto n = static_cast<size_t>(count);
        triangles.push_back(
            {count, key, {positions, positions + 3 * n}, {normals, normals + 3 * n}, {uvs, uvs + 2 * n}});
    }
    // Gives the constructor's flag for every material and ignores the argument.
    bool IsMaterialKnown(ModelerAPI::Material) override { return knowsMaterials_; }
    std::u16string GetTextureFolder() override { return folder_; }

    // These containers are written under mutex_ but read without it, so a test reads them only
    // after the calls have finished.
    std::vector<RecordedTriangles> triangles;
    std::vector<Registration> registered;
    MaterialEntryMap entries;

private:
    std::mutex mutex_;
    std::u16string folder_;
    bool knowsMaterials_;
};

inline std::u16string U16(const std::filesystem::path& path) {
    return path.u16string();
}

// ok stays false unless both libpng steps succeed, and the other fields are filled only then.
struct DecodedPng {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<ModelerAPI::Texture::ARGBPixel> pixels;
};

inline DecodedPng DecodePng(const std::filesystem::path& file) {
    // The simplified API needs a zeroed png_image with its version set before begin_read.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    DecodedPng out;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return out;
    // The format is set after the header is read and before the buffer is sized, so PNG_IMAGE_SIZE
    // counts 4 bytes per pixel and libpng converts to ARGB; a row stride of 0 lets libpng derive
    // it from the width.
    image.format = PNG_FORMAT_ARGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return out;
    out.ok = true;
    out.width = image.width;
    out.height = image.height;
    // Each group of 4 bytes becomes one pixel in alpha, red, green, blue order, and the i + 3
    // bound drops a trailing partial group.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        out.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    return out;
}

inline bool SamePixels(const std::vector<ModelerAPI::Texture::ARGBPixel>& a,
                       const std::vector<ModelerAPI::Texture::ARGBPixel>& b) {
    // The size check comes first because std::equal with three iterators would otherwise read past
    // the end of b; then the four channels are compared one by one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.alpha == y.alpha && x.red == y.red && x.green == y.green && x.blue == y.blue;
           });
}
