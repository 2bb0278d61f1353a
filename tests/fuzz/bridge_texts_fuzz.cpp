// The texts the renderer's bridge writes into the add-on's buffers at start-up: its
// version (then checked for support), its log folder and the client identifier. The
// stand-in bridge here writes what the input gives, up to the buffer's size and without a
// terminator when the text fills it, as a careless bridge could.
#include "addon/renderer_connection.h"
#include "addon/renderer_info.h"
#include "bridge/zorvi_plugin_api.h"
#include "fuzz_host.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

namespace {

// What the stand-in bridge hands back for the input being run.
struct Texts {
    std::vector<char16_t> version, logDir;
    std::string clientId;
};
const Texts* gTexts = nullptr;

template <class C, class Text> void Fill(C* buffer, int count, const Text& text) {
    size_t n = std::min(text.size(), static_cast<size_t>(std::max(count, 0)));
    std::copy_n(text.begin(), n, buffer);
    if (n < static_cast<size_t>(count))
        buffer[n] = 0;
}

std::vector<char16_t> Units(FuzzedDataProvider& in) {
    std::string bytes = in.ConsumeRandomLengthString(4096);
    std::vector<char16_t> units(bytes.size() / 2);
    if (!units.empty())
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input;
    FuzzedDataProvider in(data, size);
    Texts texts{Units(in), {}, in.ConsumeRandomLengthString(256)};
    texts.logDir = Units(in);
    gTexts = &texts;
    ZorviPluginApi& api = GetZorviPluginApi();
    api.ZorviGetRenderVersion = [](char16_t* buffer, int count) { Fill(buffer, count, gTexts->version); };
    api.ZorviGetCid = [](char* buffer, int count) { Fill(buffer, count, gTexts->clientId); };
    api.ZorviGetLogDir = [](char16_t* buffer, int count) { Fill(buffer, count, gTexts->logDir); };
    IsRendererVersionSupported(ReadRendererVersion());
    ReadRendererClientId();
    ReadRendererLogDir();
    // The version check also takes texts longer than the bridge's buffer.
    IsRendererVersionSupported(in.ConsumeRemainingBytesAsString());
    return 0;
}
