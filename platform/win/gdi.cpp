/*
 * Simulates the GDI and GDI+ calls of a window capture over in-memory pixel maps. GetDC hands out
 * window device contexts, and CreateCompatibleDC makes memory contexts that each own a 1x1 stock
 * bitmap. SelectObject swaps a bitmap into a memory context, and BitBlt copies window pixels into
 * that bitmap. Every object made through NewObject and freed through FreeObject moves one shared
 * atomic counter, which GDI+ startup and Bitmap images also move, so LiveGdiObjects exposes leaks.
 * A single call name, kept under a mutex, can be set to fail; each such failure is journaled.
 */
#include "win/gdi.h"

#include "win/files.h"
#include "win/journal.h"
#include "win/png.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace win {

// Holds the client area; CreateSimWindow sizes pixels to exactly width*height, which keeps
// BitBlt's source indexing in range.
struct WindowObject {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// A device context (of a window or in memory) or a bitmap.
struct GdiObject {
    // Every call checks kind before using an object, so a bitmap passed where a context is
    // expected makes that call fail.
    enum class Kind { WindowDC, MemoryDC, Bitmap } kind = Kind::Bitmap;
    HWND window = nullptr;         // WindowDC
    GdiObject* selected = nullptr; // MemoryDC: its bitmap
    GdiObject* stock = nullptr;    // MemoryDC: the bitmap it was made with
    int32_t width = 0, height = 0; // Bitmap
    std::vector<uint32_t> pixels;  // Bitmap
};

namespace {

std::atomic<int> liveObjects{0};

std::mutex& Lock() {
    static auto* m = new std::mutex; // leaked: used from unload code
    return *m;
}

// Read and written only while Lock() is held.
std::string& FailingCall() {
    static auto* name = new std::string;
    return *name;
}

// Each object made here must end in FreeObject, or liveObjects stays above its starting value.
GdiObject* NewObject(GdiObject::Kind kind) {
    ++liveObjects;
    auto* object = new GdiObject;
    object->kind = kind;
    return object;
}

// The pixel count is computed in size_t, and the pixels start as zero; the 1x1 stock bitmap holds
// one pixel.
GdiObject* NewBitmap(int32_t width, int32_t height) {
    GdiObject* bitmap = NewObject(GdiObject::Kind::Bitmap);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    return bitmap;
}

void FreeObject(GdiObject* object) {
    --liveObjects;
    delete object;
}

} // namespace

// Matches the whole name exactly, and a match is journaled under "win".
bool GdiCallFails(const char* name) {
    std::lock_guard guard(Lock());
    bool fails = FailingCall() == name;
    if (fails)
        journal::Append("win", std::string(name) + " failed (injected)");
    return fails;
}

void FailGdiCall(const std::string& name) {
    std::lock_guard guard(Lock());
    FailingCall() = name;
}

int LiveGdiObjects() {
    return liveObjects;
}

// The given pixels are padded with zeros or cut to width*height; for example, a 2x2 window given 3
// pixels gets a zero fourth pixel.
HWND CreateSimWindow(int32_t width, int32_t height, std::vector<uint32_t> pixels) {
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    return new WindowObject{width, height, std::move(pixels)};
}

// Windows are not counted in liveObjects.
void DestroySimWindow(HWND window) {
    delete window;
}

// Only the window is recorded; its pixels are read when BitBlt runs.
HDC GetDC(HWND window) {
    if (window == nullptr || GdiCallFails("GetDC"))
        return nullptr;
    GdiObject* dc = NewObject(GdiObject::Kind::WindowDC);
    dc->window = window;
    return dc;
}

// Only window contexts are freed here; a memory context returns 0 and stays counted.
int ReleaseDC(HWND, HDC dc) {
    if (dc == nullptr || dc->kind != GdiObject::Kind::WindowDC)
        return 0;
    FreeObject(dc);
    return 1;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (window == nullptr || rect == nullptr || GdiCallFails("GetClientRect"))
        return 0;
    *rect = {0, 0, window->width, window->height};
    return 1;
}

// The context argument is ignored. A new memory context plus its stock bitmap counts as two live
// objects.
HDC CreateCompatibleDC(HDC) {
    if (GdiCallFails("CreateCompatibleDC"))
        return nullptr;
    GdiObject* dc = NewObject(GdiObject::Kind::MemoryDC);
    dc->stock = dc->selected = NewBitmap(1, 1);
    return dc;
}

// Frees the stock bitmap and the context. A bitmap still selected is only journaled, not freed, so
// the caller must first select back the bitmap that SelectObject returned.
BOOL DeleteDC(HDC dc) {
    if (dc == nullptr || dc->kind != GdiObject::Kind::MemoryDC)
        return 0;
    if (dc->selected != dc->stock)
        journal::Append("win", "DeleteDC with a bitmap still selected");
    FreeObject(dc->stock);
    FreeObject(dc);
    return 1;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height) {
    if (dc == nullptr || width <= 0 || height <= 0 || GdiCallFails("CreateCompatibleBitmap"))
        return nullptr;
    return NewBitmap(width, height);
}

// The first selection returns the stock bitmap.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (dc == nullptr || dc->kind != GdiObject::Kind::MemoryDC || object == nullptr ||
        object->kind != GdiObject::Kind::Bitmap)
        return nullptr;
    return std::exchange(dc->selected, object);
}

// Only bitmaps; contexts go through ReleaseDC or DeleteDC.
BOOL DeleteObject(HGDIOBJ object) {
    if (object == nullptr || object->kind != GdiObject::Kind::Bitmap)
        return 0;
    FreeObject(object);
    return 1;
}

BOOL BitBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sourceX,
            int32_t sourceY, uint32_t rop) {
    if (target == nullptr || source == nullptr || rop != SRCCOPY ||
        target->kind != GdiObject::Kind::MemoryDC || source->kind != GdiObject::Kind::WindowDC ||
        GdiCallFails("BitBlt"))
        return 0;
    GdiObject& bitmap = *target->selected;
    const WindowObject& window = *source->window;
    // Clips pixel by pixel on both sides; for example, with width 4, sourceX 8 and a 10-wide
    // window, columns 0 and 1 are copied and columns 2 and 3 are skipped.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t col = 0; col < width; ++col) {
            int32_t tx = x + col, ty = y + row, sx = sourceX + col, sy = sourceY + row;
            if (tx < 0 || ty < 0 || tx >= bitmap.width || ty >= bitmap.height || sx < 0 || sy < 0 ||
                sx >= window.width || sy >= window.height)
                continue;
            bitmap.pixels[static_cast<size_t>(ty * bitmap.width + tx)] =
                window.pixels[static_cast<size_t>(sy * window.width + sx)];
        }
    return 1;
}

} // namespace win

namespace Gdiplus {
namespace {

// Set by GdiplusStartup; FromHBITMAP refuses to make images while it is false.
std::atomic<bool> running{false};
const CLSID kPngEncoder{0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const CLSID kBmpEncoder{0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// Compares field by field, since CLSID has no operator==.
bool SameClsid(const CLSID& a, const CLSID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::equal(std::begin(a.Data4), std::end(a.Data4), std::begin(b.Data4));
}

} // namespace

// A running GDI+ counts as one live object until GdiplusShutdown; the token is always 1.
Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, void*) {
    if (token == nullptr || input == nullptr || input->GdiplusVersion != 1 ||
        win::GdiCallFails("GdiplusStartup"))
        return GenericError;
    running = true;
    ++win::liveObjects;
    *token = 1;
    return Ok;
}

// The exchange makes a second shutdown do nothing, so the count drops only once.
void GdiplusShutdown(uintptr_t token) {
    if (token == 0 || !running.exchange(false))
        return;
    --win::liveObjects;
}

Status GetImageEncodersSize(uint32_t* count, uint32_t* size) {
    if (count == nullptr || size == nullptr)
        return InvalidParameter;
    *count = 2;
    *size = 2 * sizeof(ImageCodecInfo);
    return Ok;
}

// Fills the BMP encoder before the PNG one.
Status GetImageEncoders(uint32_t count, uint32_t size, ImageCodecInfo* encoders) {
    if (encoders == nullptr || count < 2 || size < 2 * sizeof(ImageCodecInfo))
        return InvalidParameter;
    encoders[0] = {kBmpEncoder, u"image/bmp"};
    encoders[1] = {kPngEncoder, u"image/png"};
    return Ok;
}

// The pixels are copied, so the image outlives a DeleteObject of the bitmap. Each image counts as
// a live object until it is deleted.
Bitmap* Bitmap::FromHBITMAP(win::HBITMAP bitmap, void*) {
    if (!running || bitmap == nullptr || win::GdiCallFails("FromHBITMAP"))
        return nullptr;
    auto* image = new Bitmap;
    image->width_ = bitmap->width;
    image->height_ = bitmap->height;
    image->pixels_ = bitmap->pixels;
    ++win::liveObjects;
    return image;
}

Bitmap::~Bitmap() {
    --win::liveObjects;
}

Status Bitmap::Save(const char16_t* file, const CLSID* encoder, const void*) const {
    if (file == nullptr || encoder == nullptr || !SameClsid(*encoder, kPngEncoder) ||
        win::GdiCallFails("Save"))
        return InvalidParameter;
    // Each 0xAARRGGBB pixel becomes the bytes A, R, G, B in that order; for example, 0xFF102030
    // gives FF 10 20 30.
    std::vector<uint8_t> argb;
    argb.reserve(pixels_.size() * 4);
    for (uint32_t p : pixels_)
        argb.insert(argb.end(), {static_cast<uint8_t>(p >> 24), static_cast<uint8_t>(p >> 16),
                                 static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
    FILE* out = win::_wfopen(file, u"wb");
    if (out == nullptr)
        return Win32Error;
    bool encoded = win::EncodeArgbPng(out, width_, height_, argb.data());
    // The close is checked separately, because buffered write errors show up there. Either failure
    // deletes the partial file and answers GenericError.
    bool closed = std::fclose(out) == 0;
    if (!(encoded && closed))
        win::DeleteFileW(file);
    return encoded && closed ? Ok : GenericError;
}

} // namespace Gdiplus
