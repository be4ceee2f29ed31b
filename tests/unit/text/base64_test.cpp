// base64_test.cpp - Base64: the fixed vectors, text that is not well formed, and coreutils' base64 as the oracle
// for encoding and for decoding wrapped lines.
#include "text/base64.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

namespace {

using namespace std::string_literals;

struct TCodeCase {
    std::string bytes;
    std::string text;
};

const TCodeCase kEncodeCases[] = {
    {"", ""},
    {"a", "YQ=="},
    {"ab", "YWI="},
    {"abc", "YWJj"},
    {"abcd", "YWJjZA=="},
    {"\0"s, "AA=="},
    {"\xFF\xFF\xFF", "////"},
    {"\xFB\xEF\xBE", "++++"},
    {"\x82\xA0\x00\x5C"s, "gqAAXA=="},
};

TEST(Base64, Encode)
{
    for (const TCodeCase& c : kEncodeCases) {
        EXPECT_EQ(Base64Encode(c.bytes), c.text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
        EXPECT_EQ(Base64EncodedLength(c.bytes.size()), c.text.size());
    }
}

// Well-formed texts with line breaks, and the decisions for text that is not well formed.
const TCodeCase kDecodeCases[] = {
    {"abcabc", "YWJj\r\nYWJj"},
    {"abcabc", "YWJj\nYWJj\n"},
    {"abcabc", "\r\n\r\nYWJj\r\rYWJj\r\n"},
    {"a", "YQ=="},
    {"ab", "YWI="},
    {"aab", "YQ==YWI="},                            // padded groups one after the other
    {"a", "YQ=a"},                                  // a third "=" gives one byte whatever ends the group
    {"abc", "YW\r\nJj"},                            // a line break inside a group
    {"abc", "Y W J j"},                             // blanks
    {"abc", "\tYWJj\x82\xA0"},                      // a tab and double-byte characters
    {"abc", "Y*W-J.j!"},                            // stray punctuation
    {"ab", "YWI"},                                  // missing padding
    {"a", "YQ"},
    {"", "Y"},                                      // one character cannot make a byte
    {"abc", "YWJjY"},
    {"", "="},
    {"", "===="},
    {"a", "YQ======"},
    {"", "@@@@"},
    {"\0\0\0"s, "AAAA"},
    {"", "=A=="},                                   // padding cannot begin a group or stand second
    {"ab", "=YWI="},
    {"a", "Y=Q=="},
    {"", ""},
};

TEST(Base64, Decode)
{
    for (const TCodeCase& c : kDecodeCases)
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << testing::PrintToString(c.text);
}

TEST(Base64, DecodingEveryByteNeverOverruns)
{
    // Every byte value in every place of a group, and the result bound of the header.
    for (int b = 0; b < 256; ++b)
        for (size_t place = 0; place < 5; ++place) {
            std::string text = "QUJD";
            text.insert(place, 1, static_cast<char>(b));
            std::string bytes = Base64Decode(text);
            EXPECT_LE(bytes.size(), text.size() / 4 * 3 + 2) << b << " at " << place;
            EXPECT_LE(bytes.size(), 3u) << b << " at " << place;
        }
}

// A text fed in pieces decodes to the bytes of the whole text, wherever the cuts fall: every fixed case and
// random texts of digits, pads, line breaks and stray bytes, cut at random.
TEST(Base64, DecodingInPiecesMatchesTheWhole)
{
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (const TCodeCase& c : kDecodeCases)
        texts.push_back(c.text);
    const std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/==\r\n \x80-";
    for (int n = 0; n < 300; ++n) {
        std::string text;
        size_t length = random() % 200;
        for (size_t i = 0; i < length; ++i)
            text += symbols[random() % symbols.size()];
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        TBase64Decoder decoder;
        std::string bytes;
        for (size_t at = 0; at < text.size();) {
            size_t piece = std::min<size_t>(text.size() - at, random() % 7);
            decoder.Feed(std::string_view(text).substr(at, piece), bytes);
            at += piece;
        }
        decoder.Finish(bytes);
        EXPECT_EQ(bytes, Base64Decode(text)) << testing::PrintToString(text);
    }
}

// ---- coreutils base64 as the oracle ----

class Base64Oracle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char name[] = "/tmp/qv_base64_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        m_Path = name;
    }
    void TearDown() override { std::remove(m_Path.c_str()); }

    // The output of `base64 OPTIONS` over the bytes.
    std::string Run(const std::string& options, const std::string& bytes)
    {
        {
            std::ofstream out(m_Path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        std::string command = "base64 " + options + " " + m_Path;
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr) << command;
        if (!pipe)
            return "";
        std::string output;
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        EXPECT_EQ(pclose(pipe), 0) << command;
        return output;
    }

    std::string m_Path;
};

std::string WithCrLf(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

TEST_F(Base64Oracle, AgreesWithCoreutils)
{
    std::mt19937 random(99);
    for (size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 56u, 57u, 58u, 100u, 1000u, 65537u}) {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xFF);
        std::string one_line = Run("-w 0", bytes);
        EXPECT_EQ(Base64Encode(bytes), one_line) << "length " << length;
        // coreutils wraps at 76 characters with LF; mail has CR LF.
        std::string wrapped = Run("", bytes);
        EXPECT_EQ(Base64Decode(wrapped), bytes) << "length " << length;
        EXPECT_EQ(Base64Decode(WithCrLf(wrapped)), bytes) << "length " << length;
        EXPECT_EQ(Run("-d", Base64Encode(bytes)), bytes) << "length " << length;
    }
}

} // namespace
