/*
 * Runs a build with live sync against a model and prints what the renderer received, pass by pass.
 * GeneratedProjectHost installs the bridge and the build, starts the add-on and opens either a
 * generated model or a glTF one. RunLargeModelDemo then runs the Start command and prints the
 * category pass, moves one element and prints only what that edit sent. The "bridge" and "host"
 * journals grow over the whole run and are never cleared here, so one pass is told from the next
 * by noting their lengths, and the session's node count, before the edit.
 */
#include "demo_large.h"
#include "menu_items.h"

#include "ScriptedUser.hpp"
#include "hostsim/addon.h"
#include "hostsim/bridge.h"
#include "hostsim/gltf_reader.h"
#include "hostsim/host.h"
#include "hostsim/model_builder.h"
#include "hostsim/sandbox.h"
#include "main_job.h"
#include "pass_report.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

namespace {

namespace MD = ModelerAPI::Data;

// Adds the "count" of each entry in the node's "triangles" array; lists of 12 and 30 give 42, and
// an empty array gives 0.
size_t Triangles(const nlohmann::json& node) {
    size_t count = 0;
    for (const auto& list : node["triangles"])
        count += list["count"].get<size_t>();
    return count;
}

// Counts the journal texts that begin with `prefix`; "GetElement " with its space matches
// "GetElement x" but not "GetElementList".
size_t Count(const std::vector<std::string>& texts, const char* prefix) {
    size_t n = 0;
    for (const auto& text : texts)
        n += text.starts_with(prefix) ? 1 : 0;
    return n;
}

// What one pass sent: the nodes from `firstNode` on and the journal since `firstCall`.
void PrintPass(const char* title, const nlohmann::json& session, size_t firstNode, size_t firstCall,
               size_t firstHostCall) {
    std::cout << title << '\n';
    std::map<std::string, size_t> categories;
    size_t elementNodes = 0, prototypes = 0, triangles = 0;
    const auto& nodes = session["nodes"];
    // Starts at `firstNode` because the session keeps every node it ever received, so earlier
    // passes are skipped by index.
    for (size_t i = firstNode; i < nodes.size(); ++i) {
        const std::string name = nodes[i]["name"];
        triangles += Triangles(nodes[i]);
        // The node's name decides first: a category name is counted as a category even when it is
        // flagged as an element; otherwise the isElement flag splits element nodes from
        // prototypes.
        if (zorvic_host::IsCategoryNode(name))
            categories[name] = Triangles(nodes[i]);
        else if (nodes[i]["isElement"])
            ++elementNodes;
        else
            ++prototypes;
    }
    const auto calls = journal::Texts("bridge");
    // Only the bridge calls made since `firstCall` belong to this pass; duplicates are counted by
    // their MaxDuplicateNode calls.
    const std::vector<std::string> pass(calls.begin() + static_cast<long>(firstCall), calls.end());
    std::cout << fmt::format("  sent: {} category nodes, {} copies, {} triangles\n", categories.size(),
                             Count(pass, "MaxDuplicateNode"), triangles);
    // Printed in the order of kCategoryNodes, and only for the categories this pass sent.
    for (const auto& category : zorvic_host::kCategoryNodes)
        if (categories.contains(category.word))
            std::cout << fmt::format("  node \"{}\": {} triangles\n", category.word,
                                     categories[category.word]);
    const auto host = journal::Texts("host");
    // The add-on's element reads are counted from the host journal, from `firstHostCall` on.
    const std::vector<std::string> reads(host.begin() + static_cast<long>(firstHostCall), host.end());
    std::cout << fmt::format("  element nodes: {}\n  prototype nodes: {}\n  MaxDeleteNode: {}\n"
                             "  elements read: {}\n",
                             elementNodes, prototypes, Count(pass, "MaxDeleteNode"),
                             Count(reads, "GetElement "));
}

// The bridge and the build in the sandbox, with live mode remembered; answers the build's path.
hostsim::fs::path InstallForLiveSync(hostsim::Sandbox& sandbox, const std::string& build) {
    sandbox.InstallBridge();
    zorvic_host::RememberLiveMode(sandbox);
    return sandbox.InstallAddon(build);
}

} // namespace

// Member order matters: `sandbox` and `host` are declared before `addon`, so they are built before
// the initializer installs into `sandbox`, and `bridge` is built after the add-on is installed.
GeneratedProjectHost::GeneratedProjectHost(const std::string& build, int elements,
                                           const std::function<void(const hostsim::Sandbox&)>& beforeStartUp,
                                           const std::filesystem::path& modelFile)
    : addon(InstallForLiveSync(sandbox, build)), bridge(sandbox.programDir / "ZorviPlugin.so") {
    // Runs after installation but before StartUp, so the callback can change files the add-on
    // finds when it starts.
    if (beforeStartUp)
        beforeStartUp(sandbox);
    startUp = addon.StartUp(host);
    // When start-up fails the host keeps no model; callers check `startUp` before using anything
    // else.
    if (startUp != NoError)
        return;
    bridge.SetVersionText(u"2.7"); // a renderer new enough to sync with
    host.activeWindowType = Host3DWindow;
    host.project.untitled = false;
    host.project.file = u"/projects/large.pln";
    // A glTF model replaces the generated one, and the project-opened event below is not posted
    // for it.
    if (!modelFile.empty()) {
        hostsim::OpenProject(host, hostsim::ReadGltfProject(modelFile));
        return;
    }
    host.model = hostsim::GenerateModelData({.elements = elements,
                                             .polygonsPerElement = 4,
                                             .materials = 8,
                                             .distinctBodies = 40,
                                             .mixedTypes = true});
    constexpr API_NotifyEventID kProjectOpened = 0x4;
    host.PostProjectEvent(kProjectOpened); // its elements are observed, as after opening it
}

int RunLargeModelDemo(const std::string& build, int elements) {
    // Built with no callback and no model file, so it holds a generated model of `elements`
    // elements.
    GeneratedProjectHost generated(build, elements);
    if (generated.startUp != NoError)
        return 1;
    hostsim::Host& host = generated.host;
    hostsim::Bridge& bridge = generated.bridge;
    std::cout << fmt::format("Large model: {} generated elements\n", elements);
    // Without an update service the first start says that the update check failed.
    scripted_user::ExpectDialog(32610, {scripted_user::Click(1)});
    // The first Start opens a sync session on the bridge, which sends the category pass.
    host.ChooseMenuItem(menu_item::Start);
    const auto sessions = bridge.Sessions();
    if (sessions.empty())
        return 1;
    // The newest session is the one this Start opened.
    const int64_t session = sessions.back();
    auto received = bridge.Session(session);
    // Zero offsets print the whole session, which so far holds only the category pass.
    PrintPass("Category pass:", received, 0, 0, 0);

    // A live edit: one element moves; the pass extracts its mesh alone.
    const size_t nodes = received["nodes"].size();
    // These lengths, taken before the edit, become the offsets that cut the live pass out of the
    // same session.
    const size_t calls = journal::Texts("bridge").size(), hostCalls = journal::Texts("host").size();
    // The model's first element is moved one unit along x, which gives the live pass exactly one
    // edit to send.
    const GS::Guid moved = host.model->elements.front().guid;
    host.MoveElement(moved, {1.0, 0.0, 0.0});
    // The session is read again; its nodes and journal entries past the offsets belong to the live
    // pass.
    PrintPass(fmt::format("Live pass after moving element {}:", moved.ToString()).c_str(),
              bridge.Session(session), nodes, calls, hostCalls);

    // Choosing Start again is the command the usage section labels "stop".
    host.ChooseMenuItem(menu_item::Start);
    // The add-on shuts down before `generated` leaves scope, so host and bridge still exist while
    // it unloads.
    generated.addon.ShutDown();
    return 0;
}
