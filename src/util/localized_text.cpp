#include "util/localized_text.h"

#include "util/host_calls.h"
#include "util/data_folder.h"
#include "util/string_conv.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/module.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <optional>

namespace {

// The language file's name code; other languages read the English file.
std::u16string FileNameCode(const std::u16string& language) {
    for (const char16_t* code : {u"CHI", u"USA", u"SPA", u"FRA", u"JPN"})
        if (language == code) return code;
    return u"USA";
}

std::optional<std::u16string> LanguageFilePath(const std::u16string& fileNameCode) {
    return DataFolderFilePath(fileNameCode + u".json");
}

void ReportUnopened(const std::string& path) { std::cerr << "Failed to open file: " << path << '\n'; }

void ReportInvalid(const std::string& path, const std::string& fault) {
    std::cerr << "Invalid language file " << path << ": " << fault << '\n';
}

std::string Lookup(const std::string& path, std::ifstream& in, const char* key, const char* defaultText) {
    nlohmann::json root;
    try {
        in >> root; // the first complete value; what follows is not read
    } catch (const nlohmann::json::exception& e) {
        ReportInvalid(path, e.what());
        return defaultText;
    }
    if (!root.is_object()) return defaultText;
    auto texts = root.find(key);
    if (texts == root.end() || !texts->is_object()) return defaultText;
    auto text = texts->find(defaultText);
    if (text == texts->end()) return defaultText;
    if (!text->is_string()) {
        ReportInvalid(path, std::string("the text of \"") + key + "\" / \"" + defaultText + "\" is no string");
        return defaultText;
    }
    return text->get<std::string>();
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
    if (language.IsEmpty()) return defaultText;
    std::u16string code = FileNameCode(UniStringToWString(language));
    auto widePath = LanguageFilePath(code);
    if (!widePath) {
        ReportUnopened(WStringToUtf8(code + u".json"));
        return defaultText;
    }
    auto length = static_cast<int32_t>(widePath->size());
    std::string path = WStringToMultiByte(win::CP_ACP, widePath->data(), length);
    std::ifstream in;
    if (path.size() < win::MAX_PATH) in.open(win::NormalizePath(path), std::ios::binary);
    if (!in.is_open()) {
        ReportUnopened(path);
        return defaultText;
    }
    return Lookup(path, in, key, defaultText);
}

GS::UniString GetLocalizedUniString(const char* key, const char* defaultText) {
    return GS::UniString(GetLocalizedText(key, defaultText).c_str(), GS::CC_Default);
}
