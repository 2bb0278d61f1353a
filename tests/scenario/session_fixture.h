#pragma once
// A loaded build in the 3D window of a saved project, ready to start a sync session.
#include "scenario/scenario_fixture.h"

#include "hostsim/model_builder.h"

#include <fmt/format.h>

#include <dlfcn.h>

// Unit squares, one element each, stacked one metre apart; GUIDs ...-000000000001 upwards.
inline void AddSquareElements(hostsim::ModelBuilder& builder, int count) {
    for (int number = 1; number <= count; ++number) {
        hostsim::BodyBuilder body;
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            body.AddVertex(x, y, number);
        body.AddPolygon(0, {{1, 2, 3, 4}});
        builder.AddElement({body.Build()}).guid =
            GS::Guid(fmt::format("00000000-0000-0000-0000-{:012}", number));
    }
}

inline std::shared_ptr<const ModelerAPI::Data::Model> SquareElements(int count) {
    hostsim::ModelBuilder builder;
    AddSquareElements(builder, count);
    return builder.BuildData();
}

class SessionScenario : public ScenarioTest {
protected:
    void SetUp() override {
        // The first pass runs a parallel loop; the loop library's worker threads outlive the
        // add-on's unload, so the library must stay loaded after it.
        ASSERT_NE(dlopen("libtbb.so.12", RTLD_NOW | RTLD_NODELETE), nullptr);
        Load().StartUp(host);
        BridgeControl().SetVersionText(u"2.7");
        host.activeWindowType = Host3DWindow;
        host.project.untitled = false;
        host.project.file = u"/projects/house.pln";
        host.model = SquareElements(2);
    }
};
