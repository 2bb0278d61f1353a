#pragma once
// The per-user registry: keys under HKEY_CURRENT_USER with named values. It lives in the
// stand-in library, so it outlasts an add-on reload (a new host run); each sandbox starts
// it empty. Tests can make a key's opening or creation fail.
#include "win/errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

struct RegKey;
using HKEY = RegKey*;
using LSTATUS = int32_t;

// The predefined root; never closed.
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001));

constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t RRF_RT_REG_SZ = 0x2;
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Key paths are matched without regard to case and use '\\' between levels.
LSTATUS RegOpenKeyExW(HKEY root, const char16_t* subKey, uint32_t options, uint32_t access, HKEY* result);
// Opens the key, creating it and its missing parents.
LSTATUS RegCreateKeyExW(HKEY root, const char16_t* subKey, uint32_t reserved, char16_t* keyClass,
                        uint32_t options, uint32_t access, void* security, HKEY* result,
                        uint32_t* disposition);
// Reads a value of the key (subKey null); `flags` restricts the type. Null data asks for
// the size in bytes; a too small buffer answers ERROR_MORE_DATA with the needed size.
LSTATUS RegGetValueW(HKEY key, const char16_t* subKey, const char16_t* valueName, uint32_t flags,
                     uint32_t* type, void* data, uint32_t* bytes);
LSTATUS RegSetValueExW(HKEY key, const char16_t* valueName, uint32_t reserved, uint32_t type,
                       const uint8_t* data, uint32_t bytes);
LSTATUS RegCloseKey(HKEY key);

// Test controls.
enum class RegFault {
    Open,         // every opening of the existing key
    OpenForWrite, // openings that ask for more than KEY_READ, RegCreateKeyExW's included
    Create,       // creating the missing key
};
// Empties the registry and drops injected failures.
void RegistryReset();
// Makes the opening or creation of the key under HKEY_CURRENT_USER fail with the error.
void InjectRegistryFault(RegFault fault, const std::u16string& path, LSTATUS error = ERROR_ACCESS_DENIED);
bool RegistryKeyPresent(const std::u16string& path);
struct RegValue {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};
std::optional<RegValue> RegistryValue(const std::u16string& path, const std::u16string& valueName);
// Keys still open: more than zero after a call is a leaked handle.
int OpenRegistryKeys();

} // namespace win
