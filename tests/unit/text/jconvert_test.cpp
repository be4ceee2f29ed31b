// jconvert_test.cpp - Japanese code conversion: byte-exact cases, detection, malformed input, and a mixed corpus
// checked against nkf and iconv run as separate programs.
#include "text/jconvert.h"
#include "text/mime_header.h"

#include "platform/codepage.h"
#include "text/cp932.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;
using TConvert = std::function<std::string(std::string_view)>;

std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Converts UTF-8 test text to CP932 so cases can be written readably.
std::string Sjis(std::string_view utf8) { return Utf8ToCp932(utf8); }

struct TCase {
    const char* name;
    TConvert convert;
    std::string input;
    std::string expected;
};

// ---- Byte-exact conversions ----

TEST(JConvert, Conversions)
{
    const std::string a = "\x82\xA0";  // あ in Shift_JIS
    const TCase cases[] = {
        {"ascii stays ascii (JIS)", ToJis, "abc", "abc"},
        {"ascii stays ascii (EUC)", ToEuc, "abc", "abc"},
        {"ascii stays ascii (SJIS)", ToSjis, "abc", "abc"},
        {"SJIS to JIS leaves two-byte mode open at the end", ToJis, a, "\x1B$B\x24\x22"},
        {"SJIS to EUC", ToEuc, a, "\xA4\xA2"},
        {"SJIS already SJIS", ToSjis, a, a},
        {"JIS back to SJIS", ToSjis, "\x1B$B\x24\x22", a},
        {"JIS 1978 escape counts as JIS", ToSjis, "\x1B$@\x24\x22\x1B(Jx", a + "x"},
        {"JIS 1978 stays when the target is JIS", ToJis, "\x1B$@\x24\x22", "\x1B$@\x24\x22"},
        {"EUC to JIS", ToJis, "\xA4\xA2\xF0\xA1", "\x1B$B\x24\x22\x70\x21"},
        {"switch back with ESC ( J before ascii", SjisToJis, "a" + a + "b", "a\x1B$B\x24\x22\x1B(Jb"},
        {"line break leaves two-byte mode", SjisToJis, a + "\r\n" + a, "\x1B$B\x24\x22\x1B(J\r\n\x1B$B\x24\x22"},
        {"half-width with voiced mark merges", SjisToJis, "\xB6\xDE", "\x1B$B\x25\x2C"},
        {"half-width ｳﾞ is ヴ", SjisToJis, "\xB3\xDE", "\x1B$B\x25\x74"},
        {"half-width ﾊﾟ is パ", SjisToJis, "\xCA\xDF", "\x1B$B\x25\x51"},
        {"a mark that cannot merge stands alone", SjisToJis, "\xB1\xDE\xDF", "\x1B$B\x25\x22\x21\x2B\x21\x2C"},
        {"half-width punctuation to row 0x21", SjisToJis, "\xA1\xA2\xA3\xA4\xA5\xB0",
         "\x1B$B\x21\x23\x21\x56\x21\x57\x21\x22\x21\x26\x21\x3C"},
        {"EUC half-width with mark merges", EucToJis, "\x8E\xB6\x8E\xDE", "\x1B$B\x25\x2C"},
        {"EUC half-width without mark", EucToJis, "\x8E\xB6z", "\x1B$B\x25\x2B\x1B(Jz"},
        {"SJIS half-width stays half-width in EUC", SjisToEuc, "\xB6\xDE", "\x8E\xB6\x8E\xDE"},
        {"EUC half-width back to SJIS", EucToSjis, "\x8E\xB6\x8E\xDE", "\xB6\xDE"},
        {"EUC keeps 0x80 and 0xFF", EucToSjis, "\x80\xFF", "\x80\xFF"},
        {"trail byte 0x5C", SjisToJis, "\x83\x5C", "\x1B$B\x25\x3D"},
        {"trail byte 0x5C back", JisToSjis, "\x1B$B\x25\x3D\x1B(B\\", "\x83\x5C\\"},
        {"JIS ending in ESC ( B", JisToSjis, "\x1B$B\x24\x22\x1B(B", a},
        {"JIS to EUC", JisToEuc, "x\x1B$B\x24\x22\x1B(Jy", "x\xA4\xA2y"},
        {"any ESC ( byte ends two-byte mode", JisToSjis, "\x1B$B\x24\x22\x1B(I\x24\x22", a + "\x24\x22"},
        {"an unknown escape keeps the mode", JisToSjis, "\x1B$B\x1BK@\x24\x22", a},
        {"IBM extension kanji as the NEC-selected one", SjisToJis, "\xFA\x5C", "\x1B$B\x79\x21"},
        {"IBM small roman numeral", SjisToEuc, "\xFA\x40", "\xFC\xF1"},
        {"IBM roman numeral as NEC row 13", SjisToJis, "\xFA\x4A", "\x1B$B\x2D\x35"},
        {"IBM not-sign as JIS X 0208", SjisToJis, "\xFA\x54", "\x1B$B\x22\x4C"},
        {"IBM ㈱ as NEC row 13", SjisToEuc, "\xFA\x58", "\xAD\xEA"},
        {"last IBM kanji", SjisToEuc, "\xFC\x4B", "\xFC\xEE"},
        {"NEC row 13", SjisToJis, "\x87\x40", "\x1B$B\x2D\x21"},
        {"user-defined area has no JIS form", SjisToJis, "\xF0\x40", "\x1B$B\x22\x2E"},
        {"JIS X 0212 has no Shift_JIS form", EucToSjis, "\x8F\xB0\xA1z", "\x81\xACz"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Hex(c.convert(c.input)), Hex(c.expected)) << c.name;
}

// Input that no conversion expects: each gives a defined result, with nothing read past the end (the sanitizers
// watch the reads).
TEST(JConvert, MalformedInput)
{
    const TCase cases[] = {
        {"lone lead byte at the end (SJIS to JIS)", SjisToJis, "a\x82", "a\x1B$B\x22\x2E"},
        {"lone lead byte at the end (SJIS to EUC)", SjisToEuc, "\x82", "\xA2\xAE"},
        {"lead byte before a line feed", SjisToEuc, "\x82\n", "\xA2\xAE\n"},
        {"bytes that start no character", SjisToEuc, "\x80\xA0\xFD", "\xA2\xAE\xA2\xAE\xA2\xAE"},
        {"lone EUC byte at the end", EucToSjis, "\xA4", "\x81\xAC"},
        {"EUC 0x8E at the end", EucToSjis, "\x8E", "\x81\xAC"},
        {"EUC 0x8F cut short", EucToSjis, "\x8F\xB0", "\x81\xAC\x81\xAC"},
        {"EUC 0x8E before a non-kana", EucToJis, "\x8E" "a", "\x1B$B\x22\x2E\x1B(Ja"},
        {"escape cut short ends the conversion", JisToSjis, "ab\x1B$", "ab"},
        {"lone ESC at the end", JisToSjis, "ab\x1B", "ab"},
        {"odd byte in a two-byte run", JisToSjis, "\x1B$B\x24\x22\x24", "\x82\xA0\x24"},
        {"line break inside a two-byte run", JisToSjis, "\x1B$B\x24\x22\r\n\x24\x22", "\x82\xA0\r\n\x82\xA0"},
        {"line break inside a two-byte run (EUC)", JisToEuc, "\x1B$B\x24\r\n", "\x24\r\n"},
        {"half-width kana at the very end", SjisToJis, "\xB6", "\x1B$B\x25\x2B"},
        {"EUC kana mark cut short", EucToJis, "\x8E\xB6\x8E", "\x1B$B\x25\x2B\x22\x2E"},
        {"header with an unclosed word", DecodeMimeHeaderWords, "a=?ISO-2022-JP?B?GyRC", "aGyRC"},
        {"header marker at the very end", DecodeMimeHeaderWords, "x=?iso-2022-jp?b?", "x"},
        {"stray characters in a word", DecodeMimeHeaderWords, "=?ISO-2022-JP?B?Y W*J j?=", "abc\x1B(J"},
        {"invalid UTF-8", Utf8ToAnsi, "a\xC3(\xE3\x81", "a?(??"},
        {"overlong UTF-8", Utf8ToAnsi, "\xC0\xAF", "??"},
        {"lead byte at the end to UTF-8", AnsiToUtf8, "a\x82", "a\xEF\xBF\xBD"},
        {"lead byte at the end, width", ToHankaku, "\x82\x60\x82", "A\x82"},
        {"lead byte at the end, zenkaku", ToZenkaku, "a\x82", "\x82\x81\x82"},
        {"lone mark at the end, zenkaku", ToZenkaku, "\xDE", "\x81\x4A"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Hex(c.convert(c.input)), Hex(c.expected)) << c.name;
}

// ---- Detection ----

TEST(JConvert, Detection)
{
    struct TDetectCase {
        const char* name;
        std::string text;
        TJapaneseCode code;
    };
    const TDetectCase cases[] = {
        {"empty", "", TJapaneseCode::Undecided},
        {"ascii", "hello", TJapaneseCode::Undecided},
        {"control byte in the first 512", "a\x01z", TJapaneseCode::Binary},
        {"0xFF byte", "a\xFFz", TJapaneseCode::Binary},
        {"the last byte is never examined", "abc\x01", TJapaneseCode::Undecided},
        {"JIS", "a\x1B$B\x24\x22\x1B(J", TJapaneseCode::Jis},
        {"JIS 1978", "\x1B$@\x24\x22", TJapaneseCode::Jis1978},
        {"escape at the end", "abc\x1B$", TJapaneseCode::Undecided},
        {"Shift_JIS lead", "\x82\xA0z", TJapaneseCode::Sjis},
        {"EUC upper lead", "\xF0\xA1z", TJapaneseCode::Euc},
        {"EUC 0xE0 then 0xFD", "\xE0\xFDz", TJapaneseCode::Euc},
        {"Shift_JIS 0xE0 then 0x40", "\xE0\x40z", TJapaneseCode::Sjis},
        {"either: kana pair", "\xA4\xA2z", TJapaneseCode::EucOrSjis},
        {"either: 0x8E with kana", "\x8E\xB6z", TJapaneseCode::EucOrSjis},
        {"Shift_JIS: 0x8E with 0x40", "\x8E\x40z", TJapaneseCode::Sjis},
        {"EUC: kana byte then 0xF0", "\xA4\xF0z", TJapaneseCode::Euc},
        {"Shift_JIS: kana byte then ascii", "\xB1\x41z", TJapaneseCode::Sjis},
        {"read on after kana and 0xE0: Shift_JIS", "\xB1\xE0\xA1\x88\x9Fz", TJapaneseCode::Sjis},
        {"read on after kana and 0xE0: EUC", "\xB1\xE0\xA1\xFEz", TJapaneseCode::Euc},
        {"binary later than 512 bytes is seen by the walk", std::string(600, 'a') + "\x01z", TJapaneseCode::Binary},
        {"the first decision wins", "\x82\xA0\xF0\xA1", TJapaneseCode::Sjis},
    };
    for (const TDetectCase& c : cases)
        EXPECT_EQ(static_cast<int>(DetectJapaneseCode(c.text)), static_cast<int>(c.code)) << c.name;
    // A binary text is never converted.
    EXPECT_EQ(ToSjis("\x01\x1B$B\x24\x22"), "\x01\x1B$B\x24\x22");
}

// ---- The MIME header form ----

TEST(JConvert, MimeHeader)
{
    const std::string kanji = Sjis("漢字");
    std::string encoded = EncodeMimeHeader("ab" + kanji + "c");
    EXPECT_EQ(encoded, "ab=?ISO-2022-JP?B?GyRCNEE7eg==?=c");
    EXPECT_EQ(DecodeMimeHeader(encoded), "ab" + kanji + "c");
    // Lower-case marker, a word ending with its own escape, two words with a blank between (kept).
    EXPECT_EQ(DecodeMimeHeader("Subject: =?iso-2022-jp?B?GyRCJCIbKEI=?="), "Subject: \x82\xA0");
    EXPECT_EQ(DecodeMimeHeader(encoded + " " + encoded), "ab" + kanji + "c ab" + kanji + "c");
    // Other charsets are left alone; separate double-byte runs give separate words; half-width kana stay bytes.
    EXPECT_EQ(DecodeMimeHeaderWords("=?UTF-8?B?YQ==?="), "=?UTF-8?B?YQ==?=");
    EXPECT_EQ(EncodeMimeHeader(kanji + " " + kanji + "\xB1"),
              "=?ISO-2022-JP?B?GyRCNEE7eg==?= =?ISO-2022-JP?B?GyRCNEE7eg==?=\xB1");
    EXPECT_EQ(EncodeMimeHeader("plain"), "plain");
}

// ---- Unicode ----

TEST(JConvert, Wide)
{
    EXPECT_EQ(AnsiToWide("ab"), "a\0b\0"s);
    EXPECT_EQ(AnsiToWide("\x82\xA0"), "\x42\x30");
    EXPECT_EQ(AnsiToWide(""), "");
    EXPECT_EQ(AnsiToUtf8("\x82\xA0\xB1"), "\xE3\x81\x82\xEF\xBD\xB1");
    EXPECT_EQ(Utf8ToAnsi("\xE3\x81\x82\xF0\x9F\x98\x80"), "\x82\xA0?");
}

// Shift_JIS to UTF-8 walks the code page converter's table itself; it must agree with the converter on any bytes.
TEST(JConvert, Utf8AgreesWithTheConverterOnAnyBytes)
{
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<char>((seed >> 16) & 0xFF);
    };
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        for (int k = round % 23; k > 0; --k)
            bytes += next();
        EXPECT_EQ(Hex(AnsiToUtf8(bytes)), Hex(Cp932ToUtf8(bytes))) << Hex(bytes);
    }
}

// ---- Width and kana ----

TEST(JConvert, WidthAndKana)
{
    struct TMapCase {
        const char* name;
        TConvert convert;
        const char* input;     // UTF-8
        const char* expected;  // UTF-8
    };
    const TMapCase cases[] = {
        {"full-width address", ToHankaku, "ｈｔｔｐ：／／ａ／ｂ．ｈｔｍｌ", "http://a/b.html"},
        {"kanji and hiragana stay", ToHankaku, "漢字かなカナ", "漢字かなｶﾅ"},
        {"voiced katakana split", ToHankaku, "ガパヴッ", "ｶﾞﾊﾟｳﾞｯ"},
        {"punctuation", ToHankaku, "。「」、・ー゛゜", "｡｢｣､･ｰﾞﾟ"},
        {"ideographic space", ToHankaku, "a　b", "a b"},
        {"no half-width form", ToHankaku, "ヰヱヮヵヶαЖ─￥", "ヰヱヮヵヶαЖ─￥"},
        {"half-width stays", ToHankaku, "ｱｲabc", "ｱｲabc"},
        {"ascii to full-width", ToZenkaku, "Az09 ~\\", "Ａｚ０９　～＼"},
        {"quotes to full-width", ToZenkaku, "\"'", "＂＇"},
        {"half-width katakana merge marks", ToZenkaku, "ｶﾞﾊﾟｳﾞｱﾞﾞ", "ガパヴア゛゛"},
        {"half-width punctuation", ToZenkaku, "｡｢｣､･ｰ", "。「」、・ー"},
        {"kanji stay", ToZenkaku, "漢字", "漢字"},
        {"katakana to hiragana", ToHiragana, "カタカナヽヾ", "かたかなゝゞ"},
        {"ヴヵヶ have no hiragana in the code page", ToHiragana, "ヴヵヶ", "ヴヵヶ"},
        {"half-width katakana stay", ToHiragana, "ｶﾅ", "ｶﾅ"},
        {"hiragana to katakana", ToKatakana, "ひらがなゝゞぁ", "ヒラガナヽヾァ"},
        {"kanji and ascii stay", ToKatakana, "漢字abc", "漢字abc"},
    };
    for (const TMapCase& c : cases)
        EXPECT_EQ(Cp932ToUtf8(c.convert(Sjis(c.input))), c.expected) << c.name;
    // 0x8160 and 0x817C are U+FF5E and U+FF0D in the code page, so they become "~" and "-".
    EXPECT_EQ(ToHankaku("\x81\x60\x81\x7C"), "~-");
    // A NEC-selected character that no mapping touches keeps its bytes (the code page's preferred form is IBM's).
    EXPECT_EQ(ToHankaku("\xED\x40\x82\x60"), "\xED\x40" "A");
}

// Every IBM extension character converts to a code that is the same character.
TEST(JConvert, IbmExtensionsKeepTheirCharacters)
{
    int checked = 0;
    for (unsigned lead = 0xFA; lead <= 0xFC; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F || (lead == 0xFC && trail > 0x4B))
                continue;
            std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            std::string back = JisToSjis(SjisToJis(code));
            EXPECT_EQ(Cp932ToUtf8(back), Cp932ToUtf8(code)) << Hex(code) << " became " << Hex(back);
            EXPECT_EQ(Hex(EucToSjis(SjisToEuc(code))), Hex(back));
            ++checked;
        }
    }
    EXPECT_EQ(checked, 388);
}

// ---- Against nkf and iconv ----

// The output of a shell filter given the input on its standard input; nullopt when it cannot be run.
std::optional<std::string> Filter(const std::string& command, const std::string& input)
{
    std::string path = (std::filesystem::temp_directory_path() / ("jconvert_" + std::to_string(getpid()))).string();
    {
        std::ofstream file(path, std::ios::binary);
        file << input;
    }
    FILE* pipe = popen((command + " < " + path).c_str(), "r");
    if (!pipe) {
        std::remove(path.c_str());
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, got);
    int status = pclose(pipe);
    std::remove(path.c_str());
    if (status != 0)
        return std::nullopt;
    return out;
}

bool HaveProgram(const char* name) { return std::system(("command -v "s + name + " > /dev/null 2>&1").c_str()) == 0; }

// Mixed text: every JIS X 0208 character, the NEC row 13, the NEC-selected and IBM extension rows, half-width
// katakana with and without marks, characters whose second byte is 0x5C, ASCII, line breaks.
std::string MixedCorpus()
{
    std::string text = "Hello, World! 0123456789 ~\\ {a|b}\r\n";
    int on_line = 0;
    auto add = [&](unsigned lead, unsigned trail) {
        std::string code{static_cast<char>(lead), static_cast<char>(trail)};
        std::u16string wide = Cp932ToUtf16(code);
        if (wide.size() != 1 || wide[0] == u'\uFFFD')
            return;
        text += code;
        if (++on_line % 40 == 0)
            text += on_line % 80 == 0 ? "\r\n" : " x ";
    };
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsCp932LeadByte(static_cast<unsigned char>(lead)) || (lead >= 0xF0 && lead <= 0xF9))
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F)
                add(lead, trail);
    }
    text += "\r\n";
    for (unsigned kana = 0xA1; kana <= 0xDF; ++kana)
        text += static_cast<char>(kana);
    text += "\r\n\xB6\xDE\xCA\xDF\xB3\xDE\xB1\xDE\xCE\xDF\xDF abc \x83\x5C\x95\x5C\x94\x5C\\\r\n";
    text += Sjis("漢字かなカナ ｶﾅ mixed 日本語テキスト。\r\nend");
    return text;
}

// nkf writes ESC ( B to leave two-byte mode and also at the end of a text; we write ESC ( J and nothing at the end.
std::string NormaliseNkfJis(std::string jis)
{
    std::string out;
    for (size_t i = 0; i < jis.size(); ++i) {
        if (jis.compare(i, 3, "\x1B(B") == 0) {
            if (i + 3 == jis.size())
                break;
            out += "\x1B(J";
            i += 2;
        } else {
            out += jis[i];
        }
    }
    return out;
}

// Where the arithmetic gives a NEC-selected code, nkf gives the IBM code of the same character: compare such text
// as characters.
std::string AsCharacters(std::string_view sjis) { return Cp932ToUtf8(sjis); }

void ExpectSameBytes(const std::string& ours, const std::string& theirs, const char* what)
{
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != theirs[i]) {
            size_t from = i < 8 ? 0 : i - 8;
            FAIL() << what << ": first difference at byte " << i << ": ours " << Hex(ours.substr(from, 16))
                   << ", theirs " << Hex(theirs.substr(from, 16));
        }
}

TEST(JConvertOracle, AgainstNkf)
{
    if (!HaveProgram("nkf"))
        GTEST_SKIP() << "nkf is not installed";
    const std::string sjis = MixedCorpus();

    auto nkf_jis = Filter("nkf -S -j", sjis);
    auto nkf_euc = Filter("nkf -x -S -e", sjis);
    ASSERT_TRUE(nkf_jis && nkf_euc);
    std::string jis = SjisToJis(sjis);
    std::string euc = SjisToEuc(sjis);
    ExpectSameBytes(jis, NormaliseNkfJis(*nkf_jis), "Shift_JIS to JIS");
    ExpectSameBytes(euc, *nkf_euc, "Shift_JIS to EUC-JP");
    ExpectSameBytes(ToJis(sjis), jis, "automatic to JIS");
    ExpectSameBytes(ToEuc(sjis), euc, "automatic to EUC-JP");

    auto nkf_euc_jis = Filter("nkf -E -j", euc);
    ASSERT_TRUE(nkf_euc_jis);
    ExpectSameBytes(EucToJis(euc), NormaliseNkfJis(*nkf_euc_jis), "EUC-JP to JIS");

    // Back to Shift_JIS from nkf's own JIS and EUC-JP.
    auto nkf_jis_sjis = Filter("nkf -J -s", *nkf_jis);
    auto nkf_euc_sjis = Filter("nkf -x -E -s", *nkf_euc);
    auto nkf_jis_euc = Filter("nkf -J -e", *nkf_jis);
    ASSERT_TRUE(nkf_jis_sjis && nkf_euc_sjis && nkf_jis_euc);
    ExpectSameBytes(AsCharacters(JisToSjis(*nkf_jis)), AsCharacters(*nkf_jis_sjis), "JIS to Shift_JIS");
    ExpectSameBytes(AsCharacters(EucToSjis(*nkf_euc)), AsCharacters(*nkf_euc_sjis), "EUC-JP to Shift_JIS");
    ExpectSameBytes(JisToEuc(*nkf_jis), *nkf_jis_euc, "JIS to EUC-JP");
    ExpectSameBytes(AsCharacters(ToSjis(*nkf_jis)), AsCharacters(*nkf_jis_sjis), "automatic JIS to Shift_JIS");
    ExpectSameBytes(AsCharacters(ToSjis(*nkf_euc)), AsCharacters(*nkf_euc_sjis), "automatic EUC-JP to Shift_JIS");
}

TEST(JConvertOracle, AgainstIconv)
{
    if (!HaveProgram("iconv"))
        GTEST_SKIP() << "iconv is not installed";
    const std::string sjis = MixedCorpus();
    auto utf8 = Filter("iconv -f CP932 -t UTF-8", sjis);
    ASSERT_TRUE(utf8);
    ExpectSameBytes(AnsiToUtf8(sjis), *utf8, "Shift_JIS to UTF-8");
    auto back = Filter("iconv -f UTF-8 -t CP932", *utf8);
    ASSERT_TRUE(back);
    ExpectSameBytes(Utf8ToAnsi(*utf8), *back, "UTF-8 to Shift_JIS");
    auto wide = Filter("iconv -f CP932 -t UTF-16LE", sjis);
    ASSERT_TRUE(wide);
    ExpectSameBytes(AnsiToWide(sjis), *wide, "Shift_JIS to UTF-16LE");
}

// The width and kana mappings against ICU's transliterators, one CP932 character at a time over the whole code
// page. Where ICU's answer has no CP932 form (￩ for ←, ゔ for ヴ, a combining mark), ours keeps the character; the
// few characters listed for a case are mapped differently on purpose.
TEST(JConvertOracle, WidthAndKanaAgainstIcu)
{
    if (!HaveProgram("uconv"))
        GTEST_SKIP() << "uconv (icu-devtools) is not installed";
    std::vector<std::string> characters;
    for (unsigned c = 0x20; c <= 0x7E; ++c)
        characters.emplace_back(1, static_cast<char>(c));
    for (unsigned c = 0xA1; c <= 0xDF; ++c)
        characters.emplace_back(1, static_cast<char>(c));
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsCp932LeadByte(static_cast<unsigned char>(lead)) || (lead >= 0xF0 && lead <= 0xF9))
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            std::u16string wide = Cp932ToUtf16(code);
            if (trail != 0x7F && wide.size() == 1 && wide[0] != u'\uFFFD')
                characters.push_back(code);
        }
    }
    std::string lines;
    for (const std::string& c : characters)
        lines += Cp932ToUtf8(c) + "\n";

    struct TIcuCase {
        const char* transform;
        TConvert convert;
        std::vector<std::string> differs;  // UTF-8
        // ICU's kana transforms also take half-width katakana and spell out squared words (㍉ -> みり); ours map
        // full-width characters one to one.
        bool one_to_one;
    };
    const TIcuCase cases[] = {
        {"Fullwidth-Halfwidth", ToHankaku, {"゛", "゜"}, false},  // the marks have half-width forms of their own
        {"Halfwidth-Fullwidth", ToZenkaku, {"ﾞ", "ﾟ"}, false},    // ICU gives combining marks, we the spacing ones
        {"Katakana-Hiragana", ToHiragana, {"ヵ", "ヶ"}, true},    // ICU gives か and け, which are other characters
        {"Hiragana-Katakana", ToKatakana, {}, true},
    };
    for (const TIcuCase& c : cases) {
        auto icu = Filter("uconv -f UTF-8 -t UTF-8 -x "s + c.transform, lines);
        ASSERT_TRUE(icu) << c.transform;
        std::istringstream answers(*icu);
        std::string answer;
        int differences = 0;
        for (const std::string& ch : characters) {
            ASSERT_TRUE(std::getline(answers, answer)) << c.transform;
            std::string utf8 = Cp932ToUtf8(ch);
            if (std::find(c.differs.begin(), c.differs.end(), utf8) != c.differs.end() ||
                (c.one_to_one && ((ch.size() == 1 && static_cast<unsigned char>(ch[0]) >= 0x80) ||
                                  std::count_if(answer.begin(), answer.end(), [](char b) {
                                      return (static_cast<unsigned char>(b) & 0xC0) != 0x80;
                                  }) > 1)))
                continue;
            // An unchanged character keeps its bytes (the code page may prefer another code for it).
            std::string icu_sjis = Utf8ToCp932(answer);
            std::string expected = answer != utf8 && Cp932ToUtf8(icu_sjis) == answer ? icu_sjis : ch;
            std::string ours = c.convert(ch);
            if (ours != expected && ++differences <= 5)
                ADD_FAILURE() << c.transform << " of " << utf8 << ": ours " << Cp932ToUtf8(ours) << ", ICU "
                              << answer;
        }
        EXPECT_EQ(differences, 0) << c.transform;
    }
}

}  // namespace
