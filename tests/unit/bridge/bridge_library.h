#pragma once
// The stand-in bridge as the add-on reaches it: opened from this program's own folder with
// dlopen, every call looked up by name.
#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>

inline void* OpenBeside(const char* file) {
    std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return dlopen((bin / file).c_str(), RTLD_NOW | RTLD_LOCAL);
}

inline void* Bridge() {
    static void* handle = OpenBeside("ZorviPlugin.so");
    return handle;
}

template <class F> F Sym(const char* name) {
    void* p = Bridge() ? dlsym(Bridge(), name) : nullptr;
    if (!p)
        throw std::runtime_error(std::string("bridge lacks ") + name);
    return reinterpret_cast<F>(p);
}
// The declarations only give the types; every call goes through dlsym.
#define CALL(Name) Sym<decltype(&::Name)>(#Name)
