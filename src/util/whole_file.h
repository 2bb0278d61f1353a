#pragma once
// Writing a file whole or not at all: the bytes go to a temporary file beside the target,
// which replaces the target only once it was written and closed without error. A reader
// never sees half a file, and a failed write leaves the old file as it was.
#include <string>

// "~xxxxxxx.tmp": no longer than the shortest name the add-on writes ("texture0.png"), so
// that a temporary path fits wherever its target's path fits. Unique within the process for
// 2^28 files; the random start makes two processes unlikely to meet.
std::u16string TemporaryFileName();

// True when the target now holds exactly `bytes`.
bool WriteWholeFile(const std::u16string& target, const std::string& bytes);
