#pragma once
// The command-line host's main job: opens a model as the project, syncs it to the renderer
// through the add-on's menu commands as a user would (start, live edits, once mode and sync
// once, stop) and reports what the renderer received per pass.
#include "hostsim/bridge.h"
#include "hostsim/gltf_reader.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"

#include <filesystem>
#include <ostream>

namespace zorvic_host {

struct MainJobOptions {
    std::filesystem::path projectFile;  // where the project is saved; its folder must exist
    std::filesystem::path jsonFile;     // the report as JSON too; empty for none
    std::filesystem::path receivedFile; // the renderer's final scene as glTF; empty for none
};

// 0 when every element reached the renderer (its geometry drawn by a node of its own, by its
// category node or by a copy, or it was left out by rule), the add-on logged no error on the
// way and the asked-for files were written; 1 otherwise, with what went wrong on `errors`.
int RunMainJob(hostsim::Host& host, hostsim::Bridge& bridge, const hostsim::GltfProject& project,
               const MainJobOptions& options, std::ostream& out, std::ostream& errors);

// Opens the model as a project saved as `projectFile`, with its 3D window active; prints
// what the model holds.
void OpenAsSavedProject(hostsim::Host& host, const hostsim::GltfProject& project,
                        const std::filesystem::path& projectFile, std::ostream& out);

// The user synced in live mode last time: the add-on finds its sync-mode file at start-up.
void RememberLiveMode(const hostsim::Sandbox& sandbox);

} // namespace zorvic_host
