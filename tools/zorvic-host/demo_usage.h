#pragma once
// The stand-in services of a demo run: started before the add-on loads, with the settings
// that point the add-on at them (their address, their authority, made-up credentials)
// written into the sandbox's data folder.
#include "hostsim/sandbox.h"
#include "services/https_stand_in.h"

#include <filesystem>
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
    // The update service answers at once that no later version exists.
    void OfferNoUpdate();
    // The line the add-on logs into `log` once it has stored the update answer; empty when
    // none came within 10 s.
    static std::string WaitForStoredAnswer(const hostsim::fs::path& log);
    // Each usage request received: its client id, then each event with its parameters.
    void PrintUsageRequests(std::ostream& out) const;

private:
    hostsim::fs::path caFile_;
    services::HttpsStandIn service_;
};

// The usage section: one host run with the stand-in services starts the add-on, syncs the
// model, exports it plainly and by layers, stops and unloads; then what the service
// received. 0 when both exports were reported and the statistics count the model's elements.
int RunUsageDemo(const std::filesystem::path& model, const std::string& build, const std::string& language);
