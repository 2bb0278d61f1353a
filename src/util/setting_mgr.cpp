#include "util/setting_mgr.h"

#include "util/whole_file.h"
#include "win/files.h"
#include "win/known_folders.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <spdlog/spdlog.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
namespace pt = boost::property_tree;

namespace {

constexpr int kFolderBufferSize = 1024;
constexpr const char* kTextureFolderKey = "Settings.TextureFolder.Custom";

fs::path SettingsFolder() {
    return fs::path(GetAppDataFolder()) / "ZORVIC";
}

// Without the application-data folder there is no settings file: a relative path would
// put it in the host's current folder.
std::optional<fs::path> SettingsFile() {
    if (GetAppDataFolder().empty())
        return std::nullopt;
    return SettingsFolder() / "zorvic_archicad_settings.xml";
}

// Error lines name the function with its class, the way our log readers search for it.
void LogError(const char* function, int line, const char* message) {
    spdlog::log(spdlog::source_loc{__FILE__, line, function}, spdlog::level::err, "{}", message);
}

// The exception being handled, as both settings functions report it: the property tree's
// own text for its XML and data errors, a fixed text for anything else.
void LogCurrentError(const char* function, int line) {
    try {
        throw;
    } catch (const pt::xml_parser_error& e) {
        LogError(function, line, e.what());
    } catch (const pt::ptree_bad_data& e) {
        LogError(function, line, e.what());
    } catch (...) {
        LogError(function, line, "Unkown exception.");
    }
}

} // namespace

std::u16string GetAppDataFolder() {
    char16_t buffer[kFolderBufferSize] = {};
    if (win::SHGetFolderPathW(nullptr, win::CSIDL_APPDATA, nullptr, win::SHGFP_TYPE_CURRENT, buffer) ==
        win::E_FAIL)
        win::SHGetFolderPathW(nullptr, win::CSIDL_APPDATA, nullptr, win::SHGFP_TYPE_DEFAULT, buffer);
    buffer[kFolderBufferSize - 1] = 0;
    return buffer;
}

fs::path SettingMgr::getSettingFilePath() {
    return SettingsFile().value_or(fs::path());
}

std::string SettingMgr::getDefaultTextureFolder() {
    std::u8string folder = (SettingsFolder() / "zorvi_pics").u8string();
    return std::string(folder.begin(), folder.end());
}

std::string SettingMgr::getTextureFolder() {
    // Even the paths are worked out inside the guard: a folder name that cannot be
    // converted must not reach the caller as an exception.
    std::string defaultFolder;
    try {
        std::ifstream in;
        if (auto file = SettingsFile())
            win::OpenFileStream(in, file->u16string(), std::ios::binary);
        defaultFolder = getDefaultTextureFolder();
        if (!in.is_open()) return defaultFolder;
        pt::ptree tree;
        pt::read_xml(in, tree);
        return tree.get<std::string>(kTextureFolderKey);
    } catch (...) {
        LogCurrentError("SettingMgr::getTextureFolder", __LINE__);
    }
    return defaultFolder;
}

bool SettingMgr::setTextureFolder(const std::string& folder) {
    try {
        auto known = SettingsFile();
        if (!known)
            throw pt::xml_parser_error("write error", "", 0); // as for a file that cannot be opened
        fs::path file = *known;
        fs::path settingsFolder = file.parent_path();
        if (!win::PathExists(file.u16string()) && !win::PathExists(settingsFolder.u16string()))
            win::CreateDirectoryW(settingsFolder.u16string().c_str());
        pt::ptree tree;
        tree.put(kTextureFolderKey, folder);
        std::ostringstream text;
        pt::write_xml(text, tree, pt::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
        // Whole or not at all: a write that fails half-way keeps the earlier settings.
        if (!WriteWholeFile(file.u16string(), text.str()))
            throw pt::xml_parser_error("write error", "", 0);
        return true;
    } catch (...) {
        LogCurrentError("SettingMgr::setTextureFolder", __LINE__);
    }
    return false;
}
