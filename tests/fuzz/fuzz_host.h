#pragma once
// What every harness shares: one simulated host installation for the whole run (a
// sandbox and the host's call table, as the add-on sees them when loaded), quiet error
// output, and the input written to the file the reader opens.
#include "hostsim/host.h"
#include "hostsim/sandbox.h"
#include "util/host_calls.h"
#include "win/journal.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fuzz {

// The readers report each bad input on standard error or in the log; the lines are still
// formatted, only not shown, so that a fault in making them is still found.
inline void Quiet() {
    static std::ofstream nowhere("/dev/null");
    std::cerr.rdbuf(nowhere.rdbuf());
    spdlog::set_default_logger(spdlog::create<spdlog::sinks::null_sink_mt>("fuzz"));
    spdlog::set_level(spdlog::level::trace);
}

class Environment {
public:
    Environment() {
        Quiet();
        std::memcpy(&gHostApiTable, &host.Table(), sizeof gHostApiTable);
        gHostApiTableSet = true;
    }

    hostsim::Sandbox sandbox;
    hostsim::Host host;
};

// Built on the first input and kept: a fresh sandbox per input would cost more than the read.
// The sandbox changes the current folder, so libFuzzer must be given absolute paths.
inline Environment& Env() {
    static Environment env;
    return env;
}

// Declared first in each input: the stand-ins' journal is emptied when the input is done,
// so that no input leaves memory behind (libFuzzer then runs its leak check on every input).
struct Input {
    Input() { Env(); }
    ~Input() { journal::Clear(); }
    Environment& env = Env();
};

inline void WriteFile(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace fuzz
