#pragma once
// The installation's client identifier, kept in "cid.dat" under the user's local
// application-data folder, and the per-user first-visit markers in the registry.
#include <string>

// The process-wide identifier; the first call loads or creates it.
const std::string& GetClientId();
void LoadOrCreateClientId();
// Writes the identifier to the file, creating its folder first.
void SaveClientId(const std::u16string& filePath);
// "<local app data>\zorvi_launcher\cid.dat"; empty when the folder is unknown.
std::u16string GetClientIdFilePath();
// "<local app data>\zorvi_launcher"; empty when the folder is unknown.
std::u16string GetClientIdDirectory();
bool FileExists(const std::u16string& path);
// Creates every missing folder along the path ('/' or '\\'); false at the first failure.
bool CreateDirectoryTree(const std::u16string& path);

// Under HKEY_CURRENT_USER\SOFTWARE\ZORVICONVERTER\<sub>.
bool RegistryKeyExists(const std::u16string& sub);
// True when the value reads as REG_SZ; a missing key answers false and is not created.
// Throws winreg::RegException when the key cannot be opened with full access.
bool HasRegistryValue(const std::u16string& sub, const std::u16string& valueName);
// Sets a REG_SZ value, creating the key; throws winreg::RegException when it cannot.
bool WriteRegistryString(const std::u16string& sub, const std::u16string& valueName,
                         const std::u16string& data);
// The low byte of every UTF-16 unit.
std::string NarrowLowBytes(const std::u16string& text);
