#pragma once
// The stand-in measurement service as the tests use it: settings that point the add-on
// at it, and what it received.
#include "services/https_stand_in.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

// Made up for the tests; they only have to have the right form.
inline constexpr char kTestSecret[] = "abcdefghijk-mnopqrst_v";
inline constexpr char kTestMeasurementId[] = "T-ABCDE12345";

inline nlohmann::json ServiceSettingsFor(const services::HttpsStandIn& service,
                                         const std::filesystem::path& caFile) {
    return {{"measurement", {{"address", service.BaseAddress()}}},
            {"ca_file", caFile.string()},
            {"credentials", {{"4", {{"api_secret", kTestSecret}, {"measurement_id", kTestMeasurementId}}}}}};
}

inline void WriteServiceSettings(const std::filesystem::path& dataDir, const nlohmann::json& settings) {
    std::ofstream(dataDir / "zorvic_services.json") << settings.dump(4);
}

inline std::vector<nlohmann::json> ReceivedBodies(const services::HttpsStandIn& service) {
    std::vector<nlohmann::json> bodies;
    for (const auto& r : service.Requests())
        bodies.push_back(nlohmann::json::parse(r.body));
    return bodies;
}

// The names of every event received, companions included.
inline std::multiset<std::string> ReceivedEventNames(const services::HttpsStandIn& service) {
    std::multiset<std::string> names;
    for (const auto& body : ReceivedBodies(service))
        for (const auto& e : body["events"])
            names.insert(e["name"].get<std::string>());
    return names;
}
