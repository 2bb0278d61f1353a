#pragma once
// The project events the host reports to the add-on, and the elements it has put under
// observation.
#include "hostsim/host.h"

#include <set>

namespace hostsim::project_events {

// The host reports the event to the handler the add-on installed, when the handler's mask
// holds its bit; answers the handler's result (NoError when nothing was called).
GSErrCode Post(Host& host, API_NotifyEventID event);
// The user brings a window of this type to the front; the host reports the change.
GSErrCode ChangeWindow(Host& host, int32_t windowType);
// The elements under observation, by GUID.
const std::set<GS::Guid>& ObservedElements();

} // namespace hostsim::project_events
