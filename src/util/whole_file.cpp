#include "util/whole_file.h"

#include "win/files.h"

#include <fmt/format.h>

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace {

// A short name of its own in the target's folder, so that a folder where the target's path
// fits the host's buffers never fails for the temporary's sake.
std::u16string TemporaryBeside(const std::u16string& target) {
    static std::atomic<unsigned> counter{0};
    auto slash = target.find_last_of(u"/\\");
    std::u16string folder = slash == std::u16string::npos ? u"" : target.substr(0, slash + 1);
    std::string name = fmt::format("~z{:x}{:x}.tmp", static_cast<unsigned>(getpid()) & 0xffff, ++counter);
    return folder + std::u16string(name.begin(), name.end());
}

} // namespace

bool WriteWholeFile(const std::u16string& target, const std::string& bytes) {
    std::u16string temporary = TemporaryBeside(target);
    std::ofstream out;
    win::OpenFileStream(out, temporary, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    bool written =
        !out.fail() && win::MoveFileExW(temporary.c_str(), target.c_str(), win::MOVEFILE_REPLACE_EXISTING);
    if (!written)
        win::DeleteFileW(temporary.c_str());
    return written;
}
