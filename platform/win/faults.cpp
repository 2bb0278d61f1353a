#include "win/faults.h"

#include "win/files.h"
#include "win/journal.h"

#include <fnmatch.h>

#include <mutex>
#include <set>
#include <utility>

namespace win {
namespace {

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

std::set<std::pair<Fault, std::string>>& Faults() {
    static auto* faults = new std::set<std::pair<Fault, std::string>>;
    return *faults;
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
    }
    return "";
}

std::set<std::pair<Fault, std::string>>& Patterns() {
    static auto* patterns = new std::set<std::pair<Fault, std::string>>;
    return *patterns;
}

bool Matches(Fault fault, const std::string& path) {
    if (Faults().contains({fault, path}))
        return true;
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

void InjectFault(Fault fault, const std::string& utf8Path) {
    std::lock_guard guard(Lock());
    Faults().emplace(fault, NormalizePath(utf8Path));
}

void ClearFaults() {
    std::lock_guard guard(Lock());
    Faults().clear();
    Patterns().clear();
}

bool FaultInjected(Fault fault, const std::string& utf8Path) {
    std::string path = NormalizePath(utf8Path);
    {
        std::lock_guard guard(Lock());
        if (!Matches(fault, path))
            return false;
    }
    journal::Append("file", std::string(Name(fault)) + " failed (injected) " + path);
    return true;
}

} // namespace win
