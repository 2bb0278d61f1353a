#include "FTM.hpp"

#include <cstring>

namespace FTM {

TypeID FileTypeManager::SearchForMime(const char* mimeType) {
    return mimeType != nullptr && std::strcmp(mimeType, "image/png") == 0 ? PngType : UnknownType;
}

} // namespace FTM
