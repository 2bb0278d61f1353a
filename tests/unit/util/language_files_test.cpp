// The shipped language files hold every (key, default text) pair the add-on looks up.
#include "file_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
using Pair = std::pair<std::string, std::string>;

// The source tree's root, given by ZORVIC_SOURCE_DIR: the scan below reads the add-on's code under
// its src folder and the language files under its resources folder.
const fs::path kSources = ZORVIC_SOURCE_DIR;

// Every ("kKey", "Default") pair of string literals in the add-on's sources: the calls of
// GetLocalizedText and the tables that feed it.
std::set<Pair> PairsUsedInSources() {
    // Matches a quoted name that starts with k or K and then a capital letter, then a comma, then
    // a quoted text without quotes or backslashes; GetLocalizedText("kExport", "Export") gives the
    // pair (kExport, Export), while a default text holding an escape is not matched at all.
    static const std::regex pair(R"re("([kK][A-Z][A-Za-z0-9_]*)"\s*,\s*"([^"\\]*)")re");
    std::set<Pair> pairs;
    // The walk is recursive, and only .cpp and .h files are searched.
    for (const auto& entry : fs::recursive_directory_iterator(kSources / "src")) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
        std::string text = ReadFile(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), pair), end; it != end; ++it)
            pairs.emplace((*it)[1], (*it)[2]);
    }
    return pairs;
}

// Flattens the file's two levels into (key, default text) pairs and drops the translated text, so
// files in different languages compare by what they cover.
std::set<Pair> PairsOf(const nlohmann::json& file) {
    std::set<Pair> pairs;
    for (const auto& [key, texts] : file.items())
        for (const auto& [defaultText, text] : texts.items()) pairs.emplace(key, defaultText);
    return pairs;
}

class LanguageFile : public ::testing::TestWithParam<const char*> {
protected:
    // Each test parses the file named by its parameter; a parse error throws while the fixture is
    // built, which fails that test.
    nlohmann::json file = nlohmann::json::parse(ReadFile(kSources / "resources" / GetParam()));
};

TEST_P(LanguageFile, HoldsEveryPairTheSourcesUse) {
    std::set<Pair> used = PairsUsedInSources();
    // An empty scan, from a wrong folder or a regex that no longer matches, would make the check
    // below pass without checking anything.
    ASSERT_FALSE(used.empty());
    std::set<Pair> present = PairsOf(file);
    for (const auto& [key, defaultText] : used)
        EXPECT_TRUE(present.count({key, defaultText})) << key << " / " << defaultText;
}

TEST_P(LanguageFile, HoldsOneNonEmptyTextPerPair) {
    ASSERT_TRUE(file.is_object());
    for (const auto& [key, texts] : file.items()) {
        ASSERT_TRUE(texts.is_object()) << key;
        for (const auto& [defaultText, text] : texts.items())
            EXPECT_TRUE(text.is_string() && !text.get<std::string>().empty()) << key << " / " << defaultText;
    }
}

// Both sets must be equal, so a pair found only in the Chinese file fails as well as one it lacks;
// for USA.json the file is compared with itself.
TEST_P(LanguageFile, HoldsTheSamePairsAsTheEnglishFile) {
    EXPECT_EQ(PairsOf(file), PairsOf(nlohmann::json::parse(ReadFile(kSources / "resources" / "USA.json"))));
}

INSTANTIATE_TEST_SUITE_P(Files, LanguageFile, ::testing::Values("USA.json", "CHI.json"));

} // namespace
