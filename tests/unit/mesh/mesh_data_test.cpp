// The record of extracted triangles: polygons share one buffer and number their keys, and
// come back in order as they were added.
#include "mesh_fixtures.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// A polygon of `corners` corners whose floats count up from `first`.
RecordedTriangles Polygon(std::u16string key, int32_t corners, float first) {
    RecordedTriangles p{corners, std::move(key), {}, {}, {}};
    const auto n = static_cast<size_t>(corners);
    for (auto* array : {&p.positions, &p.normals})
        array->resize(n * 3);
    p.uvs.resize(n * 2);
    std::iota(p.positions.begin(), p.positions.end(), first);
    std::iota(p.normals.begin(), p.normals.end(), first + 1000);
    std::iota(p.uvs.begin(), p.uvs.end(), first + 2000);
    return p;
}

void ExpectSame(const std::vector<RecordedTriangles>& got, const std::vector<RecordedTriangles>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].count, expected[i].count) << i;
        EXPECT_EQ(got[i].key, expected[i].key) << i;
        EXPECT_EQ(got[i].positions, expected[i].positions) << i;
        EXPECT_EQ(got[i].normals, expected[i].normals) << i;
        EXPECT_EQ(got[i].uvs, expected[i].uvs) << i;
    }
}

// Keys that come back after more than the last few kept, polygons of different sizes, and
// polygons without corners, which are not kept.
TEST(MeshData, GivesBackEveryPolygonInOrderWithItsOwnKey) {
    std::vector<RecordedTriangles> added;
    for (int i = 0; i < 40; ++i)
        added.push_back(Polygon(u"Material " + std::u16string(1, u'A' + static_cast<char16_t>(i % 20)),
                                3 * (1 + i % 3), static_cast<float>(i * 100)));
    MeshUtil::MeshData record;
    for (size_t i = 0; i < added.size(); ++i) {
        const auto& p = added[i];
        record.Add(p.count, p.key, p.positions.data(), p.normals.data(), p.uvs.data());
        if (i == 5)
            record.Add(0, u"empty", nullptr, nullptr, nullptr);
    }
    record.ShrinkToFit();

    RecordingHandler sent;
    record.ForEachPolygon([&sent](int32_t count, const std::u16string& key, const float* positions,
                                  const float* normals, const float* uvs) {
        sent.AddTriangles(count, key, positions, normals, uvs);
    });
    ExpectSame(sent.triangles, added);
    ExpectSame(Recorded(record), added);
}

} // namespace
