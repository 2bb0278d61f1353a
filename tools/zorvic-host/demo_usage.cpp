#include "demo_usage.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

// Made up: they only have to have the form the add-on accepts.
constexpr char kDemoSecret[] = "demo-secret-0123456789";
constexpr char kDemoMeasurementId[] = "D-DEMO000001";
constexpr char kAnswered[] = "Update check answered";

std::string Parameters(const nlohmann::json& params) {
    std::string text;
    for (const auto& [key, value] : params.items()) {
        if (key == "engagement_time_msec")
            continue;
        text += fmt::format(" {}={}", key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    return text;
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

std::string DemoServices::WaitForStoredAnswer(const hostsim::fs::path& log) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
