#include "export/scratch_folder.h"

#include "util/string_conv.h"
#include "win/guid.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace KVN {
namespace {

constexpr std::u16string_view kPrefix = u".zorvia-";
constexpr size_t kDigits = 20;
// Empty: it must be made even on a full disk, where no byte can be written.
constexpr const char16_t* kLockFile = u"/zorvic-export.lock";
constexpr uint32_t kShareAll = win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE;

// A folder name no earlier export or user file has: scratch files never meet the user's.
// None when no GUID can be made.
std::optional<std::u16string> UniqueScratchName() {
    win::GUID g;
    if (win::CoCreateGuid(&g) != win::S_OK)
        return std::nullopt;
    return Utf8ToWString(fmt::format(".zorvia-{:08x}{:04x}{:04x}{:02x}{:02x}", g.Data1, g.Data2, g.Data3,
                                     g.Data4[0], g.Data4[7]));
}

win::HANDLE OpenLockFile(const std::u16string& folder, uint32_t disposition) {
    return win::CreateFileW((folder + kLockFile).c_str(), win::GENERIC_READ | win::GENERIC_WRITE, kShareAll,
                            nullptr, disposition, win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The whole lock file for this handle alone, at once; false when another handle holds it.
bool TakeLock(win::HANDLE lock) {
    win::OVERLAPPED start;
    return win::LockFileEx(lock, win::LOCKFILE_EXCLUSIVE_LOCK | win::LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &start);
}

void RemoveFolder(const std::u16string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(win::SystemPath(folder), ec);
    if (ec)
        spdlog::warn("Export: scratch folder left behind: {}", ec.message());
}

// A scratch folder whose export ended without removing it: it has our lock file and no
// handle holds its lock.
bool IsLeftBehind(const std::u16string& folder) {
    win::HANDLE lock = OpenLockFile(folder, win::OPEN_EXISTING);
    if (lock == win::INVALID_HANDLE_VALUE)
        return false;
    const bool left = TakeLock(lock);
    win::CloseHandle(lock);
    return left;
}

// The folder, made with its lock file locked; INVALID_HANDLE_VALUE when any step fails,
// the folder then removed again.
win::HANDLE MakeLocked(const std::u16string& folder) {
    if (!win::CreateDirectoryW(folder.c_str()))
        return win::INVALID_HANDLE_VALUE;
    win::HANDLE lock = OpenLockFile(folder, win::CREATE_NEW);
    if (lock != win::INVALID_HANDLE_VALUE && TakeLock(lock))
        return lock;
    if (lock != win::INVALID_HANDLE_VALUE)
        win::CloseHandle(lock);
    RemoveFolder(folder);
    return win::INVALID_HANDLE_VALUE;
}

} // namespace

bool IsScratchFolderName(std::u16string_view name) {
    if (name.size() != kPrefix.size() + kDigits || !name.starts_with(kPrefix))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kPrefix.size()), name.end(),
                       [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

void RemoveLeftScratchFolders(const std::u16string& folder) {
    for (const win::FindEntry& entry : win::FindFiles(folder + u"/*")) {
        if (!entry.isDirectory || !IsScratchFolderName(entry.name))
            continue;
        const std::u16string path = folder + u"/" + entry.name;
        if (!IsLeftBehind(path))
            continue;
        spdlog::info("Export: removing the scratch folder {} of an export that ended early",
                     WStringToUtf8(path));
        RemoveFolder(path);
    }
}

std::unique_ptr<ScratchFolder> ScratchFolder::Make(const std::u16string& folder) {
    RemoveLeftScratchFolders(folder);
    std::optional<std::u16string> name = UniqueScratchName();
    if (!name) {
        spdlog::error("Export: no GUID can be made for the scratch folder");
        return nullptr;
    }
    const std::u16string path = folder + u"/" + *name;
    win::HANDLE lock = MakeLocked(path);
    if (lock == win::INVALID_HANDLE_VALUE) {
        spdlog::error("Export: cannot create the scratch folder {}", WStringToUtf8(path));
        return nullptr;
    }
    return std::unique_ptr<ScratchFolder>(new ScratchFolder(path, lock));
}

ScratchFolder::~ScratchFolder() {
    win::CloseHandle(lock_);
    RemoveFolder(path_);
}

} // namespace KVN
