#pragma once
// The demo's export part: the default model exported through the Export menu command and
// its dialog, first as a plain archive, then with "preserve layer structure".
#include <filesystem>
#include <string>

namespace zorvic_host {

// Writes the archives into `folder`, prints what they hold; 0 when both were exported.
int RunExportDemo(const std::filesystem::path& model, const std::filesystem::path& folder,
                  const std::string& build, const std::string& language);

} // namespace zorvic_host
