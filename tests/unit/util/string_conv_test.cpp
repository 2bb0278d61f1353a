// Conversions between host strings, UTF-16 and UTF-8.
#include "util/string_conv.h"

#include <gtest/gtest.h>

namespace {

// Holds one text in both encodings; every conversion below must map each form onto the other
// exactly.
struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, Utf8AndUtf16ConvertBothWays) {
    const Case& c = GetParam();
    EXPECT_EQ(Utf8ToWString(c.utf8), c.utf16);
    EXPECT_EQ(WStringToUtf8(c.utf16), c.utf8);
    // This round trip through the host string starts and ends in UTF-16, and the next one starts
    // and ends in UTF-8, so both ways of building a GS::UniString are checked.
    EXPECT_EQ(UniStringToWString(WStringToUniString(c.utf16)), c.utf16);
    EXPECT_EQ(UniStringToString(GS::UniString(c.utf8.c_str(), GS::CC_UTF8)), c.utf8);
}

// The outside_bmp case pairs four UTF-8 bytes with two UTF-16 units (a surrogate pair), so a
// converter that handled only single units would fail it in both directions.
INSTANTIATE_TEST_SUITE_P(Texts, RoundTrip,
                         ::testing::Values(Case{"empty", "", u""}, Case{"ascii", "Wall 3", u"Wall 3"},
                                           Case{"chinese", "启动渲染器", u"启动渲染器"},
                                           Case{"outside_bmp", "a\xF0\x9F\x8F\xA0z", u"a\U0001F3E0z"}),
                         [](const auto& info) { return info.param.name; });

TEST(StringConv, AZeroByteInsideAStdStringIsConverted) {
    std::string text("ab\0cd", 5);
    EXPECT_EQ(Utf8ToWString(text), std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(WStringToUtf8(std::u16string(u"ab\0cd", 5)), text);
}

// Unlike std strings, which carry their length, the host string built from five units reports a
// length of 2 and converts to "ab".
TEST(StringConv, HostStringsEndAtTheirFirstZeroUnit) {
    GS::UniString withZero(std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(UniStringToWString(withZero), u"ab");
    EXPECT_EQ(UniStringToString(withZero), "ab");
    EXPECT_EQ(WStringToUniString(std::u16string(u"ab\0cd", 5)).GetLength(), 2u);
}

TEST(StringConv, InvalidUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(Utf8ToWString("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf8ToWString("\xE4\xB8"), u"\uFFFD");       // a cut sequence
    // The overlong pair yields one replacement per byte, while the cut three-byte sequence above
    // collapses into a single replacement.
    EXPECT_EQ(Utf8ToWString("\xC0\xAF"), u"\uFFFD\uFFFD"); // an overlong form
    EXPECT_EQ(WStringToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD"); // a lone surrogate
}

TEST(StringConv, ZeroTerminatedTextDropsItsTerminator) {
    EXPECT_EQ(Utf8BufferToWString("abc", -1), u"abc");
    EXPECT_EQ(WStringToMultiByte(65001, u"abc", -1), "abc");
    EXPECT_EQ(Utf8BufferToWString("abc", 2), u"ab");
}

TEST(StringConv, AnUnknownCodePageGivesNothing) {
    EXPECT_EQ(MultiByteToWString(932, "abc", 3), u"");
    EXPECT_EQ(WStringToMultiByte(932, u"abc", 3), "");
}

} // namespace
