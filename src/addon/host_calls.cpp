/*
 * Holds the host's function table, the flag that says it was received and the session context, and
 * wraps three of the table's slots as typed calls through CallHostSlot.
 */
#include "addon/host_calls.h"

HostApiTable gHostApiTable{};
// SetImportedFuncAddrs sets this to true; until then the glue callbacks do not call into the
// add-on.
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
