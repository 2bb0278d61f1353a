/*
 * Writes a file through a temporary one in the target's folder, which is then moved over the
 * target. Temporary names come from one counter shared by the whole process, so concurrent writers
 * in that process get different names.
 */
#include "util/whole_file.h"

#include "win/files.h"

#include <fmt/format.h>

#include <atomic>
#include <fstream>
#include <random>

namespace {

std::u16string TemporaryBeside(const std::u16string& target) {
    // Keeps the folder part with its separator, so "a/b.png" gives "a/" plus the temporary name; a
    // bare name puts the temporary in the current folder.
    auto slash = target.find_last_of(u"/\\");
    return (slash == std::u16string::npos ? u"" : target.substr(0, slash + 1)) + TemporaryFileName();
}

} // namespace

std::u16string TemporaryFileName() {
    static std::atomic<uint32_t> counter{static_cast<uint32_t>(std::random_device{}())};
    // The 28-bit mask keeps the hex part within seven digits.
    std::string name = fmt::format("~{:07x}.tmp", counter++ & 0xFFFFFFFu);
    return std::u16string(name.begin(), name.end());
}

bool WriteWholeFile(const std::u16string& target, const std::string& bytes) {
    std::u16string temporary = TemporaryBeside(target);
    std::ofstream out;
    win::OpenFileStream(out, temporary, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Closing flushes, so fail() also catches a write error; the move runs only after that check,
    // and if either fails the temporary is deleted.
    bool written =
        !out.fail() && win::MoveFileExW(temporary.c_str(), target.c_str(), win::MOVEFILE_REPLACE_EXISTING);
    if (!written)
        win::DeleteFileW(temporary.c_str());
    return written;
}
