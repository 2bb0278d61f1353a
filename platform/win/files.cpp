/*
 * Implements Windows-style file and folder calls over POSIX paths. Wide paths are turned into
 * UTF-8 and normalized by SystemPath, injected faults are consulted before acting, and results go
 * to the journal under "file". FindFiles lists a folder in name order, which a per-folder listing
 * order can rearrange. _wfopen records each stream's path so later writes can be faulted. A write
 * fault on a write-only open hands out /dev/full, so the file exists but writes fail. One leaked
 * mutex guards the listing orders and the stream paths.
 */
#include "win/files.h"

#include "win/codepage.h"
#include "win/faults.h"
#include "win/journal.h"
#include "win/module.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;

namespace win {
namespace {

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

// For each normalized folder, the names to list first, in that order.
std::map<std::string, std::vector<std::string>>& Orders() {
    static auto* orders = new std::map<std::string, std::vector<std::string>>;
    return *orders;
}

// Returns a copy, so the sort in FindFiles runs without the lock.
std::vector<std::string> OrderFor(const std::string& folder) {
    std::lock_guard guard(Lock());
    auto it = Orders().find(NormalizePath(folder));
    return it == Orders().end() ? std::vector<std::string>{} : it->second;
}

// The folder's entries but "." and "..", each with whether it is a folder (a link counts as
// what it points to). Add-ons search their folders in every pass, so the listing costs only
// the system's own directory calls: an entry's type comes with it, and only a link or an
// entry of unknown type is looked up by itself. No listing when the path is no folder.
std::optional<std::vector<std::pair<std::string, bool>>> ListFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::pair<std::string, bool>> found;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        // A link that cannot be followed counts as no folder.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            isFolder = stat((folder + "/" + name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        found.emplace_back(std::move(name), isFolder);
    }
    closedir(dir);
    return found;
}

// The folder's entries are on the disk.
bool SyncFolder(const std::string& folder) {
    // Fsyncing a folder opened read-only makes a rename's change to its entries durable.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool SyncFoldersOf(const std::string& source, const std::string& target) {
    const std::string from = fs::path(source).parent_path().string();
    const std::string to = fs::path(target).parent_path().string();
    // The target's folder is synced first, and the source's only when it differs. An empty parent
    // (a bare name) means the current folder.
    return SyncFolder(to.empty() ? "." : to) && (from == to || SyncFolder(from.empty() ? "." : from));
}

// 100 ns steps since 1601, as Windows counts file times.
FILETIME FileTimeOf(const timespec& time) {
    constexpr uint64_t kUnixEpoch = 116444736000000000ULL;
    // For example, tv_sec 1 and tv_nsec 500 give kUnixEpoch + 10000005. Parts below 100 ns are
    // dropped.
    const uint64_t ticks = kUnixEpoch + static_cast<uint64_t>(time.tv_sec) * 10000000ULL +
                           static_cast<uint64_t>(time.tv_nsec) / 100;
    return {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

} // namespace

// Backslashes become slashes, and empty and "." parts drop. ".." removes the previous part; at the
// root an extra ".." is dropped, and in a relative path it stays. For example, "a\b\..\..\..\c/"
// gives "../c/", "/.." gives "/" and "" gives ".".
std::string NormalizePath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    bool absolute = !p.empty() && p.front() == '/';
    bool trailing = p.size() > 1 && p.back() == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    // With <=, the text after the last separator is still visited; it is empty when the path ends
    // with one.
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string part = p.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    if (trailing && !parts.empty()) out += '/';
    return out.empty() ? (absolute ? "/" : ".") : out;
}

std::string SystemPath(const std::u16string& path) { return NormalizePath(Utf16ToUtf8(path)); }

std::vector<FindEntry> FindFiles(const std::u16string& pattern) {
    std::string p = Utf16ToUtf8(pattern);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.ends_with("/*")) return {};
    std::string folder = NormalizePath(p.substr(0, p.size() - 2));
    auto listed = ListFolder(folder);
    if (!listed) return {};
    std::vector<std::pair<std::string, bool>>& found = *listed;
    // Names are sorted first, then stable-sorted by their rank in the listing order. Named entries
    // come first in the given order, and the rest keep name order. For example, b, a, c with order
    // {"c"} lists c, a, b.
    std::sort(found.begin(), found.end());
    std::vector<std::string> first = OrderFor(folder);
    std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
        auto rank = [&](const std::string& n) {
            auto it = std::find(first.begin(), first.end(), n);
            return it == first.end() ? first.size() : static_cast<size_t>(it - first.begin());
        };
        return rank(a.first) < rank(b.first);
    });

    // "." and ".." always lead the result and are reported as folders.
    std::vector<FindEntry> out{{u".", true}, {u"..", true}};
    for (const auto& [name, dir] : found) out.push_back({Utf8ToUtf16(name), dir});
    return out;
}

void SetListingOrder(const std::string& folder, const std::vector<std::string>& namesFirst) {
    std::lock_guard guard(Lock());
    Orders()[NormalizePath(folder)] = namesFirst;
}

void ClearListingOrders() {
    std::lock_guard guard(Lock());
    Orders().clear();
}

bool PathExists(const std::u16string& path) {
    std::error_code ec;
    return fs::exists(SystemPath(path), ec);
}

bool IsDirectory(const std::u16string& path) {
    std::error_code ec;
    return fs::is_directory(SystemPath(path), ec);
}

bool DeleteFileW(const char16_t* path) {
    std::string p = SystemPath(path ? path : u"");
    std::error_code ec;
    // Only regular files are removed. A folder or a missing path fails, and every attempt is
    // journaled.
    bool removed = fs::is_regular_file(p, ec) && fs::remove(p, ec);
    journal::Append("file", (removed ? "delete " : "delete failed ") + p);
    return removed;
}

bool MoveFileExW(const char16_t* from, const char16_t* to, uint32_t flags) {
    std::string source = SystemPath(from ? from : u"");
    std::string target = SystemPath(to ? to : u"");
    std::error_code ec;
    bool moved = false;
    // Without MOVEFILE_REPLACE_EXISTING an existing target refuses the move. A Rename fault on the
    // source refuses it before anything changes.
    bool allowed = (flags & MOVEFILE_REPLACE_EXISTING) || !fs::exists(target, ec);
    if (allowed && !FaultInjected(Fault::Rename, source)) {
        fs::rename(source, target, ec);
        // With MOVEFILE_WRITE_THROUGH the move counts as done only once the folders are synced. A
        // failed sync reports false even though the rename took place.
        moved = !ec && ((flags & MOVEFILE_WRITE_THROUGH) == 0 || SyncFoldersOf(source, target));
    }
    journal::Append("file", (moved ? "move " : "move failed ") + source + " -> " + target +
                                ((flags & MOVEFILE_WRITE_THROUGH) ? " (write-through)" : ""));
    return moved;
}

bool GetFileAttributesExW(const char16_t* path, int infoLevel, WIN32_FILE_ATTRIBUTE_DATA* data) {
    struct stat status {};
    const std::string p = SystemPath(path ? path : u"");
    // Only the standard info level is served, and stat follows links.
    if (infoLevel != GetFileExInfoStandard || data == nullptr || ::stat(p.c_str(), &status) != 0)
        return false;
    *data = {};
    // Anything that is neither a folder nor a regular file is reported as a device.
    data->dwFileAttributes = S_ISDIR(status.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                             : S_ISREG(status.st_mode) ? FILE_ATTRIBUTE_NORMAL
                                                       : FILE_ATTRIBUTE_DEVICE;
    const auto size = static_cast<uint64_t>(status.st_size);
    data->nFileSizeHigh = static_cast<uint32_t>(size >> 32);
    data->nFileSizeLow = static_cast<uint32_t>(size);
    data->ftLastWriteTime = FileTimeOf(status.st_mtim);
    data->ftLastAccessTime = FileTimeOf(status.st_atim);
    // POSIX stat gives no creation time, so the status-change time is reported in its place.
    data->ftCreationTime = FileTimeOf(status.st_ctim);
    return true;
}

} // namespace win

namespace win {
namespace {

// 'w', 'a' or '+' means writing, and 'r' or '+' means reading. So "r+" counts as both, and
// WritesOnly is false for it.
bool Writes(std::u16string_view mode) {
    return mode.find_first_of(u"wa+") != std::u16string_view::npos;
}
bool Reads(std::u16string_view mode) {
    return mode.find_first_of(u"r+") != std::u16string_view::npos;
}

// The paths of the streams _wfopen opened, for the write faults.
std::map<FILE*, std::string>& StreamPaths() {
    static auto* paths = new std::map<FILE*, std::string>;
    return *paths;
}

// A stream with no record gives an empty path.
std::string StreamPath(FILE* file) {
    std::lock_guard guard(Lock());
    auto it = StreamPaths().find(file);
    return it == StreamPaths().end() ? std::string() : it->second;
}

bool WritesOnly(std::u16string_view mode) {
    return Writes(mode) && !Reads(mode);
}

constexpr const char* kFullDevice = "/dev/full";

// A write fault on a stream opened only for writing: the disk is full.
bool FullDisk(const std::string& path) {
    // Uses FaultStrikesNow, so deciding to open the full device spends no count and journals only
    // the disk-full entry.
    if (!FaultStrikesNow(Fault::Write, path))
        return false;
    journal::Append("file", "disk full (injected) " + path);
    return true;
}

// The file is made as the mode says; what is written goes nowhere and fails.
FILE* OnFullDisk(const std::string& path, const std::string& mode) {
    // Opening once with the caller's mode creates or truncates the file as usual. The returned
    // stream is on /dev/full, whose writes fail with ENOSPC.
    FILE* made = std::fopen(path.c_str(), mode.c_str());
    if (made == nullptr)
        return nullptr;
    std::fclose(made);
    return std::fopen(kFullDevice, "w");
}

bool OpenFaulted(const std::string& path, bool reads, bool writes) {
    return (reads && FaultInjected(Fault::OpenForRead, path)) ||
           (writes && FaultInjected(Fault::OpenForWrite, path));
}

// Length of the UTF-8 sequence that starts with this byte; 1 for a stray byte, which
// then decodes to U+FFFD.
int SequenceLength(unsigned char lead) {
    // F0..FF claims four bytes, E0..EF three and C0..DF two. ASCII and continuation bytes claim
    // one.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The next character's UTF-8 bytes; empty at the end of the file.
std::string ReadCharacter(FILE* file) {
    int c = std::fgetc(file);
    if (c == EOF) return {};
    std::string bytes(1, static_cast<char>(c));
    for (int n = SequenceLength(static_cast<unsigned char>(c)); n > 1; --n) {
        int next = std::fgetc(file);
        if (next == EOF) break;
        // A byte that does not continue the sequence is pushed back to start the next character.
        // The short sequence then decodes to U+FFFD.
        if ((next & 0xC0) != 0x80) {
            std::ungetc(next, file);
            break;
        }
        bytes.push_back(static_cast<char>(next));
    }
    return bytes;
}

// A folder named with or without its trailing separator is the same folder.
std::string FolderPath(const char16_t* path) {
    std::string p = SystemPath(path ? path : u"");
    // "/" itself keeps its slash, so "/a/b/" and "/a/b" are checked and journaled alike.
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

} // namespace

bool CreateDirectoryW(const char16_t* path, void*) {
    std::string p = FolderPath(path);
    if (FaultInjected(Fault::CreateFolder, p)) return false;
    std::error_code ec;
    // create_directory fails when the parent is missing and returns false when the folder already
    // exists; both are journaled as failed.
    bool made = !p.empty() && fs::create_directory(p, ec);
    journal::Append("file", (made ? "create folder " : "create folder failed ") + p);
    return made;
}

bool CreateDirectories(const std::u16string& path, std::error_code& error) {
    error.clear();
    fs::path p = SystemPath(path);
    if (p.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // Walks up from the full path through each level that does not exist yet. A CreateFolder fault
    // on any folder that would be made refuses the call before anything is created.
    for (fs::path level = p; !level.empty() && !fs::exists(level, error); level = level.parent_path()) {
        if (FaultInjected(Fault::CreateFolder, level.string())) {
            error = std::make_error_code(std::errc::permission_denied);
            return false;
        }
        // The root is its own parent, so the walk ends there.
        if (level == level.parent_path())
            break;
    }
    // create_directories returns false when nothing new was made, so an existing folder still
    // counts as made.
    bool made = (fs::create_directories(p, error) || fs::is_directory(p));
    journal::Append("file", (made ? "create folders " : "create folders failed ") + p.string());
    return made && !error;
}

FILE* _wfopen(const char16_t* path, const char16_t* mode) {
    std::string p = SystemPath(path ? path : u"");
    std::u16string m = mode ? mode : u"";
    std::string narrowMode = Utf16ToUtf8(m);
    // A 't' for text mode is removed, so "rt" opens as "r".
    narrowMode.erase(std::remove(narrowMode.begin(), narrowMode.end(), 't'), narrowMode.end());
    // MAX_PATH is compared with the caller's UTF-16 length, before normalization.
    if (std::u16string_view(path ? path : u"").size() >= MAX_PATH)
        return nullptr;
    if (OpenFaulted(p, Reads(m), Writes(m)))
        return nullptr;
    // Only a write-only mode whose write fault strikes now gets the full-disk stream. "r+" and
    // "a+" open normally.
    FILE* file =
        WritesOnly(m) && FullDisk(p) ? OnFullDisk(p, narrowMode) : std::fopen(p.c_str(), narrowMode.c_str());
    if (file) {
        std::lock_guard guard(Lock());
        // fputws matches write faults by this path, and fclose drops it.
        StreamPaths()[file] = p;
    }
    return file;
}

int fclose(FILE* file) {
    if (file == nullptr)
        return EOF;
    {
        std::lock_guard guard(Lock());
        // Erased before the stream closes, because a later open may receive the same FILE*
        // address.
        StreamPaths().erase(file);
    }
    return std::fclose(file);
}

// Reads whole UTF-8 characters, each giving one or two UTF-16 units. It stops at count-1 units,
// after a newline, or at the end of the file, and returns nullptr when nothing was read. For
// example, with count 3 and one unit stored, an emoji needs two units in one free slot, so the
// position is rewound.
char16_t* fgetws(char16_t* buffer, int count, FILE* file) {
    if (buffer == nullptr || count <= 0 || file == nullptr) return nullptr;
    int used = 0;
    while (used < count - 1) {
        long before = std::ftell(file);
        std::string bytes = ReadCharacter(file);
        if (bytes.empty()) break;
        std::u16string unit = Utf8ToUtf16(bytes);
        if (used + static_cast<int>(unit.size()) > count - 1) {
            std::fseek(file, before, SEEK_SET); // left for the next read, as a surrogate pair is not split
            break;
        }
        for (char16_t u : unit) buffer[used++] = u;
        if (unit == u"\n") break;
    }
    buffer[used] = 0;
    return used == 0 ? nullptr : buffer;
}

int fputws(const char16_t* text, FILE* file) {
    if (text == nullptr || file == nullptr)
        return EOF;
    // Checked on every call, so a counted write fault spends one count per write.
    if (FaultInjected(Fault::Write, StreamPath(file)))
        return EOF;
    // fputs gives a negative value on failure. Success is reported as 0, whatever fputs returned.
    return std::fputs(Utf16ToUtf8(text).c_str(), file) < 0 ? EOF : 0;
}

void OpenFileStream(std::ifstream& stream, const std::u16string& path, std::ios::openmode mode) {
    std::string p = SystemPath(path);
    // On a read fault the stream stays closed, so the caller sees a failed open.
    if (!FaultInjected(Fault::OpenForRead, p)) stream.open(p, mode | std::ios::in);
}

void OpenFileStream(std::ofstream& stream, const std::u16string& path, std::ios::openmode mode) {
    std::string p = SystemPath(path);
    if (FaultInjected(Fault::OpenForWrite, p))
        return;
    // Only an open without ios::in can be sent to the full device.
    if ((mode & std::ios::in) == 0 && FullDisk(p)) {
        std::ofstream(p, mode | std::ios::out).close(); // the file is made, as on a full disk
        stream.open(kFullDevice, std::ios::out | std::ios::binary);
        return;
    }
    stream.open(p, mode | std::ios::out);
}

} // namespace win

namespace win {

int _waccess(const char16_t* path, int mode) {
    std::string p = FolderPath(path);
    std::error_code ec;
    // Mode 0 asks only whether the path exists and is never faulted. Other modes fail only under
    // an Access fault, and permissions are not checked.
    bool granted = fs::exists(p, ec) && (mode == 0 || !FaultInjected(Fault::Access, p));
    journal::Append("file", "access " + std::to_string(mode) + (granted ? " " : " denied ") + p);
    return granted ? 0 : -1;
}

int _wmkdir(const char16_t* path) {
    // Reports CreateDirectoryW's result as 0 for success and -1 for failure.
    return CreateDirectoryW(path) ? 0 : -1;
}

} // namespace win
