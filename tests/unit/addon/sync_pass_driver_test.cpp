// The pass driver's answers: a pass that ends normally, one the user cancels and one that
// fails, with the usage event and the live link each leaves behind.
#include "addon/sync_session.h"
#include "addon/sync_state.h"
#include "captured_log.h"
#include "hostsim/bridge.h"
#include "hostsim/model_builder.h"
#include "sakit/sensors_analytics.h"
#include "unit/addon/host_fixture.h"
#include "win/clock.h"

namespace {

namespace MD = ModelerAPI::Data;

// Which failure a parameter row makes the pass meet.
enum class Fault { None, Cancel, UnreadableMesh };

// One quad of a named material; its body cannot be read when asked.
std::shared_ptr<const MD::Model> OneElementModel(bool unreadable) {
    hostsim::ModelBuilder builder;
    MD::Material brick;
    brick.name = "Brick";
    brick.surfaceColor = {0.6, 0.3, 0.2};
    const Int32 material = builder.AddMaterial(brick);
    hostsim::BodyBuilder body;
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
        body.AddVertex(x, y, 0);
    body.AddPolygon(material, {{1, 2, 3, 4}});
    MD::Element& element = builder.AddElement({body.Build()});
    element.guid = GS::Guid("00000000-0000-0000-0000-000000000001");
    // When set, reading this element's mesh body fails, which drives the "failed" row.
    element.failMeshRead = unreadable;
    return builder.BuildData();
}

class PassDriver : public HostFixture {
protected:
    // The bridge is installed and its counters reset first. The active 3D window and a titled,
    // saved project let the pass start. The no-op sleeper keeps waits from slowing the tests.
    PassDriver() {
        sandbox.InstallBridge();
        bridge = std::make_unique<hostsim::Bridge>(sandbox.programDir / "ZorviPlugin.so");
        bridge->Reset();
        for (int16_t id : {32509, 32505, 32515, 32507, 32510, 32514, 32502, 32501}) {
            hostsim::RegisteredMenu menu{};
            menu.record.menuResID = id;
            host.menus.push_back(menu);
        }
        host.activeWindowType = Host3DWindow;
        host.project.untitled = false;
        host.project.file = u"/projects/house.pln";
        win::SetSleeper([](std::chrono::milliseconds) {});
        // Tracked usage events reach the journal ("sakit") once this kit runs.
        sensors_analytics::Init("", "https://sa.example.com", "tester", false, {});
    }
    // Teardown drops the live link before destroying analytics and restoring the sleeper.
    ~PassDriver() override {
        DropLiveLink();
        sensors_analytics::Destroy();
        win::SetSleeper({});
    }

    std::unique_ptr<hostsim::Bridge> bridge;
};

struct PassEnd {
    const char* name;
    Fault fault;
    GSErrCode result;
    const char* errorLine; // null: none
    // PrintTo makes gtest show the row's name instead of its raw bytes.
    friend void PrintTo(const PassEnd& c, std::ostream* os) { *os << c.name; }
};

class PassEnds : public PassDriver, public ::testing::WithParamInterface<PassEnd> {};

TEST_P(PassEnds, AnswerTheHostAndKeepTheLiveLink) {
    const PassEnd& c = GetParam();
    host.model = OneElementModel(c.fault == Fault::UnreadableMesh);
    if (c.fault == Fault::Cancel)
        host.progress.cancelOnTest = 1;
    CapturedLog log;

    EXPECT_EQ(SyncModelAndCamera(3, API_Guid()), c.result);

    // Whatever the outcome, a live linker with a nonzero session stays behind.
    ASSERT_NE(GlobalDirectLinker, nullptr);
    EXPECT_NE(GlobalDirectLinker->GetSession(), 0);
    // The start event is tracked only for a pass that ends normally.
    EXPECT_EQ(journal::Count("sakit", "track S_start "), c.fault == Fault::None ? 1u : 0u);
    // find and rfind agree only when the text occurs at most once; both give npos when it is
    // absent.
    EXPECT_EQ(log.Text().find("[error] "), log.Text().rfind("[error] ")) << "at most one error line";
    if (c.errorLine)
        EXPECT_NE(log.Text().find(c.errorLine), std::string::npos) << log.Text();
    else
        EXPECT_EQ(log.Text().find("[error] "), std::string::npos) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PassEnds,
    ::testing::Values(PassEnd{"sent", Fault::None, NoError, nullptr},
                      PassEnd{"cancelled", Fault::Cancel, HostErrCancelled, nullptr},
                      PassEnd{"failed", Fault::UnreadableMesh, HostErrGeneral,
                              "[error] The sync pass failed: the element's mesh body cannot be read\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
