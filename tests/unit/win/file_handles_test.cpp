// Files as kernel handles in the win layer: opening, locks, flushes, write-through moves.
#include "win/faults.h"
#include "win/files.h"
#include "win/journal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// All three share modes are passed by default because the NotShared case shows that a share of 0
// is refused with ERROR_INVALID_PARAMETER rather than honoured.
constexpr uint32_t kShared = win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE;
constexpr uint32_t kReadWrite = win::GENERIC_READ | win::GENERIC_WRITE;

class FileHandles : public ::testing::Test {
protected:
    // Each test gets its own folder from mkdtemp, which fills in the XXXXXX of the pattern in
    // place. It starts with no faults, an empty journal, a five-byte there.txt and an empty sub
    // folder.
    FileHandles() {
        std::string pattern = (fs::temp_directory_path() / "zorvic-handles-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        win::ClearFaults();
        journal::Clear();
        std::ofstream(folder / "there.txt") << "there";
        fs::create_directory(folder / "sub");
    }
    // Faults are cleared again so none outlive the test. The handle count check runs last, so a
    // test that leaves any handle open fails here even if its own checks passed.
    ~FileHandles() override {
        win::ClearFaults();
        fs::remove_all(folder);
        EXPECT_EQ(win::LiveFileHandles(), 0u);
    }

    std::u16string Path(const std::string& name) const { return (folder / name).u16string(); }

    // With the default OPEN_ALWAYS a missing file is created and an existing one is opened, so two
    // calls with the same name give two handles to one file.
    win::HANDLE Open(const std::string& name, uint32_t disposition = win::OPEN_ALWAYS) const {
        return win::CreateFileW(Path(name).c_str(), kReadWrite, kShared, nullptr, disposition,
                                win::FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    fs::path folder;
};

struct OpenCase {
    const char* name;
    std::string path; // in the test's folder
    uint32_t access;
    uint32_t share;
    uint32_t disposition;
    bool faulted;   // an open-for-write fault is injected for the path
    uint32_t error; // 0: the file opens
    friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
};

class Opening : public FileHandles, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(Opening, OpensOrSaysWhyNot) {
    const OpenCase& c = GetParam();
    if (c.faulted)
        win::InjectFault(win::Fault::OpenForWrite, (folder / c.path).string());
    win::HANDLE handle = win::CreateFileW(Path(c.path).c_str(), c.access, c.share, nullptr, c.disposition,
                                          win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (c.error == 0) {
        ASSERT_NE(handle, win::INVALID_HANDLE_VALUE);
        EXPECT_TRUE(win::CloseHandle(handle));
        // A closed handle cannot be closed again: the second close fails and sets
        // ERROR_INVALID_HANDLE.
        EXPECT_FALSE(win::CloseHandle(handle)) << "closed twice";
        EXPECT_EQ(win::GetLastError(), static_cast<uint32_t>(win::ERROR_INVALID_HANDLE));
    } else {
        EXPECT_EQ(handle, win::INVALID_HANDLE_VALUE);
        EXPECT_EQ(win::GetLastError(), c.error);
    }
    // Only the pre-made there.txt and sub, or a successful open, may leave the path behind. A
    // failed open must create nothing; for example, NotShared with CREATE_NEW on new.txt leaves no
    // new.txt.
    EXPECT_EQ(fs::exists(folder / c.path), c.error == 0 || c.path.starts_with("there") || c.path == "sub");
}

// A name the system takes, in a path too long for Windows.
const std::string kLong(240, 'a');

// The Faulted and FaultedOnlyForReading cases together show that an OpenForWrite fault refuses
// GENERIC_WRITE with ERROR_ACCESS_DENIED but lets a GENERIC_READ open through.
INSTANTIATE_TEST_SUITE_P(
    Cases, Opening,
    ::testing::Values(OpenCase{"NewFile", "new.txt", win::GENERIC_WRITE, kShared, win::CREATE_NEW, false, 0},
                      OpenCase{"NewFileThatExists", "there.txt", win::GENERIC_WRITE, kShared, win::CREATE_NEW,
                               false, win::ERROR_FILE_EXISTS},
                      OpenCase{"MissingFile", "missing.txt", win::GENERIC_READ, kShared, win::OPEN_EXISTING,
                               false, win::ERROR_FILE_NOT_FOUND},
                      OpenCase{"MissingFolder", "none/file.txt", win::GENERIC_WRITE, kShared,
                               win::OPEN_ALWAYS, false, win::ERROR_PATH_NOT_FOUND},
                      OpenCase{"Folder", "sub", win::GENERIC_READ, kShared, win::OPEN_EXISTING, false,
                               win::ERROR_ACCESS_DENIED},
                      OpenCase{"Faulted", "new.txt", win::GENERIC_WRITE, kShared, win::CREATE_NEW, true,
                               win::ERROR_ACCESS_DENIED},
                      OpenCase{"FaultedOnlyForReading", "there.txt", win::GENERIC_READ, kShared,
                               win::OPEN_EXISTING, true, 0},
                      OpenCase{"PathOfMaxPath", kLong, win::GENERIC_WRITE, kShared, win::CREATE_NEW, false,
                               win::ERROR_FILENAME_EXCED_RANGE},
                      // Sharing the stand-in does not enforce is refused, not granted.
                      OpenCase{"NotShared", "new.txt", win::GENERIC_WRITE, 0, win::CREATE_NEW, false,
                               win::ERROR_INVALID_PARAMETER},
                      OpenCase{"NoAccess", "new.txt", 0, kShared, win::CREATE_NEW, false,
                               win::ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

// A lock belongs to its handle: another handle, also of this process, cannot take the
// same bytes until the holder is closed; other bytes stay free.
TEST_F(FileHandles, ALockKeepsOtherHandlesOutUntilItsHandleCloses) {
    constexpr uint32_t kExclusiveNow = win::LOCKFILE_EXCLUSIVE_LOCK | win::LOCKFILE_FAIL_IMMEDIATELY;
    win::HANDLE holder = Open("lock");
    win::HANDLE other = Open("lock");
    ASSERT_NE(holder, win::INVALID_HANDLE_VALUE);
    ASSERT_NE(other, win::INVALID_HANDLE_VALUE);
    // second starts at offset 1, so its one-byte range does not overlap the byte the holder locks.
    win::OVERLAPPED first, second;
    second.Offset = 1;
    EXPECT_TRUE(win::LockFileEx(holder, kExclusiveNow, 0, 1, 0, &first));
    EXPECT_FALSE(win::LockFileEx(other, kExclusiveNow, 0, 1, 0, &first));
    EXPECT_EQ(win::GetLastError(), static_cast<uint32_t>(win::ERROR_LOCK_VIOLATION));
    // Without LOCKFILE_EXCLUSIVE_LOCK this asks for a shared lock, which the holder's exclusive
    // lock also blocks.
    EXPECT_FALSE(win::LockFileEx(other, win::LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) << "shared";
    EXPECT_TRUE(win::LockFileEx(other, kExclusiveNow, 0, 1, 0, &second));
    // A lock request without an OVERLAPPED fails.
    EXPECT_FALSE(win::LockFileEx(other, kExclusiveNow, 0, 1, 0, nullptr));
    EXPECT_TRUE(win::CloseHandle(holder));
    // Closing the holder releases its lock, so the same byte is now free for other.
    EXPECT_TRUE(win::LockFileEx(other, kExclusiveNow, 0, 1, 0, &first));
    EXPECT_TRUE(win::CloseHandle(other));
}

// A flush through a handle is journaled; one through a closed handle fails.
TEST_F(FileHandles, FlushesAreJournaled) {
    win::HANDLE made = Open("made.bin", win::CREATE_NEW);
    win::HANDLE there = Open("there.txt", win::OPEN_EXISTING);
    ASSERT_NE(made, win::INVALID_HANDLE_VALUE);
    ASSERT_NE(there, win::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(win::FlushFileBuffers(there));
    EXPECT_TRUE(win::CloseHandle(made));
    EXPECT_TRUE(win::CloseHandle(there));
    EXPECT_FALSE(win::FlushFileBuffers(there));
    EXPECT_EQ(win::GetLastError(), static_cast<uint32_t>(win::ERROR_INVALID_HANDLE));
    // Only the CREATE_NEW that made made.bin and the flush through there.txt appear; opening an
    // existing file, the closes and the failed flush add no file entry.
    EXPECT_EQ(journal::Texts("file"),
              (std::vector<std::string>{"create file " + (folder / "made.bin").string(),
                                        "flush " + (folder / "there.txt").string()}));
}

TEST_F(FileHandles, AWriteThroughMoveSaysSoInTheJournal) {
    std::ofstream(folder / "a") << "a";
    EXPECT_TRUE(win::MoveFileExW(Path("a").c_str(), Path("sub/b").c_str(),
                                 win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_WRITE_THROUGH));
    EXPECT_TRUE(win::MoveFileExW(Path("sub/b").c_str(), Path("c").c_str(), 0));
    const std::string a = (folder / "a").string(), b = (folder / "sub/b").string(),
                      c = (folder / "c").string();
    // Write-through is the only flag the entry shows: MOVEFILE_REPLACE_EXISTING leaves no trace,
    // and a move with flags 0 is plain. The move into sub shows that moves cross folders.
    EXPECT_EQ(journal::Texts("file"), (std::vector<std::string>{"move " + a + " -> " + b + " (write-through)",
                                                                "move " + b + " -> " + c}));
}

TEST_F(FileHandles, AttributesTellFilesFoldersAndDevicesApart) {
    win::WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(win::GetFileAttributesExW(Path("there.txt").c_str(), win::GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, win::FILE_ATTRIBUTE_NORMAL);
    // The size is 5 because the constructor wrote "there".
    EXPECT_EQ(data.nFileSizeLow, 5u);
    // Windows counts 100 ns steps from 1601.
    const uint64_t written =
        (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    const auto modified = std::chrono::file_clock::to_sys(fs::last_write_time(folder / "there.txt"));
    // Dividing the 100 ns count by 10,000,000 gives whole seconds since 1601. Subtracting
    // 11644473600, the seconds from 1601 to the Unix epoch, gives Unix seconds to compare with the
    // file system's time cut to seconds.
    EXPECT_EQ(written / 10000000 - 11644473600ULL,
              static_cast<uint64_t>(
                  std::chrono::duration_cast<std::chrono::seconds>(modified.time_since_epoch()).count()));
    ASSERT_TRUE(win::GetFileAttributesExW(Path("sub").c_str(), win::GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, win::FILE_ATTRIBUTE_DIRECTORY);
    // A device path such as /dev/null is reported as FILE_ATTRIBUTE_DEVICE rather than as a file.
    ASSERT_TRUE(win::GetFileAttributesExW(u"/dev/null", win::GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, win::FILE_ATTRIBUTE_DEVICE);
    EXPECT_FALSE(win::GetFileAttributesExW(Path("missing").c_str(), win::GetFileExInfoStandard, &data));
}

} // namespace
