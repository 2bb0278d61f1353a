/*
 * Reads, checks and writes the sync-mode JSON file in the add-on's data folder. ReadSyncConfig
 * gives null for any file it cannot use and returns an empty value as read, so callers can tell an
 * unusable file from an empty one. WriteSyncConfig serializes with CR LF line ends and writes the
 * whole file at once. IsLiveSyncConfig treats every value that names no other mode as live.
 */
#include "addon/sync_config.h"

#include "util/data_folder.h"
#include "util/string_conv.h"
#include "util/whole_file.h"
#include "win/files.h"

#include <fstream>
#include <iostream>

namespace {

constexpr size_t kNarrowPathBuffer = 260;

void ReportUnopened(const std::string& path) {
    std::cerr << "Failed to open file: " << path << '\n';
}

void ReportUnusable(const std::string& path, const std::string& fault) {
    std::cerr << "Ignoring sync-mode file " << path << ": " << fault << '\n';
}

std::string CrLf(const std::string& text) {
    std::string out;
    // Reserves one extra character for every eight, for the CRs added below.
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // A CR is put before each LF. A CR that is already there is kept, so CR LF input becomes
        // CR CR LF.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

std::string GetSyncConfigPath() {
    auto wide = DataFolderFile(u"zorvi_config.json");
    if (!wide)
        return {};
    std::string narrow = WStringToUtf8(*wide);
    // A path of 260 or more UTF-8 bytes gives an empty path, which makes both reading and writing
    // fail.
    return narrow.size() < kNarrowPathBuffer ? narrow : std::string();
}

nlohmann::json ReadSyncConfig() {
    std::string path = GetSyncConfigPath();
    std::ifstream in;
    if (!path.empty())
        win::OpenFileStream(in, Utf8ToWString(path), std::ios::in);
    // An empty path leaves the stream closed, so it is reported as unopened too.
    if (!in.is_open()) {
        ReportUnopened(path);
        return nullptr;
    }
    nlohmann::json value;
    try {
        in >> value; // the first complete value; what follows is not read
    } catch (const nlohmann::json::exception& e) {
        ReportUnusable(path, e.what());
        return nullptr;
    }
    // A literal null, {} or [] is returned as read. A null read this way looks the same to callers
    // as an unusable file.
    if (IsEmptySyncConfig(value))
        return value;
    if (!value.is_object()) {
        ReportUnusable(path, "the value is not an object");
        return nullptr;
    }
    auto mode = value.find("ZorviSync");
    if (mode != value.end() && !mode->is_string()) {
        ReportUnusable(path, "\"ZorviSync\" is not a text");
        return nullptr;
    }
    return value;
}

void WriteSyncConfig(nlohmann::json value) {
    std::string path = GetSyncConfigPath();
    // Indent of 4 spaces, no ASCII escaping, and invalid UTF-8 replaced instead of throwing.
    std::string text = CrLf(value.dump(4, ' ', false, nlohmann::json::error_handler_t::replace));
    if (path.empty() || !WriteWholeFile(Utf8ToWString(path), text))
        std::cerr << "无法打开文件: " << path << std::endl;
}

bool IsEmptySyncConfig(const nlohmann::json& value) {
    return value.empty();
}

bool IsLiveSyncConfig(const nlohmann::json& value) {
    if (!value.is_object())
        return true;
    auto mode = value.find("ZorviSync");
    return mode == value.end() || !mode->is_string() || mode->get<std::string>() == "isVellio";
}
