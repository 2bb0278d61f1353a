/*
 * Sets up each service test on a sandbox with a local HTTPS service, started on demand with its
 * authority file, and settings files written to the sandbox data folder. Reports and posts made in
 * a test go to that service.
 */
#pragma once
// A sandbox with the stand-in measurement service and the add-on's service settings.
#include "hostsim/sandbox.h"
#include "service/ga_manager.h"
#include "service_stand_in.h"
#include "services/https_stand_in.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ServiceTest : public ::testing::Test {
protected:
    // Waits for outstanding posts in the destructor body, while the service member still exists,
    // since members are destroyed only after it.
    ~ServiceTest() override { AwaitPendingPosts(); }

    services::HttpsStandIn& StartService(services::Presented presented = services::Presented::Trusted) {
        services::BypassProxyForLoopback();
        service = std::make_unique<services::HttpsStandIn>(caFile, presented);
        return *service;
    }

    // Dereferences service, so StartService must run first.
    nlohmann::json GoodSettings() const { return ServiceSettingsFor(*service, caFile); }

    void WriteSettings(const nlohmann::json& settings) { WriteServiceSettings(sandbox.dataDir, settings); }

    // Starts the service and writes settings that point at it.
    void StartConfigured() {
        StartService();
        WriteSettings(GoodSettings());
    }

    std::vector<nlohmann::json> Bodies() const { return ReceivedBodies(*service); }
    std::multiset<std::string> EventNames() const { return ReceivedEventNames(*service); }

    hostsim::Sandbox sandbox;
    // Declared after sandbox, so sandbox.root is set when this initializer runs.
    hostsim::fs::path caFile = sandbox.root / "stand-in-ca.pem";
    std::unique_ptr<services::HttpsStandIn> service;
};
