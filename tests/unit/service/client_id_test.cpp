// The client identifier in "cid.dat" and the first-visit markers in the registry.
#include "service/client_id.h"

#include "file_text.h"
#include "hostsim/sandbox.h"
#include "win/codepage.h"
#include "win/com.h"
#include "win/faults.h"
#include "win/known_folders.h"
#include "win/registry.h"
#include "win/winreg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

class ClientIdTest : public ::testing::Test {
protected:
    hostsim::Sandbox sandbox;
    fs::path folder = sandbox.localAppData / "zorvi_launcher";
    // The identifier file sits under zorvi_launcher in the sandbox's local app data folder.
    fs::path file = folder / "cid.dat";

    void WriteCid(const std::string& text) {
        fs::create_directories(folder);
        // Binary mode writes the text exactly, with no line-end translation.
        std::ofstream(file, std::ios::binary) << text;
    }
    std::string FileText() const { return ReadFile(file); }
};

bool IsNewId(const std::string& id) {
    // A new identifier is exactly 32 uppercase hex digits.
    return std::regex_match(id, std::regex("[0-9A-F]{32}"));
}

TEST_F(ClientIdTest, AFreshUserGets32HexDigitsSavedWithoutALineEnd) {
    std::string id = GetClientId();
    EXPECT_TRUE(IsNewId(id)) << id;
    EXPECT_EQ(FileText(), id);
    // Loaded once: the second call does not go back to the file.
    fs::remove(file);
    EXPECT_EQ(GetClientId(), id);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ClientIdTest, TheGuidFieldsAreWrittenInOrder) {
    win::SetGuidSource([](win::GUID* g) {
        *g = win::GUID{0x0123ABCD, 0x0045, 0xBEEF, {0, 1, 2, 3, 0xA4, 0xB5, 0xC6, 0xD7}};
        return win::S_OK;
    });
    // The fields are written in order with no separators: 8 digits for the first field, 4 each for
    // the next two, then 2 per byte, giving 0123ABCD, 0045, BEEF, 00010203A4B5C6D7.
    EXPECT_EQ(GetClientId(), "0123ABCD0045BEEF00010203A4B5C6D7");
}

struct FileCase {
    const char* name;
    std::string contents;
    std::string expected; // empty: a new identifier is made and saved
    friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

class CidFileTest : public ClientIdTest, public ::testing::WithParamInterface<FileCase> {};

// An expected value of the first line leaves the file untouched; an empty first line is replaced
// by a new id saved to the file.
TEST_P(CidFileTest, ReadsTheFirstLineOrReplacesAnEmptyFile) {
    WriteCid(GetParam().contents);
    std::string id = GetClientId();
    if (GetParam().expected.empty()) {
        EXPECT_TRUE(IsNewId(id)) << id;
        EXPECT_EQ(FileText(), id);
    } else {
        EXPECT_EQ(id, GetParam().expected);
        EXPECT_EQ(FileText(), GetParam().contents);
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, CidFileTest,
                         ::testing::Values(FileCase{"OneLine", "ABC", "ABC"},
                                           FileCase{"SeveralLines", "first id\nsecond\n", "first id"},
                                           FileCase{"Empty", "", ""},
                                           FileCase{"EmptyFirstLine", "\nlater", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientIdTest, AFailedGuidWritesNothingAndLeavesTheIdEmpty) {
    win::SetGuidSource([](win::GUID*) { return win::E_FAIL; });
    EXPECT_EQ(GetClientId(), "");
    // A failed GUID gives an empty id and creates no file.
    EXPECT_FALSE(fs::exists(file));
}

// The identifier then lives for this run only; nothing is written anywhere else.
TEST_F(ClientIdTest, AnUnwritableOrUnknownFolderKeepsTheIdForThisRunOnly) {
    for (bool unknown : {false, true}) {
        SCOPED_TRACE(unknown ? "unknown folder" : "folder cannot be made");
        // The first call loads or creates the id while the folder still works, and the folder is
        // then made unusable and removed before the second call.
        LoadOrCreateClientId();
        if (unknown)
            win::SetLocalAppDataFolder("");
        else
            win::InjectFault(win::Fault::CreateFolder, folder.string());
        fs::remove_all(folder);
        LoadOrCreateClientId();
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(IsNewId(GetClientId()));
        // Faults are cleared and the folder is restored, so the next round starts from a working
        // state.
        win::ClearFaults();
        win::SetLocalAppDataFolder(sandbox.localAppData.string());
    }
    // With an empty local app data path, nothing is created at the drive root either.
    EXPECT_FALSE(fs::exists("/zorvi_launcher"));
}

TEST_F(ClientIdTest, CreateDirectoryTreeMakesEachLevelAndAcceptsExistingOnes) {
    fs::path deep = sandbox.root / "a" / "b" / "c";
    std::u16string slashed = win::Utf8ToUtf16((sandbox.root / "a/b/c").string());
    // Forward slashes are accepted, every missing level is created, and a trailing slash or an
    // existing tree still succeeds.
    EXPECT_TRUE(CreateDirectoryTree(slashed));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateDirectoryTree(slashed + u"/"));
    win::InjectFault(win::Fault::CreateFolder, (deep / "d").string());
    // When a level cannot be made, the call answers false and leaves that level absent; a
    // 300-character component also fails.
    EXPECT_FALSE(CreateDirectoryTree(slashed + u"/d/e"));
    EXPECT_FALSE(fs::exists(deep / "d"));
    EXPECT_FALSE(CreateDirectoryTree(slashed + u"/" + std::u16string(300, u'x')));
}

const std::u16string kMarkers = u"SOFTWARE\\ZORVICONVERTER\\";

TEST_F(ClientIdTest, AMissingKeyHasNoMarkerAndIsNotCreated) {
    // Asking about a missing key does not create it; only WriteRegistryString does.
    EXPECT_FALSE(HasRegistryValue(u"Archicad", u"first_visit"));
    EXPECT_FALSE(win::RegistryKeyPresent(kMarkers + u"Archicad"));
    EXPECT_TRUE(WriteRegistryString(u"Archicad", u"first_visit", u"true"));
    EXPECT_TRUE(HasRegistryValue(u"Archicad", u"first_visit"));
    auto value = win::RegistryValue(kMarkers + u"Archicad", u"first_visit");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, win::REG_SZ);
    std::u16string data(reinterpret_cast<const char16_t*>(value->data.data()), value->data.size() / 2);
    // The string is stored as UTF-16 with its terminating null: 5 units, or 10 bytes.
    EXPECT_EQ(data, std::u16string(u"true\0", 5));
    // No registry handle is left open.
    EXPECT_EQ(win::OpenRegistryKeys(), 0);
}

TEST_F(ClientIdTest, AValueOfAnotherTypeIsNoMarker) {
    ASSERT_TRUE(WriteRegistryString(u"common", u"other", u"x"));
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_CURRENT_USER, (kMarkers + u"common").c_str(), 0,
                                 win::KEY_ALL_ACCESS, &key),
              win::ERROR_SUCCESS);
    uint32_t one = 1;
    win::RegSetValueExW(key, u"first_visit", 0, win::REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4);
    win::RegCloseKey(key);
    // A first_visit value that is a DWORD is not a marker.
    EXPECT_FALSE(HasRegistryValue(u"common", u"first_visit"));
}

TEST_F(ClientIdTest, AKeyThatCannotBeOpenedOrCreatedThrows) {
    ASSERT_TRUE(WriteRegistryString(u"common", u"first_visit", u"true"));
    win::InjectRegistryFault(win::RegFault::OpenForWrite, kMarkers + u"common");
    win::InjectRegistryFault(win::RegFault::Create, kMarkers + u"Archicad");
    EXPECT_TRUE(RegistryKeyExists(u"common"));
    // RegistryKeyExists still answers true under the open-for-write fault, while HasRegistryValue
    // throws.
    EXPECT_THROW(HasRegistryValue(u"common", u"first_visit"), winreg::RegException);
    try {
        WriteRegistryString(u"Archicad", u"first_visit", u"true");
        FAIL() << "no exception";
    } catch (const winreg::RegException& e) {
        // The exception carries ERROR_ACCESS_DENIED and names RegCreateKeyExW, and no handle stays
        // open after the throws.
        EXPECT_EQ(e.code().value(), win::ERROR_ACCESS_DENIED);
        EXPECT_NE(std::string(e.what()).find("RegCreateKeyExW failed."), std::string::npos);
    }
    EXPECT_EQ(win::OpenRegistryKeys(), 0);
}

TEST(NarrowLowBytes, KeepsTheLowByteOfEveryUnit) {
    EXPECT_EQ(NarrowLowBytes(u"archicad_29"), "archicad_29");
    // Only the low byte of each UTF-16 unit is kept, so U+4E2D gives the byte 0x2D, and 'A' stays
    // 'A'.
    EXPECT_EQ(NarrowLowBytes(u"\u4e2dA"), std::string("\x2d"
                                                      "A"));
}

} // namespace
