#include "export/zip_writer.h"

#include "util/string_conv.h"
#include "win/files.h"

#include <spdlog/spdlog.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace KVN {
namespace {

std::string EntryName(const std::u16string& name) {
    std::string utf8 = WStringToUtf8(name);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    return utf8;
}

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<char, FreeBlock>;

// The file's bytes now, in a block of malloc's (libzip frees it once written): libzip reads
// its sources only when the archive is closed, and by then the file may have been rewritten.
bool ReadWhole(const std::u16string& path, Block& bytes, size_t& size) {
    std::ifstream in;
    win::OpenFileStream(in, path, std::ios::binary | std::ios::ate);
    if (!in.is_open())
        return false;
    std::streamoff end = in.tellg();
    if (end < 0)
        return false;
    size = static_cast<size_t>(end);
    bytes.reset(static_cast<char*>(std::malloc(std::max<size_t>(size, 1))));
    if (!bytes)
        return false;
    in.seekg(0);
    return static_cast<bool>(in.read(bytes.get(), static_cast<std::streamsize>(size)));
}

} // namespace

std::unique_ptr<ZipWriter> ZipWriter::Create(const std::u16string& path) {
    int error = 0;
    zip* archive = zip_open(win::SystemPath(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        spdlog::error("Cannot start the archive {} (libzip error {})", WStringToUtf8(path), error);
        return nullptr;
    }
    return std::unique_ptr<ZipWriter>(new ZipWriter(archive));
}

ZipWriter::~ZipWriter() {
    if (archive_ != nullptr)
        zip_discard(archive_);
}

bool ZipWriter::AddFile(const std::u16string& entryName, const std::u16string& sourcePath) {
    Block bytes;
    size_t size = 0;
    if (archive_ == nullptr || !ReadWhole(sourcePath, bytes, size))
        return false;
    zip_source_t* source = zip_source_buffer(archive_, bytes.get(), size, 1);
    if (source == nullptr)
        return false;
    bytes.release(); // the source owns it now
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
    if (archive_ == nullptr)
        return false;
    if (zip_close(archive_) != 0) {
        spdlog::error("Cannot write the archive: {}", zip_strerror(archive_));
        return false; // the destructor gives it up
    }
    archive_ = nullptr;
    return true;
}

} // namespace KVN
