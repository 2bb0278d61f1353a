#pragma once
// The host's API function table as the add-on keeps it, and the host operations that
// call through its slots. An operation whose slot is empty answers HostErrNoFunction.
#include "HostAddOn.hpp"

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
GSErrCode HostGetProjectInfo(HostProjectInfo* info);
GSErrCode HostGetMenuItemFlags(const HostMenuItemRef& ref, int32_t* flags);
GSErrCode HostSetMenuItemFlags(const HostMenuItemRef& ref, const int32_t* flags);
GSErrCode HostInitProcessWindow(const GS::UniString& title, int32_t phaseCount, int32_t flags);
GSErrCode HostSetNextProcessPhase(const GS::UniString& text, int32_t maxValue, bool showValue);
GSErrCode HostSetProcessValue(int32_t value);
// Non-zero when the user cancelled; a host without the call never cancels.
int32_t HostIsProcessCanceled();
GSErrCode HostCloseProcessWindow();

// Calls slot `slot` with the context first, or answers HostErrNoFunction.
template <class Fn, class... A> GSErrCode CallHostSlot(int slot, A... args) {
    auto fn = reinterpret_cast<Fn>(gHostApiTable.slots[slot]);
    return fn ? fn(gHostApiContext, args...) : HostErrNoFunction;
}
