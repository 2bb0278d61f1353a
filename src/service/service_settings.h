#pragma once
// Where the usage and update services are and how to sign in to them: the JSON file
// "zorvic_services.json" in the add-on's data folder, read once. The repository holds no
// address and no credential; without them the services are simply not used.
//
// {
//   "measurement": {"address": "https://host[:port]"},
//   "update": {"address": "https://host[:port]"},
//   "ca_file": "/path/to/extra-authority.pem",
//   "credentials": {"4": {"api_secret": "...", "measurement_id": "..."}}
// }
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

inline constexpr char16_t kServiceSettingsFile[] = u"zorvic_services.json";

struct CredentialPair {
    std::string apiSecret;
    std::string measurementId;
};

struct ServiceSettings {
    std::string measurementAddress; // "https://..." without a trailing '/'; empty when absent
    std::string updateAddress;
    std::string caFile;                        // UTF-8 path; empty when none
    std::map<int, CredentialPair> credentials; // only well-formed pairs
};

// The settings read from a parsed file; what is missing or malformed counts as absent,
// with a warning that names only the key.
ServiceSettings ParseServiceSettings(const nlohmann::json& root);
// Reads the data folder's file now; a missing or unreadable file gives empty settings.
ServiceSettings ReadServiceSettingsFile();
// The settings of the data folder's file, read on the first call.
const ServiceSettings& GetServiceSettings();
// The credential pair of an analytics type, when the settings hold one.
std::optional<CredentialPair> CredentialsOf(int type);

// An API secret: 22 characters of letters, digits, '-' and '_'.
bool IsValidApiSecret(const std::string& text);
// A measurement identifier: a capital letter, '-', then 10 capital letters or digits.
bool IsValidMeasurementId(const std::string& text);
// Percent-encodes everything but letters, digits, '-', '_', '.' and '~'.
std::string UrlEncode(const std::string& text);
