#pragma once
// The file-system services the add-on calls, with Windows habits: both separators are
// accepted and "a/b/../c" is resolved lexically before the system sees it.
#include <cstdint>
#include <string>
#include <vector>

namespace win {

struct FindEntry {
    std::u16string name;
    bool isDirectory = false;
};

// Resolves "." and ".." lexically and turns '\\' into '/'. UTF-8 in and out.
std::string NormalizePath(const std::string& path);
// A wide path as the system sees it: UTF-8, normalised.
std::string SystemPath(const std::u16string& path);

// Entries of the folder named by a pattern "folder/*" (FindFirstFileW/FindNextFileW),
// "." and ".." included, as Windows lists them. Order: by name, unless a test set an order.
std::vector<FindEntry> FindFiles(const std::u16string& pattern);
// Makes FindFiles list these names of the folder first, in this order.
void SetListingOrder(const std::string& folder, const std::vector<std::string>& namesFirst);
void ClearListingOrders();

// GetFileAttributesW != INVALID_FILE_ATTRIBUTES
bool PathExists(const std::u16string& path);
bool DeleteFileW(const char16_t* path);
// Creates one folder; its parent must exist. False when it exists already or cannot be made.
bool CreateDirectoryW(const char16_t* path, void* securityAttributes = nullptr);

constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing target is replaced at once.
bool MoveFileExW(const char16_t* from, const char16_t* to, uint32_t flags);

} // namespace win
