/*
 * Reads the services' JSON settings and checks every entry. An address must be https and loses its
 * trailing slashes; a credential pair is kept only when both parts are well-formed and its key is
 * a whole integer. Anything else is dropped with a one-time warning that names the key.
 * GetServiceSettings keeps the first result of ReadServiceSettingsFile in a function-local static,
 * so edits to the file after the first call are not seen. The validators and UrlEncode share the
 * same ASCII character classes.
 */
#include "service/service_settings.h"

#include "service/https_post.h"
#include "util/data_folder.h"
#include "util/logging.h"
#include "win/files.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <charconv>
#include <fstream>

namespace {

// Plain ASCII ranges, independent of the locale.
bool IsUpperOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsUnreserved(char c) {
    return IsUpperOrDigit(c) || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.' || c == '~';
}

// Gives nullopt when the node is not an object, the key is absent, or the value is not a string; a
// number such as 4 gives nullopt too.
std::optional<std::string> TextAt(const nlohmann::json& node, const char* key) {
    if (!node.is_object())
        return std::nullopt;
    auto it = node.find(key);
    if (it == node.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::string Address(const nlohmann::json& root, const char* service) {
    auto it = root.find(service);
    // A service that is absent is silently empty; only a present one with a bad address warns.
    if (it == root.end())
        return {};
    auto address = TextAt(*it, "address");
    if (!address || !IsHttpsAddress(*address)) {
        WarnOnceLogged(fmt::format("service setting {}.address is missing or not an https address", service));
        return {};
    }
    while (address->back() == '/')
        address->pop_back();
    return *address;
}

void ReadCredentials(const nlohmann::json& root, ServiceSettings& settings) {
    auto node = root.find("credentials");
    if (node == root.end() || !node->is_object())
        return;
    for (const auto& [key, pair] : node->items()) {
        auto secret = TextAt(pair, "api_secret");
        auto id = TextAt(pair, "measurement_id");
        bool secretOk = secret && IsValidApiSecret(*secret);
        bool idOk = id && IsValidMeasurementId(*id);
        if (!secretOk)
            WarnOnceLogged(
                fmt::format("service setting credentials.{}.api_secret is missing or malformed", key));
        if (!idOk)
            WarnOnceLogged(
                fmt::format("service setting credentials.{}.measurement_id is missing or malformed", key));
        int type = 0;
        // The whole key must parse as an int. "4" and "-1" pass, while "4a", " 4", "+4" and keys
        // beyond int's range fail. "04" and "4" both map to type 4, and the later one replaces the
        // earlier.
        auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), type);
        if (secretOk && idOk && ec == std::errc() && end == key.data() + key.size())
            settings.credentials[type] = CredentialPair{*secret, *id};
    }
}

} // namespace

bool IsValidApiSecret(const std::string& text) {
    if (text.size() != 22)
        return false;
    // '.' and '~' are refused, although UrlEncode leaves them as they are.
    for (char c : text)
        if (!IsUnreserved(c) || c == '.' || c == '~')
            return false;
    return true;
}

bool IsValidMeasurementId(const std::string& text) {
    if (text.size() != 12 || text[0] < 'A' || text[0] > 'Z' || text[1] != '-')
        return false;
    for (size_t i = 2; i < text.size(); ++i)
        if (!IsUpperOrDigit(text[i]))
            return false;
    return true;
}

std::string UrlEncode(const std::string& text) {
    std::string out;
    // Each byte outside the set becomes '%' and two upper-case hex digits: " " gives "%20", and a
    // two-byte UTF-8 character gives two such triples.
    for (char c : text)
        out += IsUnreserved(c) ? std::string(1, c) : fmt::format("%{:02X}", static_cast<unsigned char>(c));
    return out;
}

ServiceSettings ReadServiceSettingsFile() {
    auto path = DataFolderFile(kServiceSettingsFile);
    // A missing path or a file that cannot be opened gives default settings without a warning;
    // only a parse error warns.
    if (!path)
        return {};
    std::ifstream in;
    win::OpenFileStream(in, *path, std::ios::in);
    if (!in)
        return {};
    try {
        return ParseServiceSettings(nlohmann::json::parse(in));
    } catch (const nlohmann::json::exception&) {
        WarnOnceLogged("service settings file is not valid JSON");
        return {};
    }
}

ServiceSettings ParseServiceSettings(const nlohmann::json& root) {
    ServiceSettings settings;
    // A top-level array or string gives empty settings.
    if (!root.is_object())
        return settings;
    settings.measurementAddress = Address(root, "measurement");
    settings.updateAddress = Address(root, "update");
    settings.caFile = TextAt(root, "ca_file").value_or("");
    ReadCredentials(root, settings);
    return settings;
}

const ServiceSettings& GetServiceSettings() {
    // A function-local static is initialised once even when first calls race, so the file is read
    // a single time.
    static const ServiceSettings settings = ReadServiceSettingsFile();
    return settings;
}

std::optional<CredentialPair> CredentialsOf(int type) {
    const ServiceSettings& settings = GetServiceSettings();
    auto it = settings.credentials.find(type);
    if (it == settings.credentials.end())
        return std::nullopt;
    return it->second;
}
