#pragma once
// The long live session: a generated model (or a glTF one) synced in live mode through a loaded build, then
// many live edits in a row (move, add, delete, change a material, in turn), each with the
// pass it starts. Checks that each edit reaches the renderer exactly once, that resident
// memory stays level, and that the stop command and the unload leave nothing behind.
#include <filesystem>
#include <ostream>
#include <string>

namespace zorvic_host {

struct LongSessionOptions {
    std::string build = "zorvic_29_en";
    int elements = 2000;
    int edits = 1000;
    std::filesystem::path model; // a glTF model instead of the generated one; empty for none
};

// Prints a short report on `out`; 0 when every check held, 1 otherwise, with one line per
// failure on `errors`.
int RunLongSession(const LongSessionOptions& options, std::ostream& out, std::ostream& errors);

} // namespace zorvic_host
