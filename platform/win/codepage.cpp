/*
 * Converts between UTF-8 and UTF-16 for the Windows-style MultiByteToWideChar and
 * WideCharToMultiByte calls and for plain string helpers. Only CP_UTF8 and CP_ACP are accepted,
 * and both are treated as UTF-8. Decoding turns bytes into code points (DecodeUtf8) and then into
 * UTF-16 units (ToUtf16). Encoding joins surrogate pairs and writes UTF-8 (EncodeUtf8). Measure
 * and Deliver apply the Windows length rules: -1 means a terminated text whose terminator is
 * counted, and an output size of 0 only asks for the needed count.
 */
#include "win/codepage.h"

#include <algorithm>
#include <vector>

namespace win {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool KnownCodePage(uint32_t codePage) { return codePage == CP_UTF8 || codePage == CP_ACP; }

// Decodes UTF-8, replacing each maximal invalid subpart by U+FFFD.
std::u32string DecodeUtf8(const unsigned char* s, size_t n) {
    std::u32string out;
    out.reserve(n); // never more code points than bytes
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        // lo and hi bound only the first continuation byte. They exclude overlong forms (E0 needs
        // A0..BF, F0 needs 90..BF), surrogates (ED allows up to 9F) and values above U+10FFFF (F4
        // allows up to 8F).
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0F;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            unsigned char b = s[j];
            unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
            if (b < l || b > h) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // For example, E2 82 followed by 'A' gives one U+FFFD for the two bytes. 'A' is then
        // decoded next, because j stopped at the failing byte.
        if (!ok) {
            out.push_back(kReplacement);
            i = j; // skip the valid lead and continuation bytes seen so far
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

std::u16string ToUtf16(const std::u32string& cps) {
    std::u16string out;
    out.reserve(cps.size());
    for (char32_t cp : cps) {
        // For example, U+1F600 less 0x10000 is 0xF600. That gives the units D800+0x3D = D83D and
        // DC00+0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string EncodeUtf8(const char16_t* s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        // Only a high surrogate directly followed by a low one joins into one code point.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement; // an unpaired surrogate
        }
        AppendUtf8(out, c);
    }
    return out;
}

// A non-negative length is used as given. -1 counts up to the terminator and includes it, so "ab"
// with -1 gives 3.
template <class Ch> size_t Measure(const Ch* text, int length) {
    if (length >= 0) return static_cast<size_t>(length);
    size_t n = 0;
    while (text[n]) ++n;
    return n + 1; // the terminator is converted too
}

// The `count` units at `converted`, each widened to the output's unit.
template <class In, class Out> int Deliver(const In* converted, size_t count, Out* out, int outSize) {
    int needed = static_cast<int>(count);
    // A size of 0 returns the needed count without writing. A too-small buffer or a null output
    // returns 0, and nothing partial is written.
    if (outSize == 0) return needed;
    if (outSize < needed || out == nullptr) return 0;
    std::copy(converted, converted + count, out);
    return needed;
}

template <class Text, class Out> int Deliver(const Text& converted, Out* out, int outSize) {
    return Deliver(converted.data(), converted.size(), out, outSize);
}

} // namespace

int MultiByteToWideChar(uint32_t codePage, uint32_t, const char* text, int length, char16_t* out,
                        int outSize) {
    // Unknown code pages, null text, a zero length, lengths below -1 and negative sizes all return
    // 0. The second argument is ignored.
    if (!KnownCodePage(codePage) || text == nullptr || length == 0 || length < -1 || outSize < 0) return 0;
    size_t n = Measure(text, length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // Most texts are ASCII, each byte a UTF-16 unit as it is.
    if (std::all_of(bytes, bytes + n, [](unsigned char c) { return c < 0x80; }))
        return Deliver(bytes, n, out, outSize);
    return Deliver(ToUtf16(DecodeUtf8(bytes, n)), out, outSize);
}

int WideCharToMultiByte(uint32_t codePage, uint32_t, const char16_t* text, int length, char* out,
                        int outSize) {
    if (!KnownCodePage(codePage) || text == nullptr || length == 0 || length < -1 || outSize < 0) return 0;
    size_t n = Measure(text, length);
    return Deliver(EncodeUtf8(text, n), out, outSize);
}

std::u16string Utf8ToUtf16(std::string_view text) {
    return ToUtf16(DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

std::string Utf16ToUtf8(std::u16string_view text) { return EncodeUtf8(text.data(), text.size()); }

} // namespace win
