// `zorvic-host --export`: its exit code says whether the add-on wrote the archive.
#include "file_text.h"
#include "hostsim/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

const fs::path kModel = fs::path(ZORVIC_SOURCE_DIR) / "tests" / "fixtures" / "fzk-haus.glb";

struct CliCase {
    const char* name;
    const char* archive;
    const char* options;
    int exitCode;
    const char* errorLine; // what standard error holds on failure
    friend void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }
};

class ExportCli : public ::testing::TestWithParam<CliCase> {
protected:
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder = fs::temp_directory_path() / ("zorvic-cli-" + std::to_string(::getpid()));
};

TEST_P(ExportCli, ExitsZeroOnlyForAWrittenArchive) {
    const fs::path archive = folder / GetParam().archive;
    const fs::path errors = folder / "stderr.txt";
    std::string command = "'" + (hostsim::BinDir() / "zorvic-host").string() + "' --export '" +
                          kModel.string() + "' '" + archive.string() + "' " + GetParam().options +
                          " > /dev/null 2> '" + errors.string() + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().exitCode);
    EXPECT_EQ(fs::exists(archive), GetParam().exitCode == 0);
    if (GetParam().exitCode != 0)
        EXPECT_NE(ReadFile(errors).find(std::string("zorvic-host: export failed: ") + GetParam().errorLine),
                  std::string::npos)
            << ReadFile(errors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCli,
    ::testing::Values(CliCase{"plain", "house.zorvia", "", 0, ""},
                      CliCase{"selection_by_layer", "wall.zorvia",
                              "--layers --select DF324D5E-52A4-4197-8572-08263DEE8193", 0, ""},
                      CliCase{"unknown_element", "none.zorvia",
                              "--select 00000000-0000-0000-0000-000000000001", 1,
                              "00000000-0000-0000-0000-000000000001 is no element"},
                      CliCase{"bare_extension", ".zorvia", "", 1, "the add-on showed dialog 32622"},
                      CliCase{"layers_on_host_22", "old.zorvia", "--layers --build zorvic_22_ch", 1,
                              "zorvic_22_ch exports only the whole model, flat"}),
    [](const auto& info) { return info.param.name; });

} // namespace
