#pragma once
// Conversions between the host's strings, wide text (UTF-16) and 8-bit text.
#include "GSRoot.hpp"

#include <cstdint>
#include <string>

std::string UniStringToString(const GS::UniString& text); // the host's default character code
std::u16string UniStringToWString(const GS::UniString& text);
GS::UniString WStringToUniString(const std::u16string& text);
std::u16string Utf8ToWString(const std::string& text);
std::u16string Utf8BufferToWString(const char* text, int32_t length);
std::string WStringToUtf8(const std::u16string& text);
// The GUID as the host writes it, as wide text.
std::u16string GuidText(const GS::Guid& guid);
std::u16string MultiByteToWString(uint32_t codePage, const char* text, int32_t length);
std::string WStringToMultiByte(uint32_t codePage, const char16_t* text, int32_t length);
