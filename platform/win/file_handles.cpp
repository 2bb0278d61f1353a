// Files as kernel handles: CreateFileW and what works on its handles. A handle is an open
// file description of its own, so that its locks (open file description locks) belong to
// the handle, as on Windows, and not to the process.
#include "win/errors.h"
#include "win/faults.h"
#include "win/files.h"
#include "win/journal.h"
#include "win/module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace win {
namespace {

// Per thread, as Windows keeps it. Each failing call sets it, and a success leaves it unchanged.
thread_local uint32_t lastError = ERROR_SUCCESS;

bool Fail(int32_t error) {
    lastError = static_cast<uint32_t>(error);
    return false;
}

HANDLE FailOpen(int32_t error) {
    Fail(error);
    return INVALID_HANDLE_VALUE;
}

// ENOENT is split by whether the parent folder exists. A missing file in an existing folder gives
// ERROR_FILE_NOT_FOUND, and a missing folder gives ERROR_PATH_NOT_FOUND.
int32_t ErrorOf(int error, const std::string& path) {
    switch (error) {
    case ENOENT: {
        std::error_code ec;
        return std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ec)
                   ? ERROR_FILE_NOT_FOUND
                   : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EAGAIN:
        return ERROR_LOCK_VIOLATION;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// The open descriptor and the normalized path it was opened by; the path feeds journal entries and
// error mapping.
struct FileObject {
    int fd;
    std::string path;
};

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

std::map<HANDLE, FileObject>& Handles() {
    static auto* handles = new std::map<HANDLE, FileObject>;
    return *handles;
}

// The handle's file; none for a handle that is not open.
std::optional<FileObject> Find(HANDLE handle) {
    std::lock_guard guard(Lock());
    auto it = Handles().find(handle);
    if (it == Handles().end())
        return std::nullopt;
    return it->second;
}

constexpr uint32_t kFullSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The open flags for the access and the disposition; -1 for what the stand-in does not model.
int OpenFlags(uint32_t access, uint32_t disposition) {
    int flags = 0;
    switch (access) {
    case GENERIC_READ:
        flags = O_RDONLY;
        break;
    case GENERIC_WRITE:
        flags = O_WRONLY;
        break;
    case GENERIC_READ | GENERIC_WRITE:
        flags = O_RDWR;
        break;
    default:
        return -1;
    }
    switch (disposition) {
    case CREATE_NEW:
        return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
        return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
        return flags;
    case OPEN_ALWAYS:
        return flags | O_CREAT;
    default:
        return -1;
    }
}

// The read fault is checked first, and a write fault is checked only if that one does not strike.
bool OpenFaulted(const std::string& path, uint32_t access) {
    return ((access & GENERIC_READ) && FaultInjected(Fault::OpenForRead, path)) ||
           ((access & GENERIC_WRITE) && FaultInjected(Fault::OpenForWrite, path));
}

// For example, OffsetHigh 1 with Offset 0 is byte 4294967296.
off_t OffsetOf(const OVERLAPPED& overlapped) {
    return static_cast<off_t>((static_cast<uint64_t>(overlapped.OffsetHigh) << 32) | overlapped.Offset);
}

} // namespace

uint32_t GetLastError() {
    return lastError;
}

HANDLE CreateFileW(const char16_t* path, uint32_t access, uint32_t shareMode, void*, uint32_t disposition,
                   uint32_t, HANDLE templateFile) {
    const std::u16string_view wide(path ? path : u"");
    const int flags = OpenFlags(access, disposition);
    // An empty path, an unmodeled flag combination, any sharing mode but full sharing, or a
    // template file fails with ERROR_INVALID_PARAMETER.
    if (wide.empty() || flags < 0 || shareMode != kFullSharing || templateFile != nullptr)
        return FailOpen(ERROR_INVALID_PARAMETER);
    // MAX_PATH is compared with the caller's UTF-16 length, before normalization.
    if (wide.size() >= MAX_PATH)
        return FailOpen(ERROR_FILENAME_EXCED_RANGE);
    const std::string p = SystemPath(std::u16string(wide));
    if (OpenFaulted(p, access))
        return FailOpen(ERROR_ACCESS_DENIED);
    std::error_code ec;
    // Read before the open, so that only a newly made file is journaled as created.
    const bool existed = std::filesystem::exists(p, ec);
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return FailOpen(ErrorOf(errno, p));
    struct stat status {};
    // A read-only open of a folder can succeed, so folders are refused here with
    // ERROR_ACCESS_DENIED.
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return FailOpen(ERROR_ACCESS_DENIED);
    }
    if (!existed)
        journal::Append("file", "create file " + p);
    // The handle's address keys the table, and CloseHandle deletes it.
    auto* handle = new char; // a unique address for the handle
    std::lock_guard guard(Lock());
    Handles()[handle] = {fd, p};
    return handle;
}

bool CloseHandle(HANDLE handle) {
    // The entry leaves the table under the lock, but the descriptor is closed after the lock is
    // released.
    int fd = -1;
    {
        std::lock_guard guard(Lock());
        auto it = Handles().find(handle);
        if (it == Handles().end())
            return Fail(ERROR_INVALID_HANDLE);
        fd = it->second.fd;
        Handles().erase(it);
    }
    delete static_cast<char*>(handle);
    return ::close(fd) == 0 || Fail(ERROR_GEN_FAILURE);
}

bool FlushFileBuffers(HANDLE handle) {
    auto file = Find(handle);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    const bool flushed = ::fsync(file->fd) == 0;
    journal::Append("file", (flushed ? "flush " : "flush failed ") + file->path);
    return flushed || Fail(ErrorOf(errno, file->path));
}

bool LockFileEx(HANDLE handle, uint32_t flags, uint32_t reserved, uint32_t bytesLow, uint32_t bytesHigh,
                OVERLAPPED* overlapped) {
    auto file = Find(handle);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    const uint64_t bytes = (static_cast<uint64_t>(bytesHigh) << 32) | bytesLow;
    // A zero length is refused because fcntl would read l_len 0 as reaching to the end of the
    // file.
    if (overlapped == nullptr || reserved != 0 || bytes == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    struct flock lock {};
    lock.l_type = (flags & LOCKFILE_EXCLUSIVE_LOCK) ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = OffsetOf(*overlapped);
    lock.l_len = static_cast<off_t>(bytes);
    // Without LOCKFILE_FAIL_IMMEDIATELY, the call waits until the range is free.
    const int command = (flags & LOCKFILE_FAIL_IMMEDIATELY) ? F_OFD_SETLK : F_OFD_SETLKW;
    if (::fcntl(file->fd, command, &lock) == 0)
        return true;
    // A conflicting lock reports EACCES or EAGAIN, and both give ERROR_LOCK_VIOLATION.
    return Fail(errno == EACCES || errno == EAGAIN ? ERROR_LOCK_VIOLATION : ErrorOf(errno, file->path));
}

size_t LiveFileHandles() {
    std::lock_guard guard(Lock());
    return Handles().size();
}

} // namespace win
