/*
 * Writes the entries the exporter packs into an archive: a descriptor with a freshly generated
 * product id, each material's texture image once, and the thumbnail. The thumbnail comes from one
 * of two places. Either the host renders into the icon path, or, for large exports on builds with
 * export options, GDI+ captures the frame window's client area as a PNG. The capture acquires
 * GDI+, the window's device context, a memory context and a bitmap in turn, and ScopeExit guards
 * release them in reverse order. Files are written to disk first and then added to the caller's
 * ZipWriter by path.
 */
#include "export/archive_layout.h"

#include "DG.hpp"
#include "mesh/texture_images.h"
#include "util/host_calls.h"
#include "util/scope_exit.h"
#include "util/string_conv.h"
#include "win/files.h"
#include "win/guid.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <memory>
#include <unordered_set>
#include <vector>

namespace KVN {
namespace {

// Data2 is written in decimal, as the renderer has always read it.
std::string ProductId(const win::GUID& g) {
    // Each field is zero-padded hex except Data2, so the id is 8+4+4+16 = 32 characters; a Data2
    // above 9999 makes it 33.
    return fmt::format("{:08x}{:04d}{:04x}{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", g.Data1, g.Data2,
                       g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                       g.Data4[6], g.Data4[7]);
}

std::u16string JoinEntry(const std::u16string& folder, const std::u16string& name) {
    // A backslash is added only when the folder is non-empty and has no trailing separator: ""
    // gives "a.png", "tex" gives "tex\a.png", "tex/" gives "tex/a.png".
    return folder.empty() || folder.back() == u'/' || folder.back() == u'\\' ? folder + name
                                                                             : folder + u'\\' + name;
}

// The PNG encoder's class id among GDI+'s encoders; none when it has no PNG encoder.
bool FindPngEncoder(Gdiplus::CLSID* clsid) {
    uint32_t count = 0, size = 0;
    // This first call only reports the encoder count and the byte size of the whole table, which
    // also holds the strings the entries point into.
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    // The vector is sized in whole entries but must hold size bytes: with size 1000 and, say,
    // 104-byte entries, 1000/104 + 1 = 10 entries give 1040 bytes.
    std::vector<Gdiplus::ImageCodecInfo> encoders(size / sizeof(Gdiplus::ImageCodecInfo) + 1);
    if (Gdiplus::GetImageEncoders(count, size, encoders.data()) != Gdiplus::Ok)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (encoders[i].MimeType != nullptr && std::u16string(encoders[i].MimeType) == u"image/png") {
            *clsid = encoders[i].Clsid;
            return true;
        }
    return false;
}

void SaveBitmapAsPng(win::HBITMAP bitmap, const std::u16string& file) {
    std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
    Gdiplus::CLSID png;
    if (image && FindPngEncoder(&png))
        image->Save(file.c_str(), &png, nullptr);
}

// The client area copied into a bitmap of a memory context, then saved.
void CopyAndSave(win::HDC windowDC, const win::RECT& client, const std::u16string& file) {
    const int32_t width = client.right - client.left, height = client.bottom - client.top;
    win::HDC memoryDC = win::CreateCompatibleDC(windowDC);
    if (memoryDC == nullptr)
        return;
    ScopeExit deleteDC([&] { win::DeleteDC(memoryDC); });
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(windowDC, width, height);
    if (bitmap == nullptr)
        return;
    ScopeExit deleteBitmap([&] { win::DeleteObject(bitmap); });
    win::HGDIOBJ previous = win::SelectObject(memoryDC, bitmap);
    if (previous == nullptr)
        return;
    // The guards run in reverse: the old object is selected back before the bitmap is deleted, and
    // the context goes last, because a bitmap still selected into a context cannot be deleted.
    ScopeExit restore([&] { win::SelectObject(memoryDC, previous); });
    // The PNG is saved while the bitmap is still selected, and only when the copy succeeded.
    if (win::BitBlt(memoryDC, 0, 0, width, height, windowDC, 0, 0, win::SRCCOPY))
        SaveBitmapAsPng(bitmap, file);
}

} // namespace

bool WriteInfoJson(const std::u16string& path) {
    win::GUID guid;
    // Without a GUID nothing is opened, so an earlier descriptor at the path stays as it was.
    if (win::CoCreateGuid(&guid) != win::S_OK) {
        spdlog::error("Export: no GUID can be made for the product id");
        return false;
    }
    // Doubled braces print as literal braces in fmt, giving an object with one tab-indented
    // member.
    std::string text = fmt::format("{{\n\t\"productId\": \"{}\"\n}}", ProductId(guid));
    std::ofstream out;
    win::OpenFileStream(out, path, std::ios::binary | std::ios::trunc);
    // The checks short-circuit: an unopened stream is never written, the write and the flush must
    // each leave the stream good, and the file closes when out leaves scope.
    return out.is_open() && out << text && out.flush();
}

bool AddTexturesToZip(ZipWriter& zip, MaterialEntryMap materials, int32_t, const std::u16string& folder) {
    zip.AddFolder(folder);
    std::unordered_set<std::u16string> added;
    for (const auto& [index, material] : materials) {
        // Duplicates are judged by file name, not by path: a second texture with the same name
        // from another path is skipped.
        if (!material || !material->texture || added.contains(material->texture->fileName))
            continue;
        // An image never written stays out; one written but not stored spoils the archive.
        const std::u16string& file = material->texture->filePath;
        // If the file is missing, a failed AddFile is tolerated, and the name is still marked as
        // added.
        if (!zip.AddFile(JoinEntry(folder, material->texture->fileName), file) && win::PathExists(file))
            zip.GiveUp();
        added.insert(material->texture->fileName);
        // The cancel request is polled after each image; a nonzero answer stops before the
        // remaining materials.
        if (HostIsProcessCanceled() != 0)
            return false;
    }
    return true;
}

void AddRenderedIcon(ZipWriter& zip, const std::u16string& iconPath) {
    IO::Location location(GS::UniString(WStringToUtf8(iconPath).c_str(), GS::CC_UTF8));
    HostRenderRecord record{16, &location, 6};
    if (HostRenderToFile(record, nullptr) == NoError)
        zip.AddFile(u"icon.png", iconPath);
}

void CaptureWindowToPng(win::HWND window, const std::u16string& file) {
    if (window == nullptr)
        return;
    Gdiplus::GdiplusStartupInput input;
    uintptr_t token = 0;
    // GDI+ must be running before any Bitmap or encoder call below. Its shutdown guard runs after
    // the DC release, since guards run in reverse.
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return;
    ScopeExit shutdown([&] { Gdiplus::GdiplusShutdown(token); });
    win::HDC windowDC = win::GetDC(window);
    if (windowDC == nullptr)
        return;
    ScopeExit release([&] { win::ReleaseDC(window, windowDC); });
    win::RECT client;
    if (win::GetClientRect(window, &client))
        CopyAndSave(windowDC, client, file);
}

void AddThumbnail(ZipWriter& zip, int32_t count, const std::u16string& iconPath, const BuildValues& build) {
    // Example: 14999 elements are rendered by the host, while 15000 on a build with export options
    // are captured from the window. Builds without export options render at any count.
    if (count < kCapturedThumbnailCount || !build.hasExportOptions) {
        AddRenderedIcon(zip, iconPath);
        return;
    }
    CaptureWindowToPng(DGGetFrameWindow(), iconPath);
    zip.AddFile(u"icon.png", iconPath);
}

} // namespace KVN
