#pragma once
// The archive writer of the exporter: each entry is streamed into the archive as it is
// added, files deflated at kDeflateLevel, folders stored, and a backslash in an entry name
// becomes '/'. The archive grows in a file of its own beside the path and replaces what is
// at the path only when closed, once it is on the disk.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace KVN {

class ZipWriter {
public:
    // 9 is far slower for little gain on meshes and PNG images.
    static constexpr int kDeflateLevel = 6;

    // A new archive to be written at `path` when closed (an existing file is replaced
    // then); null when it cannot be started.
    static std::unique_ptr<ZipWriter> Create(const std::u16string& path);
    // Unless closed, the archive is given up and nothing is written.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Stores the file's content as it is now; a missing or unreadable file, or a name
    // already in the archive, adds nothing. A read or write error once the entry has begun
    // spoils the archive: Close then writes nothing.
    bool AddFile(const std::u16string& entryName, const std::u16string& sourcePath);
    // The entry "<name>/".
    bool AddFolder(const std::u16string& entryName);
    // The archive lacks an entry it must have: Close writes nothing and answers false.
    void GiveUp() { givenUp_ = true; }
    // Puts the archive in place; true when it is complete on disk.
    bool Close();

private:
    struct EntryInfo;
    ZipWriter(void* archive, std::u16string path, std::u16string partPath);
    bool BeginEntry(const std::string& name, const EntryInfo& info);
    bool StreamEntry(std::istream& in, bool zip64);
    bool Spoil();
    bool Finish();

    void* archive_;
    std::u16string path_;
    std::u16string partPath_;
    bool givenUp_ = false;
    bool spoiled_ = false;
    // Hashes of the entry names, not the names: far less memory in an archive of thousands
    // of entries, and two names sharing a 64-bit hash are not to be expected.
    std::unordered_set<uint64_t> nameHashes_;
    std::vector<char> buffer_;
};

} // namespace KVN
