// url_encoding_test.cpp - percent-encoding variants, decoding rules and malformed escapes.
#include "util/url_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct TEncodeCase {
    std::string text;
    std::string form;       // escape
    std::string address;    // encodeURI
    std::string component;  // encodeURIComponent
};

const TEncodeCase kEncodeCases[] = {
    {"a b/c", "a+b%2Fc", "a%20b/c", "a%20b%2Fc"},
    {"", "", "", ""},
    {"AZaz09!'()*-._", "AZaz09!'()*-._", "AZaz09!'()*-._", "AZaz09!'()*-._"},
    {"~", "%7E", "%7E", "%7E"},
    {";/?:@&=+,#", "%3B%2F%3F%3A%40%26%3D%2B%2C%23", ";/?:@&=+,#", "%3B%2F%3F%3A%40%26%3D%2B%2C%23"},
    {"%", "%25", "%25", "%25"},
    {"\r\n\t", "%0D%0A%09", "%0D%0A%09", "%0D%0A%09"},
    {"\x82\xA0", "%82%A0", "%82%A0", "%82%A0"},                // a double-byte character, byte by byte
    {"\x95\x5C", "%95%5C", "%95%5C", "%95%5C"},                // trail byte 0x5C is encoded like a backslash
    {"\xFF\x80", "%FF%80", "%FF%80", "%FF%80"},
    {"a\0b"s, "a%00b", "a%00b", "a%00b"},                      // a NUL is a byte like any other
    {"http://h/a b?x=1&y=2", "http%3A%2F%2Fh%2Fa+b%3Fx%3D1%26y%3D2", "http://h/a%20b?x=1&y=2",
     "http%3A%2F%2Fh%2Fa%20b%3Fx%3D1%26y%3D2"},
};

TEST(UrlEncoding, NamedVariants)
{
    for (const auto& c : kEncodeCases) {
        EXPECT_EQ(FormEncode(c.text), c.form) << c.text;
        EXPECT_EQ(AddressEncode(c.text), c.address) << c.text;
        EXPECT_EQ(ComponentEncode(c.text), c.component) << c.text;
    }
}

TEST(UrlEncoding, KeepSetAndPlusAreIndependent)
{
    EXPECT_EQ(UrlEncode("a b~c", "~", true), "a+b~c");
    EXPECT_EQ(UrlEncode("a b~c", " ", true), "a b%7Ec");  // a kept blank stays a blank
    EXPECT_EQ(UrlEncode("\x82\xA0", "\x82", false), "\x82%A0");
}

TEST(UrlEncoding, EveryByteRoundTrips)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(PlainDecode(ComponentEncode(all)), all);
    EXPECT_EQ(FormDecode(FormEncode(all)), all);
    EXPECT_EQ(PlainDecode(AddressEncode(all)), all);
}

struct TDecodeCase {
    std::string text;
    std::string form;   // unescape
    std::string plain;  // decodeURI, decodeURIComponent
};

const TDecodeCase kDecodeCases[] = {
    {"%0d%0a", "\r\n", "\r\n"},
    {"a+b", "a+b", "a+b"},             // no escape in the text: returned as it is
    {"a+b%21", "a b!", "a+b!"},
    {"%41%4a%4A", "AJJ", "AJJ"},       // either case
    {"%82%a0", "\x82\xA0", "\x82\xA0"},
    {"%00x", "\0x"s, "\0x"s},          // a decoded NUL does not end the text
    {"%%41", "%41", "%41"},            // "%%" is one "%", the next bytes are plain
    {"100%%+%41", "100% A", "100%+A"},
    {"", "", ""},
    // A "%" without two hexadecimal digits stays as it is.
    {"%zz%41", "%zzA", "%zzA"},
    {"%4g%41", "%4gA", "%4gA"},
    {"%41%", "A%", "A%"},
    {"%41%4", "A%4", "A%4"},
    {"%41%%", "A%", "A%"},
    {"%4%41", "%4A", "%4A"},
    {"%", "%", "%"},
    {"%4", "%4", "%4"},
    {"%%", "%%", "%%"},                // no escape at all: unchanged
    {"a\0b%41+"s, "a\0bA "s, "a\0bA+"s},
};

TEST(UrlEncoding, Decoding)
{
    for (const auto& c : kDecodeCases) {
        EXPECT_EQ(FormDecode(c.text), c.form) << c.text;
        EXPECT_EQ(PlainDecode(c.text), c.plain) << c.text;
    }
}

TEST(UrlEncoding, HasPercentEscape)
{
    struct {
        std::string text;
        bool expected;
    } const cases[] = {
        {"", false}, {"%", false}, {"%4", false}, {"%4G", false}, {"a%41", true}, {"%ff", true},
        {"%%41", true}, {"x%", false}, {"x%a", false}, {"+", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasPercentEscape(c.text), c.expected) << c.text;
}

// Every truncation of an escape-laden text decodes without reading past its end (the sanitizers watch the reads).
TEST(UrlEncoding, TruncatedInputsDecodeSafely)
{
    const std::string text = "%41%%%4%g%%2%";
    for (size_t n = 0; n <= text.size(); ++n) {
        std::string cut = text.substr(0, n);
        std::string decoded = FormDecode(cut);
        EXPECT_LE(decoded.size(), cut.size()) << cut;
    }
}

} // namespace
