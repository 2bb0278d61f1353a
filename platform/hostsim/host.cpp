/*
 * Simulates the host application's API for an add-on under test: each function in the anonymous
 * namespace serves one API slot, journals the call under "host", checks its arguments and reads or
 * changes state on the single current Host. The Host constructor makes itself current, fills the
 * slot table with these functions and the other slot groups, and opens a frame window, and the
 * destructor undoes this in reverse. Menus registered from resource string lists are later driven
 * by a test through ChooseMenuItem, which calls the handler the add-on installed. Progress calls
 * must go open, phases, values, close, and any call out of that order is counted as misuse.
 */
#include "hostsim/host.h"

#include "DG.hpp"
#include "ScriptedUser.hpp"
#include "slots.h"
#include "win/codepage.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <iterator>
#include <thread>
#include <stdexcept>

namespace hostsim {
namespace {

// The one live host, set by the constructor and cleared by the destructor; Current throws while it
// is null.
Host* current = nullptr;
// File-level count of HandedLocation objects not yet deleted, shared by every host, so a test can
// check that the receiver freed each location it was given.
std::atomic<int> liveHanded{0};

// A location the host hands over with a record; the receiver deletes it.
class HandedLocation final : public IO::Location {
public:
    explicit HandedLocation(const std::u16string& path) : IO::Location(GS::UniString(path)) { ++liveHanded; }
    ~HandedLocation() override { --liveHanded; }
};

// Entry 0 of the resource string list becomes the menu title and entry 1 the item text. The call
// is journaled before the size check, so a failed registration still appears, but with fewer than
// two strings nothing is stored.
GSErrCode RegisterMenu(HostApiContext, const HostMenuRegistration* record) {
    Host& host = Host::Current();
    auto items = RS::StringList(host.AddonResources(), record->menuResID);
    // With "Export^E" the find returns 6 and the shown text is "Export"; with no caret find
    // returns npos and substr keeps the whole text.
    std::string itemText = items.size() > 1 ? items[1] : "";
    // The caret codes after the visible text are not shown.
    std::string shown = itemText.substr(0, itemText.find('^'));
    RegisteredMenu menu{*record, items.size() > 0 ? items[0] : "", itemText, shown};
    journal::Append("host", fmt::format("RegisterMenu {} {} {} {} \"{}\"", record->menuResID,
                                        record->promptResID, record->position, record->flags, menu.itemText));
    if (items.size() < 2) return HostErrGeneral;
    host.menus.push_back(menu);
    return NoError;
}

// A second install for the same id replaces the handler in the map, but handlerOrder receives the
// id again, so it can hold duplicates.
GSErrCode InstallMenuHandler(HostApiContext, int16_t menuResID, APIMenuCommandProc handler) {
    Host& host = Host::Current();
    journal::Append("host", fmt::format("InstallMenuHandler {}", menuResID));
    if (handler == nullptr) return HostErrGeneral;
    host.menuHandlers[menuResID] = handler;
    host.handlerOrder.push_back(menuResID);
    return NoError;
}

// Only one mask and handler are kept: each call overwrites the previous pair, and a null handler
// is stored without error.
GSErrCode CatchProjectEvents(HostApiContext, uint32_t mask, APIProjectEventHandlerProc handler) {
    Host& host = Host::Current();
    journal::Append("host", fmt::format("CatchProjectEvents {:#x}", mask));
    host.projectEventMask = mask;
    host.projectEventHandler = handler;
    return NoError;
}

GSErrCode GetApplicationInfo(HostApiContext, HostApplicationInfo* info) {
    Host& host = Host::Current();
    journal::Append("host", "GetApplicationInfo " + win::Utf16ToUtf8(host.language));
    if (info == nullptr) return HostErrGeneral;
    info->language = GS::UniString(host.language);
    return NoError;
}

// The registered menu an item reference names; each registration holds one item.
RegisteredMenu* MenuItem(const HostMenuItemRef* ref) {
    // Index 1 is the only accepted index, matching the item string at position 1 of the resource
    // list; a null ref or any other index yields nullptr.
    RegisteredMenu* menu = ref ? Host::Current().Menu(ref->menuResID) : nullptr;
    return menu != nullptr && ref->itemIndex == 1 ? menu : nullptr;
}

// "<menu resource id> <item index>" for the journal.
std::string ItemRef(const HostMenuItemRef* ref) {
    return ref ? fmt::format("{} {}", ref->menuResID, ref->itemIndex) : "0 0";
}

GSErrCode SetMenuItemText(HostApiContext, const HostMenuItemRef* ref, const char* text,
                          const GS::UniString* uniText) {
    // The UniString wins over the C string; when both are null the empty text is journaled and
    // still stored if the item exists.
    std::string shown = uniText ? uniText->ToCStr() : std::string(text ? text : "");
    journal::Append("host", fmt::format("SetMenuItemText {} \"{}\"", ItemRef(ref), shown));
    RegisteredMenu* menu = MenuItem(ref);
    if (menu == nullptr) return HostErrGeneral;
    // Only the shown text changes; itemText and the original record keep their registered values.
    menu->text = shown;
    return NoError;
}

GSErrCode GetWindowInfo(HostApiContext, HostWindowInfo* info) {
    Host& host = Host::Current();
    journal::Append("host", fmt::format("GetWindowInfo -> {}", host.activeWindowType));
    if (info == nullptr) return HostErrGeneral;
    info->typeID = host.activeWindowType;
    return NoError;
}

GSErrCode GetSight(HostApiContext, Modeler::Sight** sight) {
    Host& host = Host::Current();
    journal::Append("host", host.sight ? "GetSight" : "GetSight -> none");
    // The returned pointer is borrowed from the host-owned sight and stays valid only while
    // host.sight holds it.
    if (sight == nullptr || !host.sight) return HostErrGeneral;
    *sight = host.sight.get();
    return NoError;
}

GSErrCode GetModel3D(HostApiContext, const Modeler::Sight* sight, ModelerAPI::Model* model) {
    Host& host = Host::Current();
    journal::Append("host", "GetModel3D");
    // Only the sight this host handed out through GetSight is accepted.
    if (sight == nullptr || model == nullptr || sight != host.sight.get()) return HostErrGeneral;
    *model = host.Model3D();
    return NoError;
}

GSErrCode GetProjectInfo(HostApiContext, HostProjectInfo* info) {
    const ProjectState& project = Host::Current().project;
    journal::Append("host", "GetProjectInfo");
    if (info == nullptr) return HostErrGeneral;
    info->untitled = project.untitled;
    // A project is reported as teamwork only when it is titled.
    info->teamwork = !project.untitled && project.teamwork;
    // Each location is newly allocated, raises liveHanded, and must be deleted by the receiver;
    // fields this call does not set keep whatever the caller passed in.
    if (!project.untitled && !project.file.empty()) info->location = new HandedLocation(project.file);
    if (info->teamwork && !project.teamworkLocation.empty())
        info->teamworkLocation = new HandedLocation(project.teamworkLocation);
    // Both further locations are always handed over with an empty path, so an untitled project
    // raises liveHanded by 2 and a titled teamwork project with both paths by 4.
    info->further1 = new HandedLocation(u"");
    info->further2 = new HandedLocation(u"");
    return NoError;
}

GSErrCode GetMenuItemFlags(HostApiContext, const HostMenuItemRef* ref, int32_t* flags) {
    RegisteredMenu* menu = MenuItem(ref);
    bool found = menu != nullptr && flags != nullptr;
    if (found) *flags = menu->flags;
    // The flags are journaled as unsigned hex, so a value of -1 shows as 0xffffffff.
    std::string answer = found ? fmt::format("{:#x}", static_cast<uint32_t>(*flags)) : "none";
    journal::Append("host", fmt::format("GetMenuItemFlags {} -> {}", ItemRef(ref), answer));
    return found ? NoError : HostErrGeneral;
}

GSErrCode SetMenuItemFlags(HostApiContext, const HostMenuItemRef* ref, const int32_t* flags) {
    RegisteredMenu* menu = MenuItem(ref);
    // A null flags pointer is journaled as 0x0 even though the call then fails.
    journal::Append("host", fmt::format("SetMenuItemFlags {} {:#x}", ItemRef(ref),
                                        static_cast<uint32_t>(flags ? *flags : 0)));
    if (menu == nullptr || flags == nullptr) return HostErrGeneral;
    menu->flags = *flags;
    return NoError;
}

GSErrCode Get3DProjectionInfo(HostApiContext, Host3DProjectionInfo* info) {
    Host& host = Host::Current();
    journal::Append("host", host.perspective ? "Get3DProjectionInfo -> perspective" : "Get3DProjectionInfo -> parallel");
    if (info == nullptr) return HostErrGeneral;
    info->isPersp = host.perspective;
    return NoError;
}

GSErrCode RunNamedCommand(HostApiContext, const GS::UniString* name,
                          const std::function<GSErrCode()>* command) {
    std::string shown = name ? name->ToCStr() : "";
    journal::Append("host", fmt::format("RunNamedCommand \"{}\"", shown));
    // The name is recorded before the command is checked, so failed calls still appear in
    // namedCommands, a null name as an empty string.
    Host::Current().namedCommands.push_back(shown);
    if (command == nullptr || !*command)
        return HostErrGeneral;
    // The command's own result becomes the call's result.
    return (*command)();
}

// A progress call made while no window is open is the add-on's fault: counted and journaled.
GSErrCode ProgressMisuse(const std::string& call) {
    ++Host::Current().progress.misuses;
    journal::Append("host", call + " -> no window");
    return HostErrGeneral;
}

GSErrCode InitProcessWindow(HostApiContext, const GS::UniString* title, int32_t phaseCount, int32_t flags) {
    ProgressWindow& window = Host::Current().progress;
    std::string text = title ? title->ToCStr() : std::string();
    // Opening a window while one is already open is counted as misuse and leaves the existing
    // window untouched.
    if (window.open) return ProgressMisuse(fmt::format("InitProcessWindow \"{}\"", text));
    journal::Append("host", fmt::format("InitProcessWindow \"{}\" {} {}", text, phaseCount, flags));
    window.open = true;
    window.title = text;
    window.phaseCount = phaseCount;
    // Phases and the cancel flag reset on each open, but cancelTests, cancelOnTest and
    // cancelAnswers do not, so cancel checks are numbered across windows.
    window.phases.clear();
    window.cancelPressed = false;
    ++window.opened;
    return NoError;
}

GSErrCode SetNextProcessPhase(HostApiContext, const GS::UniString* text, int32_t maxValue, bool showValue) {
    ProgressWindow& window = Host::Current().progress;
    std::string shown = text ? text->ToCStr() : std::string();
    std::string call = fmt::format("SetNextProcessPhase \"{}\" {} {}", shown, maxValue, showValue);
    if (!window.open) return ProgressMisuse(call);
    journal::Append("host", call);
    window.phases.push_back({shown, maxValue, showValue, {}});
    return NoError;
}

GSErrCode SetProcessValue(HostApiContext, int32_t value) {
    ProgressWindow& window = Host::Current().progress;
    // Formatted in place: the add-on sets a value after every element it reads.
    char text[32];
    // The buffer fits the 16-character prefix plus the longest int32, "-2147483648" at 11
    // characters; the view's length comes from the end pointer, not from a terminator.
    const char* end = std::to_chars(Put(text, "SetProcessValue "), std::end(text), value).ptr;
    const std::string_view call(text, static_cast<size_t>(end - text));
    // A value needs an open window with at least one phase and is recorded on the latest phase.
    if (!window.open || window.phases.empty()) return ProgressMisuse(std::string(call));
    journal::Append("host", call);
    window.phases.back().values.push_back(value);
    return NoError;
}

int32_t IsProcessCanceled(HostApiContext) {
    ProgressWindow& window = Host::Current().progress;
    // Misuse is counted and the comma operator makes the call answer 0, not canceled.
    if (!window.open) return ProgressMisuse("IsProcessCanceled"), 0;
    // Checks are numbered from 1; once the count reaches cancelOnTest, cancelPressed stays true
    // until the next open.
    if (++window.cancelTests == window.cancelOnTest) window.cancelPressed = true;
    auto scripted = window.cancelAnswers.find(window.cancelTests);
    // A scripted answer for the exact check number overrides the latch: with cancelOnTest 3 and
    // answers {2: 1}, calls return 0, 1, 1, 1, and so on.
    int32_t answer = scripted != window.cancelAnswers.end() ? scripted->second : window.cancelPressed ? 1 : 0;
    journal::Append("host", fmt::format("IsProcessCanceled -> {}", answer));
    return answer;
}

GSErrCode CloseProcessWindow(HostApiContext) {
    ProgressWindow& window = Host::Current().progress;
    if (!window.open) return ProgressMisuse("CloseProcessWindow");
    journal::Append("host", "CloseProcessWindow");
    // Title and phases stay after closing so a test can inspect them; opened and closed let it
    // check that every open was matched.
    window.open = false;
    ++window.closed;
    return NoError;
}

} // namespace

Host::Host() {
    // Throwing before any state changes leaves the existing host current and untouched.
    if (current) throw std::logic_error("only one simulated host at a time");
    current = this;
    // The thread that makes the host is its UI thread, on which it calls the add-on.
    host_contract::SetUiThread(std::this_thread::get_id());
    // Each FillSlot places the given function in table_ at its slot under the journal name.
    FillSlot<&RegisterMenu>(table_, HostApiSlot::RegisterMenu, "RegisterMenu");
    FillSlot<&InstallMenuHandler>(table_, HostApiSlot::InstallMenuHandler, "InstallMenuHandler");
    FillSlot<&CatchProjectEvents>(table_, HostApiSlot::CatchProjectEvents, "CatchProjectEvents");
    FillSlot<&GetApplicationInfo>(table_, HostApiSlot::GetApplicationInfo, "GetApplicationInfo");
    FillSlot<&SetMenuItemText>(table_, HostApiSlot::SetMenuItemText, "SetMenuItemText");
    FillSlot<&GetWindowInfo>(table_, HostApiSlot::GetWindowInfo, "GetWindowInfo");
    FillSlot<&GetSight>(table_, HostApiSlot::GetSight, "GetSight");
    FillSlot<&GetModel3D>(table_, HostApiSlot::GetModel3D, "GetModel3D");
    FillSlot<&GetProjectInfo>(table_, HostApiSlot::GetProjectInfo, "GetProjectInfo");
    FillSlot<&GetMenuItemFlags>(table_, HostApiSlot::GetMenuItemFlags, "GetMenuItemFlags");
    FillSlot<&SetMenuItemFlags>(table_, HostApiSlot::SetMenuItemFlags, "SetMenuItemFlags");
    FillSlot<&Get3DProjectionInfo>(table_, HostApiSlot::Get3DProjectionInfo, "Get3DProjectionInfo");
    FillSlot<&RunNamedCommand>(table_, HostApiSlot::RunNamedCommand, "RunNamedCommand");
    InstallElementSlots(table_);
    InstallCameraSlots(table_);
    FillSlot<&InitProcessWindow>(table_, HostApiSlot::InitProcessWindow, "InitProcessWindow");
    FillSlot<&SetNextProcessPhase>(table_, HostApiSlot::SetNextProcessPhase, "SetNextProcessPhase");
    FillSlot<&SetProcessValue>(table_, HostApiSlot::SetProcessValue, "SetProcessValue");
    FillSlot<&IsProcessCanceled>(table_, HostApiSlot::IsProcessCanceled, "IsProcessCanceled");
    FillSlot<&CloseProcessWindow>(table_, HostApiSlot::CloseProcessWindow, "CloseProcessWindow");
    InstallImageSlots(table_);
    InstallEventSlots(table_);
    // The frame window starts as kFrameWidth by kFrameHeight pixels, all kFrameColor.
    frameWindow_ = win::CreateSimWindow(kFrameWidth, kFrameHeight,
                                        std::vector<uint32_t>(kFrameWidth * kFrameHeight, kFrameColor));
    DGSetFrameWindow(frameWindow_);
    scripted_user::Reset();
}

Host::~Host() {
    // The frame window is detached from DG before it is destroyed, reversing the constructor's
    // order.
    DGSetFrameWindow(nullptr);
    win::DestroySimWindow(frameWindow_);
    host_contract::ClearUiThread();
    // Clearing the pointer last lets a new host be constructed afterwards.
    current = nullptr;
}

// Unlike Current, this returns null instead of throwing when no host exists.
Host* Host::CurrentOrNull() {
    return current;
}

Host& Host::Current() {
    if (!current) throw std::logic_error("no simulated host");
    return *current;
}

void Host::MoveCamera(const Modeler::Camera& camera, bool inPerspective) {
    journal::Append("host", "MoveCamera");
    perspective = inPerspective;
    // The projection mode is stored even without a sight; the camera is applied only when a sight
    // exists.
    if (sight) sight->SetCamera(camera);
}

int Host::LiveHandedObjects() { return liveHanded; }

// Linear search returning the first match; RegisterMenu does not reject duplicate ids, so a later
// registration with the same id is never found here.
RegisteredMenu* Host::Menu(int16_t menuResID) {
    for (auto& menu : menus)
        if (menu.record.menuResID == menuResID) return &menu;
    return nullptr;
}

// Acts as a user choosing the item: itemIndex is passed to the handler unchecked, a missing
// handler fails, and otherwise the handler's result is returned.
GSErrCode Host::ChooseMenuItem(int16_t menuResID, int16_t itemIndex) {
    journal::Append("host", fmt::format("ChooseMenuItem {} {}", menuResID, itemIndex));
    auto it = menuHandlers.find(menuResID);
    if (it == menuHandlers.end()) return HostErrGeneral;
    API_MenuParams params{{menuResID, itemIndex}};
    return it->second(&params);
}

} // namespace hostsim
