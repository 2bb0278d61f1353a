#pragma once
// A host installation in a sandbox with the simulated host, ready to load a build.
#include "dialog_script.h"
#include "hostsim/addon.h"
#include "hostsim/bridge.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "win/journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The journal's lines of dialogs shown ("show <id> ..."), in order.
inline std::vector<std::string> ShownDialogs() {
    std::vector<std::string> shown;
    for (const auto& text : journal::Texts("dialog"))
        if (text.starts_with("show "))
            shown.push_back(text);
    return shown;
}

class ScenarioTest : public ::testing::Test {
protected:
    // Installs the bridge (unless told not to) and the build, and loads the build.
    hostsim::Addon& Load(const std::string& build = "zorvic_29_en", bool withBridge = true) {
        if (withBridge) sandbox.InstallBridge();
        addon = std::make_unique<hostsim::Addon>(sandbox.InstallAddon(build));
        return *addon;
    }

    // The bridge's test controls; opens the installed bridge on first use.
    hostsim::Bridge& BridgeControl() {
        if (!bridge) bridge = std::make_unique<hostsim::Bridge>(sandbox.programDir / "ZorviPlugin.so");
        return *bridge;
    }

    // No update service runs here, so the first start command of a host run says that the
    // update check failed. The user closes that message before the test begins: choosing the
    // start command's second item shows it and starts nothing.
    void DismissUpdateMessage() {
        scripted_user::ExpectDialog(32610, {scripted_user::Click(1)});
        host.ChooseMenuItem(32509, 2);
    }

    void TearDown() override {
        if (addon) addon->Unload();
        ExpectNoUnexpectedDialogs();
    }

    hostsim::Sandbox sandbox;
    hostsim::Host host;
    std::unique_ptr<hostsim::Addon> addon;
    std::unique_ptr<hostsim::Bridge> bridge;
};
