#pragma once
// What the add-on does on the host's project events (the handler itself is declared with
// the menu handlers).
#include "HostAddOn.hpp"

#include <cstdint>

// Lists the elements of the type; at project open (event 4) puts each under observation,
// at close (32) ends the observation of each; other events do nothing. A list that fails
// is an empty list.
void UpdateElementObservers(int32_t elementType, API_NotifyEventID event);
