#pragma once
// The command-line host run as a user runs it, from a shell.
#include "hostsim/sandbox.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the program in `folder` with `arguments` (shell words), standard error to a file.
inline Outcome RunHost(const std::string& arguments, const std::filesystem::path& folder) {
    std::filesystem::path errFile = folder / "stderr.txt";
    std::string command = "cd '" + folder.string() + "' && " + (hostsim::BinDir() / "zorvic-host").string() +
                          " " + arguments + " 2>'" + errFile.string() + "'";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        outcome.out.append(buffer.data(), n);
    int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    outcome.err.assign(std::istreambuf_iterator<char>(in), {});
    return outcome;
}
