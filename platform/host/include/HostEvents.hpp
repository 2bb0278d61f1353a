#pragma once
// What the host tells add-ons about edits: element events for new and observed elements,
// the change hook, and the event handlers an add-on registers for attribute edits.
#include "GSRoot.hpp"

#include <cstddef>
#include <cstdint>

// An element event as the host hands it to element callbacks. Its layout differs between
// host versions, so add-ons read it by position: the 32-bit event code at byte 0 and the
// element's GUID at HostElementEventGuidOffset of the host version.
struct HostElementEvent {
    alignas(8) unsigned char bytes[64] = {};
};

constexpr size_t HostElementEventGuidOffset(int hostVersion) {
    return hostVersion >= 26 ? 40 : hostVersion == 25 ? 24 : 8;
}

// The event codes the host sends to element callbacks.
namespace HostElementEventCode {
constexpr int32_t New = 1;      // an element was created (to the new-element catcher)
constexpr int32_t Changed = -2; // an observed element was changed
constexpr int32_t Deleted = -3; // an observed element was deleted
} // namespace HostElementEventCode

// The record the change hook receives after a change of the project database.
struct HostChangeHookRecord {
    int32_t kind = 0; // HostChangeKind
    int32_t reserved[7] = {};
};

namespace HostChangeKind {
constexpr int32_t Elements = 0;   // elements were added or deleted
constexpr int32_t Attributes = 1; // attributes were changed
} // namespace HostChangeKind

using APIElementEventHandlerProc = GSErrCode (*)(const HostElementEvent* event);
using APIChangeHookProc = GSErrCode (*)(const HostChangeHookRecord* record);

class API_IEventNotifier {
public:
    virtual ~API_IEventNotifier() = default;
};

class API_IEventHandler {
public:
    virtual ~API_IEventHandler() = default;
    virtual GS::UniString GetName() const = 0;
    // The host hands every registered handler each notifier; a handler takes the ones of
    // its kind.
    virtual void Dispatch(const API_IEventNotifier& notifier) const = 0;
};

// The objects an event is about (attributes, attribute folders), by GUID.
class API_IObjectEventHandler {
public:
    virtual ~API_IObjectEventHandler() = default;
    virtual GSErrCode NotifyCreated(const GS::Array<GS::Guid>& guids) const = 0;
    virtual GSErrCode NotifyModified(const GS::Array<GS::Guid>& guids) const = 0;
    virtual GSErrCode NotifyDeleted(const GS::Array<GS::Guid>& guids) const = 0;
};

class API_IAttributeEventHandler : public API_IEventHandler, public API_IObjectEventHandler {};
class API_IAttributeFolderEventHandler : public API_IEventHandler, public API_IObjectEventHandler {};

// The host's notifier of attribute events: it calls the handler's notifications of the
// event it carries, when the handler is of the event's kind.
class API_IACEventNotifier : public API_IEventNotifier {
public:
    virtual void HandleAttributeEvent(const API_IAttributeEventHandler& handler) const = 0;
    virtual void HandleAttributeFolderEvent(const API_IAttributeFolderEventHandler& handler) const = 0;
};
