#pragma once
// The host's file locations.
#include "GSRoot.hpp"

namespace IO {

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

private:
    GS::UniString path_;
};

} // namespace IO
