#pragma once
// The host's file-type manager: the file types the host knows, in one registry that add-ons
// extend with types of their own, grouped under the manager that added them.
#include "GSRoot.hpp"

#include <string>

namespace FTM {

using TypeID = Int32;
using GroupID = Int32;
constexpr TypeID UnknownType = 0;
constexpr TypeID PngType = 1;
constexpr GroupID RootGroup = 0;

// A file type as the host describes it: a description, an extension, the numeric codes of
// older systems, an optional recogniser and MIME type, and whether it is final (cannot be
// refined by other types).
class FileType {
public:
    FileType(const char* description, const char* extension, Int32 macType, Int32 macCreator, Int32 iconId,
             const void* recogniser = nullptr, const char* mimeType = nullptr, bool final = false);

    const std::string& GetExtension() const { return extension_; }
    const std::string& GetDescription() const { return description_; }
    bool IsFinal() const { return final_; }

private:
    std::string description_;
    std::string extension_;
    std::string mimeType_;
    bool final_ = false;
};

class FileTypeManager {
public:
    explicit FileTypeManager(const char* name);
    FileTypeManager(const FileTypeManager&) = delete;
    FileTypeManager& operator=(const FileTypeManager&) = delete;

    const std::string& GetName() const { return name_; }
    // Adds the type to the registry under this manager's group; answers its id.
    TypeID AddType(const FileType& type, GroupID group = RootGroup);

    // The registered type of a MIME type; UnknownType when the host has none.
    static TypeID SearchForMime(const char* mimeType);
    // The registered type with the same extension; UnknownType when the host has none.
    static TypeID SearchForType(const FileType& type, GroupID group = RootGroup);
    // The host's side: the extension of a registered type, empty for an unknown one.
    static std::string ExtensionOf(TypeID type);

private:
    std::string name_;
};

} // namespace FTM
