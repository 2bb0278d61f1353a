#include "export_command.h"
#include "menu_items.h"

#include "ScriptedUser.hpp"
#include "hostsim/addon.h"
#include "hostsim/gltf_reader.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "main_job.h"
#include "win/codepage.h"
#include "win/journal.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace zorvic_host {
namespace {

namespace fs = std::filesystem;
namespace user = scripted_user;

// The host version a build is made for: "zorvic_26_en" -> 26.
int HostVersionOf(const std::string& build) {
    size_t start = build.find('_');
    return start == std::string::npos ? 0 : std::atoi(build.c_str() + start + 1);
}

// The older hosts number the layer attribute type differently.
int32_t LayerTypeCodeOf(const std::string& build) {
    int version = HostVersionOf(build);
    return version == 26 || version == 25 ? 2 : 1;
}

// The element GUIDs of the request; throws when one names no element of the project.
std::vector<GS::Guid> SelectedElements(const ExportRequest& request, const hostsim::GltfProject& project) {
    std::vector<GS::Guid> selected;
    for (const std::string& text : request.select) {
        GS::Guid guid(text);
        auto& elements = project.model->elements;
        bool known = !guid.IsNull() && std::any_of(elements.begin(), elements.end(),
                                                   [&](const auto& element) { return element.guid == guid; });
        if (!known)
            throw std::runtime_error(fmt::format("{} is no element of {}", text, request.model.string()));
        selected.push_back(guid);
    }
    return selected;
}

// The success notice's text in the host's language, as the installed language file gives it.
std::string SuccessText(const fs::path& dataDir, const std::string& language) {
    const std::string fallback = "SucceedToExportZorvia";
    fs::path file = dataDir / (language + ".json");
    if (!fs::exists(file))
        file = dataDir / "USA.json";
    std::ifstream in(file);
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains("kSucceedToExportZorvia"))
        return fallback;
    return doc["kSucceedToExportZorvia"].value(fallback, fallback);
}

// The large text of an alert as the dialog library journals it: alert TYPE "title" "large" ...
std::string AlertText(const std::string& line) {
    size_t open = line.find("\" \"");
    if (open == std::string::npos)
        return line;
    size_t close = line.find('"', open + 3);
    return line.substr(open + 3, close == std::string::npos ? std::string::npos : close - open - 3);
}

// What the user saw after choosing the command decides the outcome: the success notice,
// or the last alert or message of the add-on that says why not.
ExportOutcome Judge(const std::string& successText, const fs::path& archive) {
    ExportOutcome outcome;
    outcome.archive = archive;
    std::string lastAlert, lastMessage;
    for (const auto& line : journal::Texts("dialog"))
        if (line.starts_with("alert -"))
            lastAlert = AlertText(line);
        else if (line.starts_with("show 326") && !line.starts_with("show 32609"))
            lastMessage = line.substr(std::string("show ").size());
    outcome.exported = !lastAlert.empty() && lastAlert == successText;
    if (!outcome.exported)
        outcome.error = !lastAlert.empty()     ? "the add-on said: " + lastAlert
                        : !lastMessage.empty() ? "the add-on showed dialog " + lastMessage
                                               : "the add-on wrote no archive";
    return outcome;
}

} // namespace

void ScriptAnswers(const ExportRequest& request, const fs::path& archive) {
    if (HasExportOptions(request.build))
        user::ExpectDialog(32609, {user::SetCheck(1, !request.select.empty()),
                                   user::SetCheck(2, request.layers), user::Click(3)});
    user::ExpectFileChoice(GS::UniString(archive.u16string()));
    user::ExpectAlert(1); // the notice that ends the export, whichever it is
}

bool HasExportOptions(const std::string& build) {
    return HostVersionOf(build) != 22;
}

std::vector<std::string> SplitGuids(const std::string& list) {
    std::vector<std::string> guids;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            guids.push_back(item);
    return guids;
}

ExportOutcome RunExport(const ExportRequest& request) {
    if (!HasExportOptions(request.build) && (request.layers || !request.select.empty()))
        return {false, request.archive, request.build + " exports only the whole model, flat"};
    // Before the sandbox makes the host's program folder the current folder.
    const fs::path archive = fs::absolute(request.archive);
    try {
        hostsim::GltfProject project = hostsim::ReadGltfProject(request.model);
        std::vector<GS::Guid> selected = SelectedElements(request, project);
        hostsim::Sandbox sandbox;
        sandbox.InstallBridge();
        zorvic_host::RememberLiveMode(sandbox);
        hostsim::Host host;
        host.layerTypeCode = LayerTypeCodeOf(request.build);
        host.language = win::Utf8ToUtf16(request.language);
        hostsim::Addon addon(sandbox.InstallAddon(request.build));
        if (addon.StartUp(host) != NoError)
            return {false, archive, request.build + " did not start"};
        hostsim::OpenProject(host, project);
        host.activeWindowType = Host3DWindow;
        host.selection = selected;
        user::Reset();
        journal::Clear();
        ScriptAnswers(request, archive);
        host.ChooseMenuItem(menu_item::Export);
        ExportOutcome outcome = Judge(SuccessText(sandbox.dataDir, request.language), archive);
        user::Reset();
        addon.ShutDown();
        return outcome;
    } catch (const std::exception& e) {
        return {false, archive, e.what()};
    }
}

int ExportCommand(const ExportRequest& request) {
    ExportOutcome outcome = RunExport(request);
    if (!outcome.exported) {
        std::cerr << "zorvic-host: export failed: " << outcome.error << '\n';
        return 1;
    }
    std::cout << "Exported " << outcome.archive.string() << '\n';
    return 0;
}

} // namespace zorvic_host
