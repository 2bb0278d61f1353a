#include "live_edits.h"

// No edits yet: the live passes come with the host's edit operations.
void RunLiveEdits(hostsim::Host&, const std::function<void(const std::string&)>&) {}
