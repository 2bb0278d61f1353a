#include "GX.hpp"

#include "win/files.h"

#include <png.h>

#include <csetjmp>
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
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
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

namespace {

// The failure is answered by WriteToFile's result; libpng need not print it.
void QuietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void QuietWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: nothing with a destructor may be created between the
// setjmp and the end of the encoding.
bool EncodePng(FILE* file, const GSPixMap& map) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &QuietError, &QuietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(map.width), static_cast<png_uint_32>(map.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_swap_alpha(png); // the map holds ARGB; libpng moves alpha last as it writes
    const size_t stride = static_cast<size_t>(map.width) * 4;
    for (Int32 y = 0; y < map.height; ++y)
        png_write_row(png, map.pixels.get() + stride * static_cast<size_t>(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

namespace GX {

GSErrCode Image::WriteToFile(const IO::Location& location, FTM::TypeID type, const void*) const {
    GS::UniString path;
    if (pixMap_ == nullptr || type != FTM::PngType || location.ToPath(&path) != NoError)
        return HostErrGeneral;
    // Through the Windows layer, so that its path limit and injected faults reach the image.
    FILE* file = win::_wfopen(path.ToUStr(), u"wb");
    if (file == nullptr)
        return HostErrGeneral;
    bool encoded = EncodePng(file, *pixMap_);
    bool closed = win::fclose(file) == 0;
    return encoded && closed ? NoError : HostErrGeneral;
}

} // namespace GX
