#include "win/files.h"

#include "win/codepage.h"
#include "win/journal.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace win {
namespace {

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

std::map<std::string, std::vector<std::string>>& Orders() {
    static auto* orders = new std::map<std::string, std::vector<std::string>>;
    return *orders;
}

std::vector<std::string> OrderFor(const std::string& folder) {
    std::lock_guard guard(Lock());
    auto it = Orders().find(NormalizePath(folder));
    return it == Orders().end() ? std::vector<std::string>{} : it->second;
}

} // namespace

std::string NormalizePath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    bool absolute = !p.empty() && p.front() == '/';
    bool trailing = p.size() > 1 && p.back() == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string part = p.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    if (trailing && !parts.empty()) out += '/';
    return out.empty() ? (absolute ? "/" : ".") : out;
}

std::string SystemPath(const std::u16string& path) { return NormalizePath(Utf16ToUtf8(path)); }

std::vector<FindEntry> FindFiles(const std::u16string& pattern) {
    std::string p = Utf16ToUtf8(pattern);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.ends_with("/*")) return {};
    std::string folder = NormalizePath(p.substr(0, p.size() - 2));
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};

    std::vector<std::pair<std::string, bool>> found;
    for (const auto& e : fs::directory_iterator(folder, ec))
        found.emplace_back(e.path().filename().string(), e.is_directory(ec));
    std::sort(found.begin(), found.end());
    std::vector<std::string> first = OrderFor(folder);
    std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
        auto rank = [&](const std::string& n) {
            auto it = std::find(first.begin(), first.end(), n);
            return it == first.end() ? first.size() : static_cast<size_t>(it - first.begin());
        };
        return rank(a.first) < rank(b.first);
    });

    std::vector<FindEntry> out{{u".", true}, {u"..", true}};
    for (const auto& [name, dir] : found) out.push_back({Utf8ToUtf16(name), dir});
    return out;
}

void SetListingOrder(const std::string& folder, const std::vector<std::string>& namesFirst) {
    std::lock_guard guard(Lock());
    Orders()[NormalizePath(folder)] = namesFirst;
}

void ClearListingOrders() {
    std::lock_guard guard(Lock());
    Orders().clear();
}

bool PathExists(const std::u16string& path) {
    std::error_code ec;
    return fs::exists(SystemPath(path), ec);
}

bool DeleteFileW(const char16_t* path) {
    std::string p = SystemPath(path ? path : u"");
    std::error_code ec;
    bool removed = fs::is_regular_file(p, ec) && fs::remove(p, ec);
    journal::Append("file", (removed ? "delete " : "delete failed ") + p);
    return removed;
}

bool CreateDirectoryW(const char16_t* path, void*) {
    std::string p = SystemPath(path ? path : u"");
    std::error_code ec;
    bool created = fs::create_directory(p, ec) && !ec;
    journal::Append("file", (created ? "mkdir " : "mkdir failed ") + p);
    return created;
}

bool MoveFileExW(const char16_t* from, const char16_t* to, uint32_t flags) {
    std::string source = SystemPath(from ? from : u"");
    std::string target = SystemPath(to ? to : u"");
    std::error_code ec;
    bool moved = false;
    if ((flags & MOVEFILE_REPLACE_EXISTING) || !fs::exists(target, ec)) {
        fs::rename(source, target, ec);
        moved = !ec;
    }
    journal::Append("file", (moved ? "move " : "move failed ") + source + " -> " + target);
    return moved;
}

} // namespace win
