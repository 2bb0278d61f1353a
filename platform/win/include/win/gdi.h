#pragma once
// The GDI and GDI+ calls of a window capture, over windows whose client area is a pixel
// map the simulated host paints. Live GDI objects and GDI+ images are counted, and one
// call can be made to fail, so that tests see every object released on every way out.
#include <cstdint>
#include <string>
#include <vector>

namespace win {

struct WindowObject;
struct GdiObject;
using HWND = WindowObject*;
using HDC = GdiObject*;
using HBITMAP = GdiObject*;
using HGDIOBJ = GdiObject*;
using BOOL = int;

struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

constexpr uint32_t SRCCOPY = 0x00CC0020;

// A window whose client area holds width x height pixels, 0xAARRGGBB row by row from the top.
HWND CreateSimWindow(int32_t width, int32_t height, std::vector<uint32_t> pixels);
void DestroySimWindow(HWND window);

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
BOOL GetClientRect(HWND window, RECT* rect);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height);
// Answers the object selected before; null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
BOOL BitBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sourceX,
            int32_t sourceY, uint32_t rop);

// Device contexts, bitmaps and GDI+ images not yet released, and whether GDI+ is running.
int LiveGdiObjects();
// The named call ("GetDC", "CreateCompatibleBitmap", "Save", ...) fails until cleared
// with an empty name.
void FailGdiCall(const std::string& name);
bool GdiCallFails(const char* name);

} // namespace win

namespace Gdiplus {

enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2, Win32Error = 7 };

struct GdiplusStartupInput {
    uint32_t GdiplusVersion = 1;
};

struct CLSID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0, Data3 = 0;
    uint8_t Data4[8] = {};
};

struct ImageCodecInfo {
    CLSID Clsid;
    const char16_t* MimeType = nullptr;
};

Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(uintptr_t token);
Status GetImageEncodersSize(uint32_t* count, uint32_t* size);
Status GetImageEncoders(uint32_t count, uint32_t size, ImageCodecInfo* encoders);

class Bitmap {
public:
    // A copy of the bitmap's pixels; null when GDI+ does not run or the bitmap is unknown.
    static Bitmap* FromHBITMAP(win::HBITMAP bitmap, void* palette);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Writes the image with the encoder (only PNG is known); a faulted open writes nothing.
    Status Save(const char16_t* file, const CLSID* encoder, const void* parameters) const;

private:
    Bitmap() = default;
    int32_t width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

} // namespace Gdiplus
