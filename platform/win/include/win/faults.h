#pragma once
// Injected failures of file operations. The tests run as root, where permissions cannot
// make an open or a folder creation fail, so the win layer fails them on request.
#include <string>

namespace win {

// Access: an access test for reading or writing (_waccess modes 2, 4, 6) fails.
enum class Fault { OpenForRead, OpenForWrite, CreateFolder, Rename, Access };

// Makes the operation fail for this path (either separator, "." and ".." resolved)
// until ClearFaults.
void InjectFault(Fault fault, const std::string& utf8Path);
void ClearFaults();
// True when a failure is injected for the operation on this path; the failure is journaled.
bool FaultInjected(Fault fault, const std::string& utf8Path);

} // namespace win
