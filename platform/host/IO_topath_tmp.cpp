/*
 * Copies a Location's path out, failing on a null output or an empty path.
 */
#include "IO.hpp"

namespace IO {

GSErrCode Location::ToPath(GS::UniString* path) const {
    if (path == nullptr || path_.IsEmpty()) return HostErrGeneral;
    *path = path_;
    return NoError;
}

} // namespace IO
