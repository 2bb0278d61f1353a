// `zorvic-host --commands`: every menu command once on each build family, one line each,
// read from what happened rather than written in advance.
#include "build/help_pages.h"
#include "file_text.h"
#include "hostsim/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One build family per case: the name passed to --build, the help address its help line must
// contain, and the text its export line must contain; PrintTo makes failure messages show the
// build name.
struct BuildCase {
    const char* build;
    const char* helpAddress;
    const char* exportDialogs; // what the export line begins with
    friend void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.build; }
};

class CommandDemo : public ::testing::TestWithParam<BuildCase> {
protected:
    // The program's standard output; its exit code in `exitCode`.
    std::string Run() {
        // The output file carries this process's id, so test processes running side by side never
        // share it; it is removed as soon as it has been read.
        const fs::path output =
            fs::temp_directory_path() / ("zorvic-commands-" + std::to_string(::getpid()) + ".txt");
        // Paths are single-quoted for the shell, and both streams go to the one file, so error
        // lines are part of the text returned and of every failure message.
        std::string command = "'" + (hostsim::BinDir() / "zorvic-host").string() + "' --commands --build " +
                              GetParam().build + " > '" + output.string() + "' 2>&1";
        int status = std::system(command.c_str());
        // A run ended by a signal instead of an exit gives -1, which the test's check for exit
        // code 0 rejects.
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::string text = ReadFile(output);
        fs::remove(output);
        return text;
    }
    int exitCode = -1;
};

// The line of a command with its continuation lines joined; empty when there is none.
std::string LineOf(const std::string& output, const std::string& start) {
    // A command's line must follow a line feed and two spaces of indent, so a match at the very
    // start of the output is not found and gives "".
    size_t at = output.find("\n  " + start);
    if (at == std::string::npos)
        return "";
    std::string line;
    // Each pass takes one physical line, drops its leading spaces and appends it after a single
    // space; for "\n  32509 start: a\n    b\n  next" the result is "32509 start: a b".
    for (size_t from = at + 1;;) {
        size_t end = output.find('\n', from);
        std::string part = output.substr(from, end - from);
        size_t text = part.find_first_not_of(' ');
        line += (line.empty() ? "" : " ") + part.substr(text == std::string::npos ? part.size() : text);
        // Joining goes on only while the next line starts with four spaces; when no line feed
        // follows, substr with npos takes the rest of the output as the last part.
        if (end == std::string::npos || output.compare(end + 1, 4, "    ") != 0)
            return line;
        from = end + 1;
    }
}

// Each pair is a line's start and a piece its joined line must contain; a missing line gives ""
// and fails its check with the whole output shown.
TEST_P(CommandDemo, GivesEveryMenuCommandALineOfWhatItDid) {
    const std::string output = Run();
    ASSERT_EQ(exitCode, 0) << output;
    const std::pair<const char*, const char*> effects[] = {
        {"32509 start:", "32509 checked"},
        {"32515 live:", "file zorvi_config.json"},
        {"32505 Sync Once:", "ZorviSendProcessed"},
        {"32507 view:", "32507 unchecked"},
        {"32510 cameras:", "AddScene x2, SendScenes"},
        {"32514 lights:", "SendLightsDataXml"},
        {"32502 export:", GetParam().exportDialogs},
        {"32501 settings:", "dialog 32608"},
        {"32506 About:",
         "dialog 32600 \"About Zorvi Sync\" (1.2.0.0002) -> \"Check for Updates\"; dialog 32600"},
        {"32503 help:", GetParam().helpAddress},
        {"32513 palette:", "32513 unchecked; palette 32625 hidden"},
        {"32509 stop (palette item 1):", "32509 unchecked"},
    };
    for (const auto& [start, effect] : effects) {
        const std::string line = LineOf(output, start);
        EXPECT_NE(line.find(effect), std::string::npos) << start << " " << effect << "\n" << output;
    }
    // This text is searched in the whole output, not within one command's line.
    EXPECT_NE(output.find("32513 checked; palette 32625 shown"), std::string::npos) << output;
    EXPECT_NE(LineOf(output, "32502 export:").find("file fzk-haus-lit.zorvia"), std::string::npos) << output;
}

// Each instance is named after its build, so the test names end in zorvic_29_en or zorvic_22_ch.
INSTANTIATE_TEST_SUITE_P(
    Builds, CommandDemo,
    ::testing::Values(BuildCase{"zorvic_29_en", kEnglishHelpPage,
                                "export: dialog 32609 \"Export Settings\" -> \"Export\"; save dialog"},
                      BuildCase{"zorvic_22_ch", kChineseHelpPage, "export: save dialog"}),
    [](const auto& info) { return std::string(info.param.build); });

} // namespace
