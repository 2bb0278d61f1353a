#pragma once
// PNG encoding for the stand-ins that write images (the host's image library, the window
// capture): libpng, quiet, over a file the caller opened.
#include <cstdint>
#include <cstdio>

namespace win {

// `argb`: width x height pixels of 4 bytes in A, R, G, B order, row by row from the top.
bool EncodeArgbPng(FILE* file, int32_t width, int32_t height, const uint8_t* argb);

} // namespace win
