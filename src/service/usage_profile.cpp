/*
 * Builds the usage profile and the launch parameters from the build values and
 * GlobalVersionKeeper's current version. SendUsageProfile hands the profile to
 * InitAnalyticsWithProperties with type 4 and returns its result.
 */
#include "service/usage_profile.h"

#include "build/build_values.h"
#include "service/version_keeper.h"

EventProperties BuildUsageProfile(bool ifLive, const std::string& rendererClientId) {
    // Here the host version carries a fixed name prefix, while LaunchParams sends the bare number;
    // for host version 27 that is the prefix followed by "27" here and just "27" there.
    return {{"dcc_version", "archicad_" + std::to_string(kBuild.hostVersion)},
            {"platform_type", std::string("morvane")},
            {"sync_version", GlobalVersionKeeper.getCurrentVersion()},
            {"if_live", ifLive},
            {"cid", rendererClientId},
            {"env", std::string("GLOBAL")}};
}

int SendUsageProfile(bool ifLive, const std::string& rendererClientId) {
    return InitAnalyticsWithProperties(4, rendererClientId, BuildUsageProfile(ifLive, rendererClientId));
}

GAParams LaunchParams() {
    return {{"dcc_version", std::to_string(kBuild.hostVersion)},
            {"dcc_language", kBuild.dccLanguage},
            {"p_version", GlobalVersionKeeper.getCurrentVersion()}};
}
