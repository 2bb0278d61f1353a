#pragma once
// Modules: the add-on's own image, the host executable's path and dynamic loading.
#include <cstddef>
#include <cstdint>
#include <string>

namespace win {

constexpr uint32_t MAX_PATH = 260;

// What an instance handle stands for here: the loaded image's path and the resource
// data linked into it, which the resource reader of the host SDK reads.
struct ModuleImage {
    std::u16string path;
    const unsigned char* resources = nullptr;
    size_t resourceSize = 0;
};
using HINSTANCE = ModuleImage*;
using HMODULE = void*;

constexpr uint32_t DLL_PROCESS_DETACH = 0;
constexpr uint32_t DLL_PROCESS_ATTACH = 1;

// Path of the shared object that holds the given address (dladdr), UTF-16.
std::u16string ModulePathOf(const void* address);

// Copies the module's path (null: the host executable) into the buffer and answers
// its length. As on Windows, a path that does not fit is cut to size - 1 characters
// and the answer is size: callers must treat that as "does not fit".
uint32_t GetModuleFileNameW(HINSTANCE module, char16_t* buffer, uint32_t size);

// The host executable's path; the simulated host sets it to its sandbox. By default it
// is this process's executable.
void SetHostExecutablePath(const std::string& utf8Path);
std::string HostExecutablePath();

// dlopen by full path (no search), journaled; null when the library cannot be loaded.
HMODULE LoadLibraryW(const char16_t* path);
void* GetProcAddress(HMODULE module, const char* name);

// A registered window message: the same name gives the same number in a process.
uint32_t RegisterWindowMessageA(const char* name);

} // namespace win
