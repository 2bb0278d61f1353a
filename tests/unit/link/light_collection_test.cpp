// The light document: which lights are written, how, into which groups; what the light
// command sends and shows.
#include "link/light_collection.h"
#include "link/light_xml.h"
#include "unit/link/link_fixture.h"

#include "hostsim/model_builder.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>

namespace {

namespace MD = ModelerAPI::Data;
namespace user = scripted_user;
using hostsim::MakeLight;

// Every light of these models stands at the origin, pointing down.
const std::string kTransform =
    "1.00,0.00,-0.00,0.00,-0.00,1.00,0.00,0.00,0.00,-0.00,1.00,0.00,-0.00,0.00,0.00,1.00";

// The last group is the number zero-padded to twelve digits, so Guid(7) gives
// "00000000-0000-0000-0000-000000000007"; Lamps gives its n-th element this same GUID, which lets
// the expected LightIDs name elements by their position.
std::string Guid(int n) {
    return fmt::format("00000000-0000-0000-0000-{:012}", n);
}

// Every child tag is indented eight spaces and ends in a newline; the documents are compared byte
// for byte, so this layout has to match the writer's exactly.
std::string Line(const std::string& tag, const std::string& text) {
    return "        <" + tag + ">" + text + "</" + tag + ">\n";
}

// Written with type 0 and UpdateMode 1; the cases below use it for omni, spot and IES lights
// alike. `id` ends both the LightID and the name: Point(7, 2, "rootgroup", "Spot_light") gives
// LightID "...000000000007-PointLight2" and name "Spot_light_2".
std::string Point(int element, int id, const std::string& parent, const std::string& name) {
    return "    <LightSource>\n" + Line("UpdateMode", "1") +
           Line("LightID", Guid(element) + "-PointLight" + std::to_string(id)) +
           Line("ParentGroupId", parent) + Line("type", "0") + Line("LightName", name) +
           Line("Transform", kTransform) + "    </LightSource>\n";
}

// Differs from Point in its empty UpdateMode, type 3 and the "-StripLight" suffix; it carries no
// size lines, which StripSize inserts itself when a case expects them.
std::string Strip(int element, int id, const std::string& parent, const std::string& name) {
    return "    <LightSource>\n" + Line("UpdateMode", "") +
           Line("LightID", Guid(element) + "-StripLight" + std::to_string(id)) +
           Line("ParentGroupId", parent) + Line("type", "3") + Line("LightName", name) +
           Line("Transform", kTransform) + "    </LightSource>\n";
}

// Groups spell the tag ParentGroupID while light sources use ParentGroupId; the comparison is
// exact, so both spellings have to stay as they are.
std::string Group(const std::string& id, const std::string& parent, const std::string& name) {
    return "    <LightGroup>\n" + Line("GroupID", id) + Line("ParentGroupID", parent) +
           Line("GroupName", name) + "    </LightGroup>\n";
}

// Has no parent and takes its name from the project name passed to SendLightsXml. Every expected
// document holds it after all light sources and before any other group.
const std::string kRootGroup = Group("rootGroup", "", "House");

// Children are joined in the order given, so a case's list is also the order the writer must
// produce.
std::string Document(const std::vector<std::string>& children) {
    std::string text = "<Root>\n";
    for (const auto& child : children)
        text += child;
    return text + "</Root>\n";
}

// One triangle is enough to give an element geometry, which is what separates Lamps::Add from
// Lamps::Only.
std::shared_ptr<const MD::MeshBody> Body() {
    hostsim::BodyBuilder b;
    b.AddVertex(0, 0, 0), b.AddVertex(1, 0, 0), b.AddVertex(0, 1, 0);
    b.AddPolygon(0, {{1, 2, 3}});
    return b.Build();
}

// `index` counts from 1, so Area(30, 17, Text("Rectangle")) replaces parameters[16]; an index of 0
// leaves the list as MakeLight made it. A nonzero index must not exceed the list's length.
std::shared_ptr<MD::Light> Area(Int32 count, Int32 index = 0, MD::Parameter parameter = {}) {
    auto light = MakeLight("Area", count);
    if (index > 0)
        light->parameters[static_cast<size_t>(index) - 1] = parameter;
    return light;
}

// Only the string is set; the number fields stay zero.
MD::Parameter Text(const char* text) {
    return {0, GS::UniString(text), 0.0};
}

// Elements numbered from 1 in the order added; their GUIDs are Guid(n).
class Lamps {
public:
    // An element with geometry, or a light-only one.
    Lamps& Add(uint64_t base, std::vector<std::shared_ptr<MD::Light>> lights, bool geometry = true) {
        // A light-only element gets an empty body list rather than no call at all, so it still
        // takes the next element number.
        MD::Element& e =
            builder_.AddElement(geometry ? std::vector<std::shared_ptr<const MD::MeshBody>>{Body()}
                                         : std::vector<std::shared_ptr<const MD::MeshBody>>{});
        // Pre-increment makes the first element Guid(1), matching the element numbers given to
        // Point and Strip.
        e.guid = GS::Guid(Guid(++count_));
        // Elements sharing a base share a group; in every case below the expected group ID is this
        // base written in decimal.
        e.baseElemId = base;
        e.lights.assign(lights.begin(), lights.end());
        return *this;
    }
    Lamps& Only(uint64_t base, std::vector<std::shared_ptr<MD::Light>> lights) {
        return Add(base, lights, false);
    }
    ModelerAPI::Model Build() const { return builder_.Build(); }

private:
    hostsim::ModelBuilder builder_;
    int count_ = 0;
};

// `model` is a factory, so each run builds a fresh Lamps and numbering starts again from 1.
struct DocumentCase {
    const char* name;
    std::function<Lamps()> model;
    std::vector<std::string> children;
    // Prints only the name, so a failing case is reported by name rather than by the bytes of its
    // expected document.
    friend void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }
};

class LightDocument : public LinkFixture, public ::testing::WithParamInterface<DocumentCase> {};

// Besides the document itself, exactly one bridge call is expected, and it names the session and
// the project path.
TEST_P(LightDocument, IsSentByteForByte) {
    SendLightsXml(u"/p/House.pln", "House", session, GetParam().model().Build());
    nlohmann::json received = Received();
    ASSERT_EQ(received["lights"].size(), 1u);
    EXPECT_EQ(received["lights"][0], Document(GetParam().children));
    EXPECT_EQ(journal::Texts("bridge"),
              std::vector<std::string>{"SendLightsDataXml " + std::to_string(session) + " \"/p/House.pln\""});
}

// 0x80000001 is 2147483649; the case using it expects the group ID as this unsigned decimal, not
// as a negative 32-bit number.
const uint64_t kHighHash = 0x80000001u;

INSTANTIATE_TEST_SUITE_P(
    Cases, LightDocument,
    ::testing::Values(
        DocumentCase{"TwoOmniInOneElement",
                     [] { return Lamps().Add(1, {MakeLight("Omni"), MakeLight("Omni")}); },
                     {Point(1, 1, "1", "General_light_1"), Point(1, 2, "1", "General_light_2"), kRootGroup,
                      Group("1", "rootGroup", "Group_1")}},
        DocumentCase{"OmniAndArea98",
                     [] { return Lamps().Add(1, {MakeLight("Omni"), Area(98)}); },
                     {Point(1, 1, "rootgroup", "General_light_1"), Strip(1, 1, "rootgroup", "Area_light_1"), kRootGroup}},
        // 30 parameters are no area light to the count, yet a strip to the writer.
        DocumentCase{"OmniAndArea30",
                     [] { return Lamps().Add(1, {MakeLight("Omni"), Area(30, 17, Text("Rectangle"))}); },
                     {Point(1, 1, "1", "General_light_1"), Strip(1, 1, "1", "Area_light_1"), kRootGroup,
                      Group("1", "rootGroup", "Group_1")}},
        DocumentCase{"TwoCopiesOfALamp",
                     [] { return Lamps().Add(7, {MakeLight("Omni")}).Add(7, {MakeLight("Omni")}); },
                     {Point(1, 1, "7", "General_light_1"), Point(2, 2, "7", "General_light_2"), kRootGroup,
                      Group("7", "rootGroup", "Group_1")}},
        DocumentCase{"HashWithTheTopBitSet",
                     [] { return Lamps().Add(kHighHash, {MakeLight("Spot")}).Add(kHighHash, {MakeLight("Spot")}); },
                     {Point(1, 1, "2147483649", "Spot_light_1"), Point(2, 2, "2147483649", "Spot_light_2"), kRootGroup,
                      Group("2147483649", "rootGroup", "Group_1")}},
        DocumentCase{"LightOnlyWithTwoLightsMakesAnEmptyGroup",
                     [] { return Lamps().Only(3, {MakeLight("Omni"), MakeLight("Omni")}).Add(2, {MakeLight("Omni")}); },
                     {Point(2, 1, "rootgroup", "General_light_1"), kRootGroup, Group("3", "rootGroup", "Group_1")}},
        // Groups in ascending hash order, numbered as written.
        DocumentCase{"GroupsByAscendingHash",
                     [] {
                         // Lights are written in element order, base 9 first, while groups follow
                         // ascending base, so Group_1 is base 4 and Group_2 is base 9.
                         return Lamps().Add(9, {MakeLight("Omni")}).Add(9, {MakeLight("Omni")}).Add(4, {MakeLight("Spot")}).Add(
                             4, {MakeLight("Spot")});
                     },
                     {Point(1, 1, "9", "General_light_1"), Point(2, 2, "9", "General_light_2"),
                      Point(3, 1, "4", "Spot_light_1"), Point(4, 2, "4", "Spot_light_2"), kRootGroup,
                      Group("4", "rootGroup", "Group_1"), Group("9", "rootGroup", "Group_2")}},
        DocumentCase{"LightOnlyKinds",
                     [] {
                         // Every expected light hangs from rootgroup and only the root group is
                         // written, element 7's four lights included; element 6's light appears
                         // nowhere, and element 7's Area(66) is written as an IES light.
                         return Lamps()
                             .Only(1, {MakeLight("Omni")})
                             .Only(2, {MakeLight("Spot")})
                             .Only(3, {Area(25, 18, {2, GS::UniString("house.ies"), 0.0})})
                             .Only(4, {Area(25, 25, Text("InverseSquare"))})
                             .Only(5, {Area(25, 25, Text("Linear"))})
                             .Only(6, {Area(25, 25, Text("Constant"))})
                             .Add(7, {MakeLight("Omni"), MakeLight("Spot"), Area(66), Area(98)});
                     },
                     {Point(1, 1, "rootgroup", "General_light_1"), Point(2, 1, "rootgroup", "Spot_light_1"),
                      Point(3, 1, "rootgroup", "IES_light_1"), Strip(4, 1, "rootgroup", "Area_light_1"),
                      Strip(5, 1, "rootgroup", "Window_light_1"), Point(7, 2, "rootgroup", "General_light_2"),
                      Point(7, 2, "rootgroup", "Spot_light_2"), Point(7, 2, "rootgroup", "IES_light_2"),
                      Strip(7, 2, "rootgroup", "Area_light_2"), kRootGroup}},
        // The count of the hash is zeroed before the lamp with geometry is written.
        DocumentCase{"UnknownKindZeroesItsHashFirst",
                     [] { return Lamps().Only(4, {MakeLight("Sun")}).Add(4, {MakeLight("Omni")}); },
                     {Point(2, 1, "rootgroup", "General_light_1"), kRootGroup}},
        // A light written before its hash was zeroed still finds its group.
        DocumentCase{"GroupOfAWrittenLightStays",
                     [] { return Lamps().Add(4, {MakeLight("Omni")}).Only(4, {MakeLight("")}); },
                     {Point(1, 1, "4", "General_light_1"), kRootGroup, Group("4", "rootGroup", "Group_1")}},
        // Parameters missing from short lists read as empty: nothing is written, nothing fails.
        DocumentCase{"ShortParameterLists",
                     [] {
                         // Only element 4's omni is written, yet a group for base 3 is still
                         // expected although no light refers to it.
                         return Lamps()
                             .Only(1, {Area(10)})
                             .Only(2, {MakeLight("Omni", 0)})
                             .Add(3, {MakeLight("Area", 0), Area(12)})
                             .Add(5, {MakeLight("Omni")});
                     },
                     {Point(4, 1, "rootgroup", "General_light_1"), kRootGroup, Group("3", "rootGroup", "Group_1")}}),
    [](const auto& info) { return std::string(info.param.name); });

class LightCommand : public LinkFixture {};

// Report is passed as a plain function with no capture, so it can only hand its result back
// through this file-scope pair, which keeps its value between tests.
std::pair<int, std::vector<std::string>> reported;
void Report(int total, const std::vector<std::string>& kinds) {
    reported = {total, kinds};
}

// Five spots and two omnis: the total is 2, so spots are left out of it, while the kinds list
// holds all seven lights in element order.
TEST_F(LightCommand, ReportsTheTotalWithoutSpotsAndEveryKind) {
    SetLightsReporter(&Report);
    Lamps lamps;
    for (int i = 0; i < 5; ++i)
        lamps.Add(10 + i, {MakeLight("Spot")});
    lamps.Add(20, {MakeLight("Omni")}).Add(21, {MakeLight("Omni")});
    SendLightsXml(u"/p/House.pln", "House", session, lamps.Build());
    // Cleared so that later sends do not report into `reported`.
    SetLightsReporter(nullptr);
    EXPECT_EQ(reported.first, 2);
    EXPECT_EQ(reported.second,
              (std::vector<std::string>{"Spot", "Spot", "Spot", "Spot", "Spot", "Omni", "Omni"}));
}

TEST_F(LightCommand, AModelWithoutLightsSendsTheRootGroupThenTellsTheUser) {
    hostsim::ModelBuilder builder;
    builder.AddElement({Body()});
    // The dialog is shown during SendLightsXml, so the scripted answer has to be in place before
    // the call.
    user::ExpectDialog(32617, {user::Click(1)});
    SendLightsXml(u"/p/House.pln", "House", session, builder.Build());
    EXPECT_EQ(Received()["lights"], nlohmann::json::array({Document({kRootGroup})}));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], "show 32617 \"No Light\" | 1 \"OK\" | 2 \"The project has no light to send.\"");
    auto records = journal::Records();
    // The first bridge record must come before the first dialog record: the root-group document is
    // sent before the user is told there are no lights.
    EXPECT_LT(std::find_if(records.begin(), records.end(), [](auto& r) { return r.source == "bridge"; }),
              std::find_if(records.begin(), records.end(), [](auto& r) { return r.source == "dialog"; }));
}

// Unlike a model that has elements but no lights, an empty model sends no document at all and
// shows no dialog.
TEST_F(LightCommand, AModelWithoutElementsSendsNothing) {
    SendLightsXml(u"/p/House.pln", "House", session, hostsim::ModelBuilder().Build());
    EXPECT_TRUE(journal::Texts("bridge").empty());
    EXPECT_TRUE(Shown().empty());
}

TEST(LightTransform, IsTheLightsFrameInCentimetres) {
    hostsim::ModelBuilder builder;
    // The light is made at (1, 2, 3) on an element without bodies; the expected translation is
    // -100, 200, 300, each coordinate scaled by 100 with x negated, and the rest of the frame is
    // the same as in kTransform.
    builder.AddElement({}).lights = {MakeLight("Omni", 1, {1, 2, 3})};
    ModelerAPI::Model model = builder.Build();
    ModelerAPI::Element element;
    model.GetElement(1, &element);
    ModelerAPI::Light light;
    element.GetLight(1, &light);
    EXPECT_EQ(LightTransformText(light),
              "1.00,0.00,-0.00,0.00,-0.00,1.00,0.00,0.00,0.00,-0.00,1.00,0.00,-100.00,200.00,300.00,1.00");
}

// Results are held between 10 and 8388608: 0.5 scales to 50, while 0.05 would be 5 and 120000
// would be 12000000, so both are clamped; NaN and negative sizes give the lower bound.
TEST(LightSize, IsHeldWithinItsRange) {
    EXPECT_EQ(LightSizeValue(0.05), 10);
    EXPECT_EQ(LightSizeValue(0.5), 50);
    EXPECT_EQ(LightSizeValue(120000), 8388608);
    EXPECT_EQ(LightSizeValue(1e12), 8388608);
    EXPECT_EQ(LightSizeValue(std::nan("")), 10);
    EXPECT_EQ(LightSizeValue(-3), 10);
}

struct StripCase {
    const char* name;
    Int32 parameters;   // in the light's list
    // Can differ from `parameters`: NoSides tells the writer 98 while its list holds only 17.
    int parameterCount; // given to the writer
    std::string sizes;
    friend void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }
};

class StripSize : public ::testing::TestWithParam<StripCase> {};

// With 19 or more parameters, the 18th and 19th values are 0.05 and 2.5, which the Rectangle case
// expects as SizeX 10 and SizeY 250, matching LightSizeValue.
TEST_P(StripSize, FollowsTheRectangle) {
    auto data = Area(GetParam().parameters);
    if (GetParam().parameters >= 17)
        data->parameters[16] = Text("Rectangle");
    if (GetParam().parameters >= 19)
        data->parameters[17].value = 0.05, data->parameters[18].value = 2.5;
    hostsim::ModelBuilder builder;
    builder.AddElement({}).lights = {data};
    ModelerAPI::Model model = builder.Build();
    ModelerAPI::Element element;
    model.GetElement(1, &element);
    ModelerAPI::Light light;
    element.GetLight(1, &light);
    TiXmlElement root("Root");
    GS::Guid guid(Guid(1));
    AddStripLightXml(&root, &guid, 1, 1, 1, "Area_light", 1, light, GetParam().parameterCount);
    TiXmlPrinter printer;
    root.Accept(&printer);
    std::string expected = Document({Strip(1, 1, "rootgroup", "Area_light_1")});
    // Size lines go just before the closing LightSource tag, so they are the only difference from
    // Strip's text.
    expected.insert(expected.find("    </LightSource>"), GetParam().sizes);
    EXPECT_EQ(printer.CStr(), expected);
}

// ThirtyParameters sets the rectangle and both sizes but is written without size lines, and so is
// NoSides; only the 98-parameter case gets sizes.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripSize,
    ::testing::Values(StripCase{"Rectangle", 98, 98, Line("SizeX", "10") + Line("SizeY", "250")},
                      StripCase{"ThirtyParameters", 30, 30, ""}, StripCase{"NoSides", 17, 98, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
