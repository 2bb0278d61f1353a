/*
 * Forwards two host queries through the imported function table and builds the menu item reference
 * that SetMenuItemText needs.
 */
#include "addon/host_queries.h"

#include "addon/host_calls.h"

GSErrCode HostGetApplicationInfo(HostApplicationInfo* info) {
    return CallHostSlot<HostApiFn::GetApplicationInfo>(HostApiSlot::GetApplicationInfo, info);
}

GSErrCode HostSetMenuItemText(const HostMenuItemRef& ref, const char* text, const GS::UniString* uniText) {
    return CallHostSlot<HostApiFn::SetMenuItemText>(HostApiSlot::SetMenuItemText, &ref, text, uniText);
}

void SetMenuItemText(uint16_t menuResID, const char* text) {
    HostMenuItemRef ref;
    ref.menuResID = static_cast<int16_t>(menuResID);
    ref.itemIndex = 1;
    // Passes no Unicode string and discards the host's answer.
    HostSetMenuItemText(ref, text, nullptr);
}
