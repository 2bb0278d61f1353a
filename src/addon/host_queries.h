#pragma once
// Small questions to the host and changes of the add-on's menu items.
#include "HostAddOn.hpp"

#include <cstdint>

GSErrCode HostGetApplicationInfo(HostApplicationInfo* info);
GSErrCode HostSetMenuItemText(const HostMenuItemRef& ref, const char* text, const GS::UniString* uniText);

// Gives item 1 of the menu its text: the 8-bit text as it is, no host string.
void SetMenuItemText(uint16_t menuResID, const char* text);
