#pragma once
// The stand-in services of a demo run: started before the add-on loads, with the settings
// that point the add-on at them (their address, their authority, made-up credentials)
// written into the sandbox's data folder.
#include "hostsim/sandbox.h"
#include "services/https_stand_in.h"

#include <ostream>

class DemoServices {
public:
    explicit DemoServices(const hostsim::Sandbox& sandbox);

    services::HttpsStandIn& Service() { return service_; }
    // Each usage request received: its client id, then each event with its parameters.
    void PrintUsageRequests(std::ostream& out) const;

private:
    hostsim::fs::path caFile_;
    services::HttpsStandIn service_;
};
