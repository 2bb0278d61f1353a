#pragma once
// The shell's known folders that the add-on uses.
#include <string>

namespace win {

// The user's roaming application-data folder (FOLDERID_RoamingAppData), without a
// trailing separator; empty when it is unknown.
std::u16string GetRoamingAppDataFolder();
// The simulated host points it into its sandbox.
void SetRoamingAppDataFolder(const std::string& utf8Path);

} // namespace win
