/*
 * Holds an in-memory per-user registry under one lock. It maps folded key paths to keys, and each
 * key maps folded value names to typed byte values. It also keeps the injected faults and a count
 * of open handles. Every call first turns its handle and subkey into a folded full path with
 * FullPath, then looks that path up. Opening or creating a key hands out a heap RegKey and raises
 * the count; RegCloseKey deletes the handle and lowers it. The test helpers read the same store.
 */
#include "win/registry.h"

#include "win/codepage.h"
#include "win/journal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace win {

// Holds the folded path below HKEY_CURRENT_USER. Paths never carry the root's name.
struct RegKey {
    std::u16string path;
};

namespace {

struct Key {
    std::map<std::u16string, RegValue> values; // by folded name
};

struct Registry {
    std::map<std::u16string, Key> keys; // by folded path
    // Faults are keyed by their kind and the folded path, and each one stores the error to answer.
    std::map<std::pair<RegFault, std::u16string>, LSTATUS> faults;
    int openKeys = 0;
};

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

Registry& Store() {
    static auto* registry = new Registry;
    return *registry;
}

// Turns "Software/Foo\\Bar\\" into "software\\foo\\bar". Only ASCII letters are lowered; all other
// characters are compared as they are.
std::u16string Fold(std::u16string text) {
    std::replace(text.begin(), text.end(), u'/', u'\\');
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    while (!text.empty() && text.back() == u'\\')
        text.pop_back();
    return text;
}

// A null root gives nullopt, which callers answer with ERROR_INVALID_HANDLE. A handle for
// "software" with subkey "X" gives "software\\x". A handle's path is already folded; only the
// subkey is folded here.
std::optional<std::u16string> FullPath(HKEY root, const char16_t* subKey) {
    std::u16string sub = subKey ? Fold(subKey) : u"";
    if (root == HKEY_CURRENT_USER)
        return sub;
    if (root == nullptr)
        return std::nullopt;
    if (sub.empty())
        return root->path;
    return root->path.empty() ? sub : root->path + u'\\' + sub;
}

// ERROR_SUCCESS means no fault, which lets callers test the answer directly in an if.
LSTATUS Fault(Registry& r, RegFault fault, const std::u16string& path) {
    auto it = r.faults.find({fault, path});
    return it == r.faults.end() ? ERROR_SUCCESS : it->second;
}

// An Open fault wins over OpenForWrite. OpenForWrite applies to any access other than exactly
// KEY_READ.
LSTATUS OpenFault(Registry& r, const std::u16string& path, uint32_t access) {
    if (LSTATUS fault = Fault(r, RegFault::Open, path))
        return fault;
    return access == KEY_READ ? ERROR_SUCCESS : Fault(r, RegFault::OpenForWrite, path);
}

// Each handle handed out must go back through RegCloseKey to bring the count down again.
HKEY Hand(Registry& r, const std::u16string& path) {
    ++r.openKeys;
    return new RegKey{path};
}

// "a\\b\\c" creates "a", "a\\b" and "a\\b\\c". try_emplace leaves existing keys and their values
// untouched. The empty path is never created.
void CreateWithParents(Registry& r, const std::u16string& path) {
    for (size_t at = path.find(u'\\'); at != std::u16string::npos; at = path.find(u'\\', at + 1))
        r.keys.try_emplace(path.substr(0, at));
    r.keys.try_emplace(path);
}

} // namespace

// The result is cleared first, so every failure leaves it null. Existence is checked before
// faults, so a missing key answers ERROR_FILE_NOT_FOUND even when a fault is injected for it.
// Because "" is never created, opening the root itself answers ERROR_FILE_NOT_FOUND.
LSTATUS RegOpenKeyExW(HKEY root, const char16_t* subKey, uint32_t, uint32_t access, HKEY* result) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto path = FullPath(root, subKey);
    if (!path)
        return ERROR_INVALID_HANDLE;
    std::lock_guard guard(Lock());
    Registry& r = Store();
    if (!r.keys.contains(*path))
        return ERROR_FILE_NOT_FOUND;
    if (LSTATUS fault = OpenFault(r, *path, access))
        return fault;
    *result = Hand(r, *path);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY root, const char16_t* subKey, uint32_t, char16_t*, uint32_t, uint32_t, void*,
                        HKEY* result, uint32_t* disposition) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto path = FullPath(root, subKey);
    if (!path || path->empty())
        return ERROR_INVALID_HANDLE;
    std::lock_guard guard(Lock());
    Registry& r = Store();
    bool exists = r.keys.contains(*path);
    // An existing key counts as a write opening, so Open and OpenForWrite faults apply to it. A
    // missing key sees only the Create fault.
    if (LSTATUS fault = exists ? OpenFault(r, *path, KEY_ALL_ACCESS) : Fault(r, RegFault::Create, *path))
        return fault;
    if (!exists) {
        CreateWithParents(r, *path);
        journal::Append("win", "registry key created HKCU\\" + Utf16ToUtf8(*path));
    }
    if (disposition)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = Hand(r, *path);
    return ERROR_SUCCESS;
}

LSTATUS RegGetValueW(HKEY key, const char16_t* subKey, const char16_t* valueName, uint32_t flags,
                     uint32_t* type, void* data, uint32_t* bytes) {
    // Null data with a non-null size asks for the size alone. Only RRF_RT_REG_SZ is checked, and
    // other flags accept any type. A 10-byte value read into 8 bytes answers ERROR_MORE_DATA and
    // sets the size to 10, with the type already written.
    auto path = FullPath(key, subKey);
    if (!path)
        return ERROR_INVALID_HANDLE;
    if (data != nullptr && bytes == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(Lock());
    Registry& r = Store();
    auto k = r.keys.find(*path);
    if (k == r.keys.end())
        return ERROR_FILE_NOT_FOUND;
    auto v = k->second.values.find(Fold(valueName ? valueName : u""));
    if (v == k->second.values.end())
        return ERROR_FILE_NOT_FOUND;
    if ((flags & RRF_RT_REG_SZ) && v->second.type != REG_SZ)
        return ERROR_UNSUPPORTED_TYPE;
    if (type)
        *type = v->second.type;
    auto size = static_cast<uint32_t>(v->second.data.size());
    if (data != nullptr && *bytes < size) {
        *bytes = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && size > 0)
        std::memcpy(data, v->second.data.data(), size);
    if (bytes)
        *bytes = size;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, const char16_t* valueName, uint32_t, uint32_t type, const uint8_t* data,
                       uint32_t bytes) {
    // Values can be set only through an opened handle, never on the root. The name is folded for
    // storage, replacing any value that differs from it only in case, but the journal shows the
    // caller's spelling.
    auto path = FullPath(key, nullptr);
    if (!path || key == HKEY_CURRENT_USER)
        return ERROR_INVALID_HANDLE;
    if (data == nullptr && bytes > 0)
        return ERROR_INVALID_PARAMETER;
    std::u16string name = valueName ? valueName : u"";
    std::lock_guard guard(Lock());
    Registry& r = Store();
    auto k = r.keys.find(*path);
    if (k == r.keys.end())
        return ERROR_FILE_NOT_FOUND;
    k->second.values[Fold(name)] = RegValue{type, std::vector<uint8_t>(data, data + bytes)};
    journal::Append("win", "registry value set HKCU\\" + Utf16ToUtf8(*path) + " " + Utf16ToUtf8(name));
    return ERROR_SUCCESS;
}

// The root is never counted or deleted.
LSTATUS RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    std::lock_guard guard(Lock());
    --Store().openKeys;
    delete key;
    return ERROR_SUCCESS;
}

// openKeys is not reset, so a handle leaked before a reset still shows in OpenRegistryKeys.
void RegistryReset() {
    std::lock_guard guard(Lock());
    Store().keys.clear();
    Store().faults.clear();
}

void InjectRegistryFault(RegFault fault, const std::u16string& path, LSTATUS error) {
    std::lock_guard guard(Lock());
    // The path is folded, so the fault matches however a caller spells the key. Injecting again
    // replaces the error.
    Store().faults[{fault, Fold(path)}] = error;
}

bool RegistryKeyPresent(const std::u16string& path) {
    std::lock_guard guard(Lock());
    return Store().keys.contains(Fold(path));
}

std::optional<RegValue> RegistryValue(const std::u16string& path, const std::u16string& valueName) {
    std::lock_guard guard(Lock());
    auto k = Store().keys.find(Fold(path));
    if (k == Store().keys.end())
        return std::nullopt;
    auto v = k->second.values.find(Fold(valueName));
    if (v == k->second.values.end())
        return std::nullopt;
    return v->second;
}

int OpenRegistryKeys() {
    std::lock_guard guard(Lock());
    return Store().openKeys;
}

} // namespace win
