#include "export/zip_writer.h"

#include "util/string_conv.h"
#include "win/files.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace KVN {
namespace {

constexpr size_t kChunk = 1 << 20;

std::string EntryName(const std::u16string& name) {
    std::string utf8 = WStringToUtf8(name);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    return utf8;
}

// What tells a rewritten file from the one copied before.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

bool StampOf(const std::u16string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(win::SystemPath(path).c_str(), &st) != 0)
        return false;
    stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

bool CopyStream(std::istream& in, const std::string& target) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(kChunk);
    while (in && out) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        out.write(buffer.data(), in.gcount());
    }
    return in.eof() && !in.bad() && out.flush();
}

bool SameContent(std::istream& a, const std::string& copy) {
    std::ifstream b(copy, std::ios::binary);
    std::vector<char> x(kChunk), y(kChunk);
    while (a && b) {
        a.read(x.data(), static_cast<std::streamsize>(x.size()));
        b.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (a.gcount() != b.gcount() || std::memcmp(x.data(), y.data(), static_cast<size_t>(a.gcount())) != 0)
            return false;
    }
    return a.eof() && b.eof() && !a.bad() && !b.bad();
}

} // namespace

struct ZipWriter::Snapshot {
    FileStamp stamp;
    std::string copy;
};

ZipWriter::ZipWriter(zip* archive, std::string scratchFolder)
    : archive_(archive), scratchFolder_(std::move(scratchFolder)) {}

std::unique_ptr<ZipWriter> ZipWriter::Create(const std::u16string& path) {
    std::error_code ec;
    std::string scratch = (std::filesystem::temp_directory_path(ec) / "zorvic-zip-XXXXXX").string();
    if (ec || ::mkdtemp(scratch.data()) == nullptr) {
        spdlog::error("Cannot make a scratch folder for the archive {}", WStringToUtf8(path));
        return nullptr;
    }
    int error = 0;
    zip* archive = zip_open(win::SystemPath(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        spdlog::error("Cannot start the archive {} (libzip error {})", WStringToUtf8(path), error);
        std::filesystem::remove_all(scratch, ec);
        return nullptr;
    }
    return std::unique_ptr<ZipWriter>(new ZipWriter(archive, std::move(scratch)));
}

ZipWriter::~ZipWriter() {
    if (archive_ != nullptr)
        zip_discard(archive_);
    std::error_code ec;
    std::filesystem::remove_all(scratchFolder_, ec);
}

// The copy of the file as it is now: the earlier one when the file is unchanged since.
const ZipWriter::Snapshot* ZipWriter::TakeSnapshot(const std::u16string& sourcePath) {
    FileStamp stamp;
    std::ifstream in;
    win::OpenFileStream(in, sourcePath, std::ios::binary);
    if (!in.is_open() || !StampOf(sourcePath, stamp))
        return nullptr;
    std::unique_ptr<Snapshot>& known = snapshots_[sourcePath];
    if (known && known->stamp == stamp && SameContent(in, known->copy))
        return known.get();
    in.clear();
    in.seekg(0);
    auto taken =
        std::make_unique<Snapshot>(Snapshot{stamp, scratchFolder_ + "/" + std::to_string(++copies_)});
    if (!CopyStream(in, taken->copy))
        return nullptr;
    known = std::move(taken);
    return known.get();
}

bool ZipWriter::AddFile(const std::u16string& entryName, const std::u16string& sourcePath) {
    if (archive_ == nullptr)
        return false;
    const Snapshot* snapshot = TakeSnapshot(sourcePath);
    if (snapshot == nullptr)
        return false;
    zip_source_t* source = zip_source_file(archive_, snapshot->copy.c_str(), 0, 0);
    if (source == nullptr)
        return false;
    zip_int64_t index = zip_file_add(archive_, EntryName(entryName).c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                    kDeflateLevel) == 0;
}

bool ZipWriter::AddFolder(const std::u16string& entryName) {
    return archive_ != nullptr && zip_dir_add(archive_, EntryName(entryName).c_str(), ZIP_FL_ENC_UTF_8) >= 0;
}

bool ZipWriter::Close() {
    if (archive_ == nullptr || givenUp_)
        return false;
    if (zip_close(archive_) != 0) {
        spdlog::error("Cannot write the archive: {}", zip_strerror(archive_));
        return false; // the destructor gives it up
    }
    archive_ = nullptr;
    return true;
}

} // namespace KVN
