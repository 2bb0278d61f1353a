/*
 * Answers small questions about the host's state through the host_calls wrappers and changes the
 * add-on's menu items. Menu changes read an item's flag word and write it back with one bit
 * changed. Project queries go through a guard that deletes the locations the host hands over. When
 * asked, failed checks show a localized OK dialog.
 */
#include "util/host_queries.h"

#include "util/host_calls.h"
#include "util/message_dialogs.h"
#include "util/localized_text.h"
#include "util/string_conv.h"

namespace {

// These values are passed as the dialog ids of ShowOKDialog.
constexpr uint16_t kNot3DWindowDialog = 32620;
constexpr uint16_t kNotSavedDialog = 32617;
// Sync passes are compared with this one value, and only this pass lets Is3DWindowActiveForSync
// show a message.
constexpr API_ElementDBEventID kFirstFullPass = 3;

bool Check3DWindow(bool showMessage) {
    HostWindowInfo info;
    // A failed query returns before the message, so no dialog shows when the window is unknown.
    if (HostGetWindowInfo(&info) != NoError) return false;
    if (info.typeID == Host3DWindow) return true;
    if (showMessage)
        ShowOKDialog(kNot3DWindowDialog, GetLocalizedUniString("kActiveViewNot3D", "ActiveViewNot3D1"),
                     GetLocalizedUniString("kActiveViewNot3DDesc", "ActiveViewNot3D2"),
                     GetLocalizedUniString("kOK", "OK"));
    return false;
}

HostMenuItemRef MenuItem(uint16_t menuResID, int16_t itemIndex) {
    HostMenuItemRef ref;
    ref.menuResID = static_cast<int16_t>(menuResID);
    ref.itemIndex = itemIndex;
    return ref;
}

// The host's answer is not checked: a failing query leaves the word at 0.
int32_t ReadMenuItemFlags(const HostMenuItemRef& ref) {
    int32_t flags = 0;
    HostGetMenuItemFlags(ref, &flags);
    return flags;
}

void SetMenuItemFlag(uint16_t menuResID, int16_t itemIndex, int32_t flag, bool on) {
    HostMenuItemRef ref = MenuItem(menuResID, itemIndex);
    int32_t flags = ReadMenuItemFlags(ref);
    // For example, flags 0b0101 with flag 0b0100 and on false gives 0b0001; the other bits are
    // kept.
    flags = on ? flags | flag : flags & ~flag;
    // The result of the write is not checked either.
    HostSetMenuItemFlags(ref, &flags);
}

// The project record with the objects the host hands over, which are deleted however the
// query ends.
struct ProjectInfo {
    HostProjectInfo record;
    // The return code is ignored, and the record is read as the host left it.
    ProjectInfo() { HostGetProjectInfo(&record); }
    ~ProjectInfo() {
        // Each of the four location pointers is deleted and nulled; deleting null does nothing, so
        // locations the host left unset cost nothing.
        for (IO::Location** owned :
             {&record.location, &record.teamworkLocation, &record.further1, &record.further2}) {
            delete *owned;
            *owned = nullptr;
        }
    }
    // Copying is refused because two copies would delete the same locations twice.
    ProjectInfo(const ProjectInfo&) = delete;
    ProjectInfo& operator=(const ProjectInfo&) = delete;
};

} // namespace

void SetMenuItemText(uint16_t menuResID, const char* text) {
    // Item index 1 is the only item this function changes.
    HostSetMenuItemText(MenuItem(menuResID, 1), text, nullptr);
}

bool Is3DWindowActive(bool showMessage) { return Check3DWindow(showMessage); }

bool Is3DWindowActiveForSync(bool showMessage, API_ElementDBEventID syncType) {
    // The check runs for every pass, but a message shows only when asked and the pass is
    // kFirstFullPass.
    return Check3DWindow(showMessage && syncType == kFirstFullPass);
}

Modeler::Sight* GetCurrentSight() {
    Modeler::Sight* sight = nullptr;
    // On failure the pointer is dropped, even if the host wrote one.
    return HostGetSight(&sight) == NoError ? sight : nullptr;
}

void GetMenuItemFlags(uint16_t menuResID, int16_t itemIndex, bool* enabled, bool* checked) {
    int32_t flags = ReadMenuItemFlags(MenuItem(menuResID, itemIndex));
    // When the query fails, flags stays 0, which reads as enabled and not checked.
    if (enabled) *enabled = (flags & HostMenuItemDisabled) == 0;
    if (checked) *checked = (flags & HostMenuItemChecked) != 0;
}

void SetMenuItemChecked(uint16_t menuResID, int16_t itemIndex, bool checked) {
    SetMenuItemFlag(menuResID, itemIndex, HostMenuItemChecked, checked);
}

void SetMenuItemEnabled(uint16_t menuResID, int16_t itemIndex, bool enabled) {
    // The host keeps a disabled bit, so enabling clears it; SetMenuItemEnabled(id, 2, true) turns
    // the bit off.
    SetMenuItemFlag(menuResID, itemIndex, HostMenuItemDisabled, !enabled);
}

std::optional<GS::UniString> GetProjectPath(bool showMessage, bool* teamwork) {
    ProjectInfo info;
    const HostProjectInfo& project = info.record;
    if (project.untitled) {
        if (showMessage)
            ShowOKDialog(kNotSavedDialog, GetLocalizedUniString("kDocNotSaved", "NotSave"),
                         GetLocalizedUniString("kDocNotSavedDesc", "DocumentNotSaved"),
                         GetLocalizedUniString("kOK", "OK"));
        return std::nullopt;
    }
    if (teamwork) *teamwork = project.teamwork;
    // A shared project is read from its teamwork location as a URL, and a local one as a file
    // path.
    const IO::Location* location = project.teamwork ? project.teamworkLocation : project.location;
    // Either location can be null; then the query answers none, with no message.
    if (location == nullptr) return std::nullopt;
    GS::UniString text;
    GSErrCode err = project.teamwork ? location->ToURL(&text) : location->ToPath(&text);
    if (err != NoError) return std::nullopt;
    return text;
}

std::optional<std::u16string> GetProjectPathW(bool showMessage) {
    auto path = GetProjectPath(showMessage, nullptr);
    if (!path) return std::nullopt;
    return UniStringToWString(*path);
}
