// ini_text_test.cpp - the in-memory INI text: reading the usual format, keeping a file's look through changes,
// names without letter case, duplicates, and refusing what the format cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/ini_text.h"

namespace {

TIniText Parsed(const std::string& text, TIniText::TFold fold = TIniText::TFold::kCp932)
{
    TIniText ini(fold);
    ini.Parse(text);
    return ini;
}

std::string ReadOr(const TIniText& ini, const std::string& section, const std::string& key, const char* fallback)
{
    std::string value;
    return ini.Read(section, key, value) ? value : fallback;
}

TEST(IniText, ReadsTheUsualFormat)
{
    struct TCase {
        const char* text;
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"[s]\r\nk=v\r\n", "s", "k", "v"},
        {"[s]\nk=v", "s", "k", "v"},                          // LF and no final line end
        {"[s]\rk=v\r", "s", "k", "v"},                        // CR alone
        {"  [ s ]  \r\n  k  =  v w  \r\n", "s", "k", "v w"},  // names and values trimmed
        {"[S]\r\nKEY=v\r\n", "s", "key", "v"},                // names without case
        {"[s]\r\nk=\"quoted \"\r\n", "s", "k", "quoted "},    // one pair of quotes removed
        {"[s]\r\nk='single'\r\n", "s", "k", "single"},
        {"[s]\r\nk=\"half\r\n", "s", "k", "\"half"},
        {"[s]\r\nk=a=b\r\n", "s", "k", "a=b"},                // the first "=" splits
        {"[s]\r\nk=\r\n", "s", "k", ""},
        {"[s]\r\n;k=comment\r\n", "s", "k", "(none)"},
        {"k=v\r\n[s]\r\n", "s", "k", "(none)"},               // before any section: no key
        {"[s]\r\nk=1\r\n[t]\r\nk=2\r\n[s]\r\nk=3\r\nj=4\r\n", "s", "k", "1"},
        {"[s]\r\nk=1\r\n[t]\r\nk=2\r\n[s]\r\nk=3\r\nj=4\r\n", "S", "j", "4"}, // duplicate sections read as one
        {"[s]\r\nk=1\r\nk=2\r\n", "s", "k", "1"},
        {"[s\r\nk=v\r\n", "s", "k", "v"},                     // header without "]"
        {"[s]\r\n=v\r\n", "s", "", "(none)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReadOr(Parsed(c.text), c.section, c.key, "(none)"), c.expected) << c.text;
}

TEST(IniText, UnchangedTextIsWrittenBackWithCrLf)
{
    TIniText ini = Parsed("; head\n\n[a]\n  k = v  \n; note\n\n[b]\nx=1");
    EXPECT_EQ(ini.Serialize(), "; head\r\n\r\n[a]\r\n  k = v  \r\n; note\r\n\r\n[b]\r\nx=1\r\n");
}

TEST(IniText, ChangesKeepOrderCommentsAndOtherLines)
{
    TIniText ini = Parsed("[a]\r\nk = v\r\n; about a\r\n\r\n[b]\r\nx=1\r\n");
    ASSERT_TRUE(ini.Write("A", "K", "changed"));
    ASSERT_TRUE(ini.Write("a", "new", "n"));
    ASSERT_TRUE(ini.Write("c", "y", "2"));
    EXPECT_EQ(ini.Serialize(), "[a]\r\nk=changed\r\nnew=n\r\n; about a\r\n\r\n[b]\r\nx=1\r\n\r\n[c]\r\ny=2\r\n");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"a", "b", "c"}));
    std::vector<std::string> keys;
    ASSERT_TRUE(ini.KeyNames("A", keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"k", "new"}));
}

TEST(IniText, EmptyTextGetsItsFirstSectionWithoutBlankLine)
{
    TIniText ini(TIniText::TFold::kCp932);
    ASSERT_TRUE(ini.Write("s", "k", "v"));
    EXPECT_EQ(ini.Serialize(), "[s]\r\nk=v\r\n");
    TIniText parsed = Parsed("");
    ASSERT_TRUE(parsed.Write("s", "k", "v"));
    EXPECT_EQ(parsed.Serialize(), "[s]\r\nk=v\r\n");
}

TEST(IniText, DeleteAndEraseTakeEveryDuplicate)
{
    TIniText ini = Parsed("[s]\r\nk=1\r\nk=2\r\nj=0\r\n[t]\r\nk=3\r\n[S]\r\nk=4\r\n");
    EXPECT_TRUE(ini.DeleteKey("s", "K"));
    EXPECT_FALSE(ini.DeleteKey("s", "K"));
    EXPECT_EQ(ini.Serialize(), "[s]\r\nj=0\r\n[t]\r\nk=3\r\n[S]\r\n");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"s", "t"}));
    EXPECT_TRUE(ini.EraseSection("S"));
    EXPECT_FALSE(ini.SectionExists("s"));
    EXPECT_FALSE(ini.EraseSection("s"));
    EXPECT_EQ(ini.Serialize(), "[t]\r\nk=3\r\n");
    std::vector<std::string> keys{"stale"};
    EXPECT_FALSE(ini.KeyNames("s", keys));
    EXPECT_TRUE(keys.empty());
}

TEST(IniText, RefusesWhatWouldChangeTheFileStructure)
{
    struct TCase {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"s", "k", "line\r\nbreak"}, {"s", "k", "lf\nonly"}, {"s", "k=x", "v"}, {"s", "[k", "v"},
        {"s", ";k", "v"},             {"s]", "k", "v"},       {"s\n", "k", "v"}, {"s", "", "v"},
        {"s", "  ", "v"},
    };
    for (const TCase& c : refused) {
        TIniText ini = Parsed("[s]\r\nk=v\r\n");
        EXPECT_FALSE(ini.Write(c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_EQ(ini.Serialize(), "[s]\r\nk=v\r\n");
    }
}

TEST(IniText, Cp932SecondBytesAreNotFolded)
{
    // 0x82 0x60 is full-width "A" and 0x82 0x81 full-width "a": ASCII folding of the second byte would not
    // matter here, but 0x83 0x41 ("ア") and 0x83 0x61 ("ャ") differ only as "A" and "a" do.
    TIniText ini = Parsed("[\x83\x41]\r\nk=v\r\n");
    EXPECT_TRUE(ini.SectionExists("\x83\x41"));
    EXPECT_FALSE(ini.SectionExists("\x83\x61"));
    TIniText utf8 = Parsed("[\xe3\x81\x82" "A]\r\nk=v\r\n", TIniText::TFold::kAscii);
    EXPECT_TRUE(utf8.SectionExists("\xe3\x81\x82" "a"));
}

TEST(IniText, ManySectionsStayFast)
{
    // Listing names must not compare every name with every other.
    std::string text;
    for (int i = 0; i < 50000; ++i)
        text += "[s" + std::to_string(i) + "]\nk" + std::to_string(i) + "=v\n";
    TIniText ini = Parsed(text);
    EXPECT_EQ(ini.SectionNames().size(), 50000u);
}

} // namespace
