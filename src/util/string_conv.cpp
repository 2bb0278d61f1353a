/*
 * Converts between the host's UniString, UTF-16 and 8-bit text. The UTF-8 helpers pass code page
 * 65001 to the two routines at the bottom, which first measure the output and then convert into a
 * buffer of exactly that size.
 */
#include "util/string_conv.h"

#include "win/codepage.h"

namespace {
constexpr uint32_t kUtf8 = 65001;
}

std::string UniStringToString(const GS::UniString& text) {
    return text.ToCStr(0, GS::MaxUSize, GS::CC_Default, 0).c_str();
}

std::u16string UniStringToWString(const GS::UniString& text) { return text.ToUStr(0, GS::MaxUSize); }

GS::UniString WStringToUniString(const std::u16string& text) { return GS::UniString(text.c_str()); }

std::u16string GuidText(const GS::Guid& guid) {
    return UniStringToWString(guid.ToUniString());
}

std::u16string Utf8ToWString(const std::string& text) {
    return MultiByteToWString(kUtf8, text.data(), static_cast<int32_t>(text.size()));
}

std::u16string Utf8BufferToWString(const char* text, int32_t length) {
    return MultiByteToWString(kUtf8, text, length);
}

std::string WStringToUtf8(const std::u16string& text) {
    return WStringToMultiByte(kUtf8, text.data(), static_cast<int32_t>(text.size()));
}

std::u16string MultiByteToWString(uint32_t codePage, const char* text, int32_t length) {
    // The call with no output buffer returns how many UTF-16 units are needed; zero or less gives
    // an empty string, so a failed count is never used as a size.
    int n = win::MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (n <= 0) return {};
    // With length -1 the count includes the terminator: convert it too, then drop it.
    std::u16string result(static_cast<size_t>(n), u'\0');
    win::MultiByteToWideChar(codePage, 0, text, length, result.data(), n);
    if (length == -1) result.pop_back();
    return result;
}

std::string WStringToMultiByte(uint32_t codePage, const char16_t* text, int32_t length) {
    int n = win::WideCharToMultiByte(codePage, 0, text, length, nullptr, 0);
    if (n <= 0) return {};
    std::string result(static_cast<size_t>(n), '\0');
    win::WideCharToMultiByte(codePage, 0, text, length, result.data(), n);
    // As above, length -1 makes n count the terminator, which is dropped after conversion: "ab"
    // with -1 gives n = 3 and a 2-byte result.
    if (length == -1) result.pop_back();
    return result;
}
