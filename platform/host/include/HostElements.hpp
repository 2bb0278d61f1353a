#pragma once
// The host's element records: the element read by GUID, its memo of sub-element arrays,
// and the selection. Plain records with named fields; the parts an add-on reads are here,
// further kinds of element (cameras, lamps) add their own part to the record.
#include "BM.hpp"
#include "GSRoot.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

// Element type codes the add-on tells apart.
namespace HostElemType {
constexpr int32_t Column = 2;
constexpr int32_t Beam = 3;
constexpr int32_t Lamp = 7;
constexpr int32_t CurtainWall = 37;
constexpr int32_t Stair = 47;
constexpr int32_t Railing = 51;
} // namespace HostElemType

// The header every element record and every sub-element record starts with. In the
// memo's arrays the records are of several sizes; each begins with this header, so the
// sub-element's GUID lies at the same byte in all of them.
struct API_Elem_Head {
    int32_t typeID = 0;
    uint8_t reserved[28] = {};
    GS::Guid guid;
    int32_t layer = 0;
};
static_assert(offsetof(API_Elem_Head, guid) == 32);

// The sub-element arrays of a memo, in the memo's order.
enum class HostMemoArray : int32_t {
    ColumnSegments,
    BeamSegments,
    CurtainWallPart1,
    CurtainWallPart2,
    CurtainWallPart3,
    CurtainWallPart4,
    StairPart1,
    StairPart2,
    StairPart3,
    RailingPart1,
    RailingPart2,
    RailingPart3,
    RailingPart4,
    RailingPart5,
    RailingPart6,
    RailingPart7,
    RailingPart8,
    RailingPart9,
    RailingPart10,
    RailingPart11,
    RailingPart12,
    RailingPart13,
    RailingPart14,
};
constexpr size_t kHostMemoArrayCount = 23;

// The byte size of one record of each memo array, in HostMemoArray order.
constexpr std::array<size_t, kHostMemoArrayCount> kHostMemoRecordSize = {
    264, 280,                                                               // column, beam segments
    912, 784, 200, 192,                                                     // curtain-wall parts
    216, 224, 416,                                                          // stair parts
    168, 400, 248, 400, 248, 400, 184, 168, 184, 1032, 200, 224, 424, 176}; // railing parts

constexpr size_t HostMemoRecordSize(HostMemoArray array) {
    return kHostMemoRecordSize[static_cast<size_t>(array)];
}

// The element as HostGetElement reads it: the caller puts the GUID into the header.
struct HostElementRecord {
    API_Elem_Head header;
    int32_t stairPartCount = 0; // records in each of the stair's three part arrays
    int32_t columnSegmentCount = 0;
    int32_t beamSegmentCount = 0;
    // Records in the curtain wall's part arrays 1 to 4.
    std::array<int32_t, 4> curtainWallPartCounts = {};
};

// The element's memo as HostGetElementMemo reads it (zeroed first). The arrays are host
// blocks (BMGetPtrSize gives their byte size) of records that start with API_Elem_Head;
// HostDisposeElementMemo releases them.
struct HostElementMemo {
    std::array<GSPtr, kHostMemoArrayCount> arrays = {};
    GS::UniString* elemInfoString = nullptr;

    GSPtr Array(HostMemoArray array) const { return arrays[static_cast<size_t>(array)]; }
};
constexpr uint64_t HostMemoAllParts = 0x3fffffffbfffffffULL;

// What HostGetSelection reports besides the selected elements.
struct HostSelectionInfo {
    int32_t typeID = 0;
    int32_t selectedCount = 0;
    GSHandle marquee = nullptr; // the caller releases it with BMKillHandle
};

// One selected element.
struct API_Neig {
    int32_t neigID = 0;
    GS::Guid guid;
};
