#include "util/localized_text.h"

#include "util/data_folder.h"
#include "util/host_calls.h"
#include "util/string_conv.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/module.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// The language file's name code; other languages read the English file.
std::u16string FileNameCode(const std::u16string& language) {
    for (const char16_t* code : {u"CHI", u"USA", u"SPA", u"FRA", u"JPN"})
        if (language == code)
            return code;
    return u"USA";
}

void ReportUnopened(const std::string& path) {
    std::cerr << "Failed to open file: " << path << '\n';
}

void ReportInvalid(const std::string& path, const std::string& fault) {
    std::cerr << "Invalid language file " << path << ": " << fault << '\n';
}

// Follows the parse for the one text asked for, without building the file's tree: the
// member `key` of the root object, and in it the member `defaultText`. As in a parsed tree, a
// later member of the same name replaces an earlier one.
class TextFinder : public nlohmann::json_sax<nlohmann::json> {
public:
    enum class Found { None, Text, NoString };

    TextFinder(const char* key, const char* defaultText) : key_(key), defaultText_(defaultText) {}

    bool null() override { return Value(false, false); }
    bool boolean(bool) override { return Value(false, false); }
    bool number_integer(number_integer_t) override { return Value(false, false); }
    bool number_unsigned(number_unsigned_t) override { return Value(false, false); }
    bool number_float(number_float_t, const string_t&) override { return Value(false, false); }
    bool binary(binary_t&) override { return Value(false, false); }
    bool string(string_t& value) override {
        if (AtText())
            text_ = std::move(value);
        return Value(true, false);
    }
    bool start_object(std::size_t) override { return Open(true); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_object() override { return End(); }
    bool end_array() override { return End(); }
    bool key(string_t& name) override {
        if (depth_ == 1)
            atTexts_ = name == key_;
        else if (depth_ == 2 && inTexts_)
            atText_ = name == defaultText_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        fault_ = e.what();
        return false;
    }

    const std::optional<std::string>& Fault() const { return fault_; }
    Found Result() const { return rootIsObject_ && inTextsFound_ ? found_ : Found::None; }
    std::string& Text() { return text_; }

private:
    bool AtText() const { return depth_ == 2 && inTexts_ && atText_; }

    // Every value starts here, before a container's depth counts it.
    bool Value(bool isString, bool opensObject) {
        if (depth_ == 0)
            rootIsObject_ = opensObject;
        if (depth_ == 1 && atTexts_) {
            inTextsFound_ = inTexts_ = opensObject;
            found_ = Found::None;
        }
        if (AtText())
            found_ = isString ? Found::Text : Found::NoString;
        return true;
    }
    bool Open(bool isObject) {
        Value(false, isObject);
        ++depth_;
        return true;
    }
    bool End() {
        if (--depth_ == 1)
            inTexts_ = false;
        return true;
    }

    std::string_view key_;
    std::string_view defaultText_;
    int depth_ = 0;
    bool rootIsObject_ = false;
    // At the key's member, inside it, and whether the last such member was an object.
    bool atTexts_ = false, inTexts_ = false, inTextsFound_ = false;
    bool atText_ = false;
    Found found_ = Found::None;
    std::string text_;
    std::optional<std::string> fault_;
};

// What a lookup finds in a file's bytes: the text, and the fault to report with it.
struct Outcome {
    std::string text;
    std::optional<std::string> fault;
};

// Parses the first complete value; what follows is not looked at.
Outcome Parse(const std::string& content, const char* key, const char* defaultText) {
    TextFinder finder(key, defaultText);
    nlohmann::json::sax_parse(content.begin(), content.end(), &finder, nlohmann::json::input_format_t::json,
                              false);
    if (finder.Fault())
        return {defaultText, finder.Fault()};
    switch (finder.Result()) {
    case TextFinder::Found::Text:
        return {std::move(finder.Text()), std::nullopt};
    case TextFinder::Found::NoString:
        return {defaultText,
                std::string("the text of \"") + key + "\" / \"" + defaultText + "\" is no string"};
    case TextFinder::Found::None:
        break;
    }
    return {defaultText, std::nullopt};
}

std::string Content(std::ifstream& in) {
    std::string content;
    char buffer[4096];
    // sgetn stops short only at the end of the file, so a short piece is the last: asking
    // again would cost one more read of the file for nothing.
    for (std::streamsize got = sizeof buffer; got == static_cast<std::streamsize>(sizeof buffer);) {
        got = in.rdbuf()->sgetn(buffer, sizeof buffer);
        content.append(buffer, static_cast<size_t>(got));
    }
    return content;
}

// The outcomes of the lookups in the bytes last read: the progress window's texts are looked
// up in every sync pass, and parsing the file is most of what a lookup costs. What a lookup
// finds follows from the bytes, the key and the default alone, so a file is read at every
// lookup and parsed again only when its bytes have changed.
struct ParsedTexts {
    std::mutex mutex;
    std::string content;
    std::map<std::pair<std::string, std::string>, Outcome> outcomes;
};

Outcome Find(std::string content, const char* key, const char* defaultText) {
    // Freed when the add-on is unloaded.
    static ParsedTexts parsed;
    std::lock_guard lock(parsed.mutex);
    if (parsed.content != content) {
        parsed.content = std::move(content);
        parsed.outcomes.clear();
    }
    auto [known, added] = parsed.outcomes.try_emplace({key, defaultText});
    if (added)
        known->second = Parse(parsed.content, key, defaultText);
    return known->second;
}

std::string Lookup(const std::string& path, std::ifstream& in, const char* key, const char* defaultText) {
    Outcome outcome = Find(Content(in), key, defaultText);
    if (outcome.fault)
        ReportInvalid(path, *outcome.fault);
    return std::move(outcome.text);
}

} // namespace

GS::UniString GetHostLanguageCode() {
    HostApplicationInfo info;
    info.version = 1;
    HostGetApplicationInfo(&info);
    return info.language;
}

std::string GetLocalizedText(const char* key, const char* defaultText) {
    GS::UniString language = GetHostLanguageCode();
    if (language.IsEmpty())
        return defaultText;
    std::u16string code = FileNameCode(UniStringToWString(language));
    auto widePath = DataFolderFile(code + u".json");
    if (!widePath) {
        ReportUnopened(WStringToUtf8(code + u".json"));
        return defaultText;
    }
    auto length = static_cast<int32_t>(widePath->size());
    std::string path = WStringToMultiByte(win::CP_ACP, widePath->data(), length);
    std::ifstream in;
    if (path.size() < win::MAX_PATH)
        in.open(win::NormalizePath(path), std::ios::binary);
    if (!in.is_open()) {
        ReportUnopened(path);
        return defaultText;
    }
    return Lookup(path, in, key, defaultText);
}

GS::UniString GetLocalizedUniString(const char* key, const char* defaultText) {
    return GS::UniString(GetLocalizedText(key, defaultText).c_str(), GS::CC_Default);
}
