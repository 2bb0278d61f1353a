// "cid.dat": the installation's client identifier, kept by an earlier run or by other
// programs. The add-on reads its first line, or makes and saves a new identifier when
// the file is missing or empty.
#include "fuzz_host.h"
#include "service/client_id.h"
#include "win/files.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input;
    std::u16string path = GetClientIdFilePath();
    if (path.empty())
        std::abort();
    fuzz::WriteFile(win::SystemPath(path), data, size);
    LoadOrCreateClientId();
    // A non-empty first line is the identifier as it stands; else a new one was made.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view firstLine = text.substr(0, text.find('\n'));
    const std::string& id = GetClientId();
    if (!firstLine.empty() ? id != firstLine : id.size() != 32)
        std::abort();
    return 0;
}
