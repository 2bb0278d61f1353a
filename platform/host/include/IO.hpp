#pragma once
// The host's file locations.
#include "GSRoot.hpp"

namespace IO {

class Location {
public:
    Location() = default;
    explicit Location(const GS::UniString& path) : path_(path) {}

    // The location's full path; NoError, or an error for an empty location.
    GSErrCode ToPath(GS::UniString* path) const;

private:
    GS::UniString path_;
};

} // namespace IO
