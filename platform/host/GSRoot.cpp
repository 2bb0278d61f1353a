/*
 * Provides the host's UTF-16 string and GUID types and a debug printf that writes to the journal.
 * UniString holds UTF-16 text and converts to and from UTF-8 through the Windows code-page
 * helpers. Guid parses, generates, formats and tests 16-byte identifiers.
 */
#include "GSRoot.hpp"

#include "win/codepage.h"
#include "win/journal.h"

#include <cstdarg>
#include <cstdio>
#include <random>

namespace GS {

UniString::UniString(const char16_t* text) : text_(text ? text : u"") {}

UniString::UniString(const char* text, GSCharCode) : text_(win::Utf8ToUtf16(text ? text : "")) {}

const char16_t* UniString::ToUStr(UIndex from, USize length) const {
    // The whole text needs no copy, so concurrent readers of one string do not race.
    if (from == 0 && length >= text_.size()) return text_.c_str();
    // A slice is copied into view_, so the returned pointer lasts only until the next slicing call
    // on this string; a start past the end gives an empty string.
    view_ = from < text_.size() ? text_.substr(from, length) : std::u16string();
    return view_.c_str();
}

std::string UniString::ToCStr(UIndex from, USize length, GSCharCode, int32_t) const {
    if (from >= text_.size()) return {};
    return win::Utf16ToUtf8(std::u16string_view(text_).substr(from, length));
}

UniString& UniString::Append(const UniString& other) {
    text_ += other.text_;
    return *this;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

Guid::Guid(std::string_view text) {
    if (!text.empty() && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
    // Only the 36-character hyphenated form is accepted, with optional braces; any failure returns
    // before bytes is written.
    if (text.size() != 36) return;
    uint8_t parsed[16] = {};
    int nibble = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return;
            continue;
        }
        int v = HexValue(text[i]);
        if (v < 0) return;
        // Digits fill bytes high nibble first: text starting "1f" gives 0x1F as the first byte.
        parsed[nibble / 2] = static_cast<uint8_t>(parsed[nibble / 2] | (nibble % 2 ? v : v << 4));
        ++nibble;
    }
    std::copy(std::begin(parsed), std::end(parsed), bytes);
}

Guid Guid::Generate() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    Guid g;
    for (auto& b : g.bytes) b = static_cast<uint8_t>(rng());
    // Sets the version nibble to 4 (random) and the RFC 4122 variant bits 10 in byte 8.
    g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0F) | 0x40);
    g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

std::string Guid::ToString() const {
    // Sized for the 36-character hyphenated form.
    std::string out(36, '-');
    WriteText(out.data());
    return out;
}

// The text is plain ASCII: no conversion from UTF-8 is needed.
UniString Guid::ToUniString() const {
    std::u16string out(36, u'-');
    WriteText(out.data());
    return UniString(std::move(out));
}

bool Guid::IsNull() const {
    for (auto b : bytes)
        if (b) return false;
    return true;
}

} // namespace GS

void DBPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[4096];
    // Output longer than 4095 characters is cut off.
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    journal::Append("host", std::string("DBPrintf ") + buffer);
}
