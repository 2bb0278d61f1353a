#include "util/host_calls.h"

HostApiTable gHostApiTable{};
bool gHostApiTableSet = false;
HostApiContext gHostApiContext = nullptr;

GSErrCode HostRegisterMenu(const HostMenuRegistration& record) {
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
    return CallHostSlot<HostApiFn::SetMenuItemText>(HostApiSlot::SetMenuItemText, &ref, text, uniText);
}

GSErrCode HostGetWindowInfo(HostWindowInfo* info) {
    return CallHostSlot<HostApiFn::GetWindowInfo>(HostApiSlot::GetWindowInfo, info);
}

GSErrCode HostGetSight(Modeler::Sight** sight) {
    return CallHostSlot<HostApiFn::GetSight>(HostApiSlot::GetSight, sight);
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
    auto fn =
        reinterpret_cast<HostApiFn::IsProcessCanceled>(gHostApiTable.slots[HostApiSlot::IsProcessCanceled]);
    return fn ? fn(gHostApiContext) : 0;
}

GSErrCode HostCloseProcessWindow() {
    return CallHostSlot<HostApiFn::CloseProcessWindow>(HostApiSlot::CloseProcessWindow);
}
