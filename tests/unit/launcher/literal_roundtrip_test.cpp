// literal_roundtrip_test.cpp - values inserted into launcher scripts read back through the lexer unchanged.
#include "front/lexer.h"
#include "launcher/launch_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kStringToken = 294;

struct TToken {
    int kind;
    std::string text;
};

std::vector<TToken> Tokens(const std::string& script)
{
    TJLex lex;
    lex.SetSource(script);
    std::vector<TToken> tokens;
    while (lex.NextToken())
        tokens.push_back({lex.Token(), lex.Text()});
    return tokens;
}

// CP932 bytes: katakana so (0x83 0x5C), hyou (0x95 0x5C) and nou (0x94 0x5C) end in the byte of a backslash.
const std::string kSo = "\x83\x5C";
const std::string kHyou = "\x95\x5C";
const std::string kNou = "\x94\x5C";

const std::string kValues[] = {
    "",
    "plain",
    "\"",
    "\\",
    "\\\"",
    "a\"b\\c\"\"\\\\",
    "C:\\temp\\new.html",
    "\r", "\n", "\r\n", "\t", "line one\r\nline two\n",
    "'single' and \"double\"",
    "\";evil();//",
    "\\\";evil();\"",
    kSo, kHyou, kNou,
    kSo + "\"", kHyou + "\\", kNou + "\\\"" + kSo,
    "\x93\xFA\x96\x7B\x8C\xEA",      // a three-kanji word
    "\x81\x40\xB1 \x81\x60",         // full-width space, half-width katakana, full-width tilde
    "ends with a backslash\\",
};

TEST(LiteralRoundTrip, EveryValueReadsBackExactly)
{
    for (const std::string& value : kValues) {
        std::vector<TToken> tokens = Tokens(QuoteLiteral(value));
        ASSERT_EQ(tokens.size(), 1u) << value;
        EXPECT_EQ(tokens[0].kind, kStringToken) << value;
        EXPECT_EQ(tokens[0].text, value);
    }
}

// With values that try every trick, each mode's script has the same tokens as with plain values; only the string
// literals that carry a value differ, and each carries its value exactly.
TEST(LiteralRoundTrip, NoValueChangesWhatAScriptDoes)
{
    const TScriptValues plain{"PAGE", "TARGET", "COMMENT", "/FOLDER/"};
    const TScriptValues hostile{
        "http://p/?a=\"b\"&c='d'\\\";x=1;//\r\n" + kSo,
        "C:\\new\\\"); evil(\"" + kHyou,
        "\"+evil()+\"" + kNou + "\\",
        "/tmp/we\"ird\\" + kSo + "/",
    };
    auto expected_for = [&](const std::string& plain_text) -> std::string {
        if (plain_text == "PAGE")
            return hostile.page;
        if (plain_text == "TARGET")
            return hostile.target;
        if (plain_text == "COMMENT")
            return hostile.comment;
        if (plain_text == "\"PAGE\"")
            return VbString(hostile.page);
        if (plain_text == "/FOLDER/lofter.vbs")
            return hostile.exe_folder + "lofter.vbs";
        return plain_text;
    };

    for (const TLaunchMode& mode : LaunchModes()) {
        std::vector<TToken> want = Tokens(mode.assemble(plain));
        std::vector<TToken> got = Tokens(mode.assemble(hostile));
        ASSERT_EQ(got.size(), want.size()) << "mode " << mode.name;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].kind, want[i].kind) << "mode " << mode.name << " token " << i;
            if (want[i].kind == kStringToken)
                EXPECT_EQ(got[i].text, expected_for(want[i].text)) << "mode " << mode.name << " token " << i;
            else
                EXPECT_EQ(got[i].text, want[i].text) << "mode " << mode.name << " token " << i;
        }
    }
}

}  // namespace
