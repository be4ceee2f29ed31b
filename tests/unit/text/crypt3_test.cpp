// crypt3_test.cpp - the DES-based password hash against the system's crypt() for every salt it accepts, and the
// rules for the salts it refuses.
#include "text/crypt3.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace std::string_literals;

constexpr std::string_view kCryptAlphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The system's hash, or "" when it refuses the salt.
std::string SystemCrypt(const std::string& key, const std::string& salt)
{
    struct crypt_data data {};
    const char* hash = crypt_r(key.c_str(), salt.c_str(), &data);
    if (!hash || hash[0] == '*')
        return "";
    return hash;
}

const std::string kKeys[] = {
    "", "a", "password", "12345678", "123456789abc", "Ab3$ ~\x7F", "\x82\xA0\x82\xA2", "\xFF\x80\xC1\xE1zz",
};

TEST(Crypt3, AgreesWithTheSystemOnEverySaltCharacter)
{
    for (const std::string& key : kKeys)
        for (size_t i = 0; i < kCryptAlphabet.size(); ++i) {
            // Each character once in the first place and once in the second, beside a varying partner.
            std::string first{kCryptAlphabet[i], kCryptAlphabet[(i * 7 + 3) % 64]};
            std::string second{kCryptAlphabet[(i * 5 + 1) % 64], kCryptAlphabet[i]};
            for (const std::string& salt : {first, second}) {
                std::string expected = SystemCrypt(key, salt);
                ASSERT_EQ(expected.size(), 13u) << salt;
                EXPECT_EQ(UnixCrypt(key, salt), expected) << testing::PrintToString(key) << " " << salt;
            }
        }
}

TEST(Crypt3, AgreesWithTheSystemOnRandomKeys)
{
    std::mt19937 random(2024);
    for (int n = 0; n < 200; ++n) {
        std::string key(random() % 12, '\0');
        for (char& c : key)
            c = static_cast<char>(1 + random() % 255); // the system's key ends at a NUL
        std::string salt{kCryptAlphabet[random() % 64], kCryptAlphabet[random() % 64]};
        EXPECT_EQ(UnixCrypt(key, salt), SystemCrypt(key, salt)) << testing::PrintToString(key) << " " << salt;
    }
}

TEST(Crypt3, LongerSaltTextsUseTheirFirstTwoCharacters)
{
    EXPECT_EQ(UnixCrypt("secret", "ab$1$xyz"), SystemCrypt("secret", "ab"));
    EXPECT_EQ(UnixCrypt("secret", "abab"), UnixCrypt("secret", "ab"));
}

struct TSaltValueCase {
    unsigned char byte;
    int value;
};

const TSaltValueCase kSaltValues[] = {
    {'.', 0},   {'/', 1},  {'0', 2},  {'9', 11},  {':', 12}, {'@', 18}, {'A', 12}, {'Z', 37},
    {'[', 38},  {'`', 43}, {'a', 38}, {'z', 63},  {'-', 0},  {' ', 0},  {'{', 0},  {0x7F, 0},
    {0x00, 0},  {0x80, 0}, {0x82, 0}, {0xB1, 0},  {0xFF, 0}, {'$', 0},  {'\\', 39},
};

TEST(Crypt3, SaltValues)
{
    for (const TSaltValueCase& c : kSaltValues)
        EXPECT_EQ(CryptSaltValue(c.byte), c.value) << int(c.byte);
}

// A salt the system refuses hashes as the alphabet character of the same value, keeping its own bytes in front.
TEST(Crypt3, RefusedSaltsHashLikeTheirValues)
{
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<char>(b);
        if (kCryptAlphabet.find(byte) != std::string_view::npos)
            continue;
        char same = kCryptAlphabet[CryptSaltValue(static_cast<unsigned char>(b))];
        for (const std::string& salt : {std::string{byte, 'x'}, std::string{'x', byte}}) {
            std::string equivalent = salt;
            for (char& c : equivalent)
                if (c == byte)
                    c = same;
            std::string hash = UnixCrypt("pass", salt);
            ASSERT_EQ(hash.size(), 13u) << b;
            EXPECT_EQ(hash.substr(0, 2), salt) << b;
            EXPECT_EQ(hash.substr(2), SystemCrypt("pass", equivalent).substr(2)) << b;
        }
    }
}

TEST(Crypt3, ShortSalts)
{
    EXPECT_EQ(UnixCrypt("pass", ""), "");
    EXPECT_EQ(UnixCrypt("", ""), "");
    // One character: a second part worth 0, and the character written twice.
    std::string hash = UnixCrypt("pass", "a");
    EXPECT_EQ(hash.substr(0, 2), "aa");
    EXPECT_EQ(hash.substr(2), SystemCrypt("pass", "a.").substr(2));
    EXPECT_EQ(UnixCrypt("pass", "\x82").substr(2), SystemCrypt("pass", "..").substr(2));
}

TEST(Crypt3, KeyBytes)
{
    // Only the first eight bytes count, and of each only its low seven bits.
    EXPECT_EQ(UnixCrypt("abcdefghXYZ", "ab"), UnixCrypt("abcdefgh", "ab"));
    EXPECT_EQ(UnixCrypt("\xE1\xE2", "ab"), UnixCrypt("ab", "ab"));
    // A NUL is a byte like any other: it counts as zero bits and the bytes after it still count.
    EXPECT_EQ(UnixCrypt("ab\0\0"s, "ab"), UnixCrypt("ab", "ab"));
    EXPECT_NE(UnixCrypt("ab\0cd"s, "ab"), UnixCrypt("ab", "ab"));
    // The last character carries four bits shifted left by two: one of every fourth alphabet character.
    for (const std::string& key : kKeys) {
        auto last = UnixCrypt(key, "zz").back();
        EXPECT_EQ(kCryptAlphabet.find(last) % 4, 0u) << testing::PrintToString(key);
    }
}

} // namespace
