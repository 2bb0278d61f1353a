#pragma once
// The host's file locations.
#include "GSRoot.hpp"

namespace IO {

// One local name of a location: a file or folder name without separators.
class Name {
public:
    Name() = default;
    explicit Name(const GS::UniString& text) : text_(text) {}
    GS::UniString ToString() const { return text_; }
    bool IsEmpty() const { return text_.IsEmpty(); }

private:
    GS::UniString text_;
};

class Location {
public:
    Location() = default;
    explicit Location(const GS::UniString& path) : path_(path) {}
    // The host hands locations over as owned objects, which the receiver deletes.
    virtual ~Location() = default;

    // The location's full path; NoError, or an error for an empty location.
    GSErrCode ToPath(GS::UniString* path) const;
    // The location as a URL: a text that names its scheme stays as it is, a file path
    // becomes a "file://" URL; NoError, or an error for an empty location.
    GSErrCode ToURL(GS::UniString* url) const;
    // The last name of the path (the file's name), empty when the path ends with a
    // separator; NoError, or an error for an empty location.
    GSErrCode GetLastLocalName(Name* name) const;

private:
    GS::UniString path_;
};

} // namespace IO
