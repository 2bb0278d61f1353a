/*
 * Provides minimal pixel-map and image support for the simulated host. A GSPixMap owns a width ×
 * height buffer of 4-byte pixels that the GX functions create, address and free, and GX::Image
 * writes its pixel map out as a PNG file.
 */
#include "GX.hpp"

#include "win/files.h"
#include "win/png.h"

#include <cstdio>
#include <memory>
#include <new>

struct GSPixMap {
    Int32 width = 0;
    Int32 height = 0;
    std::unique_ptr<uint8_t[]> pixels;
};

GSPixMapHandle GXCreateGSPixMap(Int32 width, Int32 height, double, double, Int32) {
    if (width < 1 || height < 1)
        return nullptr;
    // Multiplied in size_t: 50000 × 50000 × 4 would overflow Int32.
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // A failed allocation yields a null handle instead of an exception; the pixels are not
    // initialised.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
    if (!pixels)
        return nullptr;
    return new GSPixMap{width, height, std::move(pixels)};
}

void* GXGetGSPixMapBaseAddr(GSPixMapHandle pixMap) {
    return pixMap ? pixMap->pixels.get() : nullptr;
}

void GXDeleteGSPixMap(GSPixMapHandle pixMap) {
    delete pixMap;
}

namespace GX {

GSErrCode Image::WriteToFile(const IO::Location& location, FTM::TypeID type, const void*) const {
    GS::UniString path;
    if (pixMap_ == nullptr || type != FTM::PngType || location.ToPath(&path) != NoError)
        return HostErrGeneral;
    // Through the Windows layer, so that its path limit and injected faults reach the image.
    FILE* file = win::_wfopen(path.ToUStr(), u"wb");
    if (file == nullptr)
        return HostErrGeneral;
    bool encoded = win::EncodeArgbPng(file, pixMap_->width, pixMap_->height, pixMap_->pixels.get());
    // The file is closed even when encoding fails; either failure gives HostErrGeneral.
    bool closed = win::fclose(file) == 0;
    return encoded && closed ? NoError : HostErrGeneral;
}

} // namespace GX
