#pragma once
// The registry wrapper's exception: a Windows error code with a message, caught by
// callers as a standard system error.
#include "win/registry.h"

#include <string>
#include <system_error>

namespace winreg {

class RegException : public std::system_error {
public:
    RegException(win::LSTATUS errorCode, const char* message)
        : std::system_error(errorCode, std::system_category(), message) {}
};

} // namespace winreg
