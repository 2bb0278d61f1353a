#include "demo_usage.h"
#include "menu_items.h"

#include "export_command.h"
#include "main_job.h"

#include "ScriptedUser.hpp"
#include "hostsim/addon.h"
#include "hostsim/bridge.h"
#include "hostsim/gltf_reader.h"
#include "hostsim/host.h"
#include "win/codepage.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

namespace {

// Made up: they only have to have the form the add-on accepts.
constexpr char kDemoSecret[] = "demo-secret-0123456789";
constexpr char kDemoMeasurementId[] = "D-DEMO000001";
// The text the add-on's log line carries once the update answer is stored; WaitForStoredAnswer
// returns the line from here on.
constexpr char kAnswered[] = "Update check answered";

// Renders the parameters as " key=value" pairs in the JSON object's key order, with strings
// unquoted and other values as JSON. For example {"n":2,"group":"1"} gives " group=1 n=2".
// engagement_time_msec is left out.
std::string Parameters(const nlohmann::json& params) {
    std::string text;
    for (const auto& [key, value] : params.items()) {
        if (key == "engagement_time_msec")
            continue;
        text += fmt::format(" {}={}", key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    return text;
}

// The user chooses the menu item; the command's answers are scripted before.
bool Choose(hostsim::Host& host, int16_t menu, const char* what) {
    // The command's dialog answers must already be scripted, because it runs synchronously here.
    const GSErrCode result = host.ChooseMenuItem(menu);
    std::cout << fmt::format(
        "  menu {} ({}){}\n", menu, what,
        result == NoError ? "" : fmt::format(": failed with {:#x}", static_cast<uint32_t>(result)));
    return result == NoError;
}

bool ExportThroughMenu(hostsim::Host& host, const std::string& build, const hostsim::fs::path& archive,
                       bool layers) {
    // Only the build and the layer flag are set; with `select` empty, the whole model is exported.
    zorvic_host::ExportRequest request;
    request.build = build;
    request.layers = layers;
    zorvic_host::ScriptAnswers(request, archive);
    return Choose(host, menu_item::Export, layers ? "export, preserve layer structure" : "export");
}

// The event of each request received (the one that is not a companion).
std::vector<nlohmann::json> ReceivedEvents(const services::HttpsStandIn& service) {
    std::vector<nlohmann::json> events;
    for (const auto& request : service.Requests()) {
        // With no callback and exceptions off, a body that is not valid JSON parses to a discarded
        // value and fails is_object below.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (request.path == "/mp/collect" && body.is_object() &&
            !body.value("events", nlohmann::json()).empty())
            events.push_back(body["events"].back());
    }
    return events;
}

// Both exports reported, and the statistics counting the model's elements.
bool CheckSessionEvents(const services::HttpsStandIn& service, bool layered, size_t elements) {
    // Each S_export adds its group to a set, so repeats collapse. When several S_statistics events
    // arrive, the last one wins.
    std::set<std::string> groups;
    std::string meshNumber;
    for (const auto& event : ReceivedEvents(service)) {
        const auto params = event.value("params", nlohmann::json::object());
        // A missing "group" parameter inserts an empty string, which makes the set differ from the
        // expected one.
        if (event["name"] == "S_export")
            groups.insert(params.value("group", ""));
        if (event["name"] == "S_statistics")
            meshNumber = params.value("mesh_number", "");
    }
    const std::set<std::string> exported =
        layered ? std::set<std::string>{"0", "1"} : std::set<std::string>{"0"};
    std::cout << fmt::format("S_export groups reported: {}; S_statistics mesh_number {} for {} elements\n",
                             fmt::join(groups, ", "), meshNumber.empty() ? "none" : meshNumber, elements);
    // mesh_number is compared as text with the element count, so a model of 120 elements needs
    // "120".
    return groups == exported && meshNumber == std::to_string(elements);
}

} // namespace

DemoServices::DemoServices(const hostsim::Sandbox& sandbox)
    : caFile_(sandbox.root / "stand-in-ca.pem"), service_(caFile_) {
    services::BypassProxyForLoopback();
    const nlohmann::json settings = {
        {"measurement", {{"address", service_.BaseAddress()}}},
        {"update", {{"address", service_.BaseAddress()}}},
        {"ca_file", caFile_.string()},
        {"credentials", {{"4", {{"api_secret", kDemoSecret}, {"measurement_id", kDemoMeasurementId}}}}}};
    // The settings go into the sandbox's data folder, pretty-printed with an indent of four.
    std::ofstream(sandbox.dataDir / "zorvic_services.json") << settings.dump(4);
}

std::string DemoServices::OfferUpdate() {
    const std::string address = service_.BaseAddress() + "/downloads/zorvic-1.3.0.0001.exe";
    const std::string offer =
        R"({"code":0,"data":{"canUpgrade":true,"latestVersion":"1.3.0.0001","address":")" + address + "\"}}";
    // Held until the add-on has started, so that its log is there when the answer is stored.
    service_.Script(kUpdatePath, services::ScriptedAnswer{200, offer, true, false});
    return offer;
}

void DemoServices::OfferNoUpdate() {
    // Not held, unlike the offer, so the answer comes as soon as it is asked for.
    service_.Script(kUpdatePath, services::ScriptedAnswer{200, R"({"code":0,"data":{"canUpgrade":false}})"});
}

std::string DemoServices::WaitForStoredAnswer(const hostsim::fs::path& log) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reopens the log on each 20 ms round so lines appended since the last read are seen. A
    // missing log just yields no lines until the deadline.
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (auto at = line.find(kAnswered); at != std::string::npos)
                return line.substr(at);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

void DemoServices::PrintUsageRequests(std::ostream& out) const {
    out << "Usage requests the stand-in received:\n";
    // Requests to other paths and bodies that are not JSON objects are skipped.
    for (const auto& request : service_.Requests()) {
        if (request.path != "/mp/collect")
            continue;
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object())
            continue;
        out << fmt::format("  client {}:\n", body.value("client_id", ""));
        for (const auto& event : body.value("events", nlohmann::json::array()))
            out << fmt::format("    {}{}\n", event.value("name", ""),
                               Parameters(event.value("params", nlohmann::json::object())));
    }
}

int RunUsageDemo(const std::filesystem::path& model, const std::string& build, const std::string& language) {
    std::cout << "\nUsage events of one session (a host run of its own, with the stand-in services):\n";
    const hostsim::GltfProject project = hostsim::ReadGltfProject(model);
    hostsim::Sandbox sandbox;
    sandbox.InstallBridge();
    zorvic_host::RememberLiveMode(sandbox);
    DemoServices services(sandbox);
    // The update check then answers at once that no later version exists.
    services.OfferNoUpdate();
    hostsim::Host host;
    host.language = win::Utf8ToUtf16(language);
    hostsim::Addon addon(sandbox.InstallAddon(build));
    hostsim::Bridge bridge(sandbox.programDir / "ZorviPlugin.so");
    const hostsim::fs::path logDir = sandbox.root / "Logs";
    bridge.SetLogDir(logDir.u16string());
    // Failures are collected in `ok` rather than returned, so the rest of the session still runs
    // and prints.
    bool ok = addon.StartUp(host) == NoError;
    // The start command asks for the update answer: it has to be there first.
    DemoServices::WaitForStoredAnswer(logDir / "ac.log");
    bridge.SetVersionText(u"2.7");
    const hostsim::fs::path folder = sandbox.root / "Projects";
    hostsim::fs::create_directories(folder);
    zorvic_host::OpenAsSavedProject(host, project, folder / (model.stem().string() + ".pln"), std::cout);
    // Clears any earlier script, so that at the end PendingAnswers counts only this session's
    // unused answers.
    scripted_user::Reset();
    // Choose is evaluated before `&& ok` so the command runs even after an earlier failure.
    ok = Choose(host, menu_item::Start, "start") && ok;
    ok = ExportThroughMenu(host, build, folder / "plain.zorvia", false) && ok;
    // Builds without export options have no layered export, and the check then expects only group
    // "0".
    const bool layered = zorvic_host::HasExportOptions(build);
    if (layered)
        ok = ExportThroughMenu(host, build, folder / "layers.zorvia", true) && ok;
    // The second Start stops the sync.
    ok = Choose(host, menu_item::Start, "stop") && ok;
    addon.ShutDown();
    std::cout << "  unload\n";
    services.PrintUsageRequests(std::cout);
    ok = CheckSessionEvents(services.Service(), layered, project.elements.size()) && ok;
    for (const auto& what : scripted_user::Unexpected())
        std::cout << "  unexpected: " << what << '\n';
    // Every scripted answer has to have been used, and no dialog may have come unscripted.
    ok = ok && scripted_user::Unexpected().empty() && scripted_user::PendingAnswers() == 0;
    // Leaves no expectations behind for a later section of the demo.
    scripted_user::Reset();
    return ok ? 0 : 1;
}
