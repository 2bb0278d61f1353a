#include "win/known_folders.h"

#include "win/codepage.h"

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

} // namespace

std::u16string GetRoamingAppDataFolder() {
    std::lock_guard guard(Lock());
    return Utf8ToUtf16(RoamingAppData());
}

void SetRoamingAppDataFolder(const std::string& utf8Path) {
    std::string folder = utf8Path;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    std::lock_guard guard(Lock());
    RoamingAppData() = folder;
}

} // namespace win
