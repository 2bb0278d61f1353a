#include "mesh/mesh_handler.h"

#include <algorithm>
#include <cstring>

namespace MeshUtil {
namespace {

// Polygons of one material tend to come close together: the last few keys are looked at,
// and a key not among them is kept again.
constexpr size_t kRecentKeys = 16;
constexpr size_t kFirstKeys = 8;

// What a string holds on the heap beyond itself: nothing while its text fits inside.
size_t TextHeapBytes(const std::u16string& text) {
    return text.capacity() > std::u16string().capacity() ? (text.capacity() + 1) * sizeof(char16_t) : 0;
}

} // namespace

void MeshData::Add(int32_t cornerCount, const std::u16string& materialKey, const float* positions,
                   const float* normals, const float* uvs) {
    if (cornerCount <= 0)
        return;
    const auto n = static_cast<size_t>(cornerCount);
    float* block = Append(cornerCount, KeyNumber(materialKey));
    std::memcpy(block, positions, n * 3 * sizeof(float));
    std::memcpy(block + n * 3, normals, n * 3 * sizeof(float));
    std::memcpy(block + n * 6, uvs, n * 2 * sizeof(float));
}

float* MeshData::Append(int32_t cornerCount, uint32_t keyNumber) {
    const size_t first = floats_.size();
    polygons_.push_back({keyNumber, cornerCount, first});
    floats_.resize(first + static_cast<size_t>(cornerCount) * 8);
    return floats_.data() + first;
}

void MeshData::Reserve(size_t polygons, size_t corners) {
    polygons_.reserve(polygons);
    floats_.reserve(corners * 8);
}

MeshData::Polygon MeshData::operator[](size_t i) const {
    const Entry& entry = polygons_[i];
    const auto n = static_cast<size_t>(entry.cornerCount);
    const float* block = floats_.data() + entry.first;
    return {
        entry.cornerCount, *keys_[entry.key], {block, n * 3}, {block + n * 3, n * 3}, {block + n * 6, n * 2}};
}

void MeshData::ShrinkToFit() {
    keys_.shrink_to_fit();
    polygons_.shrink_to_fit();
    floats_.shrink_to_fit();
}

void MeshData::Clear() {
    keys_.clear();
    polygons_.clear();
    floats_.clear();
}

size_t MeshData::HeapBytes() const {
    size_t bytes = keys_.capacity() * sizeof(SharedKey) + polygons_.capacity() * sizeof(Entry) +
                   floats_.capacity() * sizeof(float);
    for (const SharedKey& key : keys_)
        bytes += sizeof(std::u16string) + TextHeapBytes(*key);
    return bytes;
}

uint32_t MeshData::KeyNumber(const std::u16string& materialKey) {
    const size_t recent = std::min(keys_.size(), kRecentKeys);
    for (size_t k = keys_.size(); k > keys_.size() - recent; --k)
        if (*keys_[k - 1] == materialKey)
            return static_cast<uint32_t>(k - 1);
    return NewKeyNumber(std::make_shared<const std::u16string>(materialKey));
}

uint32_t MeshData::NewKeyNumber(SharedKey materialKey) {
    // Room for a few at once: a record seldom holds more keys than this, and growing one at
    // a time would allocate for the first, second, fourth and eighth.
    if (keys_.capacity() == 0)
        keys_.reserve(kFirstKeys);
    keys_.push_back(std::move(materialKey));
    return static_cast<uint32_t>(keys_.size() - 1);
}

} // namespace MeshUtil
