#pragma once
// The archive writer of the exporter, over libzip: files are deflated at kDeflateLevel,
// folders stored, and a backslash in an entry name becomes '/'.
#include <memory>
#include <string>

struct zip;

namespace KVN {

class ZipWriter {
public:
    // libzip would use 9, far slower for little gain on meshes and PNG images.
    static constexpr int kDeflateLevel = 6;

    // A new archive to be written at `path` when closed (an existing file is replaced
    // then); null when it cannot be started.
    static std::unique_ptr<ZipWriter> Create(const std::u16string& path);
    // Unless closed, the archive is given up and nothing is written.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Stores the file's content as it is now (later changes to the file do not reach the
    // archive); a missing or unreadable file adds nothing.
    bool AddFile(const std::u16string& entryName, const std::u16string& sourcePath);
    // The entry "<name>/".
    bool AddFolder(const std::u16string& entryName);
    // Writes the archive; true when it is complete on disk.
    bool Close();

private:
    explicit ZipWriter(zip* archive) : archive_(archive) {}
    zip* archive_;
};

} // namespace KVN
