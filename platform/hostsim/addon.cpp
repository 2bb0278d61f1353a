/*
 * Loads an add-on's shared library and drives it through the host's start-up and shut-down calls,
 * logging each step to the journal under "host". The export record must be fetched first:
 * CheckEnvironment, RegisterInterface, Initialize and FreeData all call through Record, which
 * throws until ExportRecord has run. The add-on gets a copy of the host's function table, cut to
 * the requested length. The library is closed at most once, by ShutDown or the destructor, and the
 * current host drops the add-on's callbacks before that happens.
 */
#include "hostsim/addon.h"

#include "win/codepage.h"
#include "win/journal.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <cstring>
#include <memory>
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
    // The record is filled with 0xAA bytes before the add-on writes it, so any field the add-on
    // leaves unset is non-zero rather than left over from earlier.
    std::memset(&record_, 0xAA, sizeof record_);
    get(&record_);
    recordFetched_ = true;
    journal::Append("host", "GetExportedFuncAddrs");
    return record_;
}

const AddOnExportRecord& Addon::Record() const {
    if (!recordFetched_) throw std::logic_error("the add-on's export record was not fetched");
    return record_;
}

GSErrCode Addon::SetImportedFuncAddrs(Host& host, size_t tableBytes) {
    auto set = reinterpret_cast<SetImportedFuncAddrsProc>(dlsym(handle_, "SetImportedFuncAddrs"));
    if (!set) throw std::runtime_error("add-on has no SetImportedFuncAddrs");
    // The table handed over is a leading slice of the host's own, and a length past the host
    // table's size would copy beyond it, so that length is refused.
    if (tableBytes > sizeof(HostApiTable)) throw std::invalid_argument("no host has a table that long");
    // The add-on's resources are registered only when the resource reader already has a module
    // open for this image path.
    if (auto module = RS::ModuleOfImage(win::Utf8ToUtf16(path_.string()))) host.SetAddonResources(*module);
    // The copied table lives only until this function returns.
    auto table = std::make_unique<unsigned char[]>(tableBytes);
    std::memcpy(table.get(), &host.Table(), tableBytes);
    GSErrCode result = set(table.get());
    journal::Append("host", fmt::format("SetImportedFuncAddrs {} bytes -> {:#x}", tableBytes,
                                        static_cast<uint32_t>(result)));
    return result;
}

GSErrCode Addon::CheckEnvironment(HostEnvironmentRecord& envir) {
    GSErrCode result = Record().checkEnvironment(&envir);
    journal::Append("host", fmt::format("CheckEnvironment -> {}", result));
    return result;
}

GSErrCode Addon::RegisterInterface() {
    GSErrCode result = Record().registerInterface(this);
    journal::Append("host", fmt::format("RegisterInterface -> {:#x}", static_cast<uint32_t>(result)));
    return result;
}

GSErrCode Addon::Initialize() {
    GSErrCode result = Record().initialize(context);
    journal::Append("host", fmt::format("Initialize -> {:#x}", static_cast<uint32_t>(result)));
    return result;
}

GSErrCode Addon::FreeData() {
    GSErrCode result = Record().freeData();
    journal::Append("host", fmt::format("FreeData -> {:#x}", static_cast<uint32_t>(result)));
    return result;
}

GSErrCode Addon::StartUp(Host& host) {
    // A host loads only add-ons made for its version; this one plays that version.
    if (ExportRecord().hostVersion >= 1000) host.version = static_cast<int>(record_.hostVersion / 1000);
    SetImportedFuncAddrs(host);
    CheckEnvironment(environment);
    // The results of SetImportedFuncAddrs and CheckEnvironment are only journaled. A
    // RegisterInterface error is the first that stops start-up, and Initialize is then not called.
    if (GSErrCode err = RegisterInterface()) return err;
    return Initialize();
}

void Addon::ShutDown() {
    FreeData();
    Unload();
}

void Addon::Unload() {
    if (!handle_) return;
    // Callbacks the add-on registered would point into the library being closed, so the current
    // host, if there is one, forgets them before dlclose.
    if (Host* host = Host::CurrentOrNull()) host->ForgetAddOnCallbacks();
    dlclose(handle_);
    handle_ = nullptr;
    journal::Append("host", "UnloadAddon " + path_.filename().string());
}

} // namespace hostsim
