#pragma once
// The host's image library: pixel maps and images written to files.
#include "FTM.hpp"
#include "GSRoot.hpp"
#include "IO.hpp"

// A pixel map of 4 bytes per pixel in the host's ARGB order, row by row from the top.
struct GSPixMap;
using GSPixMapHandle = GSPixMap*;

// Null when the sizes are not positive or the memory cannot be had.
GSPixMapHandle GXCreateGSPixMap(Int32 width, Int32 height, double hDpi, double vDpi, Int32 flags);
void* GXGetGSPixMapBaseAddr(GSPixMapHandle pixMap);
void GXDeleteGSPixMap(GSPixMapHandle pixMap);

namespace GX {

class Image {
public:
    // Refers to the pixel map, which must outlive the image.
    explicit Image(GSPixMapHandle pixMap) : pixMap_(pixMap) {}

    // Encodes the image in the given file type and writes it to the location; NoError on
    // success. Only PNG is known here.
    GSErrCode WriteToFile(const IO::Location& location, FTM::TypeID type,
                          const void* saveOptions = nullptr) const;

private:
    GSPixMapHandle pixMap_;
};

} // namespace GX
