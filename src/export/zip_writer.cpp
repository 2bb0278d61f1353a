#include "export/zip_writer.h"

#include "util/string_conv.h"
#include "win/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <minizip/zip.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace KVN {
namespace {

constexpr size_t kChunk = 256 * 1024;
// Deflate may grow data that does not compress a little, so entries near the 4 GiB that
// plain ZIP sizes hold are written with zip64 sizes too.
constexpr uint64_t kZip64From = 0xFF000000;
constexpr uLong kUtf8NameFlag = 1 << 11;
constexpr uLong kDosFolderAttribute = 0x10;
constexpr int kMemLevel = 8;

std::string EntryName(const std::u16string& name) {
    std::string utf8 = WStringToUtf8(name);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    return utf8;
}

// The archive file goes through the win layer, as every file the add-on writes.
voidpf OpenArchiveFile(voidpf, const void* path, int) {
    return win::_wfopen(static_cast<const char16_t*>(path), u"wb");
}

int CloseArchiveFile(voidpf, voidpf stream) {
    return win::fclose(static_cast<FILE*>(stream));
}

// A new empty file of a unique name beside `path`, made as any new file (mkstemp's would
// be private to us); empty when none can be made.
std::u16string MakePartFile(const std::u16string& path) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string part = fmt::format("{}.{:08x}", win::SystemPath(path), random());
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return Utf8ToWString(part);
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

void RemoveFile(const std::u16string& path) {
    std::error_code ec;
    std::filesystem::remove(win::SystemPath(path), ec);
}

zip_fileinfo FileInfoAt(std::time_t time, uLong attributes) {
    std::tm local{};
    localtime_r(&time, &local);
    zip_fileinfo info{};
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
    if (archive_ == nullptr || spoiled_ || !nameHashes_.insert(std::hash<std::string>{}(name)).second)
        return false;
    const int level = info.method == Z_DEFLATED ? kDeflateLevel : 0;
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
    return in.eof() && !in.bad() && zipCloseFileInZip(archive_) == ZIP_OK;
}

bool ZipWriter::AddFile(const std::u16string& entryName, const std::u16string& sourcePath) {
    std::ifstream in;
    win::OpenFileStream(in, sourcePath, std::ios::binary);
    struct stat st {};
    if (!in.is_open() || ::stat(win::SystemPath(sourcePath).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const bool zip64 = static_cast<uint64_t>(st.st_size) >= kZip64From;
    if (!BeginEntry(EntryName(entryName), {FileInfoAt(st.st_mtime, 0), Z_DEFLATED, zip64}))
        return false;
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
    const bool written = zipClose(archive_, nullptr) == ZIP_OK;
    archive_ = nullptr;
    return written && !givenUp_ && !spoiled_;
}

bool ZipWriter::Close() {
    if (archive_ == nullptr)
        return false;
    if (Finish() && std::rename(win::SystemPath(partPath_).c_str(), win::SystemPath(path_).c_str()) == 0)
        return true;
    if (!givenUp_)
        spdlog::error("Cannot write the archive {}", WStringToUtf8(path_));
    RemoveFile(partPath_);
    return false;
}

} // namespace KVN
