// The sync-mode file "zorvi_config.json": read at start-up and by the start command, and
// written back with the mode the user chose.
#include "addon/sync_config.h"
#include "fuzz_host.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input;
    auto& env = input.env;
    fuzz::WriteFile(env.sandbox.dataDir / "zorvi_config.json", data, size);
    nlohmann::json value = ReadSyncConfig();
    bool live = IsLiveSyncConfig(value);
    IsEmptySyncConfig(value);
    // What the add-on writes it reads back as the same mode.
    if (!value.is_null()) {
        WriteSyncConfig(value);
        if (IsLiveSyncConfig(ReadSyncConfig()) != live)
            std::abort();
    }
    return 0;
}
