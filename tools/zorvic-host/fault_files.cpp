/*
 * Lays out earlier files for fault runs and checks afterwards what became of them.
 * PlaceEarlierFiles writes an image, an empty archive and a settings file. TakeSnapshot records
 * the bytes of each file under the target folders that maps to a target kind, leaving the add-on's
 * log out. CheckFiles then compares a new snapshot with an earlier one, only for the kinds in
 * `struck`, a bit mask of kTextures, kArchive and the others. It also reports any file whose
 * format is not whole and any temporary file left behind.
 */
#include "fault_files.h"

#include "win/png.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace zorvic_host {
namespace {

namespace fs = std::filesystem;

const std::string kPngSignature = "\x89PNG\r\n\x1a\n";
const std::string kPngEnd = "IEND\xAE\x42\x60\x82";
// The end record of a ZIP file without entries: the smallest whole archive.
const std::string kEmptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// Creates missing parent folders first, so targets in new folders can be written.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A one-pixel image; any failure to open, encode or close throws instead of leaving a partial file
// unnoticed.
void WriteImage(const fs::path& file) {
    fs::create_directories(file.parent_path());
    const uint8_t argb[4] = {0xFF, 0x10, 0x80, 0x20};
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr || !win::EncodeArgbPng(out, 1, 1, argb) || std::fclose(out) != 0)
        throw std::runtime_error(file.string() + ": the earlier image cannot be written");
}

// Purely lexical: /a/b/c is under /a, because the relative path is "b/c", while /x/y is not,
// because it gives "../x/y". The folder itself counts, because it gives ".".
bool Under(const fs::path& file, const fs::path& folder) {
    auto relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// The add-on's own log lives in the settings folder when it has no other place.
bool IsLog(const fs::path& file) {
    // Also matches numbered logs such as "ac.log.1".
    return file.filename().string().starts_with("ac.log");
}

// The folders that are walked: the textures, the archive's folder, the settings folder and the
// sync-mode file's folder.
std::vector<fs::path> Folders(const FaultTargets& targets) {
    return {targets.textures, targets.archive.parent_path(), targets.settingsFolder,
            targets.syncModeFile.parent_path()};
}

// The whole-file writers' temporary files, the export's scratch folders and the ZIP
// library's temporary archives.
bool IsLeftover(const fs::path& path) {
    // For example "~abc.tmp", ".zorvia-12" and "plain.zorvia.part" are leftovers, while
    // "plain.zorvia" is not.
    const std::string name = path.filename().string();
    return (name.starts_with("~") && name.ends_with(".tmp")) || name.starts_with(".zorvia-") ||
           name.find(".zorvia.") != std::string::npos;
}

bool EndsWith(const std::string& bytes, const std::string& end) {
    return bytes.size() >= end.size() && bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
}

// A file of a kind the add-on writes that is not whole, by what its format needs at its
// start and its end.
bool IsWhole(const fs::path& file, const std::string& bytes) {
    // Extensions with no rule count as whole; .xml only needs the closing tag, and .json has to
    // parse completely.
    const std::string ext = file.extension().string();
    if (ext == ".png")
        return bytes.starts_with(kPngSignature) && EndsWith(bytes, kPngEnd);
    if (ext == ".zorvia")
        return bytes.starts_with("PK") &&
               bytes.find("PK\x05\x06", bytes.size() > 65557 ? bytes.size() - 65557 : 0) != std::string::npos;
    if (ext == ".xml")
        return bytes.find("</Settings>") != std::string::npos;
    if (ext == ".json")
        return nlohmann::json::accept(bytes);
    return true;
}

// The rules are tried in order, so a file that is under both the textures and the archive folder
// counts as textures. Files matching none give 0.
unsigned TargetOf(const FaultTargets& targets, const fs::path& file) {
    if (Under(file, targets.textures))
        return kTextures;
    if (Under(file, targets.archive.parent_path()))
        return kArchive;
    if (Under(file, targets.settingsFolder))
        return kSettings;
    if (file == targets.syncModeFile)
        return kSyncMode;
    return file == targets.addOn ? static_cast<unsigned>(kAddOn) : 0u;
}

// Paths relative to the textures folder's parent keep the problem texts short.
std::string Short(const FaultTargets& targets, const fs::path& file) {
    return file.lexically_relative(targets.textures.parent_path()).string();
}

} // namespace

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void PlaceEarlierFiles(const FaultTargets& targets) {
    WriteImage(targets.textures / "texture1.png");
    WriteBytes(targets.archive, kEmptyZip);
    WriteBytes(targets.settingsFile,
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Settings><TextureFolder><Custom>" +
                   targets.textures.string() + "</Custom></TextureFolder></Settings>");
}

FileSnapshot TakeSnapshot(const FaultTargets& targets) {
    FileSnapshot snapshot;
    for (const auto& folder : Folders(targets)) {
        std::error_code ec;
        // An error ends that folder's walk, so a missing folder simply adds nothing.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && !IsLog(it->path()) && TargetOf(targets, it->path()) != 0)
                snapshot[it->path()] = ReadBytes(it->path());
    }
    return snapshot;
}

std::string CheckFiles(const FaultTargets& targets, const FileSnapshot& before, unsigned struck,
                       std::vector<std::string>& problems) {
    // Lets the result count only the problems this call adds to a list that may already hold some.
    const size_t problemsBefore = problems.size();
    const FileSnapshot now = TakeSnapshot(targets);
    size_t kept = 0, earlier = 0;
    for (const auto& [file, bytes] : before) {
        // Only files of struck kinds must stay unchanged; with `struck` equal to kArchive, a
        // changed texture is not reported here.
        if ((TargetOf(targets, file) & struck) == 0)
            continue;
        ++earlier;
        auto current = now.find(file);
        if (current != now.end() && current->second == bytes)
            ++kept;
        else
            problems.push_back(Short(targets, file) + (fs::exists(file) ? " changed" : " is gone"));
    }
    // Every current file is checked for wholeness, struck or not.
    for (const auto& [file, bytes] : now)
        if (!IsWhole(file, bytes))
            problems.push_back(Short(targets, file) + " is not whole");
    for (const auto& folder : Folders(targets)) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (IsLeftover(it->path()))
                problems.push_back(Short(targets, it->path()) + " left behind");
    }
    const size_t found = problems.size() - problemsBefore;
    std::string summary = fmt::format("{} whole, {} of {} earlier unchanged", now.size(), kept, earlier);
    // For example "3 whole, 1 of 1 earlier unchanged, no temp".
    return found == 0 ? summary + ", no temp" : summary + fmt::format(", {} problem(s)", found);
}

} // namespace zorvic_host
