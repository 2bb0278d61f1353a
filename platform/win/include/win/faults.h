#pragma once
// Injected failures of file operations. The tests run as root, where permissions cannot
// make an open or a folder creation fail, so the win layer fails them on request.
#include <cstdint>
#include <string>

namespace win {

// Write: a write to a stream that _wfopen opened for the path; a stream opened only for
// writing (by _wfopen or OpenFileStream) while the fault strikes is a full disk: the file is
// created, but what is written goes to "/dev/full", so the write fails late, at the flush or
// the close. Access: an access test for reading or writing (_waccess modes 2, 4, 6) fails.
enum class Fault { OpenForRead, OpenForWrite, CreateFolder, Rename, Write, Access };

// Makes the operation fail for this path (either separator, "." and ".." resolved)
// until ClearFaults. A path ending with a separator names a folder: the operation then
// fails for everything inside it, as in a read-only folder. The first `succeedFirst`
// such operations still succeed, as when the file is locked by another program meanwhile.
void InjectFault(Fault fault, const std::string& utf8Path, int succeedFirst = 0);
// Makes the operation fail for every path that matches the pattern ('*' and '?' match any
// character, '/' included), for names the caller cannot know in advance.
void InjectFaultPattern(Fault fault, const std::string& utf8Pattern);
void ClearFaults();
// Makes the shell's folder query (SHGetFolderPathW) fail for this path type only, until
// ClearFaults.
void InjectFolderQueryFault(uint32_t type);
bool FolderQueryFaultInjected(uint32_t type);
// True when the next such operation on this path would fail; nothing is counted or journaled.
bool FaultStrikesNow(Fault fault, const std::string& utf8Path);
// True when a failure is injected for the operation on this path; the failure is journaled.
bool FaultInjected(Fault fault, const std::string& utf8Path);

} // namespace win
