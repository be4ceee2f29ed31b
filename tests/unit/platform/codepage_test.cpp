// codepage_test.cpp - CP932 conversions at the engine's edges.
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

struct TRoundTrip {
    const char* utf8;
    const char* cp932;
};

// Bytes written by hand from the CP932 table.
const TRoundTrip kRoundTrips[] = {
    {"abc", "abc"},
    {"", ""},
    {"\xE3\x81\x82", "\x82\xA0"},                        // hiragana a
    {"\xE8\xBB\xA2\xE9\x80\x81\xE4\xB8\xAD", "\x93\x5D\x91\x97\x92\x86"},  // a three-kanji word, trail 0x5D
    {"\xE3\x80\x80", "\x81\x40"},                        // full-width space
    {"\xEF\xBD\x9E", "\x81\x60"},                        // full-width tilde: CP932, not plain Shift_JIS
    {"\xEF\xBC\x8D", "\x81\x7C"},                        // full-width hyphen-minus
    {"\xEF\xBD\xB1", "\xB1"},                            // half-width katakana a
    {"\xE2\x91\xA0", "\x87\x40"},                        // circled one (NEC row 13)
    {"x\\y", "x\\y"},
};

TEST(Codepage, Utf8RoundTrips)
{
    for (const auto& c : kRoundTrips) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
        EXPECT_EQ(Utf16ToCp932(Cp932ToUtf16(c.cp932)), c.cp932) << c.utf8;
    }
}

TEST(Codepage, Utf16Values)
{
    EXPECT_EQ(Cp932ToUtf16("\x82\xA0z"), std::u16string(u"\u3042z"));
    EXPECT_EQ(Cp932ToUtf16("\x81\x60"), std::u16string(u"\uFF5E"));
    EXPECT_EQ(Utf16ToCp932(u"\u3000"), "\x81\x40");
}

TEST(Codepage, UnmappableBecomesQuestionMark)
{
    EXPECT_EQ(Utf8ToCp932("a\xC3\xA9z"), "a?z");               // e acute has no CP932 form
    EXPECT_EQ(Utf8ToCp932("\xF0\x9F\x98\x80!"), "?!");         // outside the basic plane
    EXPECT_EQ(Utf16ToCp932(std::u16string(1, char16_t(0xD800))), "?");  // lone surrogate
    EXPECT_EQ(Utf8ToCp932("a\xFFz"), "a?z");                   // malformed UTF-8
}

TEST(Codepage, MalformedCp932DoesNotCrash)
{
    std::u16string w = Cp932ToUtf16("a\x82");  // truncated double-byte character
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], u'a');
    EXPECT_EQ(w[1], char16_t(0xFFFD));
}

TEST(Codepage, Utf8Validity)
{
    const std::pair<const char*, bool> cases[] = {
        {"plain", true}, {"\xE3\x81\x82", true}, {"\xF0\x9F\x98\x80", true},
        {"\x82\xA0", false},       // Shift_JIS hiragana
        {"\xC0\xAF", false},       // overlong
        {"\xED\xA0\x80", false},   // surrogate
        {"\xE3\x81", false},       // truncated
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

}  // namespace
