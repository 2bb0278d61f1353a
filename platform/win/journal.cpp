#include "win/journal.h"

#include <algorithm>
#include <mutex>

namespace journal {
namespace {
std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}
std::vector<Record>& Store() {
    static auto* records = new std::vector<Record>;
    return *records;
}
} // namespace

void Append(std::string_view source, std::string text) {
    std::lock_guard guard(Lock());
    Store().push_back({std::string(source), std::move(text)});
}

std::vector<Record> Records() {
    std::lock_guard guard(Lock());
    return Store();
}

std::vector<std::string> Texts(std::string_view source) {
    std::vector<std::string> out;
    for (const auto& r : Records())
        if (r.source == source) out.push_back(r.text);
    return out;
}

size_t Count(std::string_view source, std::string_view prefix) {
    auto texts = Texts(source);
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::string& t) { return t.starts_with(prefix); });
}

bool Contains(std::string_view source, std::string_view prefix) { return Count(source, prefix) > 0; }

void Clear() {
    std::lock_guard guard(Lock());
    Store().clear();
}

} // namespace journal
