/*
 * Backs module handles with dladdr, dlopen and dlsym. The host executable's path can be set, and
 * when it is unset it falls back to this process's own executable. GetModuleFileNameW copies
 * through CopyPath, which cuts paths the way Windows does. One lock guards both the host path and
 * the map of registered window messages.
 */
#include "win/module.h"

#include "win/codepage.h"
#include "win/journal.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

namespace win {
namespace {

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

std::string& HostExe() {
    static auto* path = new std::string;
    return *path;
}

// readlink writes no terminator, so the length comes from n. On failure the path is empty.
std::string OwnExecutable() {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

// A path is cut even when it is exactly size long, because the terminator needs a place. Example
// with size 5: "abcdef" gives "abcd" and answers 5, meaning it does not fit; "abcd" is copied
// whole and answers 4. A size of 0 or a null buffer answers 0.
uint32_t CopyPath(const std::u16string& path, char16_t* buffer, uint32_t size) {
    if (size == 0 || buffer == nullptr) return 0;
    if (path.size() >= size) {
        path.copy(buffer, size - 1);
        buffer[size - 1] = 0;
        return size;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = 0;
    return static_cast<uint32_t>(path.size());
}

} // namespace

std::u16string ModulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    return Utf8ToUtf16(info.dli_fname);
}

uint32_t GetModuleFileNameW(HINSTANCE module, char16_t* buffer, uint32_t size) {
    std::u16string path = module ? module->path : Utf8ToUtf16(HostExecutablePath());
    return CopyPath(path, buffer, size);
}

void SetHostExecutablePath(const std::string& utf8Path) {
    std::lock_guard guard(Lock());
    HostExe() = utf8Path;
}

std::string HostExecutablePath() {
    std::lock_guard guard(Lock());
    // The default is filled in lazily on the first read. Setting an empty path makes the next read
    // fall back to the executable again.
    if (HostExe().empty()) HostExe() = OwnExecutable();
    return HostExe();
}

HMODULE LoadLibraryW(const char16_t* path) {
    std::string utf8 = Utf16ToUtf8(path ? path : u"");
    // A null or empty path never reaches dlopen and counts as a failure. RTLD_NOW resolves every
    // symbol at load time, so a missing symbol fails here, and RTLD_LOCAL keeps the library's
    // symbols out of the global scope. The journal records successes and failures alike.
    void* handle = utf8.empty() ? nullptr : dlopen(utf8.c_str(), RTLD_NOW | RTLD_LOCAL);
    journal::Append("win", "LoadLibrary " + utf8 + (handle ? "" : " failed"));
    return handle;
}

void* GetProcAddress(HMODULE module, const char* name) { return module ? dlsym(module, name) : nullptr; }

uint32_t RegisterWindowMessageA(const char* name) {
    static std::map<std::string, uint32_t> messages;
    std::lock_guard guard(Lock());
    // emplace keeps the entry a name already has, so numbers are handed out in order of first
    // registration: the first name gets 0xC000, the next 0xC001, and a repeated name gets its old
    // number again. A null name counts as "".
    auto [it, added] = messages.emplace(name ? name : "", 0xC000 + static_cast<uint32_t>(messages.size()));
    return it->second;
}

} // namespace win
