/*
 * Keeps injected file-operation faults that the file functions consult before acting. A counted
 * fault names a normalized path and how many checks still pass before it strikes. A pattern fault
 * matches paths with fnmatch and strikes every time. Folder-query faults are kept by type.
 * FaultInjected spends counts and journals each failure, while FaultStrikesNow only looks. One
 * leaked mutex guards all three tables, and ClearFaults empties them.
 */
#include "win/faults.h"

#include "win/files.h"
#include "win/journal.h"

#include <fnmatch.h>

#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace win {
namespace {

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

// Each fault with the number of operations that still succeed before it strikes.
std::map<std::pair<Fault, std::string>, int>& Faults() {
    static auto* faults = new std::map<std::pair<Fault, std::string>, int>;
    return *faults;
}

std::set<uint32_t>& FolderQueryFaults() {
    static auto* types = new std::set<uint32_t>;
    return *types;
}

// A count of 0 strikes on every later check. A positive count is spent one check at a time, so
// succeedFirst 2 lets two checks pass and fails the third.
bool Strikes(Fault fault, const std::string& path) {
    auto it = Faults().find({fault, path});
    if (it == Faults().end())
        return false;
    if (it->second == 0)
        return true;
    --it->second;
    return false;
}

// Whether `strikes` holds for the path itself or for a folder that holds it, nearest first.
template <class Test> bool StrikesPathOrFolder(const std::string& path, Test strikes) {
    if (strikes(path))
        return true;
    // Each folder prefix keeps its trailing slash, so only a fault injected for a path ending in a
    // separator covers paths below it. For example, "/a/b/c" tries "/a/b/c", "/a/b/" and "/a/",
    // and never "/".
    for (size_t slash = path.rfind('/', path.size() - 1); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1))
        if (strikes(path.substr(0, slash + 1)))
            return true;
    return false;
}

// Faulted for the path itself or for a folder that holds it.
bool Covered(Fault fault, const std::string& path) {
    // Every counted entry visited before the first strike spends one of its counts.
    return StrikesPathOrFolder(path, [&](const std::string& p) { return Strikes(fault, p); });
}

const char* Name(Fault fault) {
    switch (fault) {
    case Fault::OpenForRead:
        return "open for read";
    case Fault::OpenForWrite:
        return "open for write";
    case Fault::CreateFolder:
        return "create folder";
    case Fault::Rename:
        return "rename";
    case Fault::Write:
        return "write";
    case Fault::Access:
        return "access";
    }
    return "";
}

std::set<std::pair<Fault, std::string>>& Patterns() {
    static auto* patterns = new std::set<std::pair<Fault, std::string>>;
    return *patterns;
}

bool MatchesPattern(Fault fault, const std::string& path) {
    for (const auto& [patternFault, pattern] : Patterns())
        if (patternFault == fault && fnmatch(pattern.c_str(), path.c_str(), 0) == 0)
            return true;
    return false;
}

} // namespace

void InjectFaultPattern(Fault fault, const std::string& utf8Pattern) {
    std::lock_guard guard(Lock());
    Patterns().emplace(fault, NormalizePath(utf8Pattern));
}

void InjectFault(Fault fault, const std::string& utf8Path, int succeedFirst) {
    std::lock_guard guard(Lock());
    Faults()[{fault, NormalizePath(utf8Path)}] = succeedFirst;
}

void ClearFaults() {
    std::lock_guard guard(Lock());
    Faults().clear();
    Patterns().clear();
    FolderQueryFaults().clear();
}

void InjectFolderQueryFault(uint32_t type) {
    std::lock_guard guard(Lock());
    FolderQueryFaults().insert(type);
}

bool FolderQueryFaultInjected(uint32_t type) {
    {
        std::lock_guard guard(Lock());
        if (!FolderQueryFaults().contains(type))
            return false;
    }
    journal::Append("file", "folder query failed (injected) type " + std::to_string(type));
    return true;
}

// Spends no count and journals nothing. A counted fault strikes here only once its count has
// reached 0.
bool FaultStrikesNow(Fault fault, const std::string& utf8Path) {
    std::string path = NormalizePath(utf8Path);
    std::lock_guard guard(Lock());
    if (MatchesPattern(fault, path))
        return true;
    return StrikesPathOrFolder(path, [&](const std::string& p) {
        auto it = Faults().find({fault, p});
        return it != Faults().end() && it->second == 0;
    });
}

bool FaultInjected(Fault fault, const std::string& utf8Path) {
    std::string path = NormalizePath(utf8Path);
    {
        std::lock_guard guard(Lock());
        // Counted faults are checked before patterns, so a path that also matches a pattern still
        // spends counts.
        if (!Covered(fault, path) && !MatchesPattern(fault, path))
            return false;
    }
    journal::Append("file", std::string(Name(fault)) + " failed (injected) " + path);
    return true;
}

} // namespace win
