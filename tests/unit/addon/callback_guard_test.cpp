// No exception may unwind into the host.
#include "util/callback_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(CallbackGuard, PassesTheBodysResult) {
    // The body's own code passes through unchanged, whether it is success or a cancel.
    EXPECT_EQ(GuardCallback("t", [] { return NoError; }), NoError);
    EXPECT_EQ(GuardCallback("t", [] { return HostErrCancelled; }), HostErrCancelled);
}

// Both a standard exception and a thrown int are caught and become the general error, so throws
// that are not exceptions are covered too.
TEST(CallbackGuard, TurnsAnyExceptionIntoTheGeneralError) {
    EXPECT_EQ(GuardCallback("t", []() -> GSErrCode { throw std::runtime_error("boom"); }), HostErrGeneral);
    EXPECT_EQ(GuardCallback("t", []() -> GSErrCode { throw 42; }), HostErrGeneral);
}

} // namespace
