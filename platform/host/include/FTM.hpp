#pragma once
// The host's file-type manager.
#include "GSRoot.hpp"

namespace FTM {

using TypeID = Int32;
constexpr TypeID UnknownType = 0;
constexpr TypeID PngType = 1;

class FileTypeManager {
public:
    // The registered type of a MIME type; UnknownType when the host has none.
    static TypeID SearchForMime(const char* mimeType);
};

} // namespace FTM
