// The simulated host's element records, memos and selection, read through its table.
#include "hostsim/host.h"
#include "hostsim/model_builder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

namespace MD = ModelerAPI::Data;

// Casts the slot to `Fn` and calls it with a null first argument; `Fn` must match the slot's real
// signature, otherwise the call is undefined behaviour.
template <class Fn, class... A> GSErrCode Call(const hostsim::Host& host, int slot, A... args) {
    return reinterpret_cast<Fn>(host.Table().slots[slot])(nullptr, args...);
}

GS::Guid GuidOf(int n) {
    return GS::Guid(fmt::format("00000000-0000-4000-8000-{:012X}", n));
}

class Elements : public ::testing::Test {
protected:
    Elements() {
        hostsim::BodyBuilder body;
        body.AddVertex(0, 0, 0);
        body.AddVertex(1, 2, 3);
        // The column is moved to x = 10 with vertices at (0,0,0) and (1,2,3), so its world bounds
        // start at x 10 and reach z 3.
        MD::Element& column = builder.AddElement({body.Build()}, hostsim::Translation(10, 0, 0));
        column.guid = GuidOf(1);
        column.typeCode = HostElemType::Column;
        // Two segment GUIDs but a claimed count of 5: the record reports 5 while the memo holds
        // two records.
        column.subElements[HostMemoArray::ColumnSegments] = {{GuidOf(2), GuidOf(3)}, 5};
        builder.AddElement({}).guid = GuidOf(2);
        host.model = builder.BuildData();
    }

    hostsim::ModelBuilder builder;
    hostsim::Host host;
};

TEST_F(Elements, RecordGivesTypeAndClaimedCount) {
    HostElementRecord record;
    record.header.guid = GuidOf(1);
    ASSERT_EQ(Call<HostApiFn::GetElement>(host, HostApiSlot::GetElement, &record), NoError);
    EXPECT_EQ(record.header.typeID, HostElemType::Column);
    EXPECT_EQ(record.columnSegmentCount, 5);
    record.header.guid = GuidOf(9);
    EXPECT_NE(Call<HostApiFn::GetElement>(host, HostApiSlot::GetElement, &record), NoError);
}

// Records are mostly asked in the model's order; asked out of it, for a GUID the model lacks,
// or after the model changed under the same GUIDs, each gives its own element's type. Of two
// elements with one GUID, the first answers.
TEST(ElementRecords, GiveEachElementsTypeInAnyOrderAndAfterTheModelChanged) {
    using Types = std::map<int, Int32>; // GUID number: type code of its first element
    // Each case lists (GUID number, type code) elements and the GUIDs asked in turn; a GUID number
    // absent from the elements must fail.
    const std::vector<std::pair<std::vector<std::pair<int, Int32>>, std::vector<int>>> cases = {
        {{{1, 1}, {2, 8}, {3, 2}}, {1, 2, 3, 3, 1, 2, 2, 4, 3}},
        {{{3, 5}, {1, 3}}, {3, 1, 2, 1}},
        {{{1, 1}, {1, 8}, {2, 3}}, {1, 1, 2, 1}},
    };
    // One host is reused across the cases, so later cases ask after the model changed under the
    // same GUIDs.
    hostsim::Host host;
    for (const auto& [elements, asked] : cases) {
        hostsim::ModelBuilder builder;
        for (const auto& [guid, type] : elements) {
            MD::Element& element = builder.AddElement({});
            element.guid = GuidOf(guid);
            element.typeCode = type;
        }
        host.model = builder.BuildData();
        // The map's range constructor keeps the first of two equal keys, so in the third case GUID
        // 1 maps to type 1.
        const Types types(elements.begin(), elements.end());
        for (int guid : asked) {
            HostElementRecord record;
            record.header.guid = GuidOf(guid);
            const GSErrCode error = Call<HostApiFn::GetElement>(host, HostApiSlot::GetElement, &record);
            if (types.contains(guid))
                EXPECT_TRUE(error == NoError && record.header.typeID == types.at(guid)) << guid;
            else
                EXPECT_NE(error, NoError) << guid;
        }
    }
}

TEST_F(Elements, MemoHoldsRecordsWithGuidsAndIsReleased) {
    GS::Guid guid = GuidOf(1);
    HostElementMemo memo;
    ASSERT_EQ(
        Call<HostApiFn::GetElementMemo>(host, HostApiSlot::GetElementMemo, &guid, &memo, HostMemoAllParts),
        NoError);
    GSPtr segments = memo.Array(HostMemoArray::ColumnSegments);
    // The array has room for exactly two records, the real segments, not the claimed five.
    ASSERT_EQ(BMGetPtrSize(segments), 2 * HostMemoRecordSize(HostMemoArray::ColumnSegments));
    GS::Guid second;
    // Within a segment record the GUID starts at byte 32; skipping one record reaches the second
    // segment, element 3.
    std::memcpy(&second, segments + HostMemoRecordSize(HostMemoArray::ColumnSegments) + 32, sizeof second);
    EXPECT_EQ(second, GuidOf(3));
    EXPECT_EQ(memo.Array(HostMemoArray::BeamSegments), nullptr);
    EXPECT_EQ(hostsim::Host::LiveMemos(), 1);
    Call<HostApiFn::DisposeElementMemo>(host, HostApiSlot::DisposeElementMemo, &memo);
    EXPECT_EQ(hostsim::Host::LiveMemos(), 0);
    // Disposing the memo releases every block it had handed out.
    EXPECT_EQ(BMLiveBlocks(), 0);
}

TEST_F(Elements, SelectionHandsOverAHandleEvenWhenEmpty) {
    HostSelectionInfo info;
    GS::Array<API_Neig> selected;
    ASSERT_EQ(Call<HostApiFn::GetSelection>(host, HostApiSlot::GetSelection, &info, &selected, true, true, 0),
              NoError);
    EXPECT_TRUE(selected.IsEmpty());
    // The marquee handle is allocated even for an empty selection, and the caller must kill it.
    EXPECT_EQ(BMLiveBlocks(), 1);
    BMKillHandle(&info.marquee);
    EXPECT_EQ(BMLiveBlocks(), 0);
}

TEST_F(Elements, ModelFindsElementsByGuidAndBoundsThem) {
    ModelerAPI::Model model = host.Model3D();
    // Indices start at 1; 0 means no element has that GUID.
    EXPECT_EQ(model.GetElementIndex(GuidOf(2)), 2);
    EXPECT_EQ(model.GetElementIndex(GuidOf(7)), 0);
    ModelerAPI::Element column, bodiless, again;
    model.GetElement(1, &column);
    model.GetElement(2, &bodiless);
    model.GetElement(1, &again);
    EXPECT_TRUE(column == again);
    EXPECT_FALSE(column == bodiless);
    EXPECT_EQ(column.GenerateHashValue(), again.GenerateHashValue());
    ModelerAPI::Box3D box = column.GetBounds(ModelerAPI::CoordinateSystem::World);
    EXPECT_EQ(box.xMin, 10.0);
    EXPECT_EQ(box.zMax, 3.0);
    ModelerAPI::Box3D empty = bodiless.GetBounds(ModelerAPI::CoordinateSystem::World);
    // A bodiless element's box is inverted, with its minimum above its maximum.
    EXPECT_GT(empty.xMin, empty.xMax);
}

} // namespace
