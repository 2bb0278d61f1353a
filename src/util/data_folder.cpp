/*
 * Locates the add-on's install and data folders beside the host executable. Each entry of the
 * executable's folder counts when "<entry>/XReadCfg.txt" exists. Every composed path except the
 * data file path goes through FitPath, so a path of 260 characters or more yields nothing instead
 * of a cut path.
 */
#include "util/data_folder.h"

#include "win/files.h"
#include "win/module.h"

std::optional<std::u16string> FitPath(std::u16string path) {
    if (path.size() >= win::MAX_PATH) return std::nullopt;
    return path;
}

std::optional<std::u16string> HostExecutablePathW() {
    char16_t buffer[win::MAX_PATH] = {};
    uint32_t n = win::GetModuleFileNameW(nullptr, buffer, win::MAX_PATH);
    // A result of 0, or one that fills the whole buffer, is refused, since a full buffer cannot
    // tell a complete name from a cut one.
    if (n == 0 || n >= win::MAX_PATH) return std::nullopt;
    return std::u16string(buffer, n);
}

namespace {

// The entries of the host's program folder holding "XReadCfg.txt", in listing order;
// only the first one when firstOnly is set.
std::vector<win::FindEntry> MarkerEntries(const std::u16string& exe, bool firstOnly = false) {
    std::vector<win::FindEntry> entries;
    auto pattern = FitPath(exe + u"/../*");
    if (!pattern) return entries;
    for (const auto& entry : win::FindFiles(*pattern)) {
        // These two entries name the folder itself and its parent, so they are never install
        // folders.
        if (entry.name == u"." || entry.name == u"..") continue;
        auto marker = FitPath(exe + u"/../" + entry.name + u"/XReadCfg.txt");
        if (!marker || !win::PathExists(*marker)) continue;
        entries.push_back(entry);
        if (firstOnly) break;
    }
    return entries;
}

} // namespace

std::vector<std::u16string> FindInstallFolders() {
    std::vector<std::u16string> folders;
    auto exe = HostExecutablePathW();
    if (!exe) return folders;
    for (const auto& entry : MarkerEntries(*exe)) {
        auto folder = FitPath(*exe + u"/../" + entry.name + u"/");
        // Only entries listed as directories become install folders, and each keeps a trailing
        // slash.
        if (entry.isDirectory && folder) folders.push_back(*folder);
    }
    return folders;
}

std::optional<std::u16string> FindMarkerEntry(const std::u16string& exe) {
    auto entries = MarkerEntries(exe, true);
    if (entries.empty()) return std::nullopt;
    return entries.front().name;
}

std::optional<std::u16string> DataFolderFilePath(const std::u16string& name) {
    auto exe = HostExecutablePathW();
    if (!exe) return std::nullopt;
    auto entry = FindMarkerEntry(*exe);
    // Without a marker entry, the file is looked for under the program folder itself, for example
    // "C:/App/host.exe/../ZORVIC/USA.json".
    std::u16string folder = entry ? *exe + u"/../" + *entry + u"/" : *exe + u"/../";
    return folder + u"ZORVIC/" + name;
}
