// mime_header_test.cpp - the MIME header form: runs and encoded words, and decoding words in place.
//
// The expectations of encoding are written with the same Shift_JIS to JIS step the encoder uses, so they hold
// whatever that step gives.
#include "text/mime_header.h"

#include <gtest/gtest.h>

#include <string>

#include "text/base64.h"

namespace {

using namespace std::string_literals;

const std::string kKanji2 = "\x8A\xBF\x8E\x9A";  // two double-byte characters
const std::string kHalfKana = "\xB1\xB2";          // two half-width katakana: single bytes

std::string Word(const std::string& sjis_run)
{
    return "=?ISO-2022-JP?B?" + Base64Encode(MimeHeaderSjisToJis(sjis_run)) + "?=";
}

struct TEncodeCase {
    std::string text;
    std::string header;
};

TEST(MimeHeader, Encode)
{
    const TEncodeCase cases[] = {
        {"", ""},
        {"Subject: abc", "Subject: abc"},
        {kHalfKana, kHalfKana},
        {"ab" + kKanji2 + "c", "ab" + Word(kKanji2) + "c"},
        {kKanji2, Word(kKanji2)},
        {kKanji2 + " " + kKanji2, Word(kKanji2) + " " + Word(kKanji2)},
        {kHalfKana + kKanji2 + kHalfKana, kHalfKana + Word(kKanji2) + kHalfKana},
        {"\x83\x5C" "a", Word("\x83\x5C") + "a"},  // a second byte that reads as "\"
        {"a\x82", "a\x82"},                        // a lead byte at the end has no partner
        {kKanji2 + "\x82", Word(kKanji2) + "\x82"},
    };
    for (const TEncodeCase& c : cases)
        EXPECT_EQ(EncodeMimeHeader(c.text), c.header) << testing::PrintToString(c.text);
}

const std::string kEndWord = "\x1B(J";

TEST(MimeHeader, DecodeWords)
{
    const TEncodeCase cases[] = {
        {"Subject: =?iso-2022-jp?B?GyRCJCIbKEI=?=", "Subject: \x1B$B$\"\x1B(B" + kEndWord},
        {"=?ISO-2022-JP?B?YWJj?= =?Iso-2022-Jp?b?ZGVm?=", "abc" + kEndWord + " def" + kEndWord},
        {"x=?ISO-2022-JP?B?" "?=y", "x" + kEndWord + "y"},
        {"=?UTF-8?B?YWJj?= plain", "=?UTF-8?B?YWJj?= plain"},             // other charsets stay
        {"a=?ISO-2022-JP?B?YWJj", "aYWJj"},                                  // no end: the marker goes
        {"a=?ISO-2022-JP?B?YWJj=?ISO-2022-JP?B?", "aYWJj"},
        {"=?ISO-2022-JP?B?YWJj?=?=", "abc" + kEndWord + "?="},
        {"=?ISO-2022-JP?B?YWJj\r\nZGVm?=", "abcdef" + kEndWord},              // a folded word
        {"=?ISO-2022-JP?B?PT9JU08tMjAyMi1KUD9CP1lRPT0/PQ==?=",                // decodes to a word: left as is
         "=?ISO-2022-JP?B?YQ==?=" + kEndWord},
        {"=?ISO-2022-JP?B", "=?ISO-2022-JP?B"},
        {"", ""},
    };
    for (const TEncodeCase& c : cases)
        EXPECT_EQ(DecodeMimeHeaderWords(c.text), c.header) << testing::PrintToString(c.text);
}

TEST(MimeHeader, DecodeIsDecodeWordsThenJisToShiftJis)
{
    std::string header = "Subject: =?ISO-2022-JP?B?GyRCJCIbKEI=?= x";
    EXPECT_EQ(DecodeMimeHeader(header), MimeHeaderJisToSjis(DecodeMimeHeaderWords(header)));
}

} // namespace
