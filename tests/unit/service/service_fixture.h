#pragma once
// A sandbox with the stand-in measurement service and the add-on's service settings.
#include "hostsim/sandbox.h"
#include "service/ga_manager.h"
#include "services/https_stand_in.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Made up for the tests; they only have to have the right form.
inline constexpr char kTestSecret[] = "abcdefghijk-mnopqrst_v";
inline constexpr char kTestMeasurementId[] = "T-ABCDE12345";

class ServiceTest : public ::testing::Test {
protected:
    ~ServiceTest() override { AwaitPendingPosts(); }

    services::HttpsStandIn& StartService(services::Presented presented = services::Presented::Trusted) {
        services::BypassProxyForLoopback();
        service = std::make_unique<services::HttpsStandIn>(caFile, presented);
        return *service;
    }

    nlohmann::json GoodSettings() const {
        return {
            {"measurement", {{"address", service->BaseAddress()}}},
            {"ca_file", caFile.string()},
            {"credentials", {{"4", {{"api_secret", kTestSecret}, {"measurement_id", kTestMeasurementId}}}}}};
    }

    void WriteSettings(const nlohmann::json& settings) {
        std::ofstream(sandbox.dataDir / "zorvic_services.json") << settings.dump(4);
    }

    // Starts the service and writes settings that point at it.
    void StartConfigured() {
        StartService();
        WriteSettings(GoodSettings());
    }

    std::vector<nlohmann::json> Bodies() const {
        std::vector<nlohmann::json> bodies;
        for (const auto& r : service->Requests())
            bodies.push_back(nlohmann::json::parse(r.body));
        return bodies;
    }

    // The names of every event received, companions included.
    std::multiset<std::string> EventNames() const {
        std::multiset<std::string> names;
        for (const auto& body : Bodies())
            for (const auto& e : body["events"])
                names.insert(e["name"].get<std::string>());
        return names;
    }

    hostsim::Sandbox sandbox;
    hostsim::fs::path caFile = sandbox.root / "stand-in-ca.pem";
    std::unique_ptr<services::HttpsStandIn> service;
};
