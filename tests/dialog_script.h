#pragma once
// The scripted user's record at the end of a test: every dialog shown was one the script
// expected. All of them are listed, so that one failure shows the whole story.
#include "ScriptedUser.hpp"

#include <gtest/gtest.h>

#include <string>

inline void ExpectNoUnexpectedDialogs() {
    std::string unexpected;
    for (const auto& what : scripted_user::Unexpected()) unexpected += "\n  " + what;
    EXPECT_EQ(unexpected, "") << "dialogs the script did not expect";
}
