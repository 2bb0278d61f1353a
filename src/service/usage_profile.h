#pragma once
// The profile that becomes the common parameters of later usage events: sent at start-up
// and again by Sync Once and the switch into live mode.
#include "service/analytics.h"

#include <string>

EventProperties BuildUsageProfile(bool ifLive, const std::string& rendererClientId);
// InitAnalyticsWithProperties(4, the renderer's client id, the profile).
int SendUsageProfile(bool ifLive, const std::string& rendererClientId);
// "P_ac_launch"'s parameters: the build's host version and language, the add-on version.
GAParams LaunchParams();
