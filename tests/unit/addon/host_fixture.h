#pragma once
// The add-on's code linked into the test, talking to a simulated host in a sandbox that
// holds the language files unless told not to. Every dialog must be one the script expects.
#include "ScriptedUser.hpp"
#include "util/host_calls.h"
#include "dialog_script.h"
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "win/journal.h"

#include <gtest/gtest.h>

#include <cstring>

class HostFixture : public ::testing::Test {
protected:
    explicit HostFixture(bool withLanguageFiles = true) {
        if (withLanguageFiles) sandbox.InstallLanguageFiles();
        CopyHostTable();
    }

    void TearDown() override {
        ExpectNoUnexpectedDialogs();
        EXPECT_EQ(scripted_user::PendingAnswers(), 0u) << "dialogs the script expected were not shown";
    }

    // A host without the call in `slot`; the add-on sees the change at once.
    void ClearHostSlot(int slot) {
        host.ClearSlot(slot);
        CopyHostTable();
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

private:
    void CopyHostTable() {
        std::memcpy(&gHostApiTable, &host.Table(), sizeof gHostApiTable);
        gHostApiTableSet = true;
    }
};
