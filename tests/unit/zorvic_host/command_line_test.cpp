// The program as a user runs it: its options, and a model it cannot read.
#include "gltf_fixture.h"
#include "hostsim/sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the program in `folder` with `arguments` (shell words), standard error to a file.
Outcome RunHost(const std::string& arguments, const fs::path& folder) {
    fs::path errFile = folder / "stderr.txt";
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

TEST(CommandLine, HelpListsTheOptions) {
    gltf_fixture::TempFolder temp;
    Outcome outcome = RunHost("--help", temp.path);
    EXPECT_EQ(outcome.status, 0);
    for (const char* option : {"--demo", "--model FILE", "--json FILE", "--received FILE", "--fault NAME",
                               "--list-faults", "--help"})
        EXPECT_THAT(outcome.out, testing::HasSubstr(option));
}

TEST(CommandLine, AnUnknownOptionShowsTheUsage) {
    gltf_fixture::TempFolder temp;
    Outcome outcome = RunHost("--modle x.glb", temp.path);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_THAT(outcome.err, testing::StartsWith("usage: zorvic-host"));
}

TEST(CommandLine, AModelThatCannotBeReadGivesOneLineAndLoadsNothing) {
    gltf_fixture::TempFolder temp;
    gltf_fixture::Builder b;
    b.AddNode("Wall", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), "not-a-guid");
    b.Write(temp.path / "bad guid.glb");
    Outcome outcome = RunHost("--model '" + (temp.path / "bad guid.glb").string() + "'", temp.path);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "") << "nothing was loaded";
    EXPECT_EQ(outcome.err, "zorvic-host: " + (temp.path / "bad guid.glb").string() +
                               ": element node 0 \"Wall\" has no usable GUID: \"not-a-guid\"\n");
}

TEST(CommandLine, TheDemoWritesItsFilesWhereTheUserNamedThem) {
    gltf_fixture::TempFolder temp;
    Outcome outcome = RunHost("--demo --json report.json --received scene.glb", temp.path);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_THAT(outcome.out, testing::HasSubstr("Model fzk-haus.glb: 83 elements"));
    EXPECT_TRUE(fs::is_regular_file(temp.path / "report.json"));
    EXPECT_TRUE(fs::is_regular_file(temp.path / "scene.glb"));
}

} // namespace
