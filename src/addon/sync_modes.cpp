/*
 * Switches between once and live syncing, and connects the host's change notifications to the sync
 * passes. The two commands set the OnceMode and LiveMode flags, record the choice in the sync-mode
 * file and the live menu mark, and install the host handlers. Element events, the change hook and
 * attribute events then run a live pass through SyncModelAndCamera only while LiveMode is set.
 * InstallHostHandlers turns all three kinds on or off together, and InstallLinkHooks hands the
 * mode setters and installers to the link layer.
 */
#include "addon/sync_modes.h"

#include "addon/menu_table.h"
#include "addon/renderer_info.h"
#include "addon/sync_config.h"
#include "addon/sync_session.h"
#include "addon/sync_state.h"
#include "build/build_values.h"
#include "link/link_hooks.h"
#include "service/analytics.h"
#include "service/statistics.h"
#include "service/usage_profile.h"
#include "util/callback_guard.h"
#include "util/host_calls.h"
#include "util/host_queries.h"

#include <cstring>
#include <optional>

namespace {

// Negative ids passed to SyncModelAndCamera in place of a host event, one for each kind of pass.
constexpr API_ElementDBEventID kOncePass = -1;
constexpr API_ElementDBEventID kLivePass = -2;
constexpr const char* kLiveText = "isVellio";
constexpr const char* kOnceText = "isOnceSync";

// Ids of the registered attribute handlers, empty while the handler is not registered. This stops
// a second registration and makes unregistering a handler that is not registered do nothing.
std::optional<API_Guid> AttributeHandlerId;
std::optional<API_Guid> AttributeFolderHandlerId;

// Sets the mode member and writes the value back; a value that is not an object (null or an
// empty array) becomes one, since only such a value can hold the member.
void WriteSyncMode(nlohmann::json config, const char* mode) {
    if (!config.is_object())
        config = nlohmann::json::object();
    config["ZorviSync"] = mode;
    WriteSyncConfig(std::move(config));
}

void SendProfile(bool live) {
    SendUsageProfile(live, ReadRendererClientId());
}

void MarkLiveMenu() {
    SetMenuItemChecked(MenuId::Live, 1, LiveMode.load());
}

// Both handler kinds: their name and the notifier operation that takes their kind; all
// three notifications start the same reaction.
template <class Base, void (API_IACEventNotifier::*Take)(const Base&) const>
class AttributeHandlerOf : public Base {
public:
    // name_ is kept as a pointer, so the text must outlive the handler; both uses pass string
    // literals.
    explicit AttributeHandlerOf(const char* name) : name_(name) {}
    GS::UniString GetName() const override { return GS::UniString(name_); }
    void Dispatch(const API_IEventNotifier& notifier) const override {
        // Only a notifier of the host's own kind can take the handler; any other notifier is
        // ignored.
        if (auto* ac = dynamic_cast<const API_IACEventNotifier*>(&notifier))
            (ac->*Take)(*this);
    }
    GSErrCode NotifyCreated(const GS::Array<API_Guid>&) const override { return Run(); }
    GSErrCode NotifyModified(const GS::Array<API_Guid>&) const override { return Run(); }
    GSErrCode NotifyDeleted(const GS::Array<API_Guid>&) const override { return Run(); }

private:
    // Created, modified and deleted attributes all run the same reaction, inside GuardCallback.
    static GSErrCode Run() {
        return GuardCallback("OnAttributeEvent", [] {
            OnAttributeEvent();
            return NoError;
        });
    }
    const char* name_;
};

using AttributeEventHandler =
    AttributeHandlerOf<API_IAttributeEventHandler, &API_IACEventNotifier::HandleAttributeEvent>;
using AttributeFolderEventHandler =
    AttributeHandlerOf<API_IAttributeFolderEventHandler, &API_IACEventNotifier::HandleAttributeFolderEvent>;

// Registers a handler under the id; the id is emptied again when the host refuses it.
GSErrCode RegisterHandler(std::optional<API_Guid>& id, API_IEventHandler* handler) {
    // The id is set before the call so that the host has somewhere to write the new id.
    id = API_Guid();
    GSErrCode result = HostRegisterEventHandler(handler, &*id);
    if (result != NoError)
        id.reset();
    return result;
}

void UnregisterHandler(std::optional<API_Guid>& id) {
    if (!id)
        return;
    HostUnregisterEventHandler(*id);
    id.reset();
}

} // namespace

void SetOnceMode(bool on) {
    OnceMode.exchange(on);
}

void SetLiveMode(bool on) {
    LiveMode.exchange(on);
}

// Does nothing unless once mode is already on; the file is read first in any case.
void SyncOnceCommand() {
    const nlohmann::json config = ReadSyncConfig();
    if (!OnceMode.load())
        return;
    SendProfile(false);
    // An absent or empty file stays that way, so IsLiveSyncConfig still reads it as live at the
    // next start.
    if (!IsEmptySyncConfig(config))
        WriteSyncMode(config, kOnceText);
    TrackEvent("S_sync_once", {{"operation", std::string()}}, false);
    // Once mode is already on here. This exchange only restates it, next to clearing live mode.
    OnceMode.exchange(true);
    LiveMode.exchange(false);
    InstallHostHandlers(true);
    SyncModelAndCamera(kOncePass, API_Guid());
    // The live mark is cleared, matching LiveMode.
    MarkLiveMenu();
}

void ToggleLiveModeCommand() {
    const nlohmann::json config = ReadSyncConfig();
    if (LiveMode.load()) {
        // An absent or empty file is left as it is, so the next start is live again.
        if (!IsEmptySyncConfig(config))
            WriteSyncMode(config, kOnceText);
        TrackEvent("S_sync_live", {{"operation", std::string("stop")}}, false);
        LiveMode.exchange(false);
        OnceMode.exchange(true);
    } else {
        SendProfile(true);
        // Starting live always writes the file, and WriteSyncMode makes an object when the value
        // was absent or empty.
        WriteSyncMode(config, kLiveText);
        TrackEvent("S_sync_live", {{"operation", std::string("start")}}, false);
        OnceMode.exchange(false);
        LiveMode.exchange(true);
    }
    // The handlers are installed in both branches, so they stay after live mode stops. The live
    // passes check LiveMode themselves.
    InstallHostHandlers(true);
    MarkLiveMenu();
}

void InstallElementHandlers(bool on) {
    // A null handler removes both element callbacks.
    APIElementEventHandlerProc handler = on ? &OnElementEvent : nullptr;
    HostCatchNewElements(nullptr, handler);
    HostInstallElementObserver(handler);
}

void InstallChangeHook(bool on) {
    HostInstallChangeHook(on ? &OnChangeHook : nullptr);
}

void EnableAttributeHandlers(bool on) {
    // With this build flag off, nothing is registered or removed.
    if (!kBuild.resyncsOnAttributeEdits)
        return;
    if (!on) {
        UnregisterHandler(AttributeHandlerId);
        UnregisterHandler(AttributeFolderHandlerId);
        return;
    }
    // The folder handler is registered only when the attribute handler is registered. If the host
    // refuses the attribute handler, both are skipped.
    if (!AttributeHandlerId && RegisterAttributeHandler() != NoError)
        return;
    if (!AttributeFolderHandlerId)
        RegisterAttributeFolderHandler();
}

void InstallHostHandlers(bool on) {
    InstallElementHandlers(on);
    InstallChangeHook(on);
    EnableAttributeHandlers(on);
}

GSErrCode RegisterAttributeHandler() {
    return RegisterHandler(AttributeHandlerId, new AttributeEventHandler("AttributeEventHandler"));
}

GSErrCode RegisterAttributeFolderHandler() {
    return RegisterHandler(AttributeFolderHandlerId,
                           new AttributeFolderEventHandler("AttributeFolderEventHandler"));
}

GSErrCode OnElementEvent(const HostElementEvent* event) {
    return GuardCallback("OnElementEvent", [event] {
        if (event == nullptr)
            return NoError;
        int32_t code = 0;
        // The event's leading bytes hold its code. memcpy reads them without relying on int
        // alignment.
        std::memcpy(&code, event->bytes, sizeof code);
        if (code == HostElementEventCode::New) {
            API_Guid guid;
            // The element's guid sits at an offset that depends on the host version.
            std::memcpy(guid.bytes, event->bytes + HostElementEventGuidOffset(kBuild.hostVersion),
                        sizeof guid.bytes);
            // A new element is put under observation, so its later edits raise events too.
            HostAttachElementObserver(guid, 0);
        }
        // A change event in live mode runs a whole live pass, with an empty guid rather than the
        // changed element.
        if (code == HostElementEventCode::Changed && LiveMode.load())
            SyncModelAndCamera(kLivePass, API_Guid());
        return NoError;
    });
}

GSErrCode OnChangeHook(const HostChangeHookRecord* record) {
    return GuardCallback("OnChangeHook", [record] {
        // Only records of kind 0 start a pass.
        if (record != nullptr && record->kind == 0 && LiveMode.load())
            SyncModelAndCamera(kLivePass, API_Guid());
        return NoError;
    });
}

void OnAttributeEvent() {
    const bool is3D = Is3DWindowActive(false);
    // An attribute edit resyncs only when the renderer runs, live mode is on and the 3D window is
    // active. The window is queried before the other two are checked.
    if (!RendererRuns() || !LiveMode.load() || !is3D)
        return;
    // The model is rebuilt first, and only then does the live pass run.
    HostRebuild(nullptr);
    SyncModelAndCamera(kLivePass, API_Guid());
}

void InstallLinkHooks() {
    LinkHooks hooks;
    hooks.setOnceMode = &SetOnceMode;
    hooks.setLiveMode = &SetLiveMode;
    hooks.installElementHandlers = &InstallElementHandlers;
    hooks.installChangeHook = &InstallChangeHook;
    hooks.enableAttributeHandlers = &EnableAttributeHandlers;
    hooks.recordMeshCount = &RecordMeshCount;
    SetLinkHooks(hooks);
}
