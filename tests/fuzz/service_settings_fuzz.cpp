// "zorvic_services.json" in the add-on's data folder: where the usage and update services
// are and how to sign in to them. Written by whoever installs the add-on.
#include "fuzz_host.h"
#include "service/service_settings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input;
    auto& env = input.env;
    fuzz::WriteFile(env.sandbox.dataDir / "zorvic_services.json", data, size);
    ServiceSettings settings = ReadServiceSettingsFile();
    // Only https addresses without a trailing '/', and only well-formed credential pairs.
    for (const std::string* address : {&settings.measurementAddress, &settings.updateAddress})
        if (!address->empty() && (address->rfind("https://", 0) != 0 || address->back() == '/'))
            std::abort();
    for (const auto& [type, pair] : settings.credentials)
        if (!IsValidApiSecret(pair.apiSecret) || !IsValidMeasurementId(pair.measurementId))
            std::abort();
    return 0;
}
