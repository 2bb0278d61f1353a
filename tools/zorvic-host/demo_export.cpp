/*
 * Exports a model once plain and, on builds with export options, once more keeping the layer
 * structure. Each archive is read back with libzip, and its first entries are listed. For the
 * layered export, models and layer groups are also counted from groupinfo.json. RunExportDemo
 * builds one ExportRequest and changes only the archive path and the layers flag for the second
 * export. ExportOnce passes it to RunExport and hands the resulting archive to PrintArchive.
 */
#include "demo_export.h"

#include "export_command.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

namespace zorvic_host {
namespace {

namespace fs = std::filesystem;

// A layered archive holds some files per model: the listing stays readable with the first few.
constexpr zip_int64_t kListedEntries = 8;

struct ZipCloser {
    // zip_discard closes the handle without writing any changes.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// One entry's bytes; none when the archive does not hold it.
std::optional<std::string> ReadEntry(zip_t* archive, const char* name) {
    zip_stat_t stat;
    // The entry is stat-ed first to size the buffer. The file stays null when the entry is absent
    // or cannot be opened.
    zip_file_t* file = zip_stat(archive, name, 0, &stat) == 0 ? zip_fopen(archive, name, 0) : nullptr;
    if (file == nullptr)
        return std::nullopt;
    std::string bytes(stat.size, '\0');
    zip_int64_t read = zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    // A short read counts as no entry.
    return read == static_cast<zip_int64_t>(bytes.size()) ? std::optional(bytes) : std::nullopt;
}

// "N models in M layer groups" from the archive's "groupinfo.json" (the root group is no
// layer group).
void PrintGroups(zip_t* archive) {
    std::optional<std::string> text = ReadEntry(archive, "groupinfo.json");
    // Parsing without exceptions turns a missing entry, parsed as "", or broken JSON into a
    // non-object, which is reported.
    auto doc = nlohmann::json::parse(text.value_or(""), nullptr, false);
    if (!doc.is_object()) {
        std::cout << "  no readable groupinfo.json\n";
        return;
    }
    size_t models = doc.contains("models") ? doc["models"].size() : 0;
    // The root counts in the groups list, so one is taken off: 4 groups give 3 layer groups, and
    // an empty list gives 0.
    size_t groups = doc.contains("groups") && !doc["groups"].empty() ? doc["groups"].size() - 1 : 0;
    std::cout << fmt::format("  {} models in {} layer groups\n", models, groups);
}

void PrintArchive(const fs::path& path, bool layers) {
    int error = 0;
    ZipHandle archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        std::cout << fmt::format("  {} cannot be read (libzip error {})\n", path.string(), error);
        return;
    }
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::cout << fmt::format("  {} entries (name, size, compressed size):\n", count);
    // At most kListedEntries entries are listed; the rest are only counted.
    for (zip_int64_t i = 0; i < std::min(count, kListedEntries); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), i, 0, &stat) == 0)
            std::cout << fmt::format("    {:<48} {:>9} {:>9}\n", stat.name, stat.size, stat.comp_size);
    }
    if (count > kListedEntries)
        std::cout << fmt::format("    ... and {} more entries\n", count - kListedEntries);
    if (layers)
        PrintGroups(archive.get());
}

bool ExportOnce(ExportRequest request, const char* what) {
    std::cout << fmt::format("Export ({}) through menu 32502 and its dialog:\n", what);
    ExportOutcome outcome = RunExport(request);
    if (!outcome.exported) {
        std::cout << "  failed: " << outcome.error << '\n';
        return false;
    }
    std::cout << "  " << outcome.archive.string() << '\n';
    PrintArchive(outcome.archive, request.layers);
    return true;
}

} // namespace

int RunExportDemo(const fs::path& model, const fs::path& folder, const std::string& build,
                  const std::string& language) {
    std::error_code ec;
    // Errors are kept in ec and not checked, so an existing folder does no harm.
    fs::create_directories(folder, ec);
    const std::string name = model.stem().string();
    // The first export is plain, with layers false.
    ExportRequest request{model, folder / (name + ".zorvia"), false, {}, build, language};
    bool plain = ExportOnce(request, "plain");
    // Without export options, the result rests on the plain export alone.
    if (!HasExportOptions(build)) {
        std::cout << fmt::format("Export (preserve layer structure): {} has no export options\n", build);
        return plain ? 0 : 1;
    }
    // Only the archive path and the layers flag change; model, build and language stay the same.
    request.archive = folder / (name + "-layers.zorvia");
    request.layers = true;
    bool layered = ExportOnce(request, "preserve layer structure");
    return plain && layered ? 0 : 1;
}

} // namespace zorvic_host
