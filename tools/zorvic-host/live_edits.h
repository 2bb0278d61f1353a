#pragma once
// The live edits of the demo: edits of the open project made the way a user makes them,
// each followed by the live pass it causes. `passDone` is called after each such pass with
// a short label of the edit, so that the report can tell the passes apart.
#include "hostsim/host.h"

#include <functional>
#include <string>

void RunLiveEdits(hostsim::Host& host, const std::function<void(const std::string& label)>& passDone);
