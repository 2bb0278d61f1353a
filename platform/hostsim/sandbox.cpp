/*
 * Builds a temporary folder tree under the system temp directory, with host, roaming and local
 * application data folders, points the win layer at those paths, and removes the tree on
 * destruction. The constructor also clears the registry, GUID source, listing orders, faults and
 * journal and makes the host folder current, so every Sandbox starts from the same state. The
 * install methods copy files found beside the running program into the tree.
 */
#include "hostsim/sandbox.h"

#include "win/com.h"
#include "win/faults.h"
#include "win/files.h"
#include "win/journal.h"
#include "win/known_folders.h"
#include "win/module.h"
#include "win/registry.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace hostsim {

fs::path BinDir() {
    std::vector<char> buf(4096);
    // readlink writes no terminating null, so the string is built from the returned length n.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) throw std::runtime_error("cannot find the running program");
    return fs::path(std::string(buf.data(), static_cast<size_t>(n))).parent_path();
}

Sandbox::Sandbox() {
    // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the folder,
    // so pattern then holds the real path.
    std::string pattern = (fs::temp_directory_path() / "zorvic-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a sandbox folder");
    root = pattern;
    programDir = root / "Host";
    hostExe = programDir / "HostApp";
    roamingAppData = root / "User" / "AppData" / "Roaming";
    localAppData = root / "User" / "AppData" / "Local";
    fs::create_directories(programDir);
    fs::create_directories(roamingAppData);
    fs::create_directories(localAppData);
    std::ofstream(hostExe) << "simulated host\n";
    markerDir = AddMarkerFolder("AddOns");
    dataDir = markerDir / "ZORVIC";
    fs::create_directories(dataDir);

    win::SetHostExecutablePath(hostExe.string());
    win::SetRoamingAppDataFolder(roamingAppData.string());
    win::SetLocalAppDataFolder(localAppData.string());
    win::RegistryReset();
    win::SetGuidSource({});
    std::error_code ec;
    // Read with an error code so a failing lookup leaves the path empty, and the destructor then
    // skips restoring it.
    previousCurrentDir_ = fs::current_path(ec);
    fs::current_path(programDir);
    win::ClearListingOrders();
    win::ClearFaults();
    journal::Clear();
}

Sandbox::~Sandbox() {
    std::error_code ec;
    if (!previousCurrentDir_.empty()) fs::current_path(previousCurrentDir_, ec);
    // The error-code overloads keep the destructor from throwing if restoring the directory or
    // deleting the tree fails.
    fs::remove_all(root, ec);
}

fs::path Sandbox::AddMarkerFolder(const std::string& name) {
    fs::path folder = programDir / name;
    fs::create_directories(folder);
    std::ofstream(folder / "XReadCfg.txt") << "marker\n";
    return folder;
}

fs::path Sandbox::InstallAddon(const std::string& build) {
    fs::path target = dataDir / (build + ".apx");
    // Overwrites an earlier copy so a build can be installed again in the same sandbox.
    fs::copy_file(BinDir() / (build + ".apx"), target, fs::copy_options::overwrite_existing);
    InstallLanguageFiles();
    return target;
}

void Sandbox::InstallLanguageFiles() {
    fs::path languages = BinDir() / "languages";
    if (fs::is_directory(languages))
        for (const auto& file : fs::directory_iterator(languages))
            fs::copy_file(file.path(), dataDir / file.path().filename(), fs::copy_options::overwrite_existing);
}

fs::path Sandbox::InstallBridge(const std::string& library) {
    fs::path target = programDir / "ZorviPlugin.so";
    fs::copy_file(BinDir() / library, target, fs::copy_options::overwrite_existing);
    return target;
}

} // namespace hostsim
