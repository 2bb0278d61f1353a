#pragma once
// `zorvic-host --fault NAME`: the main job on the default model under one named fault (the
// bridge missing or refusing, the renderer going away, folders that cannot be written or
// fill up, renames that fail, host reads that raise), then the checks: the add-on showed or
// logged what it should, no half-written file stands at any target, earlier files are
// unchanged, and the next start syncs the whole model again.
#include <ostream>
#include <string>
#include <vector>

namespace zorvic_host {

struct FaultRow {
    std::string fault;
    std::string saw;                   // the messages the add-on showed and its error lines, in short
    std::string files;                 // what the file checks found
    std::string recovered;             // "yes", or why not
    std::vector<std::string> problems; // every check that failed; none: the row holds
};

std::vector<std::string> FaultNames();

// Runs the fault in this process; the add-on build and the model as for the demo.
FaultRow RunFault(const std::string& name, const std::string& build, const std::string& model);

// Prints the row as one tab-separated line "ROW fault saw files recovered verdict", then
// each problem on a line of its own; with `list`, the fault names instead. The exit code:
// 0 when the row holds, 1 when a check failed, 2 for an unknown fault.
int FaultCommand(const std::string& name, bool list, const std::string& build, const std::string& model,
                 std::ostream& out);

} // namespace zorvic_host
