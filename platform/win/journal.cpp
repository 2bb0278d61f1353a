#include "win/journal.h"

#include <algorithm>
#include <mutex>

namespace journal {
namespace {

// The texts lie one after the other in one buffer, so that a record costs no allocation of
// its own and clearing frees nothing: the stand-ins log every host call, and a model of
// thousands of elements makes thousands of records per pass.
struct Store {
    struct Entry {
        size_t source; // index into sources
        size_t end;    // where the text ends in texts
    };
    std::vector<std::string> sources;
    std::string texts;
    std::vector<Entry> entries;
    size_t last = 0; // the source of the last record: most records come in runs of one source

    size_t SourceIndex(std::string_view source) {
        if (last < sources.size() && sources[last] == source)
            return last;
        last = FindSource(source);
        return last;
    }
    size_t FindSource(std::string_view source) {
        auto it = std::find(sources.begin(), sources.end(), source);
        if (it != sources.end())
            return static_cast<size_t>(it - sources.begin());
        sources.emplace_back(source);
        return sources.size() - 1;
    }
};

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}
Store& TheStore() {
    static auto* store = new Store;
    return *store;
}
} // namespace

void Append(std::string_view source, std::string_view text) {
    std::lock_guard guard(Lock());
    Store& store = TheStore();
    store.texts += text;
    store.entries.push_back({store.SourceIndex(source), store.texts.size()});
}

std::vector<Record> Records() {
    std::lock_guard guard(Lock());
    const Store& store = TheStore();
    std::vector<Record> records;
    records.reserve(store.entries.size());
    size_t begin = 0;
    for (const auto& entry : store.entries) {
        records.push_back({store.sources[entry.source], store.texts.substr(begin, entry.end - begin)});
        begin = entry.end;
    }
    return records;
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
    TheStore().texts.clear();
    TheStore().entries.clear();
}

} // namespace journal
