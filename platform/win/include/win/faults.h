#pragma once
// Injected failures of file operations. The tests run as root, where permissions cannot
// make an open or a folder creation fail, so the win layer fails them on request.
#include <string>

namespace win {

enum class Fault { OpenForRead, OpenForWrite, CreateFolder, Rename };

// Makes the operation fail for this path (either separator, "." and ".." resolved)
// until ClearFaults.
void InjectFault(Fault fault, const std::string& utf8Path);
// Makes the operation fail for every path that matches the pattern ('*' and '?' match any
// character, '/' included), for names the caller cannot know in advance.
void InjectFaultPattern(Fault fault, const std::string& utf8Pattern);
void ClearFaults();
// True when a failure is injected for the operation on this path; the failure is journaled.
bool FaultInjected(Fault fault, const std::string& utf8Path);

} // namespace win
