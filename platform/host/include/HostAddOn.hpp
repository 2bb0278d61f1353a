#pragma once
// The add-on interface: the export record an add-on fills, the host records passed to
// its callbacks, and the host's API function table with its slots.
#include "GSRoot.hpp"

#include <cstddef>
#include <cstdint>

using HostApiContext = void*;

// Passed to CheckEnvironment; the add-on fills its name and description.
struct HostEnvironmentRecord {
    uint32_t hostVersion = 0;
    uint32_t platform = 0;
    GS::UniString addOnName;
    GS::UniString addOnDescription;
};

using CheckEnvironmentProc = GSErrCode (*)(HostEnvironmentRecord* envir);
using RegisterInterfaceProc = GSErrCode (*)(void* interface);
using InitializeProc = GSErrCode (*)(void* context);
using FreeDataProc = GSErrCode (*)();

// The host's wire format of the record GetExportedFuncAddrs fills: 120 bytes.
struct AddOnExportRecord {
    uint32_t versionWord;
    uint32_t reserved0;
    CheckEnvironmentProc checkEnvironment;
    RegisterInterfaceProc registerInterface;
    InitializeProc initialize;
    FreeDataProc freeData;
    uint32_t hostVersion;
    uint8_t reserved1[76];
};
static_assert(sizeof(AddOnExportRecord) == 120);
static_assert(offsetof(AddOnExportRecord, checkEnvironment) == 8);
static_assert(offsetof(AddOnExportRecord, hostVersion) == 40);

using GetExportedFuncAddrsProc = void (*)(AddOnExportRecord* record);
using SetImportedFuncAddrsProc = GSErrCode (*)(const void* table);

// A menu item: the menu's string-list resource id and the item's index (from 1).
struct HostMenuItemRef {
    int16_t menuResID = 0;
    int16_t itemIndex = 0;
};

struct API_MenuParams {
    HostMenuItemRef menuItemRef;
};

// The record passed to HostRegisterMenu (32 bytes).
struct HostMenuRegistration {
    int16_t menuResID = 0;
    int16_t promptResID = 0;
    int32_t position = 0;
    int32_t flags = 0;
    uint8_t reserved[20] = {};
};
static_assert(sizeof(HostMenuRegistration) == 32);

using APIMenuCommandProc = GSErrCode (*)(const API_MenuParams* params);

// The record HostGetApplicationInfo fills; the caller sets `version` to 1.
struct HostApplicationInfo {
    int32_t version = 0;
    uint32_t reserved0 = 0;
    bool reserved1 = false;
    int32_t reserved2 = 0;
    GS::UniString language; // the user-interface language: "USA", "CHI", ...
    GS::UniString reserved3;
};

// Project events, as bits of the mask given to HostCatchProjectEvents.
using API_NotifyEventID = uint32_t;
using APIProjectEventHandlerProc = GSErrCode (*)(API_NotifyEventID notifID, int32_t param);

// The host's API function table: 644 slots in the newest host; older hosts hand over a
// shorter table, so every slot the add-on uses lies below the shortest one (519).
constexpr size_t kHostApiSlotCount = 644;
struct HostApiTable {
    void* slots[kHostApiSlotCount];
};
static_assert(sizeof(HostApiTable) == 5152);

// Slot numbers and signatures, grouped by topic.
namespace HostApiSlot {
// Life cycle and menus
constexpr int RegisterMenu = 10;
constexpr int InstallMenuHandler = 11;
constexpr int CatchProjectEvents = 12;
// Application, menu items and dialogs (20-59)
constexpr int GetApplicationInfo = 20;
constexpr int SetMenuItemText = 21;
} // namespace HostApiSlot

namespace HostApiFn {
using RegisterMenu = GSErrCode (*)(HostApiContext, const HostMenuRegistration*);
using InstallMenuHandler = GSErrCode (*)(HostApiContext, int16_t menuResID, APIMenuCommandProc);
using CatchProjectEvents = GSErrCode (*)(HostApiContext, uint32_t eventMask, APIProjectEventHandlerProc);
using GetApplicationInfo = GSErrCode (*)(HostApiContext, HostApplicationInfo*);
// The item's new text: the 8-bit text, unless a host string is given.
using SetMenuItemText = GSErrCode (*)(HostApiContext, const HostMenuItemRef*, const char* text,
                                      const GS::UniString* uniText);
} // namespace HostApiFn
