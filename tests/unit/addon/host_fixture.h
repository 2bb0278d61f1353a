#pragma once
// The add-on's code linked into the test, talking to a simulated host in a sandbox that
// holds the language files. Every dialog must be one the script expects.
#include "ScriptedUser.hpp"
#include "addon/host_calls.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "win/journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

class HostFixture : public ::testing::Test {
protected:
    HostFixture() {
        namespace fs = std::filesystem;
        for (const auto& file : fs::directory_iterator(hostsim::BinDir() / "languages"))
            fs::copy_file(file.path(), sandbox.dataDir / file.path().filename());
        std::memcpy(&gHostApiTable, &host.Table(), sizeof gHostApiTable);
        gHostApiTableSet = true;
    }

    void TearDown() override {
        std::string unexpected;
        for (const auto& what : scripted_user::Unexpected()) unexpected += "\n  " + what;
        EXPECT_EQ(unexpected, "") << "dialogs the script did not expect";
        EXPECT_EQ(scripted_user::PendingAnswers(), 0u) << "dialogs the script expected were not shown";
    }

    // The dialogs shown, as the dialog library journals them.
    static std::vector<std::string> Shown() {
        std::vector<std::string> shown;
        for (const auto& text : journal::Texts("dialog"))
            if (text.starts_with("show ")) shown.push_back(text);
        return shown;
    }

    hostsim::Sandbox sandbox;
    hostsim::Host host;
};
