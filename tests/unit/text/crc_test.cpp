// crc_test.cpp - CRC-16 and CRC-32: check values, zlib's crc32 and a bit-at-a-time CRC-16 on inputs of every
// length around the eight-byte steps, and feeding in pieces.
#include "text/crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

using namespace std::string_literals;

// CRC-16 one bit at a time, straight from its parameters, sharing nothing with the tables under test.
uint16_t BitwiseCrc16(std::string_view bytes)
{
    // The register starts at all ones and no final XOR is applied, so an empty input returns
    // 0xFFFF unchanged, matching the first check case and a fresh TCrcPair.
    uint16_t crc = 0xFFFF;
    for (unsigned char b : bytes) {
        // The byte enters at the low end because the register shifts right, taking the least
        // significant bit of each byte first.
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// zlib's crc32 started from 0 gives the CRC-32 of the bytes in one call, and the largest input
// here (200003 bytes) fits in zlib's uInt length.
uint32_t ZlibCrc32(std::string_view bytes)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Only the generator's low eight bits are used; a fixed seed gives the same bytes on every run, so
// a failing length can be reproduced.
std::string RandomBytes(std::mt19937& random, size_t length)
{
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

struct TCheckCase {
    std::string text;
    uint16_t crc16;
    uint32_t crc32;
};

// The empty text checks that the starting values come back untouched: CRC-16 0xFFFF and CRC-32 0.
const TCheckCase kCheckCases[] = {
    {"", 0xFFFF, 0x00000000},
    {"123456789", 0x6F91, 0xCBF43926},
};

TEST(Crc, CheckValues)
{
    for (const TCheckCase& c : kCheckCases) {
        EXPECT_EQ(Crc16Of(c.text), c.crc16) << c.text;
        EXPECT_EQ(Crc32Of(c.text), c.crc32) << c.text;
    }
}

TEST(Crc, AgreesWithReferencesAtEveryLength)
{
    std::mt19937 random(12345);
    // Every length from 0 to 80 hits each remainder modulo eight ten times, so inputs shorter
    // than, equal to and between the eight-byte steps are all covered.
    for (size_t length = 0; length <= 80; ++length) {
        std::string bytes = RandomBytes(random, length);
        EXPECT_EQ(Crc16Of(bytes), BitwiseCrc16(bytes)) << "length " << length;
        EXPECT_EQ(Crc32Of(bytes), ZlibCrc32(bytes)) << "length " << length;
    }
    for (size_t length : {255u, 256u, 4095u, 65535u, 65536u, 200003u}) {
        std::string bytes = RandomBytes(random, length);
        EXPECT_EQ(Crc16Of(bytes), BitwiseCrc16(bytes)) << "length " << length;
        EXPECT_EQ(Crc32Of(bytes), ZlibCrc32(bytes)) << "length " << length;
    }
}

TEST(Crc, SpecialBytes)
{
    // The s suffix keeps the NUL bytes; without it the literal would end at the first one.
    for (const std::string& bytes : {"\0"s, "\0\0\0\0\0\0\0\0\0"s, std::string(17, '\xFF'), "\x82\xA0\x5C"s}) {
        EXPECT_EQ(Crc16Of(bytes), BitwiseCrc16(bytes)) << testing::PrintToString(bytes);
        EXPECT_EQ(Crc32Of(bytes), ZlibCrc32(bytes)) << testing::PrintToString(bytes);
    }
}

TEST(Crc, PiecesGiveTheSumsOfTheWhole)
{
    std::mt19937 random(7);
    std::string bytes = RandomBytes(random, 53);
    // cut1 takes every position and cut2 steps by 5 from cut1, so the first, middle and last
    // pieces are each empty in some splits.
    for (size_t cut1 = 0; cut1 <= bytes.size(); ++cut1)
        for (size_t cut2 = cut1; cut2 <= bytes.size(); cut2 += 5) {
            TCrcPair pair;
            pair.Update(std::string_view(bytes).substr(0, cut1));
            pair.Update(std::string_view(bytes).substr(cut1, cut2 - cut1));
            pair.Update(std::string_view(bytes).substr(cut2));
            // ASSERT stops the test at the first bad split instead of reporting every later one.
            ASSERT_EQ(pair.Crc16(), BitwiseCrc16(bytes)) << cut1 << " " << cut2;
            ASSERT_EQ(pair.Crc32(), ZlibCrc32(bytes)) << cut1 << " " << cut2;
        }
}

TEST(Crc, ResetStartsOver)
{
    TCrcPair pair;
    EXPECT_EQ(pair.Crc16(), 0xFFFF);
    EXPECT_EQ(pair.Crc32(), 0u);
    pair.Update("abc");
    // Reset after "abc" must restore the starting registers, or the "123456789" check values below
    // would come out different.
    pair.Reset();
    EXPECT_EQ(pair.Crc16(), 0xFFFF);
    EXPECT_EQ(pair.Crc32(), 0u);
    pair.Update("123456789");
    EXPECT_EQ(pair.Crc16(), 0x6F91);
    EXPECT_EQ(pair.Crc32(), 0xCBF43926u);
}

} // namespace
