#pragma once
// The shell's known folders that the add-on uses.
#include "win/hresult.h"

#include <cstdint>
#include <string>

namespace win {

// The user's roaming application-data folder (FOLDERID_RoamingAppData), without a
// trailing separator; empty when it is unknown.
std::u16string GetRoamingAppDataFolder();
// The simulated host points it into its sandbox.
void SetRoamingAppDataFolder(const std::string& utf8Path);
// The user's local application-data folder (CSIDL_LOCAL_APPDATA); empty when unknown.
std::u16string GetLocalAppDataFolder();
void SetLocalAppDataFolder(const std::string& utf8Path);

constexpr int CSIDL_APPDATA = 26;       // the roaming application-data folder
constexpr int CSIDL_LOCAL_APPDATA = 28; // the local application-data folder
constexpr uint32_t SHGFP_TYPE_CURRENT = 0;
constexpr uint32_t SHGFP_TYPE_DEFAULT = 1;

// The shell's folder queries over a buffer of MAX_PATH characters. Only the roaming and
// the local application-data folders are known; any other code, a folder that is unknown or
// does not fit, and a path type with an injected fault (win/faults.h) fail (E_FAIL, false)
// with the buffer left empty.
HRESULT SHGetFolderPathW(void* window, int csidl, void* token, uint32_t flags, char16_t* path);
// `create` makes the folder (one level) when it is missing.
bool SHGetSpecialFolderPathW(void* window, char16_t* path, int csidl, bool create);

} // namespace win
