/*
 * Keeps one process-wide table of file types, guarded by a mutex, whose 1-based positions serve as
 * type ids. AddType appends entries, the search methods scan the table, and ExtensionOf maps an id
 * back to its extension.
 */
#include "FTM.hpp"

#include <mutex>
#include <vector>

namespace FTM {
namespace {

struct Registered {
    std::string extension;
    std::string mimeType;
};

std::mutex& Lock() {
    // Allocated and never destroyed, so the lock stays usable from other static destructors.
    static auto* m = new std::mutex;
    return *m;
}

// Ids are positions from 1; the host knows PNG from the start.
std::vector<Registered>& Registry() {
    static auto* registry = new std::vector<Registered>{{"png", "image/png"}};
    return *registry;
}

} // namespace

// Null strings become empty; the three Int32 arguments and the pointer are ignored.
FileType::FileType(const char* description, const char* extension, Int32, Int32, Int32, const void*,
                   const char* mimeType, bool final)
    : description_(description ? description : ""), extension_(extension ? extension : ""),
      mimeType_(mimeType ? mimeType : ""), final_(final) {}

FileTypeManager::FileTypeManager(const char* name) : name_(name ? name : "") {}

// Added types get no MIME type, so SearchForMime can match only the PNG entry. Duplicates are
// kept: the first call returns 2, and a repeat with the same extension returns 3 while
// SearchForType still answers 2.
TypeID FileTypeManager::AddType(const FileType& type, GroupID) {
    std::lock_guard guard(Lock());
    Registry().push_back({type.GetExtension(), {}});
    return static_cast<TypeID>(Registry().size());
}

// A null or unmatched MIME type gives UnknownType.
TypeID FileTypeManager::SearchForMime(const char* mimeType) {
    std::lock_guard guard(Lock());
    for (size_t i = 0; i < Registry().size(); ++i)
        if (mimeType != nullptr && !Registry()[i].mimeType.empty() && Registry()[i].mimeType == mimeType)
            return static_cast<TypeID>(i + 1);
    return UnknownType;
}

TypeID FileTypeManager::SearchForType(const FileType& type, GroupID) {
    std::lock_guard guard(Lock());
    for (size_t i = 0; i < Registry().size(); ++i)
        if (!type.GetExtension().empty() && Registry()[i].extension == type.GetExtension())
            return static_cast<TypeID>(i + 1);
    return UnknownType;
}

// Ids outside 1..size give an empty extension.
std::string FileTypeManager::ExtensionOf(TypeID type) {
    std::lock_guard guard(Lock());
    return type >= 1 && static_cast<size_t>(type) <= Registry().size() ? Registry()[type - 1].extension : "";
}

} // namespace FTM
