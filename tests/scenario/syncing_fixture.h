#pragma once
// A build started in a saved project whose 3D window is active, the renderer answering
// version 2.7: ready for the start command.
#include "scenario/scenario_fixture.h"

#include "hostsim/model_builder.h"
#include "win/clock.h"

#include <fmt/format.h>

#include <vector>

// "00000000-0000-0000-0000-<number in 12 digits>".
inline GS::Guid NumberedGuid(int number) {
    return GS::Guid(fmt::format("00000000-0000-0000-0000-{:012}", number));
}

// One unit square per type code, numbered from 1 in this order, the n-th at height n.
inline void AddSquares(hostsim::ModelBuilder& builder, const std::vector<Int32>& types) {
    int number = 0;
    for (Int32 type : types) {
        ++number;
        hostsim::BodyBuilder body;
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            body.AddVertex(x, y, number);
        body.AddPolygon(0, {{1, 2, 3, 4}});
        auto& element = builder.AddElement({body.Build()});
        element.guid = NumberedGuid(number);
        element.typeCode = type;
    }
}

inline std::shared_ptr<const ModelerAPI::Data::Model> SquaresModel(const std::vector<Int32>& types) {
    hostsim::ModelBuilder builder;
    AddSquares(builder, types);
    return builder.BuildData();
}

// `count` squares of type 0.
inline std::shared_ptr<const ModelerAPI::Data::Model> SquareElements(int count) {
    return SquaresModel(std::vector<Int32>(count, 0));
}

class SyncingScenario : public ScenarioTest {
protected:
    void SetUp() override {
        Load().StartUp(host);
        DismissUpdateMessage();
        BridgeControl().SetVersionText(u"2.7");
        host.activeWindowType = Host3DWindow;
        host.project.untitled = false;
        host.project.file = u"/projects/house.pln";
        host.model = SquaresModel({0, 0});
        // First and once passes wait for the renderer; tests do not.
        win::SetSleeper([](std::chrono::milliseconds) {});
    }
    void TearDown() override {
        ScenarioTest::TearDown();
        win::SetSleeper({});
    }

    bool Checked(int16_t menu) { return (host.Menu(menu)->flags & HostMenuItemChecked) != 0; }
    bool Enabled(int16_t menu) { return (host.Menu(menu)->flags & HostMenuItemDisabled) == 0; }
    // The bridge sessions not destroyed yet.
    std::vector<int64_t> LiveSessions() {
        std::vector<int64_t> live;
        for (int64_t session : bridge->Sessions())
            if (!bridge->Session(session).value("destroyed", false))
                live.push_back(session);
        return live;
    }
};
