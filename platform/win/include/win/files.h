#pragma once
// The file-system services the add-on calls, with Windows habits: both separators are
// accepted and "a/b/../c" is resolved lexically before the system sees it.
#include "win/errors.h"

#include <cstddef>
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
constexpr uint32_t MOVEFILE_WRITE_THROUGH = 0x8;
// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing target is replaced at once.
// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk (the folders of both
// names are synced). False when the rename fails or a fault is injected for the source.
bool MoveFileExW(const char16_t* from, const char16_t* to, uint32_t flags);

// What GetFileAttributesExW tells of a file or folder.
struct FILETIME {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};
struct WIN32_FILE_ATTRIBUTE_DATA {
    uint32_t dwFileAttributes = 0;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    uint32_t nFileSizeHigh = 0;
    uint32_t nFileSizeLow = 0;
};
constexpr int GetFileExInfoStandard = 0;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
// A pipe, socket or device: none of them is a file to read whole.
constexpr uint32_t FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
// False when the path names nothing.
bool GetFileAttributesExW(const char16_t* path, int infoLevel, WIN32_FILE_ATTRIBUTE_DATA* data);

// Open files as kernel handles. Every handle is opened fully shared
// (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE): the stand-in refuses any other
// share mode and any access but read and write (ERROR_INVALID_PARAMETER), so that no caller
// relies on a sharing rule it would not enforce; LockFileEx keeps other handles out.
using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t{0});
constexpr uint32_t GENERIC_READ = 0x80000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;
constexpr uint32_t FILE_SHARE_READ = 0x1;
constexpr uint32_t FILE_SHARE_WRITE = 0x2;
constexpr uint32_t FILE_SHARE_DELETE = 0x4;
constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t LOCKFILE_FAIL_IMMEDIATELY = 0x1;
constexpr uint32_t LOCKFILE_EXCLUSIVE_LOCK = 0x2;

// With a handle: the file position to lock at.
struct OVERLAPPED {
    uintptr_t Internal = 0;
    uintptr_t InternalHigh = 0;
    uint32_t Offset = 0;
    uint32_t OffsetHigh = 0;
    void* hEvent = nullptr;
};

// INVALID_HANDLE_VALUE when the file cannot be opened or made (GetLastError says why: a
// CREATE_NEW file that exists is ERROR_FILE_EXISTS), the path has MAX_PATH characters or
// more, it names a folder, or a fault is injected for the opening. A file made is journaled.
HANDLE CreateFileW(const char16_t* path, uint32_t access, uint32_t shareMode, void* securityAttributes,
                   uint32_t creationDisposition, uint32_t flagsAndAttributes, HANDLE templateFile);
// Releases the handle's locks; false for a handle that is not open.
bool CloseHandle(HANDLE handle);
// Returns once what was written through any handle of the file is on the disk (fsync).
bool FlushFileBuffers(HANDLE file);
// Locks bytes from the overlapped's offset for this handle until it is closed or the
// process ends; a lock another handle holds, also of this process, makes it wait or, with
// LOCKFILE_FAIL_IMMEDIATELY, fail with ERROR_LOCK_VIOLATION.
bool LockFileEx(HANDLE file, uint32_t flags, uint32_t reserved, uint32_t bytesLow, uint32_t bytesHigh,
                OVERLAPPED* overlapped);
// Handles opened and not yet closed, for the tests' leak checks.
size_t LiveFileHandles();

} // namespace win
