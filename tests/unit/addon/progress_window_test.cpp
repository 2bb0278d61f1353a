// The host's progress window as the add-on drives it through the API table.
#include "unit/addon/host_fixture.h"

namespace {

// The suite adds nothing to HostFixture; each test reads what the simulated host recorded in
// host.progress and in the "host" journal.
class ProgressWindow : public HostFixture {};

TEST_F(ProgressWindow, KeepsPhasesAndValuesAndCancelsWhenTheUserPresses) {
    // Set so that, in this run, the first cancel check reads 0 and the second reads nonzero.
    host.progress.cancelOnTest = 2;
    EXPECT_EQ(HostInitProcessWindow("Sending", 3, 0), NoError);
    EXPECT_EQ(HostSetNextProcessPhase("Materials", 2, true), NoError);
    HostSetProcessValue(1);
    EXPECT_EQ(HostIsProcessCanceled(), 0);
    HostSetProcessValue(2);
    EXPECT_NE(HostIsProcessCanceled(), 0);
    EXPECT_EQ(HostCloseProcessWindow(), NoError);

    // Values are kept under the phase that was current when they were set, so one
    // SetNextProcessPhase gives one phase holding both values.
    ASSERT_EQ(host.progress.phases.size(), 1u);
    EXPECT_EQ(host.progress.phases[0].text, "Materials");
    EXPECT_EQ(host.progress.phases[0].values, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(host.progress.opened, 1);
    EXPECT_EQ(host.progress.closed, 1);
    EXPECT_EQ(host.progress.misuses, 0);
    // The journal keeps every call in order with its arguments, and shows each cancel answer as 0
    // or 1 although the call itself only promised nonzero.
    EXPECT_EQ(journal::Texts("host"),
              (std::vector<std::string>{"InitProcessWindow \"Sending\" 3 0",
                                        "SetNextProcessPhase \"Materials\" 2 true", "SetProcessValue 1",
                                        "IsProcessCanceled -> 0", "SetProcessValue 2",
                                        "IsProcessCanceled -> 1", "CloseProcessWindow"}));
}

TEST_F(ProgressWindow, CountsCallsWithoutAnOpenWindowAsMisuse) {
    EXPECT_NE(HostSetNextProcessPhase("Materials", 1, true), NoError);
    HostInitProcessWindow("Sending", 1, 0);
    EXPECT_NE(HostInitProcessWindow("Again", 1, 0), NoError);
    HostCloseProcessWindow();
    EXPECT_NE(HostCloseProcessWindow(), NoError);
    // Three misuses: the phase before any window, the second open and the second close; the
    // refused close is not counted in closed.
    EXPECT_EQ(host.progress.misuses, 3);
    EXPECT_EQ(host.progress.closed, 1);
}

TEST_F(ProgressWindow, AHostWithoutTheCallNeverCancels) {
    // With the slot emptied the wrapper answers 0 even though the host would report a cancel at
    // once.
    ClearHostSlot(HostApiSlot::IsProcessCanceled);
    host.progress.cancelOnTest = 1;
    EXPECT_EQ(HostIsProcessCanceled(), 0);
}

} // namespace
