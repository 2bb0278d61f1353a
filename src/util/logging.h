#pragma once
// The add-on's log "ac.log": one rotating file in the bridge's log folder, written
// through spdlog's default logger by every part of the add-on.
#include "win/clock.h"

#include <spdlog/spdlog.h>

#include <optional>
#include <string>

// Builds the logger on "ac.log" in the bridge's log folder; none stands for a folder the
// bridge could not hand over whole, which sends the log to the fallback file.
void InitLogger(const std::optional<std::u16string>& logFolder);
// Builds the logger "ACSync" on the file at `path` and makes it the default logger. A
// file that cannot be opened falls back to the user's application-data folder, else to
// no file at all: logging must never keep the add-on from starting.
void CreateLogger(const std::string& path);

// Logs a warning now, or, while the add-on's log does not exist yet (the host's calls
// before Initialize), as soon as InitLogger has made it.
void WarnOnceLogged(std::string message);

// The log file in `folder`: "ac.log" joined to it, or bare when the folder is empty.
std::u16string LogFilePath(const std::u16string& folder);

// The entry trace of a host callback: the caller's file, line and function, and an empty
// message or one value.
#define LOG_ENTRY_TRACE(...) SPDLOG_TRACE("" __VA_OPT__("{}", ) __VA_ARGS__)

// Writes "<label> Time eplased: <seconds>" when the scope ends, however it ends.
class TimedScope {
public:
    explicit TimedScope(std::string label);
    ~TimedScope();
    TimedScope(const TimedScope&) = delete;
    TimedScope& operator=(const TimedScope&) = delete;

private:
    std::string label_;
    win::SteadyTime start_;
};
