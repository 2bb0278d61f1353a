#pragma once
// The export's scratch folder beside the archive, ".zorvia-" and 20 hexadecimal digits:
// the mesh files, images, descriptors and the part archive are written there before they
// are packed. A lock file inside, locked for the export's whole life, tells the folder of a
// running export from one that a crash or a kill left; the next export into the same folder
// removes those, and nothing else.
#include "win/files.h"

#include <memory>
#include <string>
#include <string_view>

namespace KVN {

class ScratchFolder {
public:
    // Removes what ended exports left in `folder`, then makes a fresh scratch folder there
    // and locks it; null, after an error line, when none can be made.
    static std::unique_ptr<ScratchFolder> Make(const std::u16string& folder);
    // Unlocks the folder and removes it with everything in it.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::u16string& Path() const { return path_; }

private:
    ScratchFolder(std::u16string path, win::HANDLE lock) : path_(std::move(path)), lock_(lock) {}

    std::u16string path_;
    win::HANDLE lock_;
};

// ".zorvia-" and exactly 20 lower-case hexadecimal digits.
bool IsScratchFolderName(std::u16string_view name);
// Removes each scratch folder in `folder` that has the lock file of one and that no
// running export holds.
void RemoveLeftScratchFolders(const std::u16string& folder);

} // namespace KVN
