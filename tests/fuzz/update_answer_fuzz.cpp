// The update service's answer to the update check: its HTTP status and JSON body, stored
// on a fresh record as the request's worker stores it.
#include "fuzz_host.h"
#include "service/version_keeper.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input;
    std::string body(reinterpret_cast<const char*>(data), size);
    VersionKeeper keeper;
    // A malformed answer throws a JSON error, which the request's future keeps.
    try {
        keeper.HandleUpdateResponse(200, body);
    } catch (const nlohmann::json::exception&) {
    }
    // The download address is kept only together with the offer of an update.
    if (keeper.getStatusCode() != 200 ||
        (!keeper.isUpdateAvailable() && !keeper.getDownloadAddress().empty()))
        std::abort();
    return 0;
}
