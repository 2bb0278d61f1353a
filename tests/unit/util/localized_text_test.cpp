// Looking texts up in the language file of the host's language.
#include "unit/addon/host_fixture.h"
#include "util/localized_text.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/module.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Each test writes the language files it needs; the built ones would hide a missing file.
class LocalizedText : public HostFixture {
protected:
    // The tests rely on the data folder starting without language files:
    // AMissingFileIsReportedOnEveryLookup writes none and expects the USA file to be missing.
    LocalizedText() : HostFixture(false) {}

    // sandbox.dataDir is the ZORVIC folder inside the AddOns entry, the one LanguageFile names and
    // the one TheFirstEntryListedWithTheMarkerWins labels "from AddOns".
    void Write(const std::string& code, const std::string& content) { WriteIn(sandbox.dataDir, code, content); }

    static void WriteIn(const fs::path& folder, const std::string& code, const std::string& content) {
        fs::create_directories(folder);
        // Binary mode keeps the bytes exactly as given, so the sizes checked in the end-of-file
        // test match what was written.
        std::ofstream(folder / (code + ".json"), std::ios::binary) << content;
    }

    // The lookup's answer; `err` receives what it wrote to standard error.
    std::string Lookup(const char* key, const char* defaultText, std::string& err) {
        // Capturing only around the call makes err hold just what this one lookup wrote, and
        // nothing from an earlier step.
        CaptureStderr();
        std::string text = GetLocalizedText(key, defaultText);
        err = GetCapturedStderr();
        return text;
    }

    // The path is kept as the lookup reports it, with "/../" left in and not normalised, so the
    // error lines can be compared byte for byte.
    std::string LanguageFile(const std::string& code) const {
        return sandbox.hostExe.string() + "/../AddOns/ZORVIC/" + code + ".json";
    }
};

// One host language and the file whose text should come back; PrintTo names each case after that
// file.
struct LanguageCase {
    const char16_t* hostLanguage;
    const char* fileRead;
    friend void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.fileRead; }
};

class FileOfLanguage : public LocalizedText, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(FileOfLanguage, ReadsTheFileOfItsCode) {
    for (const char* code : {"CHI", "USA", "SPA", "FRA", "JPN"})
        Write(code, std::string(R"({"kExport": {"Export": ")") + code + "\"}}");
    host.language = GetParam().hostLanguage;
    std::string err;
    EXPECT_EQ(Lookup("kExport", "Export", err), GetParam().fileRead);
    EXPECT_EQ(err, "");
}

// GER has no file written and still gives the USA text with nothing on standard error; lower-case
// "chi" also gives USA, so the code is matched case for case.
INSTANTIATE_TEST_SUITE_P(Codes, FileOfLanguage,
                         ::testing::Values(LanguageCase{u"CHI", "CHI"}, LanguageCase{u"USA", "USA"},
                                           LanguageCase{u"SPA", "SPA"}, LanguageCase{u"FRA", "FRA"},
                                           LanguageCase{u"JPN", "JPN"}, LanguageCase{u"GER", "USA"},
                                           LanguageCase{u"chi", "USA"}));

// USA.json exists and holds a different text, yet the default comes back: an empty language does
// not fall back to the USA file.
TEST_F(LocalizedText, AnEmptyLanguageOpensNothingAndSaysNothing) {
    Write("USA", R"({"kExport": {"Export": "Export to file"}})");
    host.language = u"";
    std::string err;
    EXPECT_EQ(Lookup("kExport", "Export", err), "Export");
    EXPECT_EQ(err, "");
}

// Nothing is written, so the file is absent; the second lookup reports it again, which shows that
// a failure is not remembered between lookups.
TEST_F(LocalizedText, AMissingFileIsReportedOnEveryLookup) {
    std::string err;
    EXPECT_EQ(Lookup("kExport", "Export", err), "Export");
    EXPECT_EQ(err, "Failed to open file: " + LanguageFile("USA") + "\n");
    EXPECT_EQ(Lookup("kExport", "Export", err), "Export");
    EXPECT_EQ(err, "Failed to open file: " + LanguageFile("USA") + "\n");
}

struct ContentCase {
    const char* name;
    const char* content;
    const char* key;
    const char* defaultText;
    const char* expected;
    friend void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }
};

class FileContent : public LocalizedText, public ::testing::WithParamInterface<ContentCase> {};

// With no language set, the fixture's host leads to the USA file, as the missing-file test shows,
// so every case below writes USA.json.
TEST_P(FileContent, GivesTheTextOrTheDefaultSilently) {
    Write("USA", GetParam().content);
    std::string err;
    EXPECT_EQ(Lookup(GetParam().key, GetParam().defaultText, err), GetParam().expected);
    EXPECT_EQ(err, "");
}

// A key that holds a string, or a root that is an array, gives the default silently; the escaped
// surrogate pair comes out as four UTF-8 bytes; text after the first object is ignored; with
// duplicates the later one wins, even when it is an array; only a top-level key and its direct
// child name are matched.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileContent,
    ::testing::Values(
        ContentCase{"found", R"({"kExport": {"Export": "Export file", "Other": "x"}})", "kExport", "Export",
                    "Export file"},
        ContentCase{"other_default", R"({"kExport": {"Export": "Export file"}})", "kExport", "Exporter",
                    "Exporter"},
        ContentCase{"key_absent", R"({"kExport": {"Export": "Export file"}})", "kSave", "Save", "Save"},
        ContentCase{"key_holds_text", R"({"kExport": "Export file"})", "kExport", "Export", "Export"},
        ContentCase{"root_array", R"([{"kExport": {"Export": "Export file"}}])", "kExport", "Export", "Export"},
        ContentCase{"utf8_unchanged", "{\"kExport\": {\"Export\": \"导出 \\ud83c\\udfe0\"}}", "kExport", "Export",
                    "导出 \xF0\x9F\x8F\xA0"},
        ContentCase{"rest_not_read", R"({"kExport": {"Export": "Export file"}} not json)", "kExport", "Export",
                    "Export file"},
        ContentCase{"later_key_wins", R"({"kExport": {"Export": "first"}, "kExport": {"Export": "second"}})",
                    "kExport", "Export", "second"},
        ContentCase{"later_text_wins", R"({"kExport": {"Export": "first", "Export": "second"}})", "kExport",
                    "Export", "second"},
        ContentCase{"later_key_without_texts", R"({"kExport": {"Export": "first"}, "kExport": [1]})", "kExport",
                    "Export", "Export"},
        ContentCase{"deeper_names_ignored",
                    R"({"a": {"kExport": {"Export": "no"}}, "kExport": {"b": [{"Export": "no"}], "Export": "yes"}})",
                    "kExport", "Export", "yes"}),
    [](const auto& info) { return info.param.name; });

// The file is read in pieces: a text at its very end is found whatever its size, a whole
// number of pieces included.
TEST_F(LocalizedText, TheTextAtTheEndOfAFileOfAnySizeIsFound) {
    // The tail is 39 bytes and the head is 9, so a file of 4095 bytes gets 4047 x's of padding;
    // the sizes sit on and beside multiples of 4096, and 12289 is 3 times 4096 plus 1.
    const std::string tail = R"(", "kExport": {"Export": "at the end"}})";
    for (size_t size : {4095u, 4096u, 4097u, 8192u, 12289u}) {
        SCOPED_TRACE(size);
        const std::string head = R"({"pad": ")";
        Write("USA", head + std::string(size - head.size() - tail.size(), 'x') + tail);
        // Confirms the arithmetic above, so that each case really tests the size it names.
        ASSERT_EQ(fs::file_size(sandbox.dataDir / "USA.json"), size);
        std::string err;
        EXPECT_EQ(Lookup("kExport", "Export", err), "at the end");
        EXPECT_EQ(err, "");
    }
}

// The closing brace is missing. A single stderr line names the file, then gives the parser's
// message after ": ".
TEST_F(LocalizedText, AMalformedFileGivesTheDefaultWithOneLineAndIsReadAgainNextTime) {
    Write("USA", R"({"kExport": {"Export": "Export file"})");
    std::string err;
    EXPECT_EQ(Lookup("kExport", "Export", err), "Export");
    EXPECT_TRUE(err.starts_with("Invalid language file " + LanguageFile("USA") + ": ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

    // After the repair the file is parsed again and no error comes back, so the earlier failure
    // was not cached.
    Write("USA", R"({"kExport": {"Export": "Export file"}})");
    EXPECT_EQ(Lookup("kExport", "Export", err), "Export file");
    EXPECT_EQ(err, "");
}

class TextNoString : public LocalizedText, public ::testing::WithParamInterface<const char*> {};

// A text that is a number, an object, or an array that overrides an earlier string is reported as
// invalid, unlike a key that holds a plain string, which gives the default silently.
TEST_P(TextNoString, GivesTheDefaultWithOneLine) {
    Write("USA", GetParam());
    std::string err;
    EXPECT_EQ(Lookup("kExport", "Export", err), "Export");
    EXPECT_TRUE(err.starts_with("Invalid language file " + LanguageFile("USA") + ": ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

// In the third value the later array replaces the string, as later_text_wins shows for strings.
INSTANTIATE_TEST_SUITE_P(Values, TextNoString,
                         ::testing::Values(R"({"kExport": {"Export": 7}})", R"({"kExport": {"Export": {"a": "b"}}})",
                                           R"({"kExport": {"Export": "text", "Export": ["text"]}})"));

// The edit is seen right away, so nothing read by the first lookup is kept for the second.
TEST_F(LocalizedText, AnEditedFileShowsAtTheNextLookup) {
    Write("USA", R"({"kExport": {"Export": "Export file"}})");
    EXPECT_EQ(GetLocalizedText("kExport", "Export"), "Export file");
    Write("USA", R"({"kExport": {"Export": "Export archive"}})");
    EXPECT_EQ(GetLocalizedText("kExport", "Export"), "Export archive");
}

// Lookups one after the other in one process: what each finds follows from the file's bytes
// as they are at that lookup, whatever was looked up before.
TEST_F(LocalizedText, EveryLookupFindsWhatTheFileHoldsThen) {
    // One lookup in a sequence, together with the file edit made just before it and the error
    // expected from it.
    struct Step {
        const char16_t* language;
        const char* content; // written before the lookup, unless null
        const char* key;
        const char* defaultText;
        const char* expected;
        const char* reportedFile; // the file named on standard error, if any
    };
    const char* texts =
        R"({"kExport": {"Export": "Export file", "Exporter": "Exporter file"}, "kSave": {"Save": "Save it"}})";
    const char* malformed = R"({"kExport": {"Export": "Export file"})";
    // Several keys are read from one file, and then the same-length edit in the fifth step must
    // still be seen; a malformed file is reported again on a repeat lookup; a broken CHI file does
    // not stop a good USA file from being read afterwards.
    const Step steps[] = {
        {u"USA", texts, "kExport", "Export", "Export file", nullptr},
        {u"USA", nullptr, "kSave", "Save", "Save it", nullptr},
        {u"USA", nullptr, "kExport", "Exporter", "Exporter file", nullptr},
        {u"USA", nullptr, "kExport", "Export", "Export file", nullptr},
        // The same length: only the bytes tell the edit.
        {u"USA",
         R"({"kExport": {"Export": "Export fila", "Exporter": "Exporter file"}, "kSave": {"Save": "Save it"}})",
         "kExport", "Export", "Export fila", nullptr},
        {u"USA", malformed, "kExport", "Export", "Export", "USA"},
        {u"USA", nullptr, "kExport", "Export", "Export", "USA"},
        {u"CHI", malformed, "kExport", "Export", "Export", "CHI"},
        {u"USA", texts, "kExport", "Export", "Export file", nullptr},
    };
    for (const Step& step : steps) {
        // Only USA and CHI appear in the steps, so any other language here is treated as CHI.
        const std::string code = step.language == std::u16string(u"USA") ? "USA" : "CHI";
        SCOPED_TRACE(code + " " + step.key + " / " + step.defaultText);
        host.language = step.language;
        if (step.content)
            Write(code, step.content);
        std::string err;
        EXPECT_EQ(Lookup(step.key, step.defaultText, err), step.expected);
        if (step.reportedFile)
            EXPECT_TRUE(err.starts_with("Invalid language file " + LanguageFile(step.reportedFile) + ": "))
                << err;
        else
            EXPECT_EQ(err, "");
    }
}

// Zeta holds the marker file XReadCfg.txt and AddOns is the sandbox's own marker entry; the order
// set with SetListingOrder alone decides which entry's ZORVIC folder is read.
TEST_F(LocalizedText, TheFirstEntryListedWithTheMarkerWins) {
    // A marker file directly in the program folder's entry counts as well as a folder.
    fs::path first = sandbox.programDir / "Zeta";
    fs::create_directories(first / "ZORVIC");
    std::ofstream(first / "XReadCfg.txt") << "marker";
    WriteIn(first / "ZORVIC", "USA", R"({"kExport": {"Export": "from Zeta"}})");
    Write("USA", R"({"kExport": {"Export": "from AddOns"}})");
    win::SetListingOrder(sandbox.programDir.string(), {"Zeta", "AddOns"});
    EXPECT_EQ(GetLocalizedText("kExport", "Export"), "from Zeta");
    win::SetListingOrder(sandbox.programDir.string(), {"AddOns", "Zeta"});
    EXPECT_EQ(GetLocalizedText("kExport", "Export"), "from AddOns");
}

TEST_F(LocalizedText, WithoutAMarkerEntryTheProgramFoldersDataFolderIsRead) {
    // Removing the marker from the AddOns entry leaves no entry with a marker, so the lookup falls
    // back to programDir/ZORVIC.
    fs::remove(sandbox.markerDir / "XReadCfg.txt");
    WriteIn(sandbox.programDir / "ZORVIC", "USA", R"({"kExport": {"Export": "from the program folder"}})");
    EXPECT_EQ(GetLocalizedText("kExport", "Export"), "from the program folder");
}

class LongLanguageFilePath : public LocalizedText, public ::testing::WithParamInterface<size_t> {};

// The narrow path of the lookup holds 259 bytes at most. Program folders of non-ASCII
// names make its UTF-8 form longer while the wide one still fits.
TEST_P(LongLanguageFilePath, IsReadUpTo259BytesAndOtherwiseReportedUnopened) {
    const size_t narrowLength = GetParam();
    const std::string rest = "/HostApp/../AddOns/ZORVIC/USA.json";
    // The full path is the root, one slash, the folder name and the 34 bytes of rest, so the name
    // gets whatever is left to reach narrowLength.
    size_t nameBytes = narrowLength - sandbox.root.string().size() - 1 - rest.size();
    std::string name;
    // Each "语" is 3 UTF-8 bytes but only one UTF-16 unit, and 0 to 2 ASCII bytes make up the
    // remainder: 200 name bytes give 66 such characters plus "aa".
    for (; nameBytes >= 3; nameBytes -= 3)
        name += "语";
    name += std::string(nameBytes, 'a');
    const fs::path program = sandbox.root / name;
    fs::create_directories(program / "AddOns");
    std::ofstream(program / "HostApp") << "simulated host";
    std::ofstream(program / "AddOns" / "XReadCfg.txt") << "marker";
    WriteIn(program / "AddOns" / "ZORVIC", "USA", R"({"kExport": {"Export": "Export file"}})");
    // Points the lookup's start at the new HostApp file, so the long folder is the one searched.
    win::SetHostExecutablePath((program / "HostApp").string());
    const std::string path = (program / "HostApp").string() + "/../AddOns/ZORVIC/USA.json";
    ASSERT_EQ(path.size(), narrowLength);
    // The wide form stays under 200 units, so any failure comes from the narrow byte length alone.
    ASSERT_LT(win::Utf8ToUtf16(path).size(), 200u);

    std::string err;
    // 259 bytes opens the file; 260 and 262 give the default and a "Failed to open file" line
    // naming the narrow path.
    const bool fits = narrowLength < 260;
    EXPECT_EQ(Lookup("kExport", "Export", err), fits ? "Export file" : "Export");
    EXPECT_EQ(err, fits ? "" : "Failed to open file: " + path + "\n");
}

INSTANTIATE_TEST_SUITE_P(Bytes, LongLanguageFilePath, ::testing::Values(259u, 260u, 262u));

// The second lookup sees the changed host language, so the language is asked for on each call and
// not kept.
TEST_F(LocalizedText, TheLanguageComesFromTheHostOnEveryLookup) {
    Write("USA", R"({"kExport": {"Export": "Export"}})");
    Write("CHI", R"({"kExport": {"Export": "导出"}})");
    EXPECT_EQ(GetLocalizedText("kExport", "Export"), "Export");
    host.language = u"CHI";
    EXPECT_EQ(GetLocalizedText("kExport", "Export"), "导出");
    EXPECT_EQ(GetHostLanguageCode(), GS::UniString(u"CHI"));
}

TEST_F(LocalizedText, AHostWithoutTheQueryGivesNoLanguage) {
    // With the host's application-info query gone, the language code is empty, and a lookup then
    // behaves like one with an empty language: the default comes back silently.
    ClearHostSlot(HostApiSlot::GetApplicationInfo);
    Write("USA", R"({"kExport": {"Export": "Export file"}})");
    EXPECT_TRUE(GetHostLanguageCode().IsEmpty());
    std::string err;
    EXPECT_EQ(Lookup("kExport", "Export", err), "Export");
    EXPECT_EQ(err, "");
}

} // namespace
