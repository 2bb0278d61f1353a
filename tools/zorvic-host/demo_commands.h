#pragma once
// Every menu command once, as a user takes them from the add-on's menu in a host run of
// their own: start, live, Sync Once, view, cameras, lights, export, settings, About (its
// check answered "Update now"), help and the palette twice, then stop from the palette's
// item 1. One line per command: its menu id, then what it did, as the host's journal, the
// stand-in bridge's session report and the files that appeared tell it.
#include <filesystem>
#include <ostream>
#include <string>

// 0 when every command ran and the user met only the dialogs the script answers.
int RunCommandDemo(const std::filesystem::path& model, const std::string& build, const std::string& language,
                   std::ostream& out);
