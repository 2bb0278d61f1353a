/*
 * Fans usage events out to two back ends: the measurement-protocol client (GAManager) and the
 * sensors_analytics kit. The init type, kept in gAnalyticsMode, picks which ones run. Type 3 uses
 * only the kit, type 4 uses only GAManager, and any other type uses both. The init functions must
 * run before DispatchEvent, because dispatch and ShutdownAnalytics read the stored mode.
 * Properties travel as EventProperties: the kit gets them as typed values, and GAManager gets them
 * as text built by ToGAText.
 */
#include "service/analytics.h"

#include "service/client_id.h"
#include "service/service_settings.h"
#include "util/string_conv.h"
#include "win/clock.h"

#include <sakit/sensors_analytics.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>

namespace {

// Starts at 0, which counts as "both back ends" until an init sets it.
int gAnalyticsMode = 0;

// Timer start points in steady-clock nanoseconds, keyed by a caller's pointer.
std::unordered_map<const void*, int64_t>& AnalyticsTimers() {
    static std::unordered_map<const void*, int64_t> timers;
    return timers;
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(win::SteadyNow().time_since_epoch()).count();
}

// The second kit's collection address comes from the settings like the other services';
// without one the kit does not start.
std::string SensorsCollectionUrl(int type) {
    const std::string& base = GetServiceSettings().measurementAddress;
    if (base.empty())
        return {};
    // A type above 2 goes to the production project, and types 0 to 2 go to the default one.
    return base + (type > 2 ? "/sa?project=production" : "/sa?project=default");
}

void FillPropertiesNode(sensors_analytics::PropertiesNode& node, const EventProperties& props) {
    for (const auto& [key, value] : props) {
        std::visit(
            [&node, &key](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>)
                    node.SetString(key, v);
                else if constexpr (std::is_same_v<T, int32_t>)
                    node.SetNumber(key, static_cast<int64_t>(v));
                else if constexpr (std::is_same_v<T, float>)
                    node.SetNumber(key, static_cast<double>(v));
                else if constexpr (std::is_same_v<T, bool>)
                    node.SetBool(key, v);
                else
                    node.SetList(key, v);
            },
            value);
    }
}

// The case numbers follow the PropertyValue index order. A float 1.5f becomes "1.500000", true
// becomes "1", and a list {"a","b"} becomes the JSON text ["a","b"].
std::string ToGAText(const PropertyValue& value) {
    switch (value.index()) {
    case 0:
        return std::get<0>(value);
    case 1:
        return std::to_string(std::get<1>(value));
    case 2:
        return fmt::format("{:f}", std::get<2>(value));
    case 3:
        return std::get<3>(value) ? "1" : "0";
    default:
        return nlohmann::json(std::get<4>(value)).dump();
    }
}

} // namespace

int InitAnalytics(int type, const char16_t* dccName) {
    // A null name is sent on as an empty one.
    return InitGAWithClientId(type, GetClientId(), dccName ? dccName : u"");
}

int InitGAWithClientId(int type, std::string clientId, std::u16string dccName) {
    // An empty id answers 3, and nothing is set up.
    if (clientId.empty())
        return 3;
    return InitGA(type, std::move(clientId), std::move(dccName));
}

// Without settings that hold an address and the type's credentials the client stays
// unconfigured, so this stops before a marker could claim an event that was never sent.
int InitGA(int type, std::string clientId, std::u16string dccName) {
    try {
        // The credentials stay empty when no measurement address is set or the type has none.
        CredentialPair pair;
        if (!GetServiceSettings().measurementAddress.empty())
            pair = CredentialsOf(type).value_or(CredentialPair{});
        // This call carries the credentials and the client id. Every other get_instance call in
        // this file passes empty strings.
        GAManager::get_instance(pair.apiSecret, pair.measurementId, std::move(clientId));
        GAManager* client = GAManager::get_instance("", "", "");
        // A per-name marker that is already present ends the call with 1 and sends no event.
        if (HasRegistryValue(dccName, u"first_visit"))
            return 1;
        if (!HasRegistryValue(u"common", u"first_visit")) {
            // Each marker is written before its event is sent, so the common first_visit goes out
            // once per user and the named one once per name. For example, u"abc" sends
            // "first_visit_abc".
            WriteRegistryString(u"common", u"first_visit", u"true");
            client->report_event("first_visit", std::nullopt, "");
        }
        WriteRegistryString(dccName, u"first_visit", u"true");
        client->report_event(fmt::format("first_visit_{}", NarrowLowBytes(dccName)), std::nullopt, "");
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// A renderer that has no id (or no bridge at all) answers an empty one; taking it would send
// every later event with an empty client id and spend the per-version first visit on it.
int InitAnalyticsWithProperties(int type, std::string clientId, EventProperties props) {
    const std::string& storedId = GetClientId();
    if (clientId.empty())
        clientId = storedId;
    return InitAnalyticsBackends(type, std::move(clientId), std::move(props));
}

int InitAnalyticsBackends(int type, std::string clientId, EventProperties props) {
    // The mode is stored first, so later dispatches use it even when this call returns early.
    gAnalyticsMode = type;
    if (type != 4)
        InitSensorsAnalytics(type, clientId, props);
    if (type == 3)
        return 1;
    auto version = props.find("dcc_version");
    // Without "dcc_version", GAManager is not initialized here and 5 is returned.
    if (version == props.end())
        return 5;
    // A non-text version gives an empty name.
    const auto* text = std::get_if<std::string>(&version->second);
    InitGA(type, clientId, Utf8ToWString(text ? *text : std::string()));
    try {
        // A failure to set the common parameters is ignored, and the call still answers 1.
        GAManager::get_instance("", "", "")->set_common_params(ToGAParams(props));
    } catch (const std::exception&) {
    }
    return 1;
}

int TrackEvent(std::string name, EventProperties props, bool queued) {
    return DispatchEvent(std::move(name), std::move(props), queued);
}

int DispatchEvent(std::string name, EventProperties props, bool queued) {
    int mode = gAnalyticsMode;
    if (mode != 4)
        TrackSensorsAnalytics(name, props, queued);
    if (mode != 3)
        SendGAEvent(std::move(name), ToGAParams(props), queued, "");
    // The answer is 1 whatever either back end did.
    return 1;
}

int ReportGAEvent(std::string name, bool queued) {
    if (name.empty())
        return 4;
    try {
        return SendGAEvent(std::move(name), std::nullopt, queued, "");
    } catch (const std::exception&) {
        // An exception here answers 5.
        return 5;
    }
}

int ReportGAEventWithParams(std::string name, GAParams params, bool queued) {
    if (name.empty())
        return 4;
    try {
        return SendGAEvent(std::move(name), std::move(params), queued, "");
    } catch (const std::exception&) {
        return 5;
    }
}

// When queued is true the event is queued, and otherwise it is reported now. Every caller in this
// file passes an empty measurementId.
int SendGAEvent(std::string name, std::optional<GAParams> params, bool queued, std::string measurementId) {
    try {
        GAManager* client = GAManager::get_instance("", "", "");
        if (queued)
            client->queue_event(std::move(name), std::move(params), measurementId);
        else
            client->report_event(std::move(name), std::move(params), measurementId);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

GAParams ToGAParams(const EventProperties& props) {
    GAParams params;
    for (const auto& [key, value] : props)
        params.emplace(key, ToGAText(value));
    return params;
}

bool StartAnalyticsTimer(const void* key) {
    // A second start for the same key restarts the timer and answers false, while a first start
    // answers true.
    auto [it, inserted] = AnalyticsTimers().insert_or_assign(key, NowNs());
    return inserted;
}

int64_t GetAnalyticsTimerElapsedMs(const void* const& key) {
    return TimerElapsedMs(key);
}

int64_t TimerElapsedMs(const void* key) {
    // An unknown key is started now, so it reads about 0. The nanoseconds are truncated to
    // milliseconds separately: a start at 1,999,999 ns and a reading at 2,000,001 ns give 2 − 1 =
    // 1.
    auto [it, inserted] = AnalyticsTimers().try_emplace(key, NowNs());
    return NowNs() / 1000000 - it->second / 1000000;
}

int ShutdownAnalytics() {
    // Mode 3 never started GAManager, so only the kit is destroyed.
    if (gAnalyticsMode == 3) {
        sensors_analytics::Destroy();
        return 1;
    }
    if (gAnalyticsMode != 4)
        sensors_analytics::Destroy();
    GAManager::shutdown();
    return 1;
}

int AnalyticsModeNow() {
    return gAnalyticsMode;
}

int InitSensorsAnalytics(int type, std::string clientId, EventProperties props) {
    std::map<std::string, std::string> identities{{"identity_render_cid", clientId}};
    // An empty collection address comes from SensorsCollectionUrl when no measurement address is
    // set.
    if (!sensors_analytics::Init("", SensorsCollectionUrl(type), clientId, false, identities))
        return 2;
    sensors_analytics::PropertiesNode node;
    FillPropertiesNode(node, props);
    // The client id is set after the given properties are copied in.
    node.SetString("cid", clientId);
    sensors_analytics::RegisterSuperProperties(node);
    return 1;
}

int TrackSensorsAnalytics(std::string name, EventProperties props, bool queued) {
    sensors_analytics::PropertiesNode node;
    FillPropertiesNode(node, props);
    sensors_analytics::Track(name, node);
    return queued ? 1 : FlushSensorsAnalytics();
}

int FlushSensorsAnalytics() {
    if (!sensors_analytics::HasInstance())
        return 2;
    // Flushing repeats until the staging area is empty. The first failed flush answers 2 and
    // leaves the rest staged.
    while (!sensors_analytics::StagingEmpty())
        if (!sensors_analytics::Flush())
            return 2;
    return 1;
}
