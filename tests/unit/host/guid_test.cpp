// The host's GUIDs: their text and their order, which the add-on sorts elements by.
#include "GSRoot.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Guid, TextReadsBackInUpperCaseHex) {
    for (const std::string text : {"00000000-0000-0000-0000-000000000000", "0123ABCD-4567-89EF-FEDC-BA9876543210",
                                   "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"}) {
        const GS::Guid guid(text);
        EXPECT_EQ(guid.ToString(), text);
        char16_t wide[36];
        EXPECT_EQ(guid.WriteText(wide), wide + 36);
        EXPECT_EQ(std::u16string(wide, 36), std::u16string(text.begin(), text.end()));
    }
}

// The order is that of the bytes one by one, whichever byte differs first: in the first or
// the second half, and with the high bit set or not.
TEST(Guid, OrderIsTheOrderOfTheBytes) {
    std::vector<GS::Guid> guids;
    for (int place : {0, 7, 8, 15})
        for (uint8_t value : {0x01, 0x7F, 0x80, 0xFF}) {
            GS::Guid guid;
            guid.bytes[place] = value;
            guids.push_back(guid);
        }
    for (const GS::Guid& a : guids)
        for (const GS::Guid& b : guids) {
            const int bytes = std::memcmp(a.bytes, b.bytes, sizeof a.bytes);
            EXPECT_EQ(a < b, bytes < 0) << a.ToString() << " " << b.ToString();
            EXPECT_EQ(a == b, bytes == 0) << a.ToString() << " " << b.ToString();
        }
}

} // namespace
