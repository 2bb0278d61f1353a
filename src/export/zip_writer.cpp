/*
 * Writes a ZIP archive through minizip into a part file beside the target path, then flushes it
 * and moves it over the target on Close. Create makes the uniquely named empty part file and opens
 * minizip on it, with file open and close routed through the win layer. AddFile and AddFolder each
 * go through BeginEntry, which refuses repeated names and opens the entry; AddFile then streams
 * the source in chunks. A failure after an entry opened sets spoiled_ and GiveUp sets givenUp_;
 * either makes Close answer false and remove the part file, as the destructor does for an archive
 * never closed.
 */
#include "export/zip_writer.h"

#include "util/string_conv.h"
#include "win/files.h"

#include <fmt/format.h>
#include <minizip/zip.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>

namespace KVN {
namespace {

// Each read moves at most 256 KiB into buffer_, so memory stays flat however large the source file
// is.
constexpr size_t kChunk = 256 * 1024;
// Deflate may grow data that does not compress a little, so entries near the 4 GiB that
// plain ZIP sizes hold are written with zip64 sizes too.
constexpr uint64_t kZip64From = 0xFF000000;
// Bit 11 of an entry's general purpose flags marks its name as UTF-8, the form EntryName produces.
constexpr uLong kUtf8NameFlag = 1 << 11;
// The MS-DOS directory attribute, set in the external attributes of folder entries only; files get
// 0.
constexpr uLong kDosFolderAttribute = 0x10;
constexpr int kMemLevel = 8;

// Example: u"tex\\a.png" becomes "tex/a.png"; every other character passes through unchanged.
std::string EntryName(const std::u16string& name) {
    std::string utf8 = WStringToUtf8(name);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    return utf8;
}

// The archive file goes through the win layer, as every file the add-on writes.
voidpf OpenArchiveFile(voidpf, const void* path, int) {
    // The mode minizip passes is ignored: Create only opens with APPEND_STATUS_CREATE, so "wb"
    // truncates the empty part file MakePartFile left.
    return win::_wfopen(static_cast<const char16_t*>(path), u"wb");
}

int CloseArchiveFile(voidpf, voidpf stream) {
    return win::fclose(static_cast<FILE*>(stream));
}

constexpr uint32_t kShareAll = win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE;

win::HANDLE OpenPartFile(const std::u16string& path, uint32_t disposition) {
    return win::CreateFileW(path.c_str(), win::GENERIC_WRITE, kShareAll, nullptr, disposition,
                            win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A new empty file of a unique name beside `path`; empty when none can be made.
std::u16string MakePartFile(const std::u16string& path) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A dot and 8 hexadecimal digits of a random 32-bit value are appended, e.g.
        // "out.zorvia.0a1b2c3d"; CREATE_NEW fails on an existing file, so the create itself claims
        // the name.
        std::u16string part = path + Utf8ToWString(fmt::format(".{:08x}", random()));
        win::HANDLE file = OpenPartFile(part, win::CREATE_NEW);
        if (file != win::INVALID_HANDLE_VALUE) {
            win::CloseHandle(file);
            return part;
        }
        // Only a name clash earns another try; any other error stops at once, and 16 clashes in a
        // row also answer empty.
        if (win::GetLastError() != static_cast<uint32_t>(win::ERROR_FILE_EXISTS))
            break;
    }
    return {};
}

// What was written of the file is on the disk, so that a power loss after the archive
// replaced an earlier one cannot leave a truncated archive in its place.
bool FlushToDisk(const std::u16string& path) {
    // A second handle is opened for the flush because Finish already closed minizip's own FILE.
    win::HANDLE file = OpenPartFile(path, win::OPEN_EXISTING);
    if (file == win::INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = win::FlushFileBuffers(file);
    win::CloseHandle(file);
    return flushed;
}

void RemoveFile(const std::u16string& path) {
    win::DeleteFileW(path.c_str());
}

std::time_t TimeOf(const win::FILETIME& time) {
    constexpr uint64_t kStepsPerSecond = 10000000, kSecondsFrom1601To1970 = 11644473600;
    // FILETIME counts 100-nanosecond steps since 1601: 116444736000000000 steps is 11644473600
    // seconds, which the subtraction turns into 0, the 1970 epoch.
    const uint64_t steps = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return static_cast<std::time_t>(steps / kStepsPerSecond) -
           static_cast<std::time_t>(kSecondsFrom1601To1970);
}

zip_fileinfo FileInfoAt(std::time_t time, uLong attributes) {
    std::tm local{};
    localtime_r(&time, &local);
    zip_fileinfo info{};
    // Local time, since ZIP entry times carry no time zone; tm_mon stays 0-based and tm_year
    // becomes the full year.
    info.tmz_date = {static_cast<uInt>(local.tm_sec),  static_cast<uInt>(local.tm_min),
                     static_cast<uInt>(local.tm_hour), static_cast<uInt>(local.tm_mday),
                     static_cast<uInt>(local.tm_mon),  static_cast<uInt>(local.tm_year + 1900)};
    info.external_fa = attributes;
    return info;
}

} // namespace

struct ZipWriter::EntryInfo {
    zip_fileinfo file;
    int method;
    bool zip64;
};

ZipWriter::ZipWriter(void* archive, std::u16string path, std::u16string partPath)
    : archive_(archive), path_(std::move(path)), partPath_(std::move(partPath)) {}

std::unique_ptr<ZipWriter> ZipWriter::Create(const std::u16string& path) {
    std::u16string partPath = MakePartFile(path);
    zlib_filefunc64_def files;
    fill_fopen64_filefunc(&files);
    files.zopen64_file = OpenArchiveFile;
    files.zclose_file = CloseArchiveFile;
    zipFile archive =
        partPath.empty() ? nullptr : zipOpen2_64(partPath.c_str(), APPEND_STATUS_CREATE, nullptr, &files);
    if (archive == nullptr) {
        spdlog::error("Cannot start the archive {}", WStringToUtf8(path));
        if (!partPath.empty())
            RemoveFile(partPath);
        return nullptr;
    }
    return std::unique_ptr<ZipWriter>(new ZipWriter(archive, path, std::move(partPath)));
}

ZipWriter::~ZipWriter() {
    if (archive_ != nullptr) {
        zipClose(archive_, nullptr);
        RemoveFile(partPath_);
    }
}

bool ZipWriter::Spoil() {
    spdlog::error("The archive {} lost an entry half written", WStringToUtf8(path_));
    spoiled_ = true;
    return false;
}

bool ZipWriter::BeginEntry(const std::string& name, const EntryInfo& info) {
    // The duplicate test comes before the entry opens, so a repeated name answers false without
    // spoiling the archive, while a failed open spoils it.
    if (archive_ == nullptr || spoiled_ || !nameHashes_.insert(std::hash<std::string>{}(name)).second)
        return false;
    const int level = info.method == Z_DEFLATED ? kDeflateLevel : 0;
    // -MAX_WBITS selects raw deflate without a zlib header, the form ZIP entries hold.
    if (zipOpenNewFileInZip4_64(archive_, name.c_str(), &info.file, nullptr, 0, nullptr, 0, nullptr,
                                info.method, level, 0, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY, nullptr, 0,
                                0, kUtf8NameFlag, info.zip64 ? 1 : 0) != ZIP_OK)
        return Spoil();
    return true;
}

bool ZipWriter::StreamEntry(std::istream& in, bool zip64) {
    buffer_.resize(kChunk);
    uint64_t total = 0;
    while (in) {
        in.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        const auto n = static_cast<unsigned>(in.gcount());
        total += n;
        // A file grown past the plain ZIP sizes since it was measured.
        if (!zip64 && total >= kZip64From)
            return false;
        if (n > 0 && zipWriteInFileInZip(archive_, buffer_.data(), n) != ZIP_OK)
            return false;
    }
    // The loop ends when a read fails; only eof without badbit is a full read, and only then is
    // the entry closed. A false answer leaves the entry open, which AddFile turns into a spoiled
    // archive.
    return in.eof() && !in.bad() && zipCloseFileInZip(archive_) == ZIP_OK;
}

bool ZipWriter::AddFile(const std::u16string& entryName, const std::u16string& sourcePath) {
    std::ifstream in;
    win::OpenFileStream(in, sourcePath, std::ios::binary);
    win::WIN32_FILE_ATTRIBUTE_DATA file;
    constexpr uint32_t kNoFile = win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE;
    if (!in.is_open() || !win::GetFileAttributesExW(sourcePath.c_str(), win::GetFileExInfoStandard, &file) ||
        (file.dwFileAttributes & kNoFile) != 0)
        return false;
    const uint64_t size = (uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow;
    // Measured before reading: 4,278,190,080 bytes (0xFF000000) or more get zip64 sizes,
    // 4,000,000,000 bytes do not, and StreamEntry stops if the file then reads past the limit.
    const bool zip64 = size >= kZip64From;
    if (!BeginEntry(EntryName(entryName), {FileInfoAt(TimeOf(file.ftLastWriteTime), 0), Z_DEFLATED, zip64}))
        return false;
    // Spoil runs only when streaming failed, and makes the call answer false.
    return StreamEntry(in, zip64) || Spoil();
}

bool ZipWriter::AddFolder(const std::u16string& entryName) {
    std::string name = EntryName(entryName);
    if (!name.ends_with('/'))
        name += '/';
    if (!BeginEntry(name, {FileInfoAt(std::time(nullptr), kDosFolderAttribute), 0, false}))
        return false;
    return zipCloseFileInZip(archive_) == ZIP_OK || Spoil();
}

// Closes the archive file; true when all of it was written.
bool ZipWriter::Finish() {
    // zipClose runs even on a spoiled or given-up archive so its file closes; archive_ is cleared
    // so the destructor does not close it again.
    const bool written = zipClose(archive_, nullptr) == ZIP_OK;
    archive_ = nullptr;
    return written && !givenUp_ && !spoiled_;
}

bool ZipWriter::Close() {
    if (archive_ == nullptr)
        return false;
    // Finish closes minizip's file, FlushToDisk forces its bytes to disk, and only then does the
    // write-through move replace the target.
    if (Finish() && FlushToDisk(partPath_) &&
        win::MoveFileExW(partPath_.c_str(), path_.c_str(),
                         win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_WRITE_THROUGH))
        return true;
    if (!givenUp_)
        spdlog::error("Cannot write the archive {}", WStringToUtf8(path_));
    // Removed on every failure; after a successful move no file is left at partPath_.
    RemoveFile(partPath_);
    return false;
}

} // namespace KVN
