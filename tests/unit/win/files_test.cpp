// The C runtime's wide file functions of the win layer, and injected failures.
#include "win/faults.h"
#include "win/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class WideFiles : public ::testing::Test {
protected:
    WideFiles() {
        std::string pattern = (fs::temp_directory_path() / "zorvic-win-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        win::ClearFaults();
    }
    ~WideFiles() override {
        win::ClearFaults();
        fs::remove_all(folder);
    }

    std::u16string Path(const char* name) const { return (folder / name).u16string(); }

    void Write(const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    // Successive fgetws reads of the file with this buffer size.
    std::vector<std::u16string> ReadLines(const char* name, int count) {
        FILE* file = win::_wfopen(Path(name).c_str(), u"r");
        // The helper returns a value, so it cannot ASSERT; a file that fails to open yields an
        // empty list after the failed expectation.
        EXPECT_NE(file, nullptr);
        std::vector<std::u16string> lines;
        // fgetws stores at most count - 1 units plus a terminating zero, which the string built
        // from buffer.data() stops at.
        std::vector<char16_t> buffer(static_cast<size_t>(count));
        while (file && win::fgetws(buffer.data(), count, file)) lines.emplace_back(buffer.data());
        if (file) std::fclose(file);
        return lines;
    }

    fs::path folder;
};

TEST_F(WideFiles, ALineIsReadUpToItsLineFeed) {
    Write("a.txt", "C:/Zorvi 渲染\r\nsecond");
    // Text mode keeps the carriage return: a read stops after the line feed and includes it, and
    // the last line, with no line feed, comes back at end of file.
    EXPECT_EQ(ReadLines("a.txt", 260), (std::vector<std::u16string>{u"C:/Zorvi 渲染\r\n", u"second"}));
}

TEST_F(WideFiles, ALongLineIsReadInPiecesWithoutSplittingACharacter) {
    Write("b.txt", "ab\xF0\x9F\x8F\xA0"
                   "c");
    // With a buffer of 4, each read gets at most 3 units. "ab" plus the surrogate pair would need
    // 4, so the first read stops at "ab" and the second gets the pair and "c", 3 units.
    EXPECT_EQ(ReadLines("b.txt", 4), (std::vector<std::u16string>{u"ab", u"\U0001F3E0c"}));
}

TEST_F(WideFiles, WrittenTextIsUtf8AndTakenAsData) {
    FILE* file = win::_wfopen(Path("c.txt").c_str(), u"w");
    ASSERT_NE(file, nullptr);
    // fputws returns 0 here on success, and %s is written as literal text, as the read back shows,
    // not treated as a format.
    EXPECT_EQ(win::fputws(u"/opt/Zorvi 100%s 渲染", file), 0);
    std::fclose(file);
    EXPECT_EQ(ReadLines("c.txt", 260), std::vector<std::u16string>{u"/opt/Zorvi 100%s 渲染"});
}

struct FaultCase {
    const char16_t* mode;
    win::Fault fault;
    bool opens;
    friend void PrintTo(const FaultCase& c, std::ostream* os) {
        *os << std::string(c.mode, c.mode + std::char_traits<char16_t>::length(c.mode)) << " fault "
            << static_cast<int>(c.fault);
    }
};

class OpenFault : public WideFiles, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(OpenFault, FailsTheOpeningsThatWouldReadOrWrite) {
    Write("d.txt", "x");
    // The fault's path runs through sub, which does not exist, and back out, yet it must hit
    // d.txt, so faults match paths after ".." is resolved by name.
    win::InjectFault(GetParam().fault, (folder / "sub/../d.txt").string());
    FILE* file = win::_wfopen(Path("d.txt").c_str(), GetParam().mode);
    EXPECT_EQ(file != nullptr, GetParam().opens);
    if (file) std::fclose(file);
}

// An r open fails only under a read fault and a w open only under a write fault; a+ fails under
// either, r+b under a write fault, and a CreateFolder fault does not stop an open.
INSTANTIATE_TEST_SUITE_P(Modes, OpenFault,
                         ::testing::Values(FaultCase{u"r", win::Fault::OpenForRead, false},
                                           FaultCase{u"r", win::Fault::OpenForWrite, true},
                                           FaultCase{u"w", win::Fault::OpenForWrite, false},
                                           FaultCase{u"w", win::Fault::OpenForRead, true},
                                           FaultCase{u"a+", win::Fault::OpenForRead, false},
                                           FaultCase{u"a+", win::Fault::OpenForWrite, false},
                                           FaultCase{u"r+b", win::Fault::OpenForWrite, false},
                                           FaultCase{u"rt", win::Fault::CreateFolder, true}));

// A write fault on a folder is a full disk for streams that only write: the file is made
// (emptied) and the bytes fail late, when they leave the buffer; a stream that also reads
// still reads what is there.
TEST_F(WideFiles, AFullDiskMakesTheFileAndFailsItsWritesLate) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    Write("a.bin", "old");
    Write("b.txt", "old");
    Write("c.cfg", "kept");
    // The trailing slash marks the folder, so the fault covers every file in it.
    win::InjectFault(win::Fault::Write, folder.string() + "/");
    FILE* file = win::_wfopen(Path("a.bin").c_str(), u"wb");
    ASSERT_NE(file, nullptr);
    // fwrite reports all 3 bytes because they only reach the buffer; the failure comes from
    // win::fclose, when they are flushed.
    EXPECT_EQ(std::fwrite("abc", 1, 3, file), 3u);
    EXPECT_NE(win::fclose(file), 0);
    std::ofstream stream;
    win::OpenFileStream(stream, Path("b.txt"), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(stream.is_open());
    stream << "new";
    stream.close();
    EXPECT_TRUE(stream.fail());
    FILE* both = win::_wfopen(Path("c.cfg").c_str(), u"a+");
    ASSERT_NE(both, nullptr);
    // Five zeroed bytes leave room for the terminator that EXPECT_STREQ needs after the four bytes
    // read.
    char read[5] = {};
    EXPECT_EQ(std::fread(read, 1, 4, both), 4u);
    EXPECT_STREQ(read, "kept");
    win::fclose(both);
    // Both write-only files end empty: opening them truncated the old bytes, and the new ones
    // never arrived.
    EXPECT_EQ(fs::file_size(folder / "a.bin"), 0u);
    EXPECT_EQ(fs::file_size(folder / "b.txt"), 0u);
}

TEST_F(WideFiles, AFolderIsMadeOneLevelAtATime) {
    EXPECT_FALSE(win::CreateDirectoryW(Path("x/y").c_str()));
    EXPECT_TRUE(win::CreateDirectoryW(Path("x").c_str()));
    EXPECT_FALSE(win::CreateDirectoryW(Path("x").c_str()));
    // The fault is given with a backslash yet stops the x/y that the call names, so both
    // separators match. The parent now exists, so only the fault keeps y from being made.
    win::InjectFault(win::Fault::CreateFolder, (folder / "x\\y").string());
    EXPECT_FALSE(win::CreateDirectoryW(Path("x/y").c_str()));
    EXPECT_FALSE(fs::exists(folder / "x/y"));
}

// What a folder search lists: every entry with whether it is a folder, a link as what it
// points to, in name order unless an order was set; nothing for a path that is no folder.
TEST_F(WideFiles, AFolderSearchListsEachEntryWithItsKind) {
    fs::create_directory(folder / "b-folder");
    Write("a-file", "x");
    fs::create_directory_symlink(folder / "b-folder", folder / "c-link");
    fs::create_symlink(folder / "a-file", folder / "d-link");
    fs::create_symlink(folder / "missing", folder / "e-dangling");
    auto listing = [&](const std::u16string& pattern) {
        std::vector<std::pair<std::u16string, bool>> entries;
        for (const auto& entry : win::FindFiles(pattern)) entries.emplace_back(entry.name, entry.isDirectory);
        return entries;
    };
    using Listing = std::vector<std::pair<std::u16string, bool>>;
    // "." and ".." come first. c-link counts as a folder because it points to one, while
    // e-dangling, pointing nowhere, does not.
    EXPECT_EQ(listing(Path("*")), (Listing{{u".", true},
                                           {u"..", true},
                                           {u"a-file", false},
                                           {u"b-folder", true},
                                           {u"c-link", true},
                                           {u"d-link", false},
                                           {u"e-dangling", false}}));
    // The named entries come first, in the given order, right after "." and "..".
    win::SetListingOrder(folder.string(), {"d-link", "b-folder"});
    EXPECT_EQ(listing(Path("*"))[2].first, u"d-link");
    EXPECT_EQ(listing(Path("*"))[3].first, u"b-folder");
    win::ClearListingOrders();
    EXPECT_TRUE(listing(Path("a-file/*")).empty());
    EXPECT_TRUE(listing(Path("nothing/*")).empty());
    // Searching through the link lists the empty b-folder, so only "." and ".." appear.
    EXPECT_EQ(listing(Path("c-link/*")), (Listing{{u".", true}, {u"..", true}}));
}

} // namespace
