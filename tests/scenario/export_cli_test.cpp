// `zorvic-host --export`: its exit code says whether the add-on wrote the archive.
#include "file_text.h"
#include "hostsim/sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The input model lies under the folder that the ZORVIC_SOURCE_DIR macro names.
const fs::path kModel = fs::path(ZORVIC_SOURCE_DIR) / "tests" / "fixtures" / "fzk-haus.glb";

// One command line per case: the archive's name inside the test folder, extra options, the exit
// code expected, and the text that must follow the fixed failure prefix on standard error.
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

    // One folder per test process, named by its id; SetUp creates it and TearDown removes it with
    // all it holds.
    fs::path folder = fs::temp_directory_path() / ("zorvic-cli-" + std::to_string(::getpid()));
};

TEST_P(ExportCli, ExitsZeroOnlyForAWrittenArchive) {
    const fs::path archive = folder / GetParam().archive;
    const fs::path errors = folder / "stderr.txt";
    // Standard output is dropped; standard error goes to a file that is read only when a failure
    // is expected.
    std::string command = "'" + (hostsim::BinDir() / "zorvic-host").string() + "' --export '" +
                          kModel.string() + "' '" + archive.string() + "' " + GetParam().options +
                          " > /dev/null 2> '" + errors.string() + "'";
    int status = std::system(command.c_str());
    // A run ended by a signal stops the test here, since its exit status would have no meaning.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().exitCode);
    // The archive must exist exactly when the exit code is 0: the bare_extension case expects exit
    // 1 and no ".zorvia" file.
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

// A killed export: the user's folder is watched as the program runs, and it is killed the
// moment its archive writer has begun the part archive in the scratch folder.
class KilledExport : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }
    // A program still running at the end (pid above zero) is killed and reaped, so it neither
    // outlives the test nor stays a zombie; the inotify descriptor is closed before the folder is
    // removed.
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (watch >= 0)
            ::close(watch);
        fs::remove_all(folder);
    }

    std::vector<std::string> Arguments() const {
        return {(hostsim::BinDir() / "zorvic-host").string(), "--export", kModel.string(), archive.string(),
                "--layers"};
    }

    // Starts the export without a shell, standard output sent to /dev/null and standard error
    // inherited; argv points into `words`, which lives until posix_spawn has returned.
    void Start() {
        std::vector<std::string> words = Arguments();
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // posix_spawn does no PATH search, so argv[0] must be the full path; the child gets this
        // process's environment.
        ASSERT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
    }

    // The program's status once it has ended; none while it runs.
    std::optional<int> Ended() {
        // WNOHANG returns at once while the program runs; pid becomes -1 once it is reaped, so
        // TearDown neither kills nor waits for it again.
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid)
            return std::nullopt;
        pid = -1;
        return status;
    }

    // The scratch folders beside the archive.
    std::vector<fs::path> ScratchFolders() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(".zorvia-"))
                found.push_back(entry.path());
        return found;
    }

    // An error while listing, such as the folder vanishing as the program removes it, ends the
    // scan with false instead of throwing.
    static bool HasPartArchive(const fs::path& scratch) {
        std::error_code ec;
        for (fs::directory_iterator it(scratch, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().starts_with("archive.zorvia."))
                return true;
        return false;
    }

    // Waits, on the folder's events, until a scratch folder holds a part archive; false when
    // the program ended first or nothing came within the bound.
    bool WaitForPartArchive() {
        // The user's folder is watched for new entries, so each creation wakes the poll below.
        watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0)
            return false;
        std::array<char, 4096> events;
        // A bound on the waits, in case the program hangs; no timing is asserted.
        for (int wait = 0; wait < 1200; ++wait) {
            for (const fs::path& scratch : ScratchFolders()) {
                // Each scratch folder found is watched too, so files made inside it also wake the
                // poll; adding a watch that already exists only updates it, so repeating this on
                // every pass does no harm.
                inotify_add_watch(watch, scratch.c_str(), IN_CREATE);
                // The check comes after the watch is added, so a part archive made before the
                // watch is found here and one made after it raises an event.
                if (HasPartArchive(scratch))
                    return true;
            }
            // Ended reaps a program that finished before any part archive was seen, so the wait
            // returns false at once instead of running out its bound.
            if (Ended())
                return false;
            pollfd ready{watch, POLLIN, 0};
            // Each wait lasts at most 100 ms, so the 1200 waits end after about two minutes;
            // events are only read to drain them, never examined.
            if (::poll(&ready, 1, 100) > 0 && ::read(watch, events.data(), events.size()) < 0)
                return false;
        }
        return false;
    }

    fs::path folder = fs::temp_directory_path() / ("zorvic-kill-" + std::to_string(::getpid()));
    fs::path archive = folder / "house.zorvia";
    pid_t pid = -1;
    int watch = -1;
};

TEST_F(KilledExport, LeavesAScratchFolderThatTheNextExportRemoves) {
    // An earlier archive at the target path must come through the killed export unchanged.
    std::ofstream(archive) << "earlier archive";
    Start();
    ASSERT_TRUE(WaitForPartArchive()) << "the export ended before it could be killed half-way";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    pid = -1;
    // A program that ended by itself before the kill landed fails here, so the test cannot pass by
    // chance.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the kill came too late";
    // Exactly one scratch folder must be left behind by the killed run.
    ASSERT_EQ(ScratchFolders().size(), 1u) << "the killed export left no scratch folder";
    EXPECT_EQ(ReadFile(archive), "earlier archive");

    std::string command;
    for (const auto& word : Arguments())
        command += "'" + word + "' ";
    // The same export, run again through the shell, must succeed and leave no scratch folder.
    ASSERT_EQ(std::system((command + "> /dev/null").c_str()), 0);
    EXPECT_TRUE(ScratchFolders().empty());
    // unzip -t checks the new archive's integrity; unzip -l with a member name succeeds only when
    // groupinfo.json is in it.
    EXPECT_EQ(std::system(("unzip -tq '" + archive.string() + "' > /dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("unzip -l '" + archive.string() + "' groupinfo.json > /dev/null").c_str()), 0);
}

} // namespace
