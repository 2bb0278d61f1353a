// Which elements the exports take, with which sub-elements.
#include "export/element_gathering.h"
#include "export_fixture.h"

#include <cmath>
#include <limits>

namespace {

using KVN::ExportKind;

// The fixture for these tests: it installs no bridge, because GatherCandidate is given only the
// model; each test adds elements through `builder` and then calls Gather.
class Gathering : public ExportFixture {
protected:
    Gathering() : ExportFixture(false) {}

    // An element without polygons: a body with vertices only.
    MD::Element& AddBare(int n, Int32 typeCode) {
        // The body gets one vertex and no AddPolygon call, so it has no polygons; unlike
        // AddElement, it is placed without a translation.
        hostsim::BodyBuilder body;
        body.AddVertex(0, 0, 0);
        MD::Element& element = builder.AddElement({body.Build()});
        element.guid = GuidOf(n);
        element.typeCode = typeCode;
        return element;
    }

    // The GUID numbers of what the export keeps of element `n`: the element first, then its
    // sub-elements; empty when it is not kept.
    std::vector<int> Gather(int n, ExportKind kind) {
        // The model is rebuilt from the builder on every call, so elements added or changed after
        // an earlier Gather are seen.
        host.model = builder.BuildData();
        model = host.Model3D();
        KVN::ElementParts parts;
        // `parts` maps each kept element to its set of sub-elements; the flattening below lists
        // each element before its own sub-elements.
        KVN::GatherCandidate(model, GuidOf(n), kind, parts);
        std::vector<int> kept;
        for (const auto& [element, set] : parts) {
            kept.push_back(Number(element));
            for (const auto& part : set)
                kept.push_back(Number(part));
        }
        return kept;
    }

    static int Number(const ModelerAPI::Element& element) {
        // GuidOf writes `n` as the last 12 hex digits, which start at offset 24 of the GUID text;
        // for example, "...-00000000000C" parses back in base 16 to 12.
        return std::stoi(element.GetElemGuid().ToString().substr(24), nullptr, 16);
    }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const ModelerAPI::Box3D kInverted{0, 0, 1, 1, 1, 0}; // z inverted

// One row of the decision table: `selection` and `layered` are the expected Gather results for
// each export kind, and an empty list means the element is dropped.
struct DecisionCase {
    const char* name;
    Int32 typeCode;
    int shape; // 0 polygons, 1 no polygons, 2 polygons with an inverted box
    std::vector<int> selection;
    std::vector<int> layered;
    // gtest prints the case by its name instead of dumping its bytes.
    friend void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }
};

class Decision : public Gathering, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, OfBothExports) {
    const DecisionCase& c = GetParam();
    // Shape 1 takes the bare body; shapes 0 and 2 take the one-polygon element.
    MD::Element& element = c.shape == 1 ? AddBare(1, c.typeCode) : AddElement(1, c.typeCode);
    // The inverted bounds are set after the element is added, so shape 2 keeps its polygon and
    // differs from shape 0 only in its box.
    if (c.shape == 2)
        element.bounds = kInverted;
    EXPECT_EQ(Gather(1, ExportKind::Selection), c.selection);
    EXPECT_EQ(Gather(1, ExportKind::Layered), c.layered);
}

// Read the rows as follows: a lamp is kept by both exports, a lamp without polygons by neither,
// and an inverted lamp only by Selection. Code 71 and code 6 without polygons or with inverted
// bounds stay in Selection but leave Layered.
INSTANTIATE_TEST_SUITE_P(
    Types, Decision,
    ::testing::Values(DecisionCase{"ColumnSegment", 71, 0, {1}, {}},
                      DecisionCase{"CurtainWallPart38", 38, 0, {1}, {1}},
                      DecisionCase{"Lamp", HostElemType::Lamp, 0, {1}, {1}},
                      DecisionCase{"LampWithoutPolygons", HostElemType::Lamp, 1, {}, {}},
                      DecisionCase{"LampInverted", HostElemType::Lamp, 2, {1}, {}},
                      DecisionCase{"OtherWithoutPolygons", 6, 1, {1}, {}},
                      DecisionCase{"OtherInverted", 6, 2, {1}, {}},
                      // The parents with sub-elements stay whatever their bounds or polygons.
                      DecisionCase{"ColumnWithoutPolygons", HostElemType::Column, 1, {1}, {1}},
                      DecisionCase{"BeamInverted", HostElemType::Beam, 2, {1}, {1}},
                      DecisionCase{"CurtainWall", HostElemType::CurtainWall, 1, {1}, {1}},
                      DecisionCase{"Stair", HostElemType::Stair, 2, {1}, {1}},
                      DecisionCase{"Railing", HostElemType::Railing, 1, {1}, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both ends of the excluded ranges 39-42, 48-50 and 52-71, and the codes just outside them;
// 38, 47 (stair), 51 (railing) and 71 are in the table above.
INSTANTIATE_TEST_SUITE_P(
    ExcludedRanges, Decision,
    ::testing::Values(DecisionCase{"From39", 39, 0, {1}, {}}, DecisionCase{"To42", 42, 0, {1}, {}},
                      DecisionCase{"After42", 43, 0, {1}, {1}}, DecisionCase{"From48", 48, 0, {1}, {}},
                      DecisionCase{"To50", 50, 0, {1}, {}}, DecisionCase{"From52", 52, 0, {1}, {}},
                      DecisionCase{"After71", 72, 0, {1}, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The GUID list mixes kept sub-elements with ones that are inverted (3), bare (4), invalid (6),
// never added (9) and null. The parent and 2, 5 and 7 remain. Element 5 survives because a NaN
// bound does not count as inverted.
TEST_F(Gathering, SubElementsThatCannotBeShownAreDroppedTheParentKept) {
    MD::Element& wall = AddElement(1, HostElemType::CurtainWall);
    wall.subElements[HostMemoArray::CurtainWallPart2] = {
        {GuidOf(2), GuidOf(3), GuidOf(4), GuidOf(5), GuidOf(9), GS::Guid(), GuidOf(6), GuidOf(7)}};
    AddElement(2, 40);                                                 // kept
    AddElement(3, 40).bounds = kInverted;                              // inverted
    AddBare(4, 40);                                                    // no polygons
    AddElement(5, 40).bounds = ModelerAPI::Box3D{kNaN, 0, 0, 1, 1, 1}; // NaN: not inverted
    AddElement(6, 40).invalid = true;                                  // invalid
    AddElement(7, 40);                                                 // kept
    EXPECT_EQ(Gather(1, ExportKind::Selection), (std::vector<int>{1, 2, 5, 7}));
}

// Each claimed count is checked against the entries really held. The column claims 40 but holds 2,
// so it yields 11 and 12. The beam claims 1 of 2, so it yields only 21.
TEST_F(Gathering, WalkNeverPassesTheArraysEnd) {
    MD::Element& railing = AddElement(1, HostElemType::Railing);
    railing.subElements[HostMemoArray::RailingPart1] = {{GuidOf(2), GuidOf(3), GuidOf(4)}}; // 3 x 168 bytes
    MD::Element& column = AddElement(10, HostElemType::Column);
    column.subElements[HostMemoArray::ColumnSegments] = {{GuidOf(11), GuidOf(12)}, 40}; // claims 40
    MD::Element& beam = AddElement(20, HostElemType::Beam);
    beam.subElements[HostMemoArray::BeamSegments] = {{GuidOf(21), GuidOf(22)}, 1}; // claims 1
    // Code 60 lies in the excluded range 52-71, yet these elements are kept as sub-elements, so
    // that range is applied only to the candidate itself.
    for (int n : {2, 3, 4, 11, 12, 21, 22})
        AddElement(n, 60);
    EXPECT_EQ(Gather(1, ExportKind::Layered), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Gather(10, ExportKind::Layered), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(Gather(20, ExportKind::Selection), (std::vector<int>{20, 21}));
}

// Element 1 fails when its record is read, element 2 is invalid and element 9 was never added;
// each of them yields nothing.
TEST_F(Gathering, UnknownZeroAndUnreadableElementsArePassedOver) {
    AddElement(1).failRecordRead = true;
    AddElement(2).invalid = true;
    EXPECT_EQ(Gather(1, ExportKind::Selection), std::vector<int>{});
    EXPECT_EQ(Gather(2, ExportKind::Selection), std::vector<int>{});
    EXPECT_EQ(Gather(9, ExportKind::Selection), std::vector<int>{});
    // GuidOf(0) is not the null GUID, because of its fixed nonzero digits, so the null case calls
    // GatherCandidate directly.
    host.model = builder.BuildData();
    model = host.Model3D();
    KVN::ElementParts parts;
    KVN::GatherCandidate(model, GS::Guid(), ExportKind::Selection, parts);
    EXPECT_TRUE(parts.empty());
}

} // namespace
