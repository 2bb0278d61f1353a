#pragma once
// The add-on's self-update: a new version of the add-on (and of the bridge library) waits
// beside the current one as a ".new" file and is put in place when the host quits; the
// ".old" files left behind are deleted at the next start.
#include <optional>
#include <string>

struct SelfUpdateFiles {
    std::optional<std::u16string> addOn;  // "<install folder>/ZORVIC/zorvic_<host>_<lang>.apx"
    std::optional<std::u16string> bridge; // "<program folder>/ZorviPlugin.so"
};

// The two files, where their folders are known and their paths (with ".old" or ".new")
// fit the host's buffers.
SelfUpdateFiles FindSelfUpdateFiles();

// Deletes the ".old" and ".new" files of both.
void DeleteSelfUpdateLeftovers();

// At quit: when the add-on's ".new" file exists, the add-on becomes ".old" and ".new" takes
// its place; only then is a waiting bridge library swapped the same way. A swap that cannot
// complete is undone, so no file is ever lost; a bridge is never swapped without its add-on.
void SwapInSelfUpdate();
