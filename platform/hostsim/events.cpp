// What the host tells an add-on about edits: element events to the new-element catcher and
// the element observer, the change hook, and attribute events to registered handlers. Each
// runs on the caller's thread, as the host calls add-ons on its UI thread. Also the count of
// what an add-on holds of the host, for leak checks at its unload.
#include "BM.hpp"
#include "hostsim/host.h"
#include "hostsim/project_events.h"
#include "slots.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <cstring>
#include <vector>

namespace hostsim {
namespace {

// Handlers unregistered while events were being dispatched: a handler may unregister
// itself from inside its own notification, so it is deleted once the dispatch is over.
int dispatchDepth = 0;
// Owned handlers waiting to be deleted. The list is cleared whenever dispatchDepth is back at
// zero.
std::vector<std::unique_ptr<API_IEventHandler>> retiredHandlers;

// Takes ownership in every case. Outside a dispatch the handler is deleted at once. Inside one, it
// lives until the outermost NotifyAttributeHandlers call ends, so a handler that unregisters
// itself is not deleted while its own code runs.
void Retire(std::unique_ptr<API_IEventHandler> handler) {
    retiredHandlers.push_back(std::move(handler));
    if (dispatchDepth == 0)
        retiredHandlers.clear();
}

GSErrCode CatchNewElements(HostApiContext, const HostElementTypeRef* filter,
                           APIElementEventHandlerProc handler) {
    Host& host = Host::Current();
    // A null filter stores type 0. A null handler turns the catcher off, as the journal line
    // shows.
    host.newElementFilter = filter ? filter->typeID : 0;
    journal::Append("host",
                    fmt::format("CatchNewElements {} {}", host.newElementFilter, handler ? "on" : "off"));
    host.newElementCatcher = handler;
    return NoError;
}

GSErrCode InstallElementObserver(HostApiContext, APIElementEventHandlerProc handler) {
    journal::Append("host", fmt::format("InstallElementObserver {}", handler ? "on" : "off"));
    Host::Current().elementObserver = handler;
    return NoError;
}

GSErrCode AttachElementObserver(HostApiContext, const GS::Guid* guid, uint64_t) {
    Host& host = Host::Current();
    // Only elements the model holds can be observed; without a model every attach fails.
    bool known = guid != nullptr && host.model && ModelerAPI::Data::ElementIndex(*host.model, *guid) > 0;
    journal::Append("host", fmt::format("AttachElementObserver {}{}", guid ? guid->ToString() : "null",
                                        known ? "" : " -> error"));
    if (!known)
        return HostErrGeneral;
    // A set, so attaching the same GUID twice succeeds and keeps one entry.
    host.observedElements.insert(*guid);
    return NoError;
}

GSErrCode DetachElementObserver(HostApiContext, const GS::Guid* guid) {
    Host& host = Host::Current();
    // A null GUID, or one not attached, is an error, so a second detach of the same GUID fails.
    bool observed = guid != nullptr && host.observedElements.erase(*guid) > 0;
    journal::Append("host", fmt::format("DetachElementObserver {}{}", guid ? guid->ToString() : "null",
                                        observed ? "" : " -> error"));
    return observed ? NoError : HostErrGeneral;
}

GSErrCode InstallChangeHook(HostApiContext, APIChangeHookProc hook) {
    journal::Append("host", fmt::format("InstallChangeHook {}", hook ? "on" : "off"));
    Host::Current().changeHook = hook;
    return NoError;
}

GSErrCode RegisterEventHandler(HostApiContext, API_IEventHandler* handler, GS::Guid* id) {
    Host& host = Host::Current();
    // The host owns the handler from here on, whether or not it is accepted. A refused one is
    // deleted through Retire rather than left to the caller.
    std::unique_ptr<API_IEventHandler> owned(handler);
    const std::string name = owned ? owned->GetName().ToCStr() : std::string("null");
    const bool refused = !owned || id == nullptr || host.refuseEventHandlers;
    journal::Append("host", fmt::format("RegisterEventHandler \"{}\"{}", name, refused ? " -> error" : ""));
    if (refused) {
        Retire(std::move(owned));
        return HostErrGeneral;
    }
    *id = GS::Guid::Generate();
    // The fresh GUID written to *id is the key the add-on passes back to UnregisterEventHandler.
    host.eventHandlers[*id] = std::move(owned);
    return NoError;
}

GSErrCode UnregisterEventHandler(HostApiContext, const GS::Guid* id) {
    Host& host = Host::Current();
    auto it = id ? host.eventHandlers.find(*id) : host.eventHandlers.end();
    const bool found = it != host.eventHandlers.end();
    journal::Append("host", fmt::format("UnregisterEventHandler \"{}\"{}",
                                        found ? it->second->GetName().ToCStr() : std::string(),
                                        found ? "" : " -> error"));
    if (!found)
        return HostErrGeneral;
    // The handler is moved out of the map before its entry is erased. Retire then keeps the object
    // alive if this call runs inside that handler's own notification.
    Retire(std::move(it->second));
    host.eventHandlers.erase(it);
    return NoError;
}

GSErrCode Rebuild(HostApiContext, const void*) {
    journal::Append("host", "Rebuild");
    // A rebuild is only counted; nothing in the model changes.
    ++Host::Current().rebuilds;
    return NoError;
}

// An attribute event: the attributes (or folders) the user changed.
class AttributeNotifier final : public API_IACEventNotifier {
public:
    AttributeNotifier(AttributeEventKind kind, GS::Array<GS::Guid> guids)
        : kind_(kind), guids_(std::move(guids)) {}

    // Each handler kind hears only events of its own kind: an attribute handler is not told of a
    // folder change, and a folder handler is not told of an attribute change.
    void HandleAttributeEvent(const API_IAttributeEventHandler& handler) const override {
        if (kind_ == AttributeEventKind::Attribute)
            handler.NotifyModified(guids_);
    }
    void HandleAttributeFolderEvent(const API_IAttributeFolderEventHandler& handler) const override {
        if (kind_ == AttributeEventKind::Folder)
            handler.NotifyModified(guids_);
    }

private:
    AttributeEventKind kind_;
    GS::Array<GS::Guid> guids_;
};

} // namespace

void NotifyElementEvent(APIElementEventHandlerProc handler, int32_t code, const GS::Guid& guid) {
    if (handler == nullptr)
        return;
    HostElementEvent event;
    // The event code sits in the first bytes and the GUID at an offset that depends on the
    // simulated host version. No other bytes are set here.
    std::memcpy(event.bytes, &code, sizeof code);
    std::memcpy(event.bytes + HostElementEventGuidOffset(Host::Current().version), guid.bytes,
                sizeof guid.bytes);
    journal::Append("host", fmt::format("ElementEvent {} {}", code, guid.ToString()));
    handler(&event);
}

void NotifyChangeHook(int32_t kind) {
    // With no hook installed there is no record and no journal line.
    APIChangeHookProc hook = Host::Current().changeHook;
    if (hook == nullptr)
        return;
    HostChangeHookRecord record;
    record.kind = kind;
    journal::Append("host", fmt::format("ChangeHook {}", kind));
    hook(&record);
}

void NotifyAttributeHandlers(AttributeEventKind kind, const GS::Array<GS::Guid>& guids) {
    Host& host = Host::Current();
    // The IDs are copied first, because a handler may register or unregister handlers while it is
    // being told, which would change the map being walked. A handler registered during the
    // dispatch is not told of this event.
    std::vector<GS::Guid> ids;
    for (const auto& [id, handler] : host.eventHandlers)
        ids.push_back(id);
    journal::Append("host",
                    fmt::format("AttributeEvent {} to {} handlers",
                                kind == AttributeEventKind::Folder ? "folder" : "attribute", ids.size()));
    const AttributeNotifier notifier(kind, guids);
    // A depth rather than a flag, so a dispatch started from inside a handler does not delete
    // retired handlers while the outer dispatch still runs.
    ++dispatchDepth;
    for (const GS::Guid& id : ids) {
        auto it = host.eventHandlers.find(id); // an earlier handler's notification may have removed it
        if (it != host.eventHandlers.end())
            it->second->Dispatch(notifier);
    }
    if (--dispatchDepth == 0)
        retiredHandlers.clear();
}

void InstallEventSlots(HostApiTable& table) {
    FillSlot<&CatchNewElements>(table, HostApiSlot::CatchNewElements, "CatchNewElements");
    FillSlot<&InstallElementObserver>(table, HostApiSlot::InstallElementObserver, "InstallElementObserver");
    FillSlot<&AttachElementObserver>(table, HostApiSlot::AttachElementObserver, "AttachElementObserver");
    FillSlot<&DetachElementObserver>(table, HostApiSlot::DetachElementObserver, "DetachElementObserver");
    FillSlot<&InstallChangeHook>(table, HostApiSlot::InstallChangeHook, "InstallChangeHook");
    FillSlot<&RegisterEventHandler>(table, HostApiSlot::RegisterEventHandler, "RegisterEventHandler");
    FillSlot<&UnregisterEventHandler>(table, HostApiSlot::UnregisterEventHandler, "UnregisterEventHandler");
    FillSlot<&Rebuild>(table, HostApiSlot::Rebuild, "Rebuild");
}

void Host::PostProjectEvent(API_NotifyEventID event) {
    project_events::Post(*this, event);
}

AddOnHoldings Host::Holdings() const {
    AddOnHoldings held;
    held.memos = LiveMemos();
    held.blocks = BMLiveBlocks();
    held.handedObjects = LiveHandedObjects();
    // Each of the three element callbacks counts once when installed, so elementCallbacks runs
    // from 0 to 3.
    for (bool installed : {newElementCatcher != nullptr, elementObserver != nullptr, changeHook != nullptr})
        held.elementCallbacks += installed ? 1 : 0;
    held.eventHandlers = static_cast<int>(eventHandlers.size());
    // Without a sight object, no observers are counted as attached.
    held.sightObservers = sight ? static_cast<int>(sight->AttachedCount()) : 0;
    held.observedElements = observedElements.size();
    return held;
}

void Host::ForgetAddOnCallbacks() {
    // After this, Holdings reports no element callbacks and no event handlers.
    newElementCatcher = nullptr;
    elementObserver = nullptr;
    changeHook = nullptr;
    // Handlers go through Retire, so one dropped while its own notification runs is deleted only
    // when that dispatch ends. The map holds empty pointers until the clear below.
    for (auto& [id, handler] : eventHandlers)
        Retire(std::move(handler));
    eventHandlers.clear();
}

} // namespace hostsim
