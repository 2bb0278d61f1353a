/*
 * Converts a Location's stored path to a full path or to its last name.
 */
#include "IO.hpp"

namespace IO {

GSErrCode Location::ToPath(GS::UniString* path) const {
    if (path_.IsEmpty())
        return HostErrGeneral;
    *path = path_;
    return NoError;
}

GSErrCode Location::GetLastLocalName(Name* name) const {
    if (name == nullptr || path_.IsEmpty())
        return HostErrGeneral;
    const std::u16string& text = path_.Text();
    // Either slash splits: "dir/sub\file.txt" gives "file.txt"; a trailing separator gives an
    // empty name.
    size_t separator = text.find_last_of(u"/\\");
    *name = Name(GS::UniString(separator == std::u16string::npos ? text : text.substr(separator + 1)));
    return NoError;
}

} // namespace IO
