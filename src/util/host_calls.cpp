/*
 * Wraps each host operation as a call through one slot of the host's API function table. Each
 * wrapper, except HostIsProcessCanceled, hands its arguments to CallHostSlot with the slot's
 * function type, and the context goes first. Reference parameters reach the host as pointers to
 * the caller's objects, so they point at live data only for the length of the call. An empty slot
 * makes the wrapper answer HostErrNoFunction without calling the host.
 */
#include "util/host_calls.h"

// The table starts zero-initialized, so every slot is empty, and every wrapper answers
// HostErrNoFunction until the table is filled.
HostApiTable gHostApiTable{};
bool gHostApiTableSet = false;
// This context is passed as the first argument of every slot call and stays null until set.
HostApiContext gHostApiContext = nullptr;

GSErrCode HostRegisterMenu(const HostMenuRegistration& record) {
    // The record is passed by address, so the pointer the host gets is valid only while the
    // caller's record lives.
    return CallHostSlot<HostApiFn::RegisterMenu>(HostApiSlot::RegisterMenu, &record);
}

GSErrCode HostInstallMenuHandler(int16_t menuResID, APIMenuCommandProc handler) {
    return CallHostSlot<HostApiFn::InstallMenuHandler>(HostApiSlot::InstallMenuHandler, menuResID, handler);
}

GSErrCode HostCatchProjectEvents(uint32_t eventMask, APIProjectEventHandlerProc handler) {
    return CallHostSlot<HostApiFn::CatchProjectEvents>(HostApiSlot::CatchProjectEvents, eventMask, handler);
}

GSErrCode HostGetApplicationInfo(HostApplicationInfo* info) {
    return CallHostSlot<HostApiFn::GetApplicationInfo>(HostApiSlot::GetApplicationInfo, info);
}

GSErrCode HostSetMenuItemText(const HostMenuItemRef& ref, const char* text, const GS::UniString* uniText) {
    // text and uniText are forwarded as given; SetMenuItemText in host_queries passes null for
    // uniText.
    return CallHostSlot<HostApiFn::SetMenuItemText>(HostApiSlot::SetMenuItemText, &ref, text, uniText);
}

GSErrCode HostGetWindowInfo(HostWindowInfo* info) {
    return CallHostSlot<HostApiFn::GetWindowInfo>(HostApiSlot::GetWindowInfo, info);
}

// The host writes the sight through this pointer, and an empty slot leaves the caller's pointer
// untouched.
GSErrCode HostGetSight(Modeler::Sight** sight) {
    return CallHostSlot<HostApiFn::GetSight>(HostApiSlot::GetSight, sight);
}

GSErrCode HostGetModel3D(const Modeler::Sight* sight, ModelerAPI::Model* model) {
    return CallHostSlot<HostApiFn::GetModel3D>(HostApiSlot::GetModel3D, sight, model);
}

GSErrCode HostGetProjectInfo(HostProjectInfo* info) {
    return CallHostSlot<HostApiFn::GetProjectInfo>(HostApiSlot::GetProjectInfo, info);
}

GSErrCode HostGetMenuItemFlags(const HostMenuItemRef& ref, int32_t* flags) {
    return CallHostSlot<HostApiFn::GetMenuItemFlags>(HostApiSlot::GetMenuItemFlags, &ref, flags);
}

GSErrCode HostSetMenuItemFlags(const HostMenuItemRef& ref, const int32_t* flags) {
    return CallHostSlot<HostApiFn::SetMenuItemFlags>(HostApiSlot::SetMenuItemFlags, &ref, flags);
}

GSErrCode HostGet3DProjectionInfo(Host3DProjectionInfo* info) {
    return CallHostSlot<HostApiFn::Get3DProjectionInfo>(HostApiSlot::Get3DProjectionInfo, info);
}

GSErrCode HostRunNamedCommand(const GS::UniString& name, const std::function<GSErrCode()>& command) {
    // The std::function goes over by address as an opaque pointer, so the host can only run it
    // while this call lasts.
    return CallHostSlot<HostApiFn::RunNamedCommand>(HostApiSlot::RunNamedCommand, &name, &command);
}

GSErrCode HostGetElement(HostElementRecord* element) {
    return CallHostSlot<HostApiFn::GetElement>(HostApiSlot::GetElement, element);
}

GSErrCode HostGetAttribute(HostAttributeRecord* attribute) {
    return CallHostSlot<HostApiFn::GetAttribute>(HostApiSlot::GetAttribute, attribute);
}

GSErrCode HostGetElementList(const HostElementTypeRef& type, GS::Array<GS::Guid>* guids, int32_t filterBits,
                             const GS::Guid* renovationFilter) {
    // type is passed by address, while guids and renovationFilter go through as the caller's own
    // pointers, in the same order.
    return CallHostSlot<HostApiFn::GetElementList>(HostApiSlot::GetElementList, &type, guids, filterBits,
                                                   renovationFilter);
}

GSErrCode HostGetElementMemo(const GS::Guid& guid, HostElementMemo* memo, uint64_t mask) {
    // This call pairs with HostDisposeElementMemo, which hands the same memo to the host's dispose
    // slot.
    return CallHostSlot<HostApiFn::GetElementMemo>(HostApiSlot::GetElementMemo, &guid, memo, mask);
}

GSErrCode HostDisposeElementMemo(HostElementMemo* memo) {
    return CallHostSlot<HostApiFn::DisposeElementMemo>(HostApiSlot::DisposeElementMemo, memo);
}

GSErrCode HostGetSelection(HostSelectionInfo* info, GS::Array<API_Neig>* selection, bool onlyEditable,
                           bool ignorePartial, int32_t planKind) {
    return CallHostSlot<HostApiFn::GetSelection>(HostApiSlot::GetSelection, info, selection, onlyEditable,
                                                 ignorePartial, planKind);
}

GSErrCode HostRenderToFile(const HostRenderRecord& record, void* reserved) {
    // reserved is forwarded unchanged.
    return CallHostSlot<HostApiFn::RenderToFile>(HostApiSlot::RenderToFile, &record, reserved);
}

GSErrCode HostInitProcessWindow(const GS::UniString& title, int32_t phaseCount, int32_t flags) {
    return CallHostSlot<HostApiFn::InitProcessWindow>(HostApiSlot::InitProcessWindow, &title, phaseCount,
                                                      flags);
}

GSErrCode HostSetNextProcessPhase(const GS::UniString& text, int32_t maxValue, bool showValue) {
    return CallHostSlot<HostApiFn::SetNextProcessPhase>(HostApiSlot::SetNextProcessPhase, &text, maxValue,
                                                        showValue);
}

GSErrCode HostSetProcessValue(int32_t value) {
    return CallHostSlot<HostApiFn::SetProcessValue>(HostApiSlot::SetProcessValue, value);
}

int32_t HostIsProcessCanceled() {
    // The slot is called directly rather than through CallHostSlot because the answer is a cancel
    // state, not an error code. An empty slot must read as 0 (not cancelled), whereas CallHostSlot
    // would turn it into HostErrNoFunction.
    auto fn =
        reinterpret_cast<HostApiFn::IsProcessCanceled>(gHostApiTable.slots[HostApiSlot::IsProcessCanceled]);
    return fn ? fn(gHostApiContext) : 0;
}

GSErrCode HostCloseProcessWindow() {
    // This slot takes no arguments, so it is called with the context alone.
    return CallHostSlot<HostApiFn::CloseProcessWindow>(HostApiSlot::CloseProcessWindow);
}

GSErrCode HostAttachElementObserver(const GS::Guid& guid, int32_t notifyFlags) {
    return CallHostSlot<HostApiFn::AttachElementObserver>(HostApiSlot::AttachElementObserver, &guid,
                                                          notifyFlags);
}

GSErrCode HostDetachElementObserver(const GS::Guid& guid) {
    return CallHostSlot<HostApiFn::DetachElementObserver>(HostApiSlot::DetachElementObserver, &guid);
}
