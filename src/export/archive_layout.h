#pragma once
// The archive's entries: the descriptor "info.json", the texture images, and the
// thumbnail "icon.png", rendered by the host or captured from its frame window.
#include "build/build_values.h"
#include "export/zip_writer.h"
#include "mesh/mesh_handler.h"
#include "win/gdi.h"

#include <cstdint>
#include <string>

namespace KVN {

// Exports of this many elements or more get a capture of the frame window as thumbnail:
// the host's render of a large model takes too long.
constexpr int32_t kCapturedThumbnailCount = 15000;

// "{\n\t\"productId\": \"<id>\"\n}" with a fresh GUID; false when no GUID can be made
// (the file is then not touched) or the file cannot be written.
bool WriteInfoJson(const std::u16string& path);
// The folder entry, then each texture image once per file name, in material index order.
// False when a cancel request cut the images short. An image file that exists but cannot
// be stored gives the archive up (ZipWriter::GiveUp).
bool AddTexturesToZip(ZipWriter& zip, MaterialEntryMap materials, int32_t unused,
                      const std::u16string& folder);
// The host renders the view into the icon path; on success the file becomes "icon.png".
void AddRenderedIcon(ZipWriter& zip, const std::u16string& iconPath);
// The window's client area as a PNG file; any failure writes nothing.
void CaptureWindowToPng(win::HWND window, const std::u16string& file);
// "icon.png" chosen by the export's element count; builds without the capture always render.
void AddThumbnail(ZipWriter& zip, int32_t count, const std::u16string& iconPath,
                  const BuildValues& build = kBuild);

} // namespace KVN
