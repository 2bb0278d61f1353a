#pragma once
// The add-on's one user setting, the folder for texture images, kept in
// "zorvic_archicad_settings.xml" in the user's roaming application-data folder.
#include <filesystem>
#include <string>

// The user's roaming application-data folder, without a trailing separator; empty when
// the shell does not know it.
std::u16string GetAppDataFolder();

// No state: each call reads or writes the file afresh.
class SettingMgr {
public:
    SettingMgr() = delete;

    // Empty when the application-data folder is unknown: then no settings file is read
    // or written.
    static std::filesystem::path getSettingFilePath();
    // "<application data>/ZORVIC/zorvi_pics" as UTF-8; not created here.
    static std::string getDefaultTextureFolder();
    // The stored folder (UTF-8, as stored, even empty); the default folder when the file
    // is missing (silently) or unreadable as settings (with an error line).
    static std::string getTextureFolder();
    // Replaces the file with one that holds only this folder; false, with an error line,
    // when it cannot be written.
    static bool setTextureFolder(const std::string& folder);
};
