#pragma once
// The add-on interface: the export record an add-on fills, the host records passed to
// its callbacks, and the host's API function table with its slots.
#include "GSRoot.hpp"
#include "HostElements.hpp"
#include "IO.hpp"
#include "Modeler.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

using HostApiContext = void*;

namespace ModelerAPI {
class Model;
}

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

// Flag bits of a menu item (HostGetMenuItemFlags, HostSetMenuItemFlags).
constexpr int32_t HostMenuItemDisabled = 1;
constexpr int32_t HostMenuItemChecked = 2;

// The record HostGetWindowInfo fills: the type of the active window.
enum HostWindowType : int32_t {
    HostFloorPlanWindow = 1,
    HostSectionWindow = 2,
    Host3DWindow = 4,
    HostLayoutWindow = 5,
};
struct HostWindowInfo {
    int32_t typeID = 0;
};

// The record HostGetProjectInfo fills. The host hands its four objects over to the
// caller, who deletes them.
struct HostProjectInfo {
    bool untitled = false;
    bool teamwork = false;
    IO::Location* location = nullptr;         // the project file
    IO::Location* teamworkLocation = nullptr; // the shared project on its server
    IO::Location* further1 = nullptr;         // handed over, never read by add-ons
    IO::Location* further2 = nullptr;
};

// Element-database events as the host numbers them; the add-on adds its own negative
// values for passes that no host event started.
using API_ElementDBEventID = int32_t;
using API_Guid = GS::Guid;

// Project events, as bits of the mask given to HostCatchProjectEvents.
using API_NotifyEventID = uint32_t;
using APIProjectEventHandlerProc = GSErrCode (*)(API_NotifyEventID notifID, int32_t param);

// The record HostGet3DProjectionInfo fills; the caller zeroes it first.
struct Host3DProjectionInfo {
    bool isPersp = false; // a perspective projection; otherwise a parallel one
};

// The body of a named host command.

// The record of HostRenderToFile: what to render and the file location it goes to.
struct HostRenderRecord {
    int32_t kind = 0;
    const IO::Location* target = nullptr;
    int32_t format = 0;
};

// The record HostGetAttribute reads (zeroed by the caller): the attribute's type code and
// index; the host writes the attribute's name into the string `name` points to.
struct HostAttributeRecord {
    int32_t typeID = 0;
    int32_t index = 0;
    uint8_t reserved[288] = {};
    GS::UniString* name = nullptr;
};
static_assert(offsetof(HostAttributeRecord, index) == 4);
static_assert(offsetof(HostAttributeRecord, name) == 296);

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
// Window, project and menu-item queries (60-69)
constexpr int GetWindowInfo = 60;
constexpr int GetSight = 61;
constexpr int GetProjectInfo = 62;
constexpr int GetMenuItemFlags = 63;
constexpr int SetMenuItemFlags = 64;
// Commands (280-299)
constexpr int RunNamedCommand = 280;
// The 3D view and element lists (200-239)
constexpr int Get3DProjectionInfo = 200;
constexpr int GetElementList = 202;
// Element records, memos and the selection (140-149)
constexpr int GetElement = 140;
constexpr int GetElementMemo = 141;
constexpr int DisposeElementMemo = 142;
constexpr int GetSelection = 143;
// Attributes (160-169)
constexpr int GetAttribute = 160;
// Images (150-159)
constexpr int RenderToFile = 150;
// The progress window of long work (100-104)
constexpr int InitProcessWindow = 100;
constexpr int SetNextProcessPhase = 101;
constexpr int SetProcessValue = 102;
constexpr int IsProcessCanceled = 103;
constexpr int CloseProcessWindow = 104;
// The 3D model (300-319)
constexpr int GetModel3D = 300;
// Element observation (330-349)
constexpr int AttachElementObserver = 330;
constexpr int DetachElementObserver = 331;
} // namespace HostApiSlot

namespace HostApiFn {
using RegisterMenu = GSErrCode (*)(HostApiContext, const HostMenuRegistration*);
using InstallMenuHandler = GSErrCode (*)(HostApiContext, int16_t menuResID, APIMenuCommandProc);
using CatchProjectEvents = GSErrCode (*)(HostApiContext, uint32_t eventMask, APIProjectEventHandlerProc);
using GetApplicationInfo = GSErrCode (*)(HostApiContext, HostApplicationInfo*);
// The item's new text: the 8-bit text, unless a host string is given.
using SetMenuItemText = GSErrCode (*)(HostApiContext, const HostMenuItemRef*, const char* text,
                                      const GS::UniString* uniText);
using GetWindowInfo = GSErrCode (*)(HostApiContext, HostWindowInfo*);
// The current sight stays the host's: no reference is added for the caller.
using GetSight = GSErrCode (*)(HostApiContext, Modeler::Sight** sight);
// The 3D model of the elements the sight shows, built fresh for the caller.
using GetModel3D = GSErrCode (*)(HostApiContext, const Modeler::Sight* sight, ModelerAPI::Model* model);
using GetProjectInfo = GSErrCode (*)(HostApiContext, HostProjectInfo*);
using GetMenuItemFlags = GSErrCode (*)(HostApiContext, const HostMenuItemRef*, int32_t* flags);
using SetMenuItemFlags = GSErrCode (*)(HostApiContext, const HostMenuItemRef*, const int32_t* flags);
// Runs the command under its name, as one step the user can see in the host, and answers
// the command's result.
using RunNamedCommand = GSErrCode (*)(HostApiContext, const GS::UniString* name,
                                      const std::function<GSErrCode()>* command);
// Selector 'GP3D'.
using Get3DProjectionInfo = GSErrCode (*)(HostApiContext, Host3DProjectionInfo*);
// The GUIDs of the elements of one type; filter bits and a renovation filter narrow it.
using GetElementList = GSErrCode (*)(HostApiContext, const HostElementTypeRef*, GS::Array<GS::Guid>* guids,
                                     int32_t filterBits, const GS::Guid* renovationFilter);
// Reads the element whose GUID the record's header holds.
using GetElement = GSErrCode (*)(HostApiContext, HostElementRecord*);
// Zeroes the memo, then fills the parts the mask asks for.
using GetElementMemo = GSErrCode (*)(HostApiContext, const GS::Guid*, HostElementMemo*, uint64_t mask);
using DisposeElementMemo = GSErrCode (*)(HostApiContext, HostElementMemo*);
using GetSelection = GSErrCode (*)(HostApiContext, HostSelectionInfo*, GS::Array<API_Neig>*, bool onlyEditable,
                                   bool ignorePartial, int32_t planKind);
// Reads the attribute of the record's type and index; HostErrDeleted for a deleted one.
using GetAttribute = GSErrCode (*)(HostApiContext, HostAttributeRecord*);
// Renders the current 3D view into the record's file; NoError when the file was written.
using RenderToFile = GSErrCode (*)(HostApiContext, const HostRenderRecord*, void* reserved);
using InitProcessWindow = GSErrCode (*)(HostApiContext, const GS::UniString* title, int32_t phaseCount,
                                        int32_t flags);
// `showValue`: the phase shows its value against the maximum.
using SetNextProcessPhase = GSErrCode (*)(HostApiContext, const GS::UniString* text, int32_t maxValue,
                                          bool showValue);
using SetProcessValue = GSErrCode (*)(HostApiContext, int32_t value);
// Non-zero once the user asked to cancel the work the window shows.
using IsProcessCanceled = int32_t (*)(HostApiContext);
using CloseProcessWindow = GSErrCode (*)(HostApiContext);
// Puts the element under observation: its edits reach the add-on's element-event callback.
using AttachElementObserver = GSErrCode (*)(HostApiContext, const GS::Guid* guid, int32_t notifyFlags);
using DetachElementObserver = GSErrCode (*)(HostApiContext, const GS::Guid* guid);
} // namespace HostApiFn
