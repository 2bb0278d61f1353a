#pragma once
// A loaded build with a saved project in a 3D window and a renderer that runs: ready to sync.
#include "scenario/scenario_fixture.h"
#include "win/clock.h"


class LiveSessionTest : public ScenarioTest {
protected:
    void SetUp() override {
        win::SetSleeper([](std::chrono::milliseconds) {});
    }
    void TearDown() override {
        ScenarioTest::TearDown();
        win::SetSleeper({});
    }

    void LoadForSync(const std::string& build) {
        ASSERT_EQ(Load(build).StartUp(host), NoError);
        DismissUpdateMessage();
        BridgeControl().SetVersionText(u"2.7");
        host.activeWindowType = Host3DWindow;
        host.project.untitled = false;
        host.project.file = u"/projects/house.pln";
    }

    // What the add-on does at project open: every element of the project is observed.
    void ObserveAllElements() {
        auto attach = reinterpret_cast<HostApiFn::AttachElementObserver>(
            host.Table().slots[HostApiSlot::AttachElementObserver]);
        for (const auto& element : host.model->elements)
            attach(nullptr, &element.guid, 0);
    }
};
