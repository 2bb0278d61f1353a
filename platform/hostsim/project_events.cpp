// Project events as the host reports them to the add-on.
#include "hostsim/project_events.h"

#include "win/journal.h"

#include <fmt/format.h>

namespace hostsim::project_events {
namespace {
constexpr API_NotifyEventID kChangeWindow = 0x80000;
}

// Journals each event before filtering, so it is logged even when no handler is installed or the
// mask lacks its bit; those two cases answer NoError, otherwise the handler's own result is
// returned.
GSErrCode Post(Host& host, API_NotifyEventID event) {
    journal::Append("host", fmt::format("ProjectEvent {:#x}", event));
    if (host.projectEventHandler == nullptr || (host.projectEventMask & event) == 0)
        return NoError;
    return host.projectEventHandler(event, 0);
}

GSErrCode ChangeWindow(Host& host, int32_t windowType) {
    // Set before posting so the handler already sees the new window type.
    host.activeWindowType = windowType;
    return Post(host, kChangeWindow);
}

const std::set<GS::Guid>& ObservedElements() {
    return Host::Current().observedElements;
}

} // namespace hostsim::project_events
