#pragma once
// The host's progress window for the length of a scope: opened by the constructor and
// closed exactly once, by Close or, on any other way out, by the destructor.
#include "GSRoot.hpp"

#include <cstdint>

class ProcessWindow {
public:
    ProcessWindow(const GS::UniString& title, int32_t phaseCount);
    ~ProcessWindow();
    ProcessWindow(const ProcessWindow&) = delete;
    ProcessWindow& operator=(const ProcessWindow&) = delete;

    void Close();

private:
    bool open_ = true;
};
