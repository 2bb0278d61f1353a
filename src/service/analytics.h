#pragma once
// The usage-reporting facade: every usage event of the add-on passes through here. The
// measurement-protocol client is the back end in use; the second kit is carried but only
// started by a type other than 4, which no caller passes.
#include "service/ga_manager.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

// Index order is fixed: text, integer, float, boolean, list of texts.
using PropertyValue = std::variant<std::string, int32_t, float, bool, std::vector<std::string>>;
using EventProperties = std::unordered_map<std::string, PropertyValue>;

int InitAnalytics(int type, const char16_t* dccName);
int InitGAWithClientId(int type, std::string clientId, std::u16string dccName);
int InitGA(int type, std::string clientId, std::u16string dccName);
int InitAnalyticsWithProperties(int type, std::string clientId, EventProperties props);
int InitAnalyticsBackends(int type, std::string clientId, EventProperties props);

int TrackEvent(std::string name, EventProperties props, bool queued);
int DispatchEvent(std::string name, EventProperties props, bool queued);
int ReportGAEvent(std::string name, bool queued);
int ReportGAEventWithParams(std::string name, GAParams params, bool queued);
int SendGAEvent(std::string name, std::optional<GAParams> params, bool queued, std::string measurementId);
GAParams ToGAParams(const EventProperties& props);

bool StartAnalyticsTimer(const void* key);
int64_t GetAnalyticsTimerElapsedMs(const void* const& key);
int64_t TimerElapsedMs(const void* key);

int ShutdownAnalytics();
int AnalyticsModeNow();

int InitSensorsAnalytics(int type, std::string clientId, EventProperties props);
int TrackSensorsAnalytics(std::string name, EventProperties props, bool queued);
int FlushSensorsAnalytics();
