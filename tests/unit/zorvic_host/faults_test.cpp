// The fault campaign: a few faults run through the program as `make faults` runs them, and
// the file checks that the campaign's verdicts rest on.
#include "fault_files.h"
#include "gltf_fixture.h"
#include "hostsim/sandbox.h"
#include "run_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

Outcome RunFault(const std::string& name) {
    gltf_fixture::TempFolder temp;
    return RunHost("--fault " + name, temp.path);
}

class FaultRun : public ::testing::TestWithParam<const char*> {};

// One fault of each kind: the renderer gone mid-pass, a full disk under the export, the
// archive writer's part file that cannot be made, a settings file that cannot be renamed
// into place.
TEST_P(FaultRun, EndsNormallyAndItsRowHolds) {
    Outcome run = RunFault(GetParam());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, testing::StartsWith(std::string("ROW\t") + GetParam() + "\t"));
    EXPECT_THAT(run.out, testing::EndsWith("\tyes\tholds\n"));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultRun,
                         ::testing::Values("renderer-lost-in-element-pass", "archive-folder-full",
                                           "archive-part-unwritable", "settings-rename"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(FaultRun, AnUnknownFaultIsRefused) {
    EXPECT_EQ(RunFault("no-such-fault").status, 2);
}

class FaultFiles : public ::testing::Test {
protected:
    FaultFiles() {
        const fs::path root = temp.path;
        targets = {root / "Textures",
                   root / "Exports" / "house.zorvia",
                   root / "Settings",
                   root / "Settings" / "zorvic_archicad_settings.xml",
                   root / "Data" / "zorvi_config.json",
                   root / "Data" / "zorvic_29_en.apx"};
        zorvic_host::PlaceEarlierFiles(targets);
        fs::create_directories(targets.addOn.parent_path());
        std::ofstream(targets.syncModeFile) << "{}";
        std::ofstream(targets.addOn) << "add-on";
    }

    gltf_fixture::TempFolder temp;
    zorvic_host::FaultTargets targets;
    std::vector<std::string> problems;
};

TEST_F(FaultFiles, FilesLeftAsTheyWereHold) {
    auto before = zorvic_host::TakeSnapshot(targets);
    EXPECT_EQ(zorvic_host::CheckFiles(targets, before, ~0u, problems),
              "5 whole, 5 of 5 earlier unchanged, no temp");
    EXPECT_THAT(problems, testing::IsEmpty());
}

// What a fault may leave: an earlier file changed, a half image, a temporary file.
TEST_F(FaultFiles, ChangedHalfAndLeftoverFilesAreEachNamed) {
    auto before = zorvic_host::TakeSnapshot(targets);
    std::ofstream(targets.archive, std::ios::app) << "more";
    std::string image = zorvic_host::ReadBytes(targets.textures / "texture1.png");
    std::ofstream(targets.textures / "texture1.png", std::ios::binary) << image.substr(0, image.size() / 2);
    std::ofstream(targets.settingsFolder / "~0000001.tmp") << "<?xml";
    zorvic_host::CheckFiles(targets, before, zorvic_host::kArchive, problems);
    EXPECT_THAT(problems, testing::UnorderedElementsAre("Exports/house.zorvia changed",
                                                        "Textures/texture1.png is not whole",
                                                        "Settings/~0000001.tmp left behind"));
}

} // namespace
