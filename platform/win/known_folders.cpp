/*
 * Keeps the roaming and local per-user folder paths as UTF-8 under one lock and answers the
 * shell's folder queries from them. The setters trim trailing separators before storing.
 * SHGetFolderPathW picks a folder by CSIDL and copies it into the caller's buffer.
 * SHGetSpecialFolderPathW runs that query and can then create the directory. A folder that was
 * never set stays empty, so querying it fails.
 */
#include "win/known_folders.h"

#include "win/codepage.h"
#include "win/faults.h"
#include "win/files.h"
#include "win/module.h"

#include <mutex>

namespace win {
namespace {

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

std::string& RoamingAppData() {
    static auto* folder = new std::string;
    return *folder;
}

std::string& LocalAppData() {
    static auto* folder = new std::string;
    return *folder;
}

// Trailing '/' and '\\' are stripped but one character is always kept: "/tmp/app//" becomes
// "/tmp/app", and "/" stays "/". Only the store takes the lock.
void SetFolder(std::string& slot, const std::string& utf8Path) {
    std::string folder = utf8Path;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    std::lock_guard guard(Lock());
    slot = folder;
}

// The conversion runs under the lock, so it never reads a slot that SetFolder is writing at the
// same time.
std::u16string GetFolder(const std::string& slot) {
    std::lock_guard guard(Lock());
    return Utf8ToUtf16(slot);
}

} // namespace

std::u16string GetRoamingAppDataFolder() { return GetFolder(RoamingAppData()); }

void SetRoamingAppDataFolder(const std::string& utf8Path) { SetFolder(RoamingAppData(), utf8Path); }

std::u16string GetLocalAppDataFolder() { return GetFolder(LocalAppData()); }

void SetLocalAppDataFolder(const std::string& utf8Path) { SetFolder(LocalAppData(), utf8Path); }

} // namespace win

namespace win {

// The buffer is cleared first, so a failed query leaves an empty string. An unknown csidl leaves
// the folder empty and fails. The limit keeps room for the terminator: a folder of 259 characters
// fits in MAX_PATH, one of 260 answers E_FAIL. The buffer must therefore hold MAX_PATH characters.
HRESULT SHGetFolderPathW(void*, int csidl, void*, uint32_t flags, char16_t* path) {
    if (path == nullptr) return E_FAIL;
    path[0] = 0;
    if (flags > SHGFP_TYPE_DEFAULT || FolderQueryFaultInjected(flags)) return E_FAIL;
    std::u16string folder;
    if (csidl == CSIDL_APPDATA) folder = GetRoamingAppDataFolder();
    else if (csidl == CSIDL_LOCAL_APPDATA) folder = GetLocalAppDataFolder();
    if (folder.empty() || folder.size() >= MAX_PATH) return E_FAIL;
    folder.copy(path, folder.size());
    path[folder.size()] = 0;
    return S_OK;
}

// The answer depends only on the query. Once the query succeeds, this answers true whatever
// CreateDirectoryW does.
bool SHGetSpecialFolderPathW(void* window, char16_t* path, int csidl, bool create) {
    if (SHGetFolderPathW(window, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return false;
    if (create && !PathExists(path)) CreateDirectoryW(path);
    return true;
}

} // namespace win
