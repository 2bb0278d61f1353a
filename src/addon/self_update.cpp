/*
 * Finds the add-on and bridge files, deletes the leftovers of an earlier update, and at quit swaps
 * a waiting ".new" file into place through a ".old" rename. FindSelfUpdateFiles names each file
 * only when its ".old" and ".new" siblings pass FitPath. DeleteSelfUpdateLeftovers and
 * SwapInSelfUpdate both start from it and skip a file with no path.
 */
#include "addon/self_update.h"

#include "build/build_values.h"
#include "util/data_folder.h"
#include "util/string_conv.h"
#include "win/files.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace {

// The file, when it and its ".old" and ".new" siblings all fit.
std::optional<std::u16string> WithSiblingsFitting(const std::u16string& path) {
    if (!FitPath(path + u".old") || !FitPath(path + u".new"))
        return std::nullopt;
    return path;
}

bool Rename(const std::u16string& from, const std::u16string& to) {
    if (win::MoveFileExW(from.c_str(), to.c_str(), 0))
        return true;
    spdlog::error("Self-update: cannot rename \"{}\" to \"{}\"", WStringToUtf8(from), WStringToUtf8(to));
    return false;
}

// file -> file.old, then file.new -> file; the first rename is undone when the second fails.
bool Swap(const std::u16string& file) {
    if (!Rename(file, file + u".old"))
        return false;
    if (Rename(file + u".new", file))
        return true;
    // A failure of this undo is only logged by Rename, and the answer is false either way.
    Rename(file + u".old", file);
    return false;
}

} // namespace

SelfUpdateFiles FindSelfUpdateFiles() {
    SelfUpdateFiles files;
    auto folders = FindInstallFolders();
    // When several install folders are found, the last one is used.
    if (!folders.empty())
        files.addOn = WithSiblingsFitting(
            folders.back() + u"/ZORVIC/" +
            Utf8ToWString(fmt::format("zorvic_{}_{}.apx", kBuild.hostVersion, kBuild.languageTag)));
    // The path keeps its ".." segment; nothing here resolves it.
    if (auto exe = HostExecutablePathW())
        files.bridge = WithSiblingsFitting(*exe + u"/../ZorviPlugin.so");
    return files;
}

void DeleteSelfUpdateLeftovers() {
    SelfUpdateFiles files = FindSelfUpdateFiles();
    for (const auto& file : {files.addOn, files.bridge}) {
        if (!file)
            continue;
        win::DeleteFileW((*file + u".old").c_str());
        win::DeleteFileW((*file + u".new").c_str());
    }
}

void SwapInSelfUpdate() {
    SelfUpdateFiles files = FindSelfUpdateFiles();
    if (!files.addOn || !win::PathExists(*files.addOn + u".new"))
        return;
    if (!Swap(*files.addOn))
        return;
    // The bridge is swapped only after the add-on's swap has succeeded. A failed bridge swap is
    // not reported to the caller.
    if (files.bridge && win::PathExists(*files.bridge + u".new"))
        Swap(*files.bridge);
}
