// Project events and element observation.
#include "hostsim/project_events.h"

#include "slots.h"
#include "win/journal.h"

#include <fmt/format.h>

namespace hostsim {
namespace {

constexpr API_NotifyEventID kChangeWindow = 0x80000;

std::set<GS::Guid> observed;

GSErrCode AttachElementObserver(HostApiContext, const GS::Guid* guid, int32_t) {
    if (guid == nullptr)
        return HostErrGeneral;
    journal::Append("host", "AttachElementObserver " + guid->ToString());
    observed.insert(*guid);
    return NoError;
}

GSErrCode DetachElementObserver(HostApiContext, const GS::Guid* guid) {
    if (guid == nullptr)
        return HostErrGeneral;
    journal::Append("host", "DetachElementObserver " + guid->ToString());
    observed.erase(*guid);
    return NoError;
}

} // namespace

void InstallProjectEventSlots(HostApiTable& table) {
    observed.clear();
    FillSlot(table, HostApiSlot::AttachElementObserver, &AttachElementObserver);
    FillSlot(table, HostApiSlot::DetachElementObserver, &DetachElementObserver);
}

namespace project_events {

GSErrCode Post(Host& host, API_NotifyEventID event) {
    journal::Append("host", fmt::format("ProjectEvent {:#x}", event));
    if (host.projectEventHandler == nullptr || (host.projectEventMask & event) == 0)
        return NoError;
    return host.projectEventHandler(event, 0);
}

GSErrCode ChangeWindow(Host& host, int32_t windowType) {
    host.activeWindowType = windowType;
    return Post(host, kChangeWindow);
}

const std::set<GS::Guid>& ObservedElements() {
    return observed;
}

} // namespace project_events
} // namespace hostsim
