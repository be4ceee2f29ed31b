// line_list_test.cpp - the line collation, the text forms of a line list, and the owned list sorted and unsorted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/line_collation.h"
#include "host/line_list.h"
#include "platform/codepage.h"

namespace {

std::vector<std::string> Lines(const TLineList& list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Count(); ++i)
        out.push_back(list.Get(i));
    return out;
}

// CP932 from the UTF-8 of the test source.
std::string Sj(const char* utf8) { return Utf8ToCp932(utf8); }

// ---- Collation ----

struct TOrderCase {
    const char* before; // UTF-8
    const char* after;
};

TEST(LineCollation, OrdersAsAJapaneseUserExpects)
{
    const TOrderCase cases[] = {
        {"_", "0"},        // symbols before digits
        {"9", "a"},        // digits before letters
        {"a", "B"},        // letters ignore case
        {"B", "c"},
        {"Z", "zz"},       // a prefix first
        {"z", "あ"},       // Latin before kana
        {"あ", "い"},      // the syllabary's order
        {"か", "が"},      // an unvoiced kana before its voiced one
        {"ん", "亜"},      // kana before kanji
        {"亜", "唖"},      // kanji in reading order
        {"a", "ａ"},       // width keeps letters apart, the narrow one first
        {"", "a"},
    };
    for (const TOrderCase& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " < " + c.after);
        EXPECT_LT(CompareLines(Sj(c.before), Sj(c.after)), 0);
        EXPECT_GT(CompareLines(Sj(c.after), Sj(c.before)), 0);
    }
}

TEST(LineCollation, EqualOnlyUpToCase)
{
    const TOrderCase equal[] = {{"abc", "ABC"}, {"ｚ", "Ｚ"}, {"Ωmega", "ωMEGA"}};
    for (const TOrderCase& c : equal) {
        SCOPED_TRACE(std::string(c.before) + " = " + c.after);
        EXPECT_EQ(CompareLines(Sj(c.before), Sj(c.after)), 0);
        EXPECT_EQ(LineSortKey(Sj(c.before)), LineSortKey(Sj(c.after)));
    }
    const TOrderCase apart[] = {{"あ", "ア"}, {"ア", "ｱ"}, {"a", "a "}, {"a-b", "ab"}, {"A", "Ａ"}};
    for (const TOrderCase& c : apart) {
        SCOPED_TRACE(std::string(c.before) + " != " + c.after);
        EXPECT_NE(CompareLines(Sj(c.before), Sj(c.after)), 0);
    }
}

TEST(LineCollation, BytesThatAreNoTextStillCompare)
{
    // A lone lead byte, a NUL inside, bytes CP932 does not map: keys exist and the order is total.
    std::vector<std::string> odd = {std::string("a\x82"), std::string("a\0b", 3), "\xFF\xFE", "\x80", ""};
    for (const std::string& a : odd)
        for (const std::string& b : odd)
            EXPECT_EQ(CompareLines(a, b) < 0, CompareLines(b, a) > 0);
}

// ---- Text forms ----

struct TTextCase {
    std::string text;
    std::vector<std::string> lines;
};

TEST(LineListText, SplitsAtEveryKindOfLineBreak)
{
    const TTextCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},       // LF then CR: two breaks
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {std::string("a\0b\nc", 5), {"a"}}, // a NUL ends the text
        {std::string("\0a", 2), {}},
    };
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.Add("old");
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.lines);
    }
}

TEST(LineListText, ReadsEveryLineWithCrLf)
{
    TStringList list;
    EXPECT_EQ(list.Text(), "");
    list.Add("a");
    list.Add("");
    list.Add(std::string("b\0c", 3));
    EXPECT_EQ(list.Text(), std::string("a\r\n\r\nb\0c\r\n", 10));
}

TEST(LineListCommaText, QuotesWhatWouldNotReadBack)
{
    struct TCase {
        std::vector<std::string> lines;
        std::string comma;
    };
    const TCase cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"a b", "c\"d", "e"}, "\"a b\",\"c\"\"d\",e"},
        {{"p,q", "\t", "\x01"}, "\"p,q\",\"\t\",\"\x01\""},
        {{"x", "", "y"}, "x,,y"},
        {{"\x82\xA0"}, "\x82\xA0"}, // a double-byte character is no blank
    };
    for (const TCase& c : cases) {
        TStringList list;
        for (const std::string& line : c.lines)
            list.Add(line);
        EXPECT_EQ(list.CommaText(), c.comma);
        // What it writes reads back as the same lines.
        TStringList back;
        back.SetCommaText(list.CommaText());
        EXPECT_EQ(Lines(back), c.lines) << c.comma;
    }
}

TEST(LineListCommaText, ParsesItemsSeparatedByBlanksOrCommas)
{
    const TTextCase cases[] = {
        {"x y,\"p,q\"", {"x", "y", "p,q"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},                         // the comma is not the last byte
        {",", {"", ""}},
        {",a", {"", "a"}},
        {"  a  ,  b  ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"a\"b", {"a", "b"}},                  // text after a closing quote is a new item
        {"\"unterminated", {"unterminated"}},
        {"\"\"", {""}},
        {"", {}},
        {"   ", {}},
        {std::string("a\0,b", 4), {"a"}},
    };
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.Add("old");
        list.SetCommaText(c.text);
        EXPECT_EQ(Lines(list), c.lines);
    }
}

// ---- The owned list ----

TEST(StringList, UnsortedKeepsOrderAndDuplicates)
{
    TStringList list;
    EXPECT_EQ(list.Add("b"), 0);
    EXPECT_EQ(list.Add("a"), 1);
    EXPECT_EQ(list.Add("B"), 2);
    EXPECT_EQ(list.IndexOf("b"), 0);
    EXPECT_EQ(list.IndexOf("A"), 1);
    EXPECT_EQ(list.IndexOf("c"), -1);
    list.Put(0, "c");
    EXPECT_EQ(list.IndexOf("b"), 2); // the changed line's old key is gone
    list.Insert(3, "end");
    list.Insert(0, "start");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"start", "c", "a", "B", "end"}));
    list.Delete(4);
    list.Delete(0);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"c", "a", "B"}));
}

TEST(StringList, SortedAddsAtPlaceAndIgnoresEqualLines)
{
    TStringList list;
    list.SetSorted(true);
    EXPECT_EQ(list.Add("B"), 0);
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.Add("b"), 1); // equal to "B": nothing added
    EXPECT_EQ(list.Add("c"), 2);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "B", "c"}));
    EXPECT_EQ(list.IndexOf("C"), 2);
    EXPECT_EQ(list.IndexOf("bb"), -1);
    EXPECT_EQ(list.IndexOf(""), -1);

    // Text and comma text fill a sorted list through Add.
    list.SetText("z\ny\nZ\n");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"y", "z"}));
}

TEST(StringList, SortingOnKeepsDuplicatesAlreadyThereAndFindsThem)
{
    TStringList list;
    for (const char* line : {"pear", "b", "B", "apple", "b"})
        list.Add(line);
    list.SetSorted(true);
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Get(0), "apple");
    EXPECT_EQ(list.IndexOf("B"), 1); // the first of the equal lines
    EXPECT_EQ(list.Get(4), "pear");
    list.SetSorted(false);
    list.Add("a");
    EXPECT_EQ(list.Get(5), "a"); // no longer sorted: appended
}

TEST(StringList, SortOrdersLargeListsByTheCollation)
{
    TStringList list;
    for (int i = 0; i < 500; ++i)
        list.Add(std::to_string((i * 7919) % 1000));
    list.Sort();
    for (int32_t i = 1; i < list.Count(); ++i)
        EXPECT_LE(CompareLines(list.Get(i - 1), list.Get(i)), 0) << i;
    EXPECT_FALSE(list.IsSorted()); // sort orders once; it does not keep the list sorted
}

TEST(StringList, ItsOwnFailuresArePlatformErrors)
{
    const std::string index_text = Utf8ToCp932("リストのインデックスが範囲を超えています (");
    const std::string sorted_text = Utf8ToCp932("ソートされる文字列リストに対しては許されない動作です");
    TStringList list;
    list.Add("a");
    auto message_of = [](auto&& action) {
        try {
            action();
        } catch (const EStringListError& e) {
            return e.Message;
        }
        return std::string("<no error>");
    };
    EXPECT_EQ(message_of([&] { list.Get(1); }), index_text + "1)");
    EXPECT_EQ(message_of([&] { list.Get(-1); }), index_text + "-1)");
    EXPECT_EQ(message_of([&] { list.Delete(1); }), index_text + "1)");
    EXPECT_EQ(message_of([&] { list.Insert(2, "x"); }), index_text + "2)");
    EXPECT_EQ(message_of([&] { list.Put(5, "x"); }), index_text + "5)");
    list.Insert(1, "b"); // at the end is allowed
    list.SetSorted(true);
    EXPECT_EQ(message_of([&] { list.Insert(0, "x"); }), sorted_text);
    EXPECT_EQ(message_of([&] { list.Put(0, "x"); }), sorted_text);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
}

} // namespace
