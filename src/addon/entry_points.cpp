// The add-on's two exports and the glue the host calls its callbacks through.
#include "util/callback_guard.h"
#include "util/host_calls.h"
#include "addon/lifecycle.h"
#include "build/build_values.h"

#include <algorithm>
#include <cstring>

namespace {

// Until SetImportedFuncAddrs has run, this glue answers NoError without calling CheckEnvironment,
// while the other three glues answer HostErrGeneral.
GSErrCode CheckEnvironmentGlue(HostEnvironmentRecord* envir) {
    if (!gHostApiTableSet) return NoError;
    return GuardCallback("CheckEnvironment", [&] { return CheckEnvironment(envir); });
}

GSErrCode RegisterInterfaceGlue(void*) {
    if (!gHostApiTableSet) return HostErrGeneral;
    return GuardCallback("RegisterInterface", [] { return RegisterInterface(); });
}

GSErrCode InitializeGlue(void* context) {
    if (!gHostApiTableSet) return HostErrGeneral;
    // The context is stored before Initialize runs, so host calls made during it can use it.
    // FreeDataGlue clears it only after FreeData returns.
    gHostApiContext = context;
    return GuardCallback("Initialize", [] { return Initialize(); });
}

GSErrCode FreeDataGlue() {
    if (!gHostApiTableSet) return HostErrGeneral;
    GSErrCode result = GuardCallback("FreeData", [] { return FreeData(); });
    gHostApiContext = nullptr;
    return result;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void GetExportedFuncAddrs(AddOnExportRecord* record) {
    // Zeroing first leaves every field not set below at zero.
    std::memset(record, 0, sizeof *record);
    record->versionWord = kBuild.interfaceVersionWord;
    record->checkEnvironment = CheckEnvironmentGlue;
    record->registerInterface = RegisterInterfaceGlue;
    record->initialize = InitializeGlue;
    record->freeData = FreeDataGlue;
    record->hostVersion = kBuild.hostVersionNumber;
}

extern "C" __attribute__((visibility("default"))) GSErrCode SetImportedFuncAddrs(const void* table) {
    // Copies no more than gHostApiTable holds. When the build's table is smaller, the remaining
    // slots keep their zero start values.
    std::memcpy(&gHostApiTable, table, std::min(kBuild.apiTableBytes, sizeof gHostApiTable));
    gHostApiTableSet = true;
    return NoError;
}
