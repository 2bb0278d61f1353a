// The simulated host's edits: what they change in the model and what they tell the add-on's
// callbacks, in the order and record layout a host of each version uses.
#include "hostsim/edit_rotation.h"
#include "hostsim/host.h"
#include "hostsim/model_builder.h"
#include "win/journal.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>

namespace {

namespace MD = ModelerAPI::Data;

// n fills the last group as twelve upper-case hex digits, e.g. GuidOf(10) ends in "00000000000A".
GS::Guid GuidOf(int n) {
    return GS::Guid(fmt::format("00000000-0000-4000-8000-{:012X}", n));
}

// What the callbacks heard, as "<callback> <code or kind> <guid>".
std::vector<std::string> heard;
// Where the GUID starts in an element event record; the version test changes it per host version,
// so the fixture resets it.
int heardGuidOffset = 40;

// Reads the event code from the first four bytes and the GUID at `heardGuidOffset`, copying both
// so unaligned reads cannot occur.
GSErrCode RecordElementEvent(const char* who, const HostElementEvent* event) {
    int32_t code = 0;
    GS::Guid guid;
    std::memcpy(&code, event->bytes, sizeof code);
    std::memcpy(guid.bytes, event->bytes + heardGuidOffset, sizeof guid.bytes);
    heard.push_back(fmt::format("{} {} {}", who, code, guid.ToString()));
    return NoError;
}
GSErrCode OnNew(const HostElementEvent* event) {
    return RecordElementEvent("new", event);
}
GSErrCode OnObserved(const HostElementEvent* event) {
    return RecordElementEvent("observed", event);
}
GSErrCode OnChange(const HostChangeHookRecord* record) {
    heard.push_back(fmt::format("hook {}", record->kind));
    return NoError;
}

class Edits : public ::testing::Test {
protected:
    // `heard` and `heardGuidOffset` are globals shared by all tests, so each test starts them
    // afresh; the two elements get generation ids 5 and 9.
    Edits() {
        heard.clear();
        heardGuidOffset = 40;
        MD::Material brick;
        brick.name = "Brick";
        builder.AddMaterial(brick);
        for (int n : {1, 2}) {
            hostsim::BodyBuilder body;
            body.AddVertex(0, 0, 0);
            MD::Element& element = builder.AddElement({body.Build()});
            element.guid = GuidOf(n);
            element.genId = n == 1 ? 5 : 9;
        }
        host.model = builder.BuildData();
        host.newElementCatcher = &OnNew;
        host.elementObserver = &OnObserved;
        host.changeHook = &OnChange;
    }

    const MD::Element& Element(int n) const {
        for (const auto& element : host.model->elements)
            if (element.guid == GuidOf(n))
                return element;
        throw std::out_of_range("no such element");
    }

    hostsim::ModelBuilder builder;
    hostsim::Host host;
};

TEST_F(Edits, AnEditedElementGetsAGenerationIdAboveEveryOtherAndTheOldModelStaysAsItWas) {
    const auto before = host.model;
    ASSERT_TRUE(host.MoveElement(GuidOf(1), {1, 2, 3}));
    // The highest id so far is 9, so this edit gets 10, the next 11, and the added element 12.
    EXPECT_EQ(Element(1).genId, 10u);
    EXPECT_EQ(Element(1).localToWorld.matrix[1][3], 2.0);
    ASSERT_TRUE(host.MoveElement(GuidOf(2), {1, 0, 0}));
    EXPECT_EQ(Element(2).genId, 11u);
    EXPECT_EQ(host.AddElement(MD::Element{}).IsNull(), false);
    EXPECT_EQ(host.model->elements.back().genId, 12u);

    // The model taken before the edits still shows the old values, so edits replace the model
    // rather than change it in place.
    EXPECT_EQ(before->elements[0].genId, 5u);
    EXPECT_EQ(before->elements[0].localToWorld.matrix[1][3], 0.0);
    EXPECT_EQ(before->elements.size(), 2u);
}

// A deleted element's generation id was given out again to the next edit: the add-on, which
// compares them with the highest it has seen, then missed that edit.
TEST_F(Edits, GenerationIdsOnlyGrowAlsoAfterTheHighestIsDeleted) {
    ASSERT_TRUE(host.MoveElement(GuidOf(2), {1, 0, 0})); // 10
    ASSERT_TRUE(host.DeleteElement(GuidOf(2)));
    ASSERT_TRUE(host.MoveElement(GuidOf(1), {1, 0, 0}));
    // Element 2's id 10 was the highest and is gone, yet the next edit gets 11, not 10 again.
    EXPECT_EQ(Element(1).genId, 11u);
}

TEST_F(Edits, EachEditTellsTheCallbacksWhatTheHostTellsOfIt) {
    host.observedElements = {GuidOf(1)};
    ASSERT_TRUE(host.MoveElement(GuidOf(2), {1, 0, 0})); // not observed: nobody hears of it
    ASSERT_TRUE(host.MoveElement(GuidOf(1), {1, 0, 0}));
    MD::Element added;
    added.guid = GuidOf(3);
    host.AddElement(added);
    ASSERT_TRUE(host.DeleteElement(GuidOf(1)));
    ASSERT_TRUE(host.ChangeMaterial("Brick", {1, 0, 0}));
    EXPECT_FALSE(host.ChangeMaterial("Marble", {1, 0, 0}));
    EXPECT_FALSE(host.DeleteElement(GuidOf(9)));
    const std::string one = GuidOf(1).ToString(), three = GuidOf(3).ToString();
    // Only element 1 is observed, so moving 2 is silent; adding 3 gives "new 1" and a hook 0,
    // deleting 1 gives "observed -3" and a hook 0, recolouring Brick gives hook 1, and the two
    // failing edits give nothing.
    EXPECT_EQ(heard, (std::vector<std::string>{"observed -2 " + one, "new 1 " + three, "hook 0",
                                               "observed -3 " + one, "hook 0", "hook 1"}));
    // A deleted element leaves the observed set.
    EXPECT_FALSE(host.observedElements.contains(GuidOf(1)));
    EXPECT_EQ(host.model->materials[0]->surfaceColor.red, 1.0);
}

TEST_F(Edits, TheElementEventCarriesTheGuidWhereTheHostVersionPutsIt) {
    // Versions 29 and 26 put the GUID at byte 40, version 25 at 24 and version 22 at 8.
    for (auto [version, offset] : {std::pair{29, 40}, {26, 40}, {25, 24}, {22, 8}}) {
        heard.clear();
        host.version = version;
        heardGuidOffset = offset;
        MD::Element added;
        added.guid = GuidOf(100 + version);
        host.AddElement(added);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard[0], "new 1 " + GuidOf(100 + version).ToString()) << version;
    }
}

TEST_F(Edits, TheRotationMovesAddsDeletesAndRecoloursInTurn) {
    std::vector<std::string> kinds;
    std::vector<double> reds;
    for (int n = 1; n <= 12; ++n) {
        const size_t before = host.model->elements.size();
        const auto edit = hostsim::PlayRotatingEdit(host, n);
        kinds.push_back(hostsim::EditKindName(edit.kind));
        if (edit.kind == hostsim::EditKind::Add)
            EXPECT_EQ(host.model->elements.size(), before + 1);
        if (edit.kind == hostsim::EditKind::Delete)
            EXPECT_EQ(host.model->elements.size(), before - 1);
        if (edit.kind == hostsim::EditKind::Material) {
            EXPECT_EQ(edit.changed, "Brick");
            reds.push_back(host.model->materials[0]->surfaceColor.red);
        }
        // For every edit but a material change, `changed` holds the GUID of the element touched.
        if (edit.kind != hostsim::EditKind::Material)
            EXPECT_FALSE(GS::Guid(edit.changed).IsNull());
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"move", "add", "delete", "material", "move", "add", "delete",
                                               "material", "move", "add", "delete", "material"}));
    // Each change of the one material is a change.
    EXPECT_NE(reds[0], reds[1]);
    EXPECT_NE(reds[1], reds[2]);
}

TEST_F(Edits, HoldingsCountWhatTheAddOnInstalledAndTook) {
    host.observedElements = {GuidOf(1), GuidOf(2)};
    hostsim::AddOnHoldings held = host.Holdings();
    // Three callbacks were installed by the fixture: the new-element catcher, the observer and the
    // change hook.
    EXPECT_EQ(held.elementCallbacks, 3);
    EXPECT_EQ(held.observedElements, 2u);
    EXPECT_EQ(held.memos, 0);
    host.ForgetAddOnCallbacks();
    EXPECT_EQ(host.Holdings().elementCallbacks, 0);
}

} // namespace
