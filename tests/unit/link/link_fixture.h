#pragma once
// The add-on's code against a simulated host and the stand-in bridge, with one bridge
// session open; the journal starts empty.
#include "bridge/zorvi_plugin_api.h"
#include "hostsim/bridge.h"
#include "unit/addon/host_fixture.h"

#include <memory>

class LinkFixture : public HostFixture {
protected:
    LinkFixture() {
        sandbox.InstallBridge();
        bridge = std::make_unique<hostsim::Bridge>(sandbox.programDir / "ZorviPlugin.so");
        session = CallZorviOr(ZorviSession{0}, &ZorviPluginApi::CreateSession);
        journal::Clear();
    }

    // What the session received.
    nlohmann::json Received() const { return bridge->Session(session); }

    std::unique_ptr<hostsim::Bridge> bridge;
    ZorviSession session = 0;
};
