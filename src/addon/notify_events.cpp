/*
 * Turns a project event bit mask into the names of its known bits for logging. The name table is
 * built once on first use and after that is only read.
 */
#include "addon/notify_events.h"

#include "build/build_values.h"

#include <map>

namespace {

using NameTable = std::map<API_NotifyEventID, const char*>;

NameTable BuildNameTable() {
    NameTable names{
        {0x1, "APINotify_New"},
        {0x2, "APINotify_NewAndReset"},
        {0x4, "APINotify_Open"},
        {0x8, "APINotify_PreSave"},
        {0x10, "APINotify_Save"},
        {0x20, "APINotify_Close"},
        {0x40, "APINotify_Quit"},
        {0x80, "APINotify_TempSave"},
        {0x8000, "APINotify_SendChanges"},
        {0x10000, "APINotify_ReceiveChanges"},
        {0x40000, "APINotify_ChangeProjectDB"},
        {0x80000, "APINotify_ChangeWindow"},
        {0x100000, "APINotify_ChangeFloor"},
        {0x200000, "APINotify_ChangeLibrary"},
        {0x400000, "APINotify_AllInputFinished"},
        {0x800000, "APINotify_UnitChanged"},
        {0x1000000, "APINotify_SideviewCreated"},
        {0x2000000, "APINotify_SideviewRebuilt"},
        {0x4000000, "APINotify_PropertyVisibilityChanged"},
        {0x8000000, "APINotify_ClassificationVisibilityChanged"},
        {0x10000000, "APINotify_ShowIn3DChanged"},
    };
    // Builds for hosts before version 29 also know four conversion events, at bits 0x100 to 0x800.
    if (kBuild.hostVersion < 29) {
        names.emplace(0x100, "APINotify_ConvertUnId");
        names.emplace(0x200, "APINotify_ConvertGuid");
        names.emplace(0x400, "APINotify_ConvertLinkId");
        names.emplace(0x800, "APINotify_ConvertDrwGuid");
    }
    return names;
}

const NameTable& Names() {
    static const NameTable names = BuildNameTable();
    return names;
}

} // namespace

std::string NotifyEventNames(API_NotifyEventID event) {
    std::string text;
    // std::map keeps its keys sorted, so names come out in ascending bit order; for example, 0x21
    // gives "APINotify_New|APINotify_Close".
    for (const auto& [bit, name] : Names()) {
        // Bits with no entry add nothing, so 0x4000 on its own gives an empty string.
        if ((event & bit) == 0)
            continue;
        if (!text.empty())
            text += '|';
        text += name;
    }
    return text;
}
