// The language file of the host's language, read afresh on every lookup.
#include "fuzz_host.h"
#include "util/localized_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input;
    auto& env = input.env;
    fuzz::WriteFile(env.sandbox.dataDir / "USA.json", data, size);
    // Keys of the seed files: texts the add-on shows, as it asks for them.
    for (auto [key, text] : {std::pair{"kOK", "OK"}, std::pair{"kExport", "Export"},
                             std::pair{"kZorviStartUpFailure", "ZorviStartError"}}) {
        GetLocalizedText(key, text);
        GetLocalizedUniString(key, text);
    }
    return 0;
}
