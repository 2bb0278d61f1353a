#pragma once
// The file-system services the add-on calls, with Windows habits: both separators are
// accepted and "a/b/../c" is resolved lexically before the system sees it.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>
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
// GetFileAttributesW answers FILE_ATTRIBUTE_DIRECTORY
bool IsDirectory(const std::u16string& path);
bool DeleteFileW(const char16_t* path);
// One folder level (CreateDirectoryW): false when it exists, its parent is missing or a
// fault is injected for it (with or without the path's trailing separator).
bool CreateDirectoryW(const char16_t* path, void* securityAttributes = nullptr);
// The folder with every missing parent (std::filesystem::create_directories); true when
// the folder exists afterwards. `error` holds the system's reason for a failure; an
// injected fault on the folder or one of its missing parents reads as permission denied.
bool CreateDirectories(const std::u16string& path, std::error_code& error);

// The C runtime's access test: mode 0 asks whether the path exists, 2 write, 4 read and
// 6 read and write access. 0 when granted, -1 otherwise. A path with or without its
// trailing separator is the same path, also for an injected Fault::Access.
int _waccess(const char16_t* path, int mode);
// One folder level; 0 when it was made, -1 otherwise (CreateDirectoryW's rules).
int _wmkdir(const char16_t* path);

// The C runtime's files for a wide path. Text mode makes no line-end translation here;
// null when the file cannot be opened, the path has MAX_PATH characters or more, or a
// fault is injected for the opening.
FILE* _wfopen(const char16_t* path, const char16_t* mode);
// Closes a stream of _wfopen; EOF when what was written could not be flushed.
int fclose(FILE* file);
// The C runtime's wide-character line functions over text in the system code page
// (UTF-8 here). fgetws reads at most count - 1 units, up to and including a line feed;
// null at the end of the file.
char16_t* fgetws(char16_t* buffer, int count, FILE* file);
// EOF when the text cannot be written or a write fault is injected for the stream's path.
int fputws(const char16_t* text, FILE* file);

// The standard library's streams on a wide path; a stream whose opening is faulted
// stays closed.
void OpenFileStream(std::ifstream& stream, const std::u16string& path, std::ios::openmode mode);
void OpenFileStream(std::ofstream& stream, const std::u16string& path, std::ios::openmode mode);

constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing target is replaced at once.
// False when the rename fails or a fault is injected for the source.
bool MoveFileExW(const char16_t* from, const char16_t* to, uint32_t flags);

} // namespace win
