#pragma once
// The stand-in services of a demo run: started before the add-on loads, with the settings
// that point the add-on at them (their address, their authority, made-up credentials)
// written into the sandbox's data folder.
#include "hostsim/sandbox.h"
#include "services/https_stand_in.h"

#include <ostream>
#include <string>

inline constexpr char kUpdatePath[] = "/quandel-api/upgrade/pluginUpdateAvailable";

class DemoServices {
public:
    explicit DemoServices(const hostsim::Sandbox& sandbox);

    services::HttpsStandIn& Service() { return service_; }
    // The update service offers version 1.3.0.0001 from an address of its own, held until
    // ReleaseHeld; answers the offer's body.
    std::string OfferUpdate();
    // The line the add-on logs into `log` once it has stored the update answer; empty when
    // none came within 10 s.
    static std::string WaitForStoredAnswer(const hostsim::fs::path& log);
    // Each usage request received: its client id, then each event with its parameters.
    void PrintUsageRequests(std::ostream& out) const;

private:
    hostsim::fs::path caFile_;
    services::HttpsStandIn service_;
};
