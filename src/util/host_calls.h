#pragma once
// The host's API function table as the add-on keeps it, and the host operations that
// call through its slots. An operation whose slot is empty answers HostErrNoFunction.
#include "HostAddOn.hpp"

#include <functional>

extern HostApiTable gHostApiTable;
extern bool gHostApiTableSet;
extern HostApiContext gHostApiContext;

GSErrCode HostRegisterMenu(const HostMenuRegistration& record);
GSErrCode HostInstallMenuHandler(int16_t menuResID, APIMenuCommandProc handler);
GSErrCode HostCatchProjectEvents(uint32_t eventMask, APIProjectEventHandlerProc handler);
GSErrCode HostGetApplicationInfo(HostApplicationInfo* info);
GSErrCode HostSetMenuItemText(const HostMenuItemRef& ref, const char* text, const GS::UniString* uniText);
GSErrCode HostGetWindowInfo(HostWindowInfo* info);
GSErrCode HostGetSight(Modeler::Sight** sight);
GSErrCode HostGetModel3D(const Modeler::Sight* sight, ModelerAPI::Model* model);
GSErrCode HostGetProjectInfo(HostProjectInfo* info);
GSErrCode HostGetMenuItemFlags(const HostMenuItemRef& ref, int32_t* flags);
GSErrCode HostSetMenuItemFlags(const HostMenuItemRef& ref, const int32_t* flags);
GSErrCode HostGet3DProjectionInfo(Host3DProjectionInfo* info);
// Runs `body` as the host's named command `name`; answers what the host answers.
GSErrCode HostRunNamedCommand(const GS::UniString& name, const std::function<GSErrCode()>& body);
GSErrCode HostGetElement(HostElementRecord* element);
GSErrCode HostGetAttribute(HostAttributeRecord* attribute);
GSErrCode HostGetElementList(const HostElementTypeRef& type, GS::Array<GS::Guid>* guids, int32_t filterBits,
                             const GS::Guid* renovationFilter);
GSErrCode HostGetElementMemo(const GS::Guid& guid, HostElementMemo* memo, uint64_t mask = HostMemoAllParts);
GSErrCode HostDisposeElementMemo(HostElementMemo* memo);
GSErrCode HostGetSelection(HostSelectionInfo* info, GS::Array<API_Neig>* selection, bool onlyEditable,
                           bool ignorePartial, int32_t planKind);
GSErrCode HostRenderToFile(const HostRenderRecord& record, void* reserved);
GSErrCode HostInitProcessWindow(const GS::UniString& title, int32_t phaseCount, int32_t flags);
GSErrCode HostSetNextProcessPhase(const GS::UniString& text, int32_t maxValue, bool showValue);
GSErrCode HostSetProcessValue(int32_t value);
// Non-zero when the user cancelled; a host without the call never cancels.
int32_t HostIsProcessCanceled();
GSErrCode HostCloseProcessWindow();
GSErrCode HostAttachElementObserver(const GS::Guid& guid, int32_t notifyFlags);
GSErrCode HostDetachElementObserver(const GS::Guid& guid);

// Calls slot `slot` with the context first, or answers HostErrNoFunction.
template <class Fn, class... A> GSErrCode CallHostSlot(int slot, A... args) {
    auto fn = reinterpret_cast<Fn>(gHostApiTable.slots[slot]);
    return fn ? fn(gHostApiContext, args...) : HostErrNoFunction;
}
