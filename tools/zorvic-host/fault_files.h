#pragma once
// The files a fault run watches: the places the add-on writes to, the files that stand
// there before the run, and the checks after it (earlier files unchanged, every file whole,
// no temporary file left).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zorvic_host {

enum Target : unsigned { kTextures = 1, kArchive = 2, kSettings = 4, kSyncMode = 8, kAddOn = 16 };

struct FaultTargets {
    std::filesystem::path textures;       // the texture folder the settings file names
    std::filesystem::path archive;        // the archive the user exports to
    std::filesystem::path settingsFolder; // holds the settings file
    std::filesystem::path settingsFile;
    std::filesystem::path syncModeFile;
    std::filesystem::path addOn; // the add-on's own file, which a self-update replaces
};

// Each watched file's bytes by path.
using FileSnapshot = std::map<std::filesystem::path, std::string>;

std::string ReadBytes(const std::filesystem::path& file);

// What an earlier use left: an image in the texture folder, an archive, the settings file
// naming the texture folder. The sync-mode file is the caller's.
void PlaceEarlierFiles(const FaultTargets& targets);

FileSnapshot TakeSnapshot(const FaultTargets& targets);

// Adds a line to `problems` for every earlier file of a struck target that changed, every
// file that is not whole and every temporary file left; answers a short summary.
std::string CheckFiles(const FaultTargets& targets, const FileSnapshot& before, unsigned struck,
                       std::vector<std::string>& problems);

} // namespace zorvic_host
