#include "hostsim/addon.h"

#include "win/codepage.h"
#include "win/journal.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

namespace hostsim {

Addon::Addon(const std::filesystem::path& apx) : path_(apx) {
    handle_ = dlopen(apx.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("cannot load add-on: ") + dlerror());
    journal::Append("host", "LoadAddon " + apx.filename().string());
}

Addon::~Addon() { Unload(); }

AddOnExportRecord Addon::ExportRecord() {
    auto get = reinterpret_cast<GetExportedFuncAddrsProc>(dlsym(handle_, "GetExportedFuncAddrs"));
    if (!get) throw std::runtime_error("add-on has no GetExportedFuncAddrs");
    std::memset(&record_, 0xAA, sizeof record_);
    get(&record_);
    return record_;
}

GSErrCode Addon::SetImportedFuncAddrs(Host& host) {
    auto set = reinterpret_cast<SetImportedFuncAddrsProc>(dlsym(handle_, "SetImportedFuncAddrs"));
    if (!set) throw std::runtime_error("add-on has no SetImportedFuncAddrs");
    if (auto module = RS::ModuleOfImage(win::Utf8ToUtf16(path_.string()))) host.SetAddonResources(*module);
    return set(&host.Table());
}

GSErrCode Addon::CheckEnvironment(HostEnvironmentRecord& envir) {
    GSErrCode result = record_.checkEnvironment(&envir);
    journal::Append("host", fmt::format("CheckEnvironment -> {}", result));
    return result;
}

GSErrCode Addon::RegisterInterface() {
    GSErrCode result = record_.registerInterface(this);
    journal::Append("host", fmt::format("RegisterInterface -> {:#x}", static_cast<uint32_t>(result)));
    return result;
}

GSErrCode Addon::Initialize() {
    GSErrCode result = record_.initialize(context);
    journal::Append("host", fmt::format("Initialize -> {:#x}", static_cast<uint32_t>(result)));
    return result;
}

GSErrCode Addon::FreeData() {
    GSErrCode result = record_.freeData();
    journal::Append("host", fmt::format("FreeData -> {:#x}", static_cast<uint32_t>(result)));
    return result;
}

GSErrCode Addon::StartUp(Host& host) {
    ExportRecord();
    SetImportedFuncAddrs(host);
    CheckEnvironment(environment);
    if (GSErrCode err = RegisterInterface()) return err;
    return Initialize();
}

void Addon::ShutDown() {
    FreeData();
    Unload();
}

void Addon::Unload() {
    if (!handle_) return;
    dlclose(handle_);
    handle_ = nullptr;
    journal::Append("host", "UnloadAddon " + path_.filename().string());
}

} // namespace hostsim
