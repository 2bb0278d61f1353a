#pragma once
// `zorvic-host --export MODEL ARCHIVE [--layers] [--select GUID,...]`: the host opens the
// model, selects the elements, and the user runs the Export menu command and answers its
// dialogs: the options as asked, then the archive's path.
#include <filesystem>
#include <string>
#include <vector>

namespace zorvic_host {

struct ExportRequest {
    std::filesystem::path model;
    std::filesystem::path archive;
    bool layers = false;
    std::vector<std::string> select; // element GUIDs; none: the whole model
    std::string build = "zorvic_29_en";
    std::string language = "USA";
};

struct ExportOutcome {
    bool exported = false;         // the add-on told of a complete archive
    std::filesystem::path archive; // the full path the user gave
    std::string error;             // why not, on one line
};

// The build asks for the export's options (selection, layers) before the archive's name;
// the builds without them export the whole model, flat.
bool HasExportOptions(const std::string& build);

// The user's answers to the Export command: the options as the request asks (selection,
// layers), `archive` as the file's name, then the notice that ends the export.
void ScriptAnswers(const ExportRequest& request, const std::filesystem::path& archive);

// The GUID texts of a comma-separated list, in order.
std::vector<std::string> SplitGuids(const std::string& list);

ExportOutcome RunExport(const ExportRequest& request);

// Runs the export and reports it; the process's exit code: 0 only for a complete archive.
int ExportCommand(const ExportRequest& request);

} // namespace zorvic_host
