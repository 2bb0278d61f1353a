#pragma once
// Loads an add-on build the way the host does and calls its exports and callbacks.
#include "HostAddOn.hpp"
#include "hostsim/host.h"

#include <filesystem>

namespace hostsim {

class Addon {
public:
    // dlopen of the build; throws when it cannot be loaded.
    explicit Addon(const std::filesystem::path& apx);
    ~Addon();
    Addon(const Addon&) = delete;
    Addon& operator=(const Addon&) = delete;

    // GetExportedFuncAddrs into a record that starts filled with 0xAA, so that bytes the
    // add-on leaves alone show.
    AddOnExportRecord ExportRecord();
    // Hands over the host's table; the host then reads this add-on's resources. An older
    // host's table is shorter: tableBytes hands over only that much, in a buffer of exactly
    // that size, so that reading past it shows under the address sanitizer.
    GSErrCode SetImportedFuncAddrs(Host& host, size_t tableBytes = sizeof(HostApiTable));

    // The callbacks, through the record's pointers; ExportRecord must have run.
    GSErrCode CheckEnvironment(HostEnvironmentRecord& envir);
    GSErrCode RegisterInterface();
    GSErrCode Initialize();
    GSErrCode FreeData();

    // The host's whole start-up: record, table, CheckEnvironment, RegisterInterface,
    // Initialize. Answers the first non-zero result (CheckEnvironment's 2 is its type).
    GSErrCode StartUp(Host& host);
    // FreeData, then unload.
    void ShutDown();
    void Unload();
    bool Loaded() const { return handle_ != nullptr; }

    HostEnvironmentRecord environment;
    void* context = reinterpret_cast<void*>(0x5EED);

private:
    void* handle_ = nullptr;
    std::filesystem::path path_;
    AddOnExportRecord record_{};
    bool recordFetched_ = false;

    const AddOnExportRecord& Record() const;
};

} // namespace hostsim
