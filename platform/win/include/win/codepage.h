#pragma once
// The Windows text conversions, for the code pages this platform has: 65001 (UTF-8)
// and 0 (the system code page, which is UTF-8 here). Wide text is UTF-16.
#include <cstdint>
#include <string>

namespace win {

constexpr uint32_t CP_ACP = 0;
constexpr uint32_t CP_UTF8 = 65001;

// As Windows does it: length -1 means zero-terminated (the count then includes the
// terminator); an output size of 0 asks for the needed count; a too small buffer or an
// unknown code page answers 0. Invalid input becomes U+FFFD.
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int length, char16_t* out,
                        int outSize);
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* text, int length, char* out,
                        int outSize);

// Plain UTF-8 <-> UTF-16 for the stand-ins' own use (paths, journal texts).
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace win
