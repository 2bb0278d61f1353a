// The sync-mode file: what each content reads as, and the exact bytes written.
#include "addon/sync_config.h"
#include "file_text.h"
#include "hostsim/sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// Each test gets its own sandbox. Store writes the given bytes in binary mode, so no line-end
// translation changes what the read sees.
class SyncConfig : public ::testing::Test {
protected:
    fs::path File() const { return sandbox.dataDir / "zorvi_config.json"; }
    void Store(const std::string& content) { std::ofstream(File(), std::ios::binary) << content; }

    hostsim::Sandbox sandbox;
};

TEST_F(SyncConfig, ThePathLiesInTheDataFolder) {
    // Both sides go through weakly_canonical, so two spellings of the same place compare equal
    // even when the file does not exist yet.
    EXPECT_EQ(fs::weakly_canonical(GetSyncConfigPath()), fs::weakly_canonical(File()));
}

// readsAsNull is the expected is_null() of ReadSyncConfig's result. live is what IsLiveSyncConfig
// says about that same value, even when it is null.
struct ReadCase {
    const char* name;
    std::optional<std::string> content; // none: no file
    bool readsAsNull;
    bool live;
    const char* stderrHas; // empty: nothing
};

class SyncConfigRead : public SyncConfig, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SyncConfigRead, ReadsAsTheModeItHolds) {
    const ReadCase& c = GetParam();
    if (c.content)
        Store(*c.content);
    ::testing::internal::CaptureStderr();
    // Only stderr written during the read is captured, so any message about the file is tied to
    // this read.
    nlohmann::json value = ReadSyncConfig();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(value.is_null(), c.readsAsNull);
    EXPECT_EQ(IsLiveSyncConfig(value), c.live);
    if (*c.stderrHas)
        EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
    else
        EXPECT_EQ(err, "");
}

// "missing" and "empty_file" both read as null yet count as live. "isOnceSync" and any other text
// count as not live. "5" parses but is no object, so it reads as null and warns. "{}" and "[]" are
// kept and count as live.
INSTANTIATE_TEST_SUITE_P(
    Contents, SyncConfigRead,
    ::testing::Values(ReadCase{"missing", std::nullopt, true, true, "Failed to open file: "},
                      ReadCase{"vellio", R"({"ZorviSync":"isVellio"})", false, true, ""},
                      ReadCase{"once", R"({"ZorviSync":"isOnceSync"})", false, false, ""},
                      ReadCase{"other_text", R"({"ZorviSync":"whatever"})", false, false, ""},
                      ReadCase{"empty_object", "{}", false, true, ""},
                      ReadCase{"json_null", "null", true, true, ""},
                      ReadCase{"empty_array", "[]", false, true, ""},
                      ReadCase{"other_member_only", R"({"a":1})", false, true, ""},
                      ReadCase{"empty_file", "", true, true, "Ignoring sync-mode file"},
                      ReadCase{"not_json", "{\"ZorviSync\":", true, true, "Ignoring sync-mode file"},
                      ReadCase{"a_number", "5", true, true, "not an object"},
                      ReadCase{"mode_not_text", R"({"ZorviSync":3})", true, true, "is not a text"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SyncConfig, WritesFourSpacesSortedMembersAndCrLfWithoutAFinalLineEnd) {
    // nlohmann's default object keeps its keys sorted by byte. Uppercase 'Z' sorts before 'a', so
    // "ZorviSync" is written first.
    nlohmann::json value = {{"b", "ä"}, {"ZorviSync", "isVellio"}, {"a", {{"x", 1}}}};
    WriteSyncConfig(value);
    EXPECT_EQ(ReadFile(File()),
              "{\r\n    \"ZorviSync\": \"isVellio\",\r\n    \"a\": {\r\n        \"x\": 1\r\n"
              "    },\r\n    \"b\": \"ä\"\r\n}");
    EXPECT_EQ(ReadSyncConfig(), value);
}

TEST_F(SyncConfig, AFailedWriteIsToldAndLeavesNoTemporaryBehind) {
    // The write's own failure text is checked, which differs from the read's "Failed to open file:
    // ".
    fs::create_directory(File()); // a folder in the file's place cannot be replaced
    std::set<fs::path> before(fs::directory_iterator(sandbox.dataDir), fs::directory_iterator());
    ::testing::internal::CaptureStderr();
    WriteSyncConfig({{"ZorviSync", "isVellio"}});
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("无法打开文件: "), std::string::npos);
    EXPECT_TRUE(fs::is_directory(File()));
    // Matching listings before and after show that any temporary made for the write was removed.
    EXPECT_EQ(std::set<fs::path>(fs::directory_iterator(sandbox.dataDir), fs::directory_iterator()), before);
}

} // namespace
