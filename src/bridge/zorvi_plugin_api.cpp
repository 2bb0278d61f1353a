#include "bridge/zorvi_plugin_api.h"

#include "win/files.h"
#include "win/module.h"

#include <string>

namespace {

// The bridge lies in the host program's folder. It is loaded by full path: a plain name
// would let a library planted earlier in the search path run inside the host.
std::u16string BridgeLibraryPath() {
    char16_t exe[win::MAX_PATH];
    uint32_t n = win::GetModuleFileNameW(nullptr, exe, win::MAX_PATH);
    if (n == 0 || n >= win::MAX_PATH) return {}; // a path that does not fit is refused
    std::u16string path(exe, n);
    size_t slash = path.find_last_of(u"/\\");
    if (slash == std::u16string::npos) return {};
    return path.substr(0, slash + 1) + u"ZorviPlugin.so";
}

} // namespace

ZorviPluginApi& LoadZorviPluginApi(ZorviPluginApi& api) {
    std::u16string path = BridgeLibraryPath();
    win::HMODULE library = path.empty() ? nullptr : win::LoadLibraryW(path.c_str());
    if (!library) return api;
#define ZORVI_BIND(name, ret, params) api.name = reinterpret_cast<ret(*) params>(win::GetProcAddress(library, #name));
    ZORVI_PLUGIN_FUNCTIONS(ZORVI_BIND)
#undef ZORVI_BIND
    return api; // never unloaded: the table points into it until the process ends
}

ZorviPluginApi& GetZorviPluginApi() {
    static ZorviPluginApi api;
    static ZorviPluginApi& filled = LoadZorviPluginApi(api);
    return filled;
}
