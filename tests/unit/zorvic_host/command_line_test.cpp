// The program as a user runs it: its options, and a model it cannot read.
#include "gltf_fixture.h"
#include "hostsim/sandbox.h"
#include "run_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each option the usage names must show up somewhere in standard output; only substrings are
// checked, so their order and wording around them may change.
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
    // The misspelt "--modle" must be refused with status 2 and the usage on standard error, not
    // taken as a model file.
    Outcome outcome = RunHost("--modle x.glb", temp.path);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_THAT(outcome.err, testing::StartsWith("usage: zorvic-host"));
}

TEST(CommandLine, AModelThatCannotBeReadGivesOneLineAndLoadsNothing) {
    gltf_fixture::TempFolder temp;
    gltf_fixture::Builder b;
    // The node's GUID text cannot be parsed, which is what makes the model unreadable.
    b.AddNode("Wall", b.AddTriangle(), gltf_fixture::Translation(0, 0, 0), "not-a-guid");
    b.Write(temp.path / "bad guid.glb");
    // The file name holds a space, so it is single-quoted to stay one shell word.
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
    // The layered archive's listing: its first eight entries and a count of the rest.
    const size_t from = outcome.out.find("  166 entries (name, size, compressed size):\n"),
                 to = outcome.out.find("    ... and 158 more entries\n  41 models in 9 layer groups\n");
    // A missing header gives npos for from, which is never less than to, so the test stops here
    // instead of counting over the wrong range.
    ASSERT_LT(from, to) << outcome.out;
    // Nine newlines: one ending the header line, then one for each of eight entry lines; 166
    // entries minus those 8 leaves the 158 that the closing line counts.
    EXPECT_EQ(std::count(outcome.out.begin() + static_cast<long>(from),
                         outcome.out.begin() + static_cast<long>(to), '\n'),
              9);
}

} // namespace
