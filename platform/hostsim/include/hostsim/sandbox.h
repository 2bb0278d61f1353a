#pragma once
// A host installation in a temporary folder: the program folder with the host
// executable and the bridge library, a marker folder holding "XReadCfg.txt" and the
// add-on's data folder "ZORVIC", and the user's application-data folders. While it lives,
// the process's current folder is the program folder, as the host's is.
#include <filesystem>
#include <string>

namespace hostsim {

namespace fs = std::filesystem;

// The folder that holds the built deliverables, the stand-in libraries and this program.
fs::path BinDir();

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Copies a build ("zorvic_29_en") and the language files into the data folder.
    fs::path InstallAddon(const std::string& build = "zorvic_29_en");
    // Copies the built language files into the data folder, replacing older copies.
    void InstallLanguageFiles();
    // Copies a bridge library into the program folder as "ZorviPlugin.so".
    fs::path InstallBridge(const std::string& library = "ZorviPlugin.so");
    // Another sub-folder of the program folder holding "XReadCfg.txt".
    fs::path AddMarkerFolder(const std::string& name);

    fs::path root;
    fs::path programDir;
    fs::path hostExe;
    fs::path markerDir;
    fs::path dataDir;
    fs::path roamingAppData;
    fs::path localAppData;

private:
    fs::path previousCurrentDir_;
};

} // namespace hostsim
