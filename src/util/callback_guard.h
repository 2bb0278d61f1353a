#pragma once
// Every callback the host can call runs inside this guard: an exception must never
// unwind into the host, so it becomes the host's general error and a log line.
#include "GSRoot.hpp"

#include <spdlog/spdlog.h>

#include <exception>

template <class Body> GSErrCode GuardCallback(const char* callback, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        try {
            spdlog::error("{}: {}", callback, e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            spdlog::error("{}: Unkown exception.", callback);
        } catch (...) {
        }
    }
    return HostErrGeneral;
}
