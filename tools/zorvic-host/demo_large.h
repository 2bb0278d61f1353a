#pragma once
// The large-model section of the demo: a generated model synced through a loaded build,
// its category pass, as the renderer received it.
#include "hostsim/addon.h"
#include "hostsim/bridge.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"

#include <filesystem>
#include <functional>
#include <string>

int RunLargeModelDemo(const std::string& build, int elements);

// A loaded build against the stand-in bridge, with a generated model of `elements` (or the
// glTF model `modelFile`, when given) open as a saved project in the 3D window and its elements
// observed, as after opening it; the add-on found live mode in its sync-mode file. Ready for
// the start command. `beforeStartUp` runs on the laid-out sandbox before the add-on starts.
struct GeneratedProjectHost {
    GeneratedProjectHost(const std::string& build, int elements,
                         const std::function<void(const hostsim::Sandbox&)>& beforeStartUp = {},
                         const std::filesystem::path& modelFile = {});

    hostsim::Sandbox sandbox;
    hostsim::Host host;
    hostsim::Addon addon;
    hostsim::Bridge bridge;
    GSErrCode startUp = NoError;
};
