// crypt3.cpp - DES and the crypt(3) construction on top of it.
//
// DES works here on 64-bit integers, bit 1 of the standard's numbering being the most significant bit. Every
// permutation of the standard (IP, its inverse, E, P, PC-1, PC-2) is a table of source bit numbers applied by
// Permute; the S-boxes are looked up six bits at a time. The salt acts on the expansion's output: salt bit k
// (k = 0..11, six bits of the first salt byte from the least significant, then six of the second) exchanges
// output bits k and k + 24 of E.
#include "text/crypt3.h"

#include <array>
#include <cstdint>

namespace {

// Each of the 25 passes enciphers the previous pass's output, starting from the all-zero block.
constexpr int kCryptRounds = 25;
// Only this many key bytes count: each gives seven bits, so longer keys differ from their first
// eight bytes in nothing.
constexpr size_t kKeyBytes = 8;
// Ten characters carry six bits each (60 bits) and the eleventh carries the remaining four.
constexpr size_t kHashCharacters = 11;
// Sixty-four characters, indexed directly by a six-bit value, so index 0 is '.' and index 63 is
// 'z'.
constexpr char kCryptAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Entries are source bit numbers 1..64, bit 1 being the most significant, as Permute expects with
// in_bits 64.
constexpr uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

// Widens a 32-bit half to 48 bits by repeating the edge bits of each group of four; entries run
// 1..32.
constexpr uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1,
};

constexpr uint8_t kRoundPermutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

// Fifty-six entries that leave out bits 8, 16, ..., 64, the low bit of each key byte, which
// UnixCrypt always leaves zero.
constexpr uint8_t kKeyChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43, 35, 27,
    19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

// Picks 48 of the 56 bits of C and D joined, numbered 1..56 from the most significant, hence
// in_bits 56 in the constructor.
constexpr uint8_t kKeyChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// The shifts add up to 28, so after the sixteenth round C and D have turned through one full
// rotation.
constexpr uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Eight boxes of four rows of sixteen; row = outer bits of the six, column = inner four.
constexpr uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1,  2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6,  12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0,  15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7,  2,  13, 12, 0,  5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5,  0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9,  10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Every row of every box is a permutation of 0..15.
constexpr bool SBoxRowsArePermutations()
{
    for (const auto& box : kSBoxes)
        for (int row = 0; row < 4; ++row) {
            // One bit per value 0..15; sixteen entries set all sixteen bits only when no value
            // repeats, so 0xFFFF means a permutation.
            unsigned seen = 0;
            for (int column = 0; column < 16; ++column)
                seen |= 1u << box[row * 16 + column];
            if (seen != 0xFFFF)
                return false;
        }
    return true;
}
// A mistyped S-box entry stops the build instead of giving wrong hashes.
static_assert(SBoxRowsArePermutations());

// Output position permutation[i] reads source bit i + 1, so applying the result undoes the table;
// every entry must be 1..64 and appear once.
constexpr std::array<uint8_t, 64> InvertPermutation(const uint8_t (&permutation)[64])
{
    std::array<uint8_t, 64> inverse{};
    for (uint8_t i = 0; i < 64; ++i)
        inverse[permutation[i] - 1] = static_cast<uint8_t>(i + 1);
    return inverse;
}

constexpr std::array<uint8_t, 64> kFinalPermutation = InvertPermutation(kInitialPermutation);

// Output bit i (1 = most significant of out_bits) is input bit table[i - 1] (1 = most significant of in_bits).
template <size_t N>
uint64_t Permute(uint64_t in, int in_bits, const uint8_t (&table)[N])
{
    uint64_t out = 0;
    for (size_t i = 0; i < N; ++i)
        out = (out << 1) | ((in >> (in_bits - table[i])) & 1);
    return out;
}

uint64_t Permute64(uint64_t in, const std::array<uint8_t, 64>& table)
{
    uint64_t out = 0;
    for (uint8_t source : table)
        out = (out << 1) | ((in >> (64 - source)) & 1);
    return out;
}

uint32_t Rotate28(uint32_t half, int count)
{
    // Left rotation inside 28 bits; the mask drops whatever the shift pushed past bit 27, so
    // 0x8000000 rotated by 1 becomes 1.
    return ((half << count) | (half >> (28 - count))) & 0x0FFFFFFF;
}

// The algorithm's working state for one call: the sixteen round keys and the salt's exchange mask.
class TDesCrypt
{
public:
    TDesCrypt(uint64_t key, uint32_t salt_mask) : m_SaltMask(salt_mask)
    {
        // C is the upper 28 bits of the 56 chosen, D the lower 28.
        uint64_t chosen = Permute(key, 64, kKeyChoice1);
        auto c = static_cast<uint32_t>(chosen >> 28);
        auto d = static_cast<uint32_t>(chosen & 0x0FFFFFFF);
        for (int round = 0; round < 16; ++round) {
            // Rotations accumulate across rounds, so each round key comes from a different turn of
            // C and D.
            c = Rotate28(c, kKeyShifts[round]);
            d = Rotate28(d, kKeyShifts[round]);
            m_RoundKeys[round] = Permute((uint64_t{c} << 28) | d, 56, kKeyChoice2);
        }
    }

    uint64_t Encipher(uint64_t block) const
    {
        uint64_t permuted = Permute(block, 64, kInitialPermutation);
        auto left = static_cast<uint32_t>(permuted >> 32);
        auto right = static_cast<uint32_t>(permuted);
        for (int round = 0; round < 16; ++round) {
            // Only the right half passes through Mix; the halves then trade places as in every
            // Feistel round.
            uint32_t next = left ^ Mix(right, m_RoundKeys[round]);
            left = right;
            right = next;
        }
        // The halves go in swapped, which cancels the trade made by the sixteenth round before the
        // final permutation.
        return Permute64((uint64_t{right} << 32) | left, kFinalPermutation);
    }

private:
    uint32_t Mix(uint32_t right, uint64_t round_key) const
    {
        uint64_t expanded = Permute(right, 32, kExpansion);
        // Each exchange bit is set where a masked bit of the low 24 differs from its partner 24
        // places higher. XORing it into both positions swaps the pair, so salt value 1 (mask bit
        // 23) swaps the first and twenty-fifth expansion bits.
        uint64_t exchange = ((expanded >> 24) ^ expanded) & m_SaltMask;
        expanded ^= exchange | (exchange << 24);
        expanded ^= round_key;
        uint64_t boxed = 0;
        for (int box = 0; box < 8; ++box) {
            // Box 0 takes the top six bits (47..42) of the 48, box 7 the bottom six.
            auto six = static_cast<unsigned>(expanded >> (42 - 6 * box)) & 0x3F;
            // The row joins the outer bits of the six and the column takes the middle four, so
            // 0b100001 gives row 3, column 0.
            unsigned row = ((six >> 4) & 2) | (six & 1);
            unsigned column = (six >> 1) & 0xF;
            boxed = (boxed << 4) | kSBoxes[box][row * 16 + column];
        }
        return static_cast<uint32_t>(Permute(boxed, 32, kRoundPermutation));
    }

    uint64_t m_RoundKeys[16];
    uint32_t m_SaltMask; // bit 23 - k set: salt bit k exchanges expansion bits k and k + 24
};

} // namespace

int CryptSaltValue(unsigned char c)
{
    if (c >= '.' && c <= '@')
        return c - '.';
    if (c >= 'A' && c <= '`')
        return c - 'A' + 12;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 38;
    // Every other byte maps to 0 like '.', so such salts produce the same mask as '.' does.
    return 0;
}

std::string UnixCrypt(std::string_view key, std::string_view salt)
{
    // The salt's first byte is read unconditionally below, so an empty salt must leave here.
    if (salt.empty())
        return std::string();

    uint64_t key_bits = 0;
    for (size_t i = 0; i < kKeyBytes; ++i) {
        // Missing bytes count as zero. The high bit is dropped and the seven bits move up one
        // place into the positions PC-1 keeps, so 'A' (0x41) becomes 0x82.
        unsigned byte = i < key.size() ? static_cast<unsigned char>(key[i]) & 0x7F : 0;
        key_bits = (key_bits << 8) | (byte << 1);
    }

    int salt_values[2] = {CryptSaltValue(static_cast<unsigned char>(salt[0])),
                          salt.size() > 1 ? CryptSaltValue(static_cast<unsigned char>(salt[1])) : 0};
    uint32_t salt_mask = 0;
    // Salt bit k sets mask bit 23 - k; a first salt value of 5 (bits 0 and 2) sets mask bits 23
    // and 21.
    for (int part = 0; part < 2; ++part)
        for (int bit = 0; bit < 6; ++bit)
            if ((salt_values[part] >> bit) & 1)
                salt_mask |= 1u << (23 - (6 * part + bit));

    TDesCrypt des(key_bits, salt_mask);
    uint64_t block = 0;
    for (int i = 0; i < kCryptRounds; ++i)
        block = des.Encipher(block);

    std::string hash;
    hash.reserve(2 + kHashCharacters);
    hash += salt[0];
    // A one-byte salt is written twice so that the result still has thirteen characters.
    hash += salt.size() > 1 ? salt[1] : salt[0];
    for (size_t i = 0; i + 1 < kHashCharacters; ++i)
        hash += kCryptAlphabet[(block >> (58 - 6 * i)) & 0x3F];
    // The last four bits are shifted left by two, so the index is a multiple of 4 and only sixteen
    // characters can appear here.
    hash += kCryptAlphabet[(block & 0xF) << 2];
    return hash;
}
