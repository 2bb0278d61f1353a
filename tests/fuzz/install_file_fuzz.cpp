// "installation.cfg": the renderer's folder stored by an earlier choice, or by other
// programs. The add-on opens it for appending and reading, and reads its first line.
#include "addon/renderer_connection.h"
#include "fuzz_host.h"
#include "win/files.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input;
    auto& env = input.env;
    std::filesystem::path file = env.sandbox.roamingAppData / "ZORVIC" / "installation.cfg";
    fuzz::WriteFile(file, data, size);
    FILE* stream = win::_wfopen(file.u16string().c_str(), u"a+");
    if (!stream)
        std::abort();
    std::optional<std::u16string> folder = ReadInstallFolder(stream);
    win::fclose(stream);
    // A folder given back is one whole line (a line ends at a line feed), without its line end.
    if (folder && (folder->size() >= 260 || folder->find(u'\n') != std::u16string::npos ||
                   (!folder->empty() && folder->back() == u'\r')))
        std::abort();
    return 0;
}
