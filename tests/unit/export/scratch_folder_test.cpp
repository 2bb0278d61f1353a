// Scratch folders that ended exports left beside the archive: the next export removes
// them, and nothing that only looks like one.
#include "export/scratch_folder.h"
#include "export_fixture.h"

namespace {

// What stands beside the archive before the export.
enum class Kind {
    Left,   // a scratch folder whose export was killed: its lock file, free, and its files
    Held,   // the scratch folder of an export that still runs
    NoLock, // a folder of that name without the lock file
    File,   // a file of that name
};

struct LeftCase {
    const char* name;
    const char* entry;
    Kind kind;
    bool removed;
    friend void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }
};

class LeftScratch : public ExportFixture, public ::testing::WithParamInterface<LeftCase> {
protected:
    // A scratch folder as an export leaves it when it is killed: made and locked by the
    // exporter's own code, its files written, then its lock gone with the process.
    void MakeLeftFolder(const fs::path& path) {
        fs::path elsewhere = sandbox.root / "elsewhere";
        fs::create_directories(elsewhere);
        auto live = KVN::ScratchFolder::Make(elsewhere.u16string());
        ASSERT_TRUE(live);
        fs::copy(fs::path(live->Path()), path, fs::copy_options::recursive);
        fs::create_directories(path / "zorvi_texture");
        std::ofstream(path / "zorvi_texture" / "texture1.png") << "image";
        std::ofstream(path / "1.zorvimesh") << "mesh";
        std::ofstream(path / "archive.zorvia.0badf00d") << "PK half";
    }

    std::unique_ptr<KVN::ScratchFolder> held;
};

TEST_P(LeftScratch, AreRemovedOnlyWhenTheyAreOursAndFree) {
    const LeftCase& c = GetParam();
    AddMaterial("Brick", true);
    AddElement(1);
    fs::path entry = userFolder / c.entry;
    switch (c.kind) {
    case Kind::Left:
        MakeLeftFolder(entry);
        break;
    case Kind::Held:
        held = KVN::ScratchFolder::Make(userFolder.u16string());
        ASSERT_TRUE(held);
        entry = fs::path(held->Path());
        break;
    case Kind::NoLock:
        MakeLeftFolder(entry);
        fs::rename(entry / "zorvic-export.lock", entry / "export.lock");
        break;
    case Kind::File:
        std::ofstream(entry) << "mine";
        break;
    }
    std::set<std::string> expected = FolderNames(userFolder);
    if (c.removed)
        expected.erase(entry.filename().string() + "/");
    expected.insert("Villa.zorvia");

    ASSERT_TRUE(Export());

    EXPECT_EQ(FolderNames(userFolder), expected);
    if (!c.removed && c.kind != Kind::File && c.kind != Kind::Held)
        EXPECT_EQ(ReadFile(entry / "1.zorvimesh"), "mesh");
    held.reset();
    EXPECT_FALSE(c.kind == Kind::Held && fs::exists(entry)) << "a held folder is its export's to remove";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftScratch,
    ::testing::Values(LeftCase{"LeftByAKilledExport", ".zorvia-0123456789abcdef0123", Kind::Left, true},
                      LeftCase{"HeldByARunningExport", "", Kind::Held, false},
                      LeftCase{"WithoutLockFile", ".zorvia-0123456789abcdef0123", Kind::NoLock, false},
                      LeftCase{"DigitTooFew", ".zorvia-0123456789abcdef012", Kind::Left, false},
                      LeftCase{"DigitTooMany", ".zorvia-0123456789abcdef01234", Kind::Left, false},
                      LeftCase{"UpperCaseDigits", ".zorvia-0123456789ABCDEF0123", Kind::Left, false},
                      LeftCase{"NotADigit", ".zorvia-0123456789abcdef012g", Kind::Left, false},
                      LeftCase{"OtherPrefix", ".zorvib-0123456789abcdef0123", Kind::Left, false},
                      LeftCase{"AFileOfThatName", ".zorvia-0123456789abcdef0123", Kind::File, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ScratchFolders : public ExportFixture {};

// Every scratch folder an export makes is one the next export would know as its own.
TEST_F(ScratchFolders, EveryOneIsNamedAndLockedAsOurs) {
    for (int n = 0; n < 20; ++n) {
        auto scratch = KVN::ScratchFolder::Make(userFolder.u16string());
        ASSERT_TRUE(scratch);
        const std::u16string name = fs::path(scratch->Path()).filename().u16string();
        EXPECT_TRUE(KVN::IsScratchFolderName(name)) << fs::path(scratch->Path()).filename();
        KVN::RemoveLeftScratchFolders(userFolder.u16string());
        EXPECT_TRUE(fs::exists(fs::path(scratch->Path()))) << "held, yet removed";
    }
    EXPECT_TRUE(FolderNames(userFolder).empty());
}

} // namespace
