#pragma once
// The live edits of the demo: in a started live session, the user moves one element and
// later moves it back, changes one material's colour and later changes it back.
#include "hostsim/host.h"

#include <functional>
#include <string>

// Calls passDone after each edit, by which time the pass the edit started has run (the host
// calls the add-on on the user's thread): "move <element>", "move back", "material <name>",
// "material back". An edit the model has nothing for (no element, no material) is left out.
void RunLiveEdits(hostsim::Host& host, const std::function<void(const std::string& label)>& passDone);
