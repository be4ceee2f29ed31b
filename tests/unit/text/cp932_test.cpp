// cp932_test.cpp - CP932 lead and second bytes at the edges of their ranges, character sizes and counting.
#include "text/cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct TByteCase {
    unsigned char byte;
    bool lead;
    bool trail;
};

const TByteCase kByteCases[] = {
    {0x00, false, false},
    {0x3F, false, false},
    {0x40, false, true},   // the first second byte
    {0x5C, false, true},   // "\" as a second byte
    {0x7E, false, true},
    {0x7F, false, false},  // never a second byte
    {0x80, false, true},
    {0x81, true, true},    // the first lead byte
    {0x9F, true, true},
    {0xA0, false, true},
    {0xA1, false, true},   // half-width katakana are single bytes
    {0xDF, false, true},
    {0xE0, true, true},    // the second run of lead bytes
    {0xEF, true, true},
    {0xFC, true, true},    // the last lead byte and the last second byte
    {0xFD, false, false},
    {0xFF, false, false},
};

TEST(Cp932, LeadAndTrailBytes)
{
    for (const TByteCase& c : kByteCases) {
        EXPECT_EQ(IsCp932LeadByte(c.byte), c.lead) << std::hex << int(c.byte);
        EXPECT_EQ(IsCp932TrailByte(c.byte), c.trail) << std::hex << int(c.byte);
    }
}

TEST(Cp932, EveryLeadByteIsInItsRanges)
{
    int leads = 0;
    for (int c = 0; c < 256; ++c)
        leads += IsCp932LeadByte(static_cast<unsigned char>(c)) ? 1 : 0;
    EXPECT_EQ(leads, (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1));
}

struct TSizeCase {
    std::string text;
    size_t offset;
    size_t size;    // Cp932CharSize
    size_t length;  // Cp932CharLength
};

const TSizeCase kSizeCases[] = {
    {"a", 0, 1, 1},
    {"ab", 0, 1, 1},
    {"\x82\xA0", 0, 2, 2},            // a double-byte character
    {"\x82\xA0", 1, 1, 1},            // its second byte on its own
    {"\x83\x5C", 0, 2, 2},            // a second byte that reads as "\"
    {"\x81\x40", 0, 2, 2},
    {"\x9F\xFC", 0, 2, 2},
    {"\xE0\x40", 0, 2, 2},
    {"\xFC\xFC", 0, 2, 2},
    {"\x80\x40", 0, 1, 1},            // not lead bytes
    {"\xA0\x40", 0, 1, 1},
    {"\xDF\x40", 0, 1, 1},
    {"\xFD\x40", 0, 1, 1},
    {"\x82", 0, 1, 1},                // a lead byte at the end of the text stands alone
    {"a\x82", 1, 1, 1},
    {"\x82\xA0\x82", 2, 1, 1},
    {"\x82\x7F", 0, 2, 1},            // a follower that cannot be a second byte
    {"\x82\x3F", 0, 2, 1},
    {"\x82\xFD", 0, 2, 1},
    {"\x82\0"s, 0, 2, 1},
};

TEST(Cp932, CharacterSizes)
{
    for (const TSizeCase& c : kSizeCases) {
        EXPECT_EQ(Cp932CharSize(c.text, c.offset), c.size) << testing::PrintToString(c.text) << " at " << c.offset;
        EXPECT_EQ(Cp932CharLength(c.text, c.offset), c.length)
            << testing::PrintToString(c.text) << " at " << c.offset;
    }
}

struct TCountCase {
    std::string text;
    size_t count;
    bool has_lead;
};

const TCountCase kCountCases[] = {
    {"", 0, false},
    {"abc", 3, false},
    {"\xA1\xDF", 2, false},                   // half-width katakana
    {"\x80\xA0\xFD\xFF", 4, false},
    {"\x82\xA0\x82\xA2", 2, true},            // two double-byte characters
    {"a\x82\xA0z", 3, true},
    {"\x83\x5C\\", 2, true},                   // a "\" second byte, then a real "\"
    {"\x82", 1, true},                         // a lone lead byte is one character
    {"\x82\xA0\x82", 2, true},                 // and so is one at the end of a text
    {"\x82\x82\x82", 2, true},                 // a lead byte takes a lead byte as its second byte
    {"a\0\x81\0"s, 3, true},
};

TEST(Cp932, CountingAndLeadBytes)
{
    for (const TCountCase& c : kCountCases) {
        EXPECT_EQ(Cp932CountChars(c.text), c.count) << testing::PrintToString(c.text);
        EXPECT_EQ(Cp932HasLeadByte(c.text), c.has_lead) << testing::PrintToString(c.text);
    }
}

// Stepping character by character from the start always lands on the end of the text, never past it.
TEST(Cp932, SteppingEndsAtTheEnd)
{
    const std::string texts[] = {"\x82", "a\x82", "\x82\xA0\x82", "\xFC\xFC\xFC", "\x82\x7F\x82"};
    for (const std::string& text : texts) {
        size_t by_size = 0;
        while (by_size < text.size())
            by_size += Cp932CharSize(text, by_size);
        EXPECT_EQ(by_size, text.size()) << testing::PrintToString(text);
        size_t by_length = 0;
        while (by_length < text.size())
            by_length += Cp932CharLength(text, by_length);
        EXPECT_EQ(by_length, text.size()) << testing::PrintToString(text);
    }
}

}  // namespace
