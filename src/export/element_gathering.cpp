/*
 * Decides which host elements an export keeps and, for each kept element, gathers the sub-elements
 * listed in its memo. GatherCandidate resolves a GUID to a valid element, reads its host record
 * and hands both to GatherElement. There, the first matching rule in kRules picks a keep test for
 * the export kind and says whether sub-elements are collected. CollectSubElements reads the memo
 * once and walks each array that kSubElementArrays lists for the type, never past what the block
 * holds. Kept elements land in an ElementParts map hashed by ElementHash, whose hash source
 * depends on the host version.
 */
#include "export/element_gathering.h"

#include "build/build_values.h"
#include "util/host_calls.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

namespace KVN {
namespace {

using M = HostMemoArray;
using CountOf = int32_t (*)(const HostElementRecord&);

// One sub-element array of a type: where its records lie in the memo and how many the
// element record says it holds (none: as many as the block holds).
struct SubElementArray {
    int32_t typeCode;
    HostMemoArray array;
    // This is null for the railing arrays, where the block size alone limits the walk.
    CountOf count;
};

// Instantiated for indices 0 to 3, one per curtain wall part array.
template <size_t I> int32_t CurtainWallCount(const HostElementRecord& r) {
    return r.curtainWallPartCounts[I];
}
int32_t ColumnCount(const HostElementRecord& r) {
    return r.columnSegmentCount;
}
int32_t BeamCount(const HostElementRecord& r) {
    return r.beamSegmentCount;
}
int32_t StairCount(const HostElementRecord& r) {
    return r.stairPartCount;
}

// One row per memo array, and a type may own several rows, walked in table order. All three stair
// arrays are capped by the same stairPartCount.
constexpr SubElementArray kSubElementArrays[] = {
    {HostElemType::Column, M::ColumnSegments, &ColumnCount},
    {HostElemType::Beam, M::BeamSegments, &BeamCount},
    {HostElemType::CurtainWall, M::CurtainWallPart1, &CurtainWallCount<0>},
    {HostElemType::CurtainWall, M::CurtainWallPart2, &CurtainWallCount<1>},
    {HostElemType::CurtainWall, M::CurtainWallPart3, &CurtainWallCount<2>},
    {HostElemType::CurtainWall, M::CurtainWallPart4, &CurtainWallCount<3>},
    {HostElemType::Stair, M::StairPart1, &StairCount},
    {HostElemType::Stair, M::StairPart2, &StairCount},
    {HostElemType::Stair, M::StairPart3, &StairCount},
    {HostElemType::Railing, M::RailingPart1, nullptr},
    {HostElemType::Railing, M::RailingPart2, nullptr},
    {HostElemType::Railing, M::RailingPart3, nullptr},
    {HostElemType::Railing, M::RailingPart4, nullptr},
    {HostElemType::Railing, M::RailingPart5, nullptr},
    {HostElemType::Railing, M::RailingPart6, nullptr},
    {HostElemType::Railing, M::RailingPart7, nullptr},
    {HostElemType::Railing, M::RailingPart8, nullptr},
    {HostElemType::Railing, M::RailingPart9, nullptr},
    {HostElemType::Railing, M::RailingPart10, nullptr},
    {HostElemType::Railing, M::RailingPart11, nullptr},
    {HostElemType::Railing, M::RailingPart12, nullptr},
    {HostElemType::Railing, M::RailingPart13, nullptr},
    {HostElemType::Railing, M::RailingPart14, nullptr},
};

// Scans the table linearly; true for any type code that owns at least one row.
bool HasSubElements(int32_t typeCode) {
    return std::any_of(std::begin(kSubElementArrays), std::end(kSubElementArrays),
                       [typeCode](const SubElementArray& a) { return a.typeCode == typeCode; });
}

// Parts of curtain walls (39-42), stairs (48-50), railings (52-69), beams (70) and columns (71).
bool IsExcludedType(int32_t typeCode) {
    // The ranges are inclusive: 42 and 71 are excluded, while 43 and 51 are not.
    return (typeCode >= 39 && typeCode <= 42) || (typeCode >= 48 && typeCode <= 50) ||
           (typeCode >= 52 && typeCode <= 71);
}

// What an export asks of a candidate before it keeps it.
enum class Keep { Always, WithPolygons, WithBoundsAndPolygons, Never };

// applies selects the rule; selection and layered give the keep test for each ExportKind;
// withSubElements asks for CollectSubElements.
struct GatheringRule {
    bool (*applies)(int32_t typeCode);
    Keep selection;
    Keep layered;
    bool withSubElements;
};

// The first rule that applies decides.
constexpr GatheringRule kRules[] = {
    {[](int32_t t) { return IsExcludedType(t); }, Keep::Always, Keep::Never, false},
    {&HasSubElements, Keep::Always, Keep::Always, true},
    {[](int32_t t) { return t == HostElemType::Lamp; }, Keep::WithPolygons, Keep::WithBoundsAndPolygons,
     false},
    {[](int32_t) { return true; }, Keep::Always, Keep::WithBoundsAndPolygons, false},
};

bool Passes(Keep keep, const ModelerAPI::Element& element) {
    switch (keep) {
    case Keep::Always:
        return true;
    case Keep::WithPolygons:
        return !HasNoPolygons(element);
    case Keep::WithBoundsAndPolygons:
        return HasBoundsAndPolygons(element);
    // Never refuses every element. The excluded types therefore never enter a layered export,
    // while a selection export takes them unchecked.
    case Keep::Never:
        return false;
    }
    return false;
}

// The valid element with this GUID, none when the model holds none.
std::optional<ModelerAPI::Element> FindElement(const ModelerAPI::Model& model, const GS::Guid& guid) {
    // A null GUID skips the lookup and becomes index 0; any index at or below zero counts as not
    // found.
    Int32 index = guid.IsNull() ? 0 : model.GetElementIndex(guid);
    if (index <= 0)
        return std::nullopt;
    ModelerAPI::Element element;
    // The element is read here only to be validated: an invalid slot, or one without a GUID,
    // yields nothing.
    model.GetElement(index, &element);
    if (element.IsInvalid() || element.GetElemGuid().IsNull())
        return std::nullopt;
    return element;
}

// At most as many records as the block holds, whatever the count says.
void WalkArray(const ModelerAPI::Model& model, GSPtr block, HostMemoArray array, std::optional<int32_t> count,
               ElementSet& out) {
    // A null block is an array the memo did not fill.
    if (block == nullptr)
        return;
    const size_t recordSize = HostMemoRecordSize(array);
    // Example: a 480-byte block of 48-byte records holds 10. A count of 7 walks 7, a count of 12
    // walks 10, and a count of -3 is raised to 0 and walks none.
    size_t records = BMGetPtrSize(block) / recordSize;
    if (count)
        records = std::min(records, static_cast<size_t>(std::max(*count, 0)));
    for (size_t i = 0; i < records; ++i) {
        GS::Guid guid;
        // memcpy takes the GUID out of the record's head at its byte offset, so the block needs no
        // alignment for GS::Guid.
        std::memcpy(&guid, block + i * recordSize + offsetof(API_Elem_Head, guid), sizeof guid);
        auto element = FindElement(model, guid);
        // A part needs bounds and polygons; parts the model cannot resolve are dropped.
        if (element && HasBoundsAndPolygons(*element))
            out.insert(*element);
    }
}

} // namespace

size_t ElementHash::operator()(const ModelerAPI::Element& element) const {
    // The oldest host's element has no hash of its own.
    UInt32 value = kBuild.hostVersion == 22 ? element.GetGenId() : element.GenerateHashValue();
    // Either source is widened to size_t through std::hash.
    return std::hash<UInt32>{}(value);
}

bool IsExportableElementType(const HostElementRecord& record) {
    // Only the header's type id is tested.
    return !IsExcludedType(record.header.typeID);
}

bool HasNoPolygons(ModelerAPI::Element element) {
    // Bodies are numbered from 1, so an element with no bodies counts as having no polygons.
    for (Int32 b = 1; b <= element.GetMeshBodyCount(); ++b) {
        ModelerAPI::MeshBody body;
        element.GetMeshBody(b, &body);
        if (body.GetPolygonCount() > 0)
            return false;
    }
    return true;
}

bool HasBoundsAndPolygons(const ModelerAPI::Element& element) {
    ModelerAPI::Box3D box = element.GetBounds(ModelerAPI::CoordinateSystem::World);
    // A comparison with NaN is false: such an axis does not count as inverted.
    bool inverted = box.xMin > box.xMax || box.yMin > box.yMax || box.zMin > box.zMax;
    // The inverted test comes first, so a bad box fails before any body is walked.
    return !inverted && !HasNoPolygons(element);
}

ElementSet CollectSubElements(const ModelerAPI::Model& model, const HostElementRecord& record) {
    ElementSet parts;
    // A type without table rows returns an empty set without reading a memo.
    if (!HasSubElements(record.header.typeID))
        return parts;
    HostElementMemo memo;
    HostGetElementMemo(record.header.guid, &memo, HostMemoAllParts); // a failed read leaves it empty
    // Every row of the type is walked into the same set, so a railing reads all fourteen of its
    // arrays.
    for (const SubElementArray& a : kSubElementArrays)
        if (a.typeCode == record.header.typeID)
            WalkArray(model, memo.Array(a.array), a.array,
                      a.count ? std::optional<int32_t>(a.count(record)) : std::nullopt, parts);
    // The memo is disposed only after the walks, because the blocks read above live in it.
    HostDisposeElementMemo(&memo);
    return parts;
}

std::optional<ElementSet> GatherElement(const ModelerAPI::Model& model, const ModelerAPI::Element& element,
                                        const HostElementRecord& record, ExportKind kind) {
    // The last rule applies to every type, so the loop always returns from within it.
    for (const GatheringRule& rule : kRules) {
        if (!rule.applies(record.header.typeID))
            continue;
        // Example: a lamp in a selection export needs polygons, and in a layered export it also
        // needs a box that is not inverted.
        if (!Passes(kind == ExportKind::Selection ? rule.selection : rule.layered, element))
            return std::nullopt;
        // A kept element of a type without sub-elements gets an empty set.
        return rule.withSubElements ? CollectSubElements(model, record) : ElementSet{};
    }
    return std::nullopt;
}

void GatherCandidate(const ModelerAPI::Model& model, const GS::Guid& guid, ExportKind kind,
                     ElementParts& parts) {
    // The given GUID serves only the lookup; the record is read by the element's own GUID.
    auto element = FindElement(model, guid);
    if (!element)
        return;
    HostElementRecord record;
    record.header.guid = element->GetElemGuid();
    // An unreadable record drops the candidate before any rule is tested.
    if (HostGetElement(&record) != NoError)
        return;
    if (auto set = GatherElement(model, *element, record, kind))
        parts.insert_or_assign(*element, std::move(*set));
}

} // namespace KVN
