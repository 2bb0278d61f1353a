#pragma once
// GUIDs as pairs of words, for the element loops' lookups in the last pass's record.
#include "GSRoot.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

// A GUID as two words that order like its bytes, for lookups without a byte comparison.
struct GuidWords {
    uint64_t high;
    uint64_t low;
    auto operator<=>(const GuidWords&) const = default;
};

inline uint64_t BigEndianWord(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

inline GuidWords WordsOf(const GS::Guid& guid) {
    return {BigEndianWord(guid.bytes), BigEndianWord(guid.bytes + 8)};
}

inline GS::Guid GuidOf(const GuidWords& words) {
    GS::Guid guid;
    for (int k = 0; k < 8; ++k) {
        guid.bytes[k] = static_cast<uint8_t>(words.high >> (56 - 8 * k));
        guid.bytes[8 + k] = static_cast<uint8_t>(words.low >> (56 - 8 * k));
    }
    return guid;
}
