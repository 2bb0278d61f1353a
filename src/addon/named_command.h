#pragma once
// Menu commands whose bodies run as named host commands: the host runs the command in
// any case, and the body decides whether the item asked for is the add-on's (index 1).
#include "HostAddOn.hpp"
#include "util/callback_guard.h"
#include "util/host_calls.h"

#include <functional>

inline bool IsAddOnMenuItem(const API_MenuParams* params) {
    return params != nullptr && params->menuItemRef.itemIndex == 1;
}

// Runs `body` as the host command `commandName` and answers the host's answer. Neither
// the body's nor the host's exceptions get past the guards.
template <class Body> GSErrCode RunAsNamedCommand(const char* handler, const char* commandName, Body&& body) {
    return GuardCallback(handler, [&]() -> GSErrCode {
        std::function<GSErrCode()> command = [&] { return GuardCallback(commandName, body); };
        return HostRunNamedCommand(GS::UniString(commandName), command);
    });
}
