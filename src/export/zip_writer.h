#pragma once
// The archive writer of the exporter, over libzip: files are deflated at kDeflateLevel,
// folders stored, and a backslash in an entry name becomes '/'.
#include <map>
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
    // The archive lacks an entry it must have: Close writes nothing and answers false.
    void GiveUp() { givenUp_ = true; }
    // Writes the archive; true when it is complete on disk.
    bool Close();

private:
    struct Snapshot;
    ZipWriter(zip* archive, std::string scratchFolder);
    const Snapshot* TakeSnapshot(const std::u16string& sourcePath);

    zip* archive_;
    bool givenUp_ = false;
    // libzip reads its sources only when the archive is closed, so each added file is
    // copied here as it is when added; a file added again unchanged shares its copy.
    std::string scratchFolder_;
    std::map<std::u16string, std::unique_ptr<Snapshot>> snapshots_;
    size_t copies_ = 0;
};

} // namespace KVN
