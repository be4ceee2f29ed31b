// regexp_test.cpp - TJRegExp: match state, global walks, templates, callbacks, split, settings, CP932 text, limits.
#include "regex/regexp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Counts C++ heap allocations while a test asks for it, to show that repeated matching reuses its buffers.
namespace {
// Switched on only around the measured calls, so allocations made by the test framework or by
// warm-up calls outside that window are not counted.
std::atomic<bool> g_CountAllocations{false};
// Reset to zero by the test just before counting starts; the replacement operator new bumps it
// once per allocation while counting is on.
std::atomic<int> g_Allocations{0};
} // namespace

// The replacements are kept out of line, so the compiler never sees malloc'd memory reach a plain free.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    // Checked on every allocation, so the counter moves only inside the window the test opens and
    // closes.
    if (g_CountAllocations)
        g_Allocations++;
    // A request for zero bytes is turned into a request for one byte, so success always yields a
    // non-null pointer and a null from malloc means real exhaustion.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    // The replaceable operator new must never return null, so running out of memory is reported by
    // throwing instead.
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size)
{
    // Array allocations go through the scalar form, so they are counted as well.
    return operator new(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    // Every allocation above came from malloc, so each delete form hands the pointer back to free.
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    // The sized forms ignore the size and free like the unsized ones, keeping every pointer paired
    // with malloc.
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace std::string_literals;
using TTexts = std::vector<std::string>;

// CP932 double-byte characters whose second byte is an ASCII character that means something to a pattern.
const std::string kHyo = "\x95\x5C";     // 表: second byte "\"
const std::string kJi = "\x8E\xA6";      // 示
const std::string kSo = "\x83\x5C";      // ソ: second byte "\"
const std::string kPo = "\x83\x7C";      // ポ: second byte "|"
const std::string kZe = "\x83\x5B";      // ゼ: second byte "["
const std::string kA = "\x83\x41";       // ア: second byte "A"
const std::string kDi = "\x83\x61";      // ヂ: second byte "a"
// These characters serve as members and as ends of class ranges in the double-byte class tests.
const std::string kHiraSmallA = "\x82\x9F";   // ぁ
const std::string kHiraN = "\x82\xF1";        // ん
const std::string kHiraA = "\x82\xA0";        // あ
const std::string kHiraI = "\x82\xA2";        // い
const std::string kAa = "\x88\x9F";           // 亜
const std::string kWan = "\x98\x72";          // 腕

// ---- The behaviours every RegExp user meets first ----------------------------------------------------------------

TEST(RegExpBasics, GlobalExecRecordsEveryMatchAndTheLastState)
{
    // "a" occurs in "banana" at 1, 3 and 5; the state afterwards describes only the last one, at
    // 5..6, with "banan" to its left.
    TJRegExp re("a", "g");
    TTexts matches;
    ASSERT_TRUE(re.Exec("banana", &matches));
    EXPECT_EQ(matches, (TTexts{"a", "a", "a"}));
    EXPECT_EQ(re.MatchIndex(), 5);
    EXPECT_EQ(re.MatchEnd(), 6);
    EXPECT_EQ(re.LeftContext(), "banan");
    EXPECT_EQ(re.RightContext(), "");
    EXPECT_EQ(re.Input(), "banana");
}

TEST(RegExpBasics, NonGlobalExecStopsAtTheFirstMatch)
{
    TJRegExp re("a");
    // The vector starts with a stale entry to show that Exec clears it before filling it with the
    // single first match.
    TTexts matches{"stale"};
    ASSERT_TRUE(re.Exec("banana", &matches));
    EXPECT_EQ(matches, (TTexts{"a"}));
    EXPECT_EQ(re.MatchIndex(), 1);
    EXPECT_EQ(re.MatchEnd(), 2);
}

TEST(RegExpBasics, GroupStateOfAMatch)
{
    // On "abcd" the match "bc" lies at 1..3, and group 1 spans 2..3; group numbers beyond the
    // pattern or below zero give empty text rather than an error.
    TJRegExp re("b(c)");
    ASSERT_TRUE(re.Exec("abcd"));
    EXPECT_EQ(re.LastMatch(), "bc");
    EXPECT_EQ(re.SubMatch(1), "c");
    EXPECT_EQ(re.LastParen(), "c");
    EXPECT_EQ(re.LeftContext(), "a");
    EXPECT_EQ(re.RightContext(), "d");
    EXPECT_EQ(re.SubMatches(), (TTexts{"bc", "c"}));
    EXPECT_EQ(re.SubMatchSpan(1).Start, 2);
    EXPECT_EQ(re.SubMatchSpan(1).End, 3);
    EXPECT_EQ(re.SubMatch(2), "");
    EXPECT_EQ(re.SubMatch(-1), "");
}

TEST(RegExpBasics, UnmatchedGroupsAndNoGroups)
{
    // The count is group 0 plus three groups, so 4, even though groups 1 and 3 take no part in the
    // match at 1.
    TJRegExp re("(x)?(b)(z)?");
    ASSERT_TRUE(re.Exec("abc"));
    EXPECT_EQ(re.SubMatchCount(), 4);
    EXPECT_FALSE(re.SubMatchSpan(1).TookPart());
    EXPECT_EQ(re.SubMatch(1), "");
    EXPECT_EQ(re.SubMatch(2), "b");
    EXPECT_EQ(re.LastParen(), "");   // the highest group did not take part

    // With no groups left in the pattern, LastParen has nothing to report and only group 0 is
    // counted.
    re.SetSource("b");
    ASSERT_TRUE(re.Exec("abc"));
    EXPECT_EQ(re.LastParen(), "");
    EXPECT_EQ(re.SubMatchCount(), 1);
}

TEST(RegExpBasics, NoMatchClearsTheState)
{
    // A failed search is not an error: Failed stays false, the match state is reset to -1 and
    // empty text, and Input still records the text searched.
    TJRegExp re("b(c)");
    ASSERT_TRUE(re.Exec("abcd"));
    EXPECT_FALSE(re.Exec("xyz"));
    EXPECT_FALSE(re.HasMatch());
    EXPECT_EQ(re.MatchIndex(), -1);
    EXPECT_EQ(re.MatchEnd(), -1);
    EXPECT_EQ(re.LastMatch(), "");
    EXPECT_EQ(re.LeftContext(), "");
    EXPECT_EQ(re.LastParen(), "");
    EXPECT_EQ(re.Input(), "xyz");
    EXPECT_FALSE(re.Failed());

    ASSERT_TRUE(re.Exec("abcd"));
    // ClearMatch drops the state of the successful match just made, giving the same values as a
    // search that found nothing.
    re.ClearMatch();
    EXPECT_EQ(re.MatchIndex(), -1);
    EXPECT_TRUE(re.SubMatches().empty());
}

TEST(RegExpBasics, ManyGroupsAreAllRecorded)
{
    std::string pattern;
    std::string text;
    // Twenty "(.)" groups against "a".."t": group 15 is the fifteenth letter "o", and the last
    // group holds "t", so numbers above nine are handled.
    for (int k = 0; k < 20; k++) {
        pattern += "(.)";
        text += static_cast<char>('a' + k);
    }
    TJRegExp re(pattern);
    EXPECT_EQ(re.GroupCount(), 20);
    ASSERT_TRUE(re.Exec(text));
    EXPECT_EQ(re.SubMatchCount(), 21);
    EXPECT_EQ(re.SubMatch(15), "o");
    EXPECT_EQ(re.LastParen(), "t");
}

TEST(RegExpBasics, ModifiersAndFlags)
{
    // The unknown letter "z" is ignored, and Flags lists the modifiers in the fixed order g, i, m
    // whatever order they were given in.
    TJRegExp re("x", "mgzi");
    EXPECT_TRUE(re.Global());
    EXPECT_TRUE(re.IgnoreCase());
    EXPECT_TRUE(re.Multiline());
    EXPECT_EQ(re.Flags(), "gim");
    re.ApplyFlags("");
    EXPECT_EQ(re.Flags(), "gim");   // letters only switch modifiers on
    // Clearing the ignore-case and global modifiers leaves only multiline on, and the source text
    // is untouched by modifier changes.
    re.SetIgnoreCase(false);
    re.SetGlobal(false);
    EXPECT_EQ(re.Flags(), "m");
    EXPECT_EQ(re.Source(), "x");
}

// ---- Malformed patterns and hostile ones ---------------------------------------------------------------------------

TEST(RegExpErrors, MalformedPatternNeverRaises)
{
    // Each source fails to compile: unbalanced parentheses, an open class, a reversed count, a
    // quantifier with nothing before it, and a lookbehind whose body has no fixed length.
    for (const char* source : {"(ab", "ab)", "[a", "a{2,1}", "*a", "(?<=a+)b"}) {
        SCOPED_TRACE(source);
        TJRegExp re(source, "g");
        EXPECT_FALSE(re.IsValid());
        EXPECT_FALSE(re.ErrorMessage().empty());  // says why before any operation has run
        // A group count of -1 marks a pattern that did not compile.
        EXPECT_EQ(re.GroupCount(), -1);
        TTexts matches{"stale"};
        // On an invalid pattern Exec clears the output vector, sets Failed and still records the
        // input; Replace gives empty text and Split empties its pieces.
        EXPECT_FALSE(re.Exec("ab)(ab", &matches));
        EXPECT_TRUE(matches.empty());
        EXPECT_TRUE(re.Failed());
        EXPECT_FALSE(re.ErrorMessage().empty());
        EXPECT_EQ(re.Replace("ab)(ab", "x"), "");
        EXPECT_EQ(re.Replace("ab)(ab", [](const TJRegExp&) { return "x"s; }), "");
        TTexts pieces{"stale"};
        EXPECT_FALSE(re.Split("ab)(ab", pieces));
        EXPECT_TRUE(pieces.empty());
        EXPECT_EQ(re.Input(), "ab)(ab");
    }
}

TEST(RegExpErrors, FixingThePatternRecovers)
{
    // A compile error is not sticky: SetSource with a corrected pattern makes the next Exec
    // succeed and clears Failed.
    TJRegExp re("(b");
    EXPECT_FALSE(re.Exec("abc"));
    re.SetSource("(b)");
    EXPECT_TRUE(re.Exec("abc"));
    EXPECT_FALSE(re.Failed());
    EXPECT_EQ(re.SubMatch(1), "b");
}

TEST(RegExpErrors, UnknownEscapeIsTheLetterItself)
{
    // "\y" and "\j" stand for the plain letters, so the pattern is "yj" and it is found at 1 in
    // "xyj".
    TJRegExp re("\\y\\j");
    ASSERT_TRUE(re.Exec("xyj"));
    EXPECT_EQ(re.MatchIndex(), 1);
}

TEST(RegExpErrors, CatastrophicBacktrackingEndsAsAFailure)
{
    // Forty a's followed by "!" make "^(a+)+$" try exponentially many ways to split the run before
    // it can fail, so the engine's limit ends the search and reports Failed rather than a plain
    // no-match.
    const std::string text = std::string(40, 'a') + "!";
    TJRegExp re("^(a+)+$", "g");
    auto started = std::chrono::steady_clock::now();

    EXPECT_FALSE(re.Exec(text));
    EXPECT_TRUE(re.Failed());
    EXPECT_FALSE(re.HasMatch());

    // The rest of the text is never lost: replace keeps it, split gives it as the last piece.
    EXPECT_EQ(re.Replace(text, "x"), text);
    EXPECT_TRUE(re.Failed());
    TTexts pieces;
    EXPECT_FALSE(re.Split(text, pieces));
    EXPECT_EQ(pieces, (TTexts{text}));

    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The ten-second bound checks that the limit really stops the search instead of letting it run
    // its full course.
    EXPECT_LT(seconds, 10.0);
}

TEST(RegExpErrors, FailureAfterEarlierMatchesKeepsWhatWasDone)
{
    // "b" matches at once; the search after it meets the hostile alternative on the run of a's.
    const std::string text = "b-" + std::string(40, 'a') + "!";
    // Replace turns the "b" at 0 into "B"; the search from 1 then hits the limit, so the result is
    // the replaced prefix plus the untouched rest, and the state keeps the last successful match
    // "b".
    TJRegExp re("b|(a+)+$", "g");
    EXPECT_EQ(re.Replace(text, "B"), "B" + text.substr(1));
    EXPECT_TRUE(re.Failed());
    EXPECT_EQ(re.LastMatch(), "b");

    TTexts matches;
    // Exec is stricter than Replace: on failure it empties the collected matches and clears the
    // state, even though "b" was found first.
    EXPECT_FALSE(re.Exec(text, &matches));
    EXPECT_TRUE(re.Failed());
    EXPECT_TRUE(matches.empty());
    EXPECT_FALSE(re.HasMatch());

    TTexts pieces;
    // Split cuts at the "b" at 0, giving an empty first piece, and on failure gives the unsearched
    // rest, starting at 1, as the final piece.
    EXPECT_FALSE(re.Split(text, pieces));
    EXPECT_EQ(pieces, (TTexts{"", text.substr(1)}));
}

// ---- Settings of the pattern language -----------------------------------------------------------------------------

struct TSettingCase {
    const char* name;
    std::string pattern;
    std::string flags;
    std::string text;
    int index;            // -1: no match
    std::string match;
};

// The rows show that "\s" leaves out the vertical tab, "\w" and case folding cover ASCII only, dot
// matches CR and LF, a single-line "$" does not match before a final LF, and in multiline mode
// CRLF counts as one line break, so "^$" finds no empty line inside "a\r\nb" but finds one at 3
// between two CRLFs.
const TSettingCase kSettings[] = {
    {"space_blank", "\\s", "", "x y", 1, " "},
    {"space_tab", "\\s", "", "x\ty", 1, "\t"},
    {"space_lf", "\\s", "", "x\ny", 1, "\n"},
    {"space_cr", "\\s", "", "x\ry", 1, "\r"},
    {"space_ff", "\\s", "", "x\fy", 1, "\f"},
    {"space_not_vt", "\\s", "", "x\vy", -1, ""},
    {"posix_space_not_vt", "[[:space:]]", "", "x\vy", -1, ""},
    {"nonspace_takes_vt", "\\S\\S", "", " \vy", 1, "\vy"},
    {"word_ascii", "\\w+", "", "-aZ9_-", 1, "aZ9_"},
    {"word_not_high_byte", "\\w", "", "\xE9\xC0", -1, ""},
    {"word_class_not_high_byte", "[\\w]", "", "\xE9", -1, ""},
    {"digit", "\\d+", "", "ab123", 2, "123"},
    {"dot_lf", "a.b", "", "a\nb", 0, "a\nb"},
    {"dot_cr", "a.b", "", "a\rb", 0, "a\rb"},
    {"dot_crlf", "a..b", "", "a\r\nb", 0, "a\r\nb"},
    {"caret_single_line_lf", "^b", "", "a\nb", -1, ""},
    {"caret_single_line_cr", "^b", "", "a\rb", -1, ""},
    {"caret_multi_lf", "^b", "m", "a\nb", 2, "b"},
    {"caret_multi_cr", "^b", "m", "a\rb", 2, "b"},
    {"caret_multi_crlf", "^b", "m", "a\r\nb", 3, "b"},
    {"dollar_single_line_lf", "a$", "", "a\nb", -1, ""},
    {"dollar_single_line_final_lf", "a$", "", "a\n", -1, ""},
    {"dollar_end", "a$", "", "ba", 1, "a"},
    {"dollar_multi_lf", "a$", "m", "a\nb", 0, "a"},
    {"dollar_multi_cr", "a$", "m", "a\rb", 0, "a"},
    {"dollar_multi_crlf", "a$", "m", "a\r\nb", 0, "a"},
    {"crlf_is_one_separator", "^$", "m", "a\r\nb", -1, ""},
    {"empty_line_between_crlfs", "^$", "m", "a\r\n\r\nb", 3, ""},
    {"ignore_case_off", "abc", "", "xABC", -1, ""},
    {"ignore_case_on", "abc", "i", "xABC", 1, "ABC"},
    {"ignore_case_class", "[a-c]+", "i", "xCbA", 1, "CbA"},
    {"ignore_case_high_bytes_differ", "\xE9", "i", "\xC9", -1, ""},
    {"inline_ignore_case", "(?i)abc", "", "ABC", 0, "ABC"},
    {"comment", "a(?#a comment)b", "", "ab", 0, "ab"},
    {"hex_escape", "\\x41\\x{42}", "", "xAB", 1, "AB"},
    {"escape_e", "\\e", "", "a\x1B", 1, "\x1B"},
    {"control_escapes", "\\t\\n\\r\\f", "", "\t\n\r\f", 0, "\t\n\r\f"},
    {"word_boundary", "\\bcat\\b", "", "concat cat", 7, "cat"},
    {"not_word_boundary", "\\Bcat", "", "cat concat", 7, "cat"},
    {"lazy", "a+?", "", "aaa", 0, "a"},
    {"greedy", "a{2,}", "", "aaaa", 0, "aaaa"},
    {"counted", "a{2}", "", "aaaa", 0, "aa"},
    {"alternation", "dog|cat", "", "a cat", 2, "cat"},
    {"negated_class", "[^a-c]", "", "abcd", 3, "d"},
    {"nul_in_text", "b", "", "a\0b"s, 2, "b"},
    {"empty_pattern", "", "", "abc", 0, ""},
    {"named_argument", "\\/([^\\:]+)\\:(.*)", "", "x /name:a:b", 2, "/name:a:b"},
};

class RegExpSettings : public testing::TestWithParam<TSettingCase> {};

TEST_P(RegExpSettings, FirstMatch)
{
    const TSettingCase& c = GetParam();
    TJRegExp re(c.pattern, c.flags);
    bool matched = re.Exec(c.text);
    // Every row, including those that find nothing, must finish without Failed; the stream shows
    // the engine's message if one does not.
    EXPECT_FALSE(re.Failed()) << re.ErrorMessage();
    EXPECT_EQ(matched, c.index >= 0);
    EXPECT_EQ(re.MatchIndex(), c.index);
    if (matched) {
        EXPECT_EQ(re.LastMatch(), c.match);
    }
}

// The row name becomes the test name, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, RegExpSettings, testing::ValuesIn(kSettings),
                         [](const testing::TestParamInfo<TSettingCase>& info) { return info.param.name; });

// ---- Global walks with empty matches ----------------------------------------------------------------------------

struct TWalkCase {
    const char* name;
    std::string pattern;
    std::string text;
    TTexts matches;
    int last_index;
};

// After an empty match the walk moves on one character so it cannot loop. An empty match is still
// found right after a non-empty one: "a*" on "aab" finds "aa" at 0, then "" at 2 and "" at 3. On
// "baab" it finds "" at 0, "aa" at 1..3, "" at 3 and "" at 4.
const TWalkCase kWalks[] = {
    {"empty_everywhere", "x*", "abc", {"", "", "", ""}, 3},
    {"empty_and_runs", "a*", "baab", {"", "aa", "", ""}, 4},
    {"empty_after_run", "a*", "aab", {"aa", "", ""}, 3},
    {"empty_text", "x*", "", {""}, 0},
    {"lookahead", "(?=b)", "abab", {"", ""}, 3},
    {"runs", "\\d+", "1 22 333", {"1", "22", "333"}, 5},
};

class RegExpWalks : public testing::TestWithParam<TWalkCase> {};

TEST_P(RegExpWalks, EveryMatchOnce)
{
    const TWalkCase& c = GetParam();
    TJRegExp re(c.pattern, "g");
    TTexts matches;
    // Asserted because every row finds at least one match, even the empty text, which gives one
    // empty match at 0.
    ASSERT_TRUE(re.Exec(c.text, &matches));
    EXPECT_EQ(matches, c.matches);
    EXPECT_EQ(re.MatchIndex(), c.last_index);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegExpWalks, testing::ValuesIn(kWalks),
                         [](const testing::TestParamInfo<TWalkCase>& info) { return info.param.name; });

// ---- Replace with templates -------------------------------------------------------------------------------------

struct TReplaceCase {
    const char* name;
    std::string pattern;
    std::string flags;
    std::string text;
    std::string replacement;
    std::string result;
};

const std::string kFifteenGroups = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)";

// The rows fix the template rules. "$0" is the whole match. A backslash makes the next character
// literal, so "\n" gives "n". A trailing "\" or "$" is copied as it stands, as is a "$" not
// followed by a digit. In "$$1" the first "$" is literal and "$1" is group 1. An unbraced "$"
// takes one digit only, so "$15" is group 1 then "5". Groups that are absent or did not take part
// give empty text. Braces that are unclosed or hold no number are copied literally.
const TReplaceCase kReplaces[] = {
    {"global", "o", "g", "foo", "0", "f00"},
    {"first_only", "o", "", "foo", "0", "f0o"},
    {"whole_match", "o", "", "foo", "[$0]", "f[o]o"},
    {"escaped_dollar", "o", "", "foo", "\\$", "f$o"},
    {"escaped_backslash", "o", "", "foo", "\\\\", "f\\o"},
    {"escaped_letter", "o", "", "foo", "\\n", "fno"},
    {"trailing_backslash", "o", "", "foo", "x\\", "fx\\o"},
    {"trailing_dollar", "o", "", "foo", "x$", "fx$o"},
    {"dollar_dollar", "(o)", "", "foo", "$$1", "f$oo"},
    {"dollar_letter", "o", "", "foo", "$&$x", "f$&$xo"},
    {"groups_swapped", "(\\w+) (\\w+)", "", "hello world", "$2 $1", "world hello"},
    {"absent_group", "(o)", "", "foo", "[$5]", "f[]o"},
    {"unmatched_group", "(a)|(b)", "", "b", "[$1][$2]", "[][b]"},
    {"braced", "(o)", "", "foo", "${1}${0}", "fooo"},
    {"braced_twelve", kFifteenGroups, "", "abcdefghijklmno", "${12}", "l"},
    {"braced_fourteen", kFifteenGroups, "", "abcdefghijklmno", "${14}", "n"},
    {"braced_fifteen_is_nothing", kFifteenGroups, "", "abcdefghijklmno", "<${15}>", "<>"},
    {"braced_huge_is_nothing", kFifteenGroups, "", "abcdefghijklmno", "<${99999999999}>", "<>"},
    {"fifteen_is_one_then_five", kFifteenGroups, "", "abcdefghijklmno", "$15", "a5"},
    {"twelve_is_one_then_two", kFifteenGroups, "", "abcdefghijklmno", "$12", "a2"},
    {"braces_not_a_number", "o", "", "foo", "${x}${}${1", "f${x}${}${1o"},
    {"no_match_keeps_text", "z", "g", "foo", "0", "foo"},
    {"empty_matches", "x*", "g", "abc", "-", "-a-b-c-"},
    {"empty_text", "x*", "g", "", "-", "-"},
    {"deletes", "\\s+", "g", " a  b ", "", "ab"},
    {"multiline_starts", "^", "gm", "a\r\nb\nc", ">", ">a\r\n>b\n>c"},
};

class RegExpReplaces : public testing::TestWithParam<TReplaceCase> {};

TEST_P(RegExpReplaces, Result)
{
    const TReplaceCase& c = GetParam();
    TJRegExp re(c.pattern, c.flags);
    EXPECT_EQ(re.Replace(c.text, c.replacement), c.result);
    EXPECT_FALSE(re.Failed()) << re.ErrorMessage();
    // Replace records the searched text as Input, just as Exec does.
    EXPECT_EQ(re.Input(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegExpReplaces, testing::ValuesIn(kReplaces),
                         [](const testing::TestParamInfo<TReplaceCase>& info) { return info.param.name; });

TEST(RegExpReplace, StateIsTheLastReplacedMatch)
{
    // "o(.)?" on "fooxoz" finds "oo" at 1..3 and "oz" at 4..6, giving "f_x_"; the state left
    // behind is that of "oz": index 4, left context "foox", group 1 "z".
    TJRegExp re("o(.)?", "g");
    EXPECT_EQ(re.Replace("fooxoz", "_"), "f_x_");
    EXPECT_EQ(re.LastMatch(), "oz");
    EXPECT_EQ(re.MatchIndex(), 4);
    EXPECT_EQ(re.LeftContext(), "foox");
    EXPECT_EQ(re.LastParen(), "z");

    // A Replace that finds nothing returns the text unchanged and clears the match state.
    EXPECT_EQ(re.Replace("abc", "_"), "abc");
    EXPECT_FALSE(re.HasMatch());
}

// ---- Replace with a callback ------------------------------------------------------------------------------------

TEST(RegExpCallback, ReceivesTheCurrentMatch)
{
    struct TSeen {
        TTexts groups;
        int index;
        std::string input;
        std::string left;
    };
    std::vector<TSeen> seen;
    // Each call snapshots the groups, index, input and left context, then returns the whole match
    // wrapped in angle brackets.
    auto record = [&](const TJRegExp& m) {
        seen.push_back({m.SubMatches(), m.MatchIndex(), m.Input(), std::string(m.LeftContext())});
        return "<" + std::string(m.LastMatch()) + ">";
    };

    TJRegExp re("o");
    EXPECT_EQ(re.Replace("foo", record), "f<o>o");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].groups, (TTexts{"o"}));
    EXPECT_EQ(seen[0].index, 1);
    EXPECT_EQ(seen[0].input, "foo");

    seen.clear();
    // On "a1b2x" the first match "1" at 1 has an unused group 2, reported as empty text; the
    // second is "2x" at 3, with "a1b" to its left.
    TJRegExp groups("(\\d)(x)?", "g");
    EXPECT_EQ(groups.Replace("a1b2x", record), "a<1>b<2x>");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].groups, (TTexts{"1", "1", ""}));
    EXPECT_EQ(seen[1].groups, (TTexts{"2x", "2", "x"}));
    EXPECT_EQ(seen[1].index, 3);
    EXPECT_EQ(seen[1].left, "a1b");
    EXPECT_EQ(groups.LastMatch(), "2x");
}

TEST(RegExpCallback, AnswerIsInsertedLiterally)
{
    TJRegExp re("o", "g");
    // The callback's answer is not read as a template, so "$0\" is inserted byte for byte.
    EXPECT_EQ(re.Replace("foo", [](const TJRegExp&) { return "$0\\"s; }), "f$0\\$0\\");
}

TEST(RegExpCallback, ReentryFromTheCallbackDoesNotDisturbTheLoop)
{
    TJRegExp re("o", "g");
    int calls = 0;
    // The callback changes the pattern and global modifier and runs its own Exec, yet the Replace
    // loop still finds all four "o" of the original pattern, at 1, 2, 8 and 9, and inserts each
    // index.
    std::string result = re.Replace("foo bar oo", [&](const TJRegExp& m) {
        auto& self = const_cast<TJRegExp&>(m);
        std::string index = std::to_string(m.MatchIndex());
        self.SetSource("(b)(a)(r)(x)?");
        self.SetGlobal(false);
        EXPECT_TRUE(self.Exec("xxbarxx"));
        calls++;
        return index;
    });
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(result, "f12 bar 89");
    // What ran last was the callback's own match.
    EXPECT_EQ(re.LastParen(), "x");
    EXPECT_EQ(re.Replace("foo bar", "$3$2$1"), "foo rab");
}

TEST(RegExpCallback, ExceptionPropagatesAndTheMatcherStaysUsable)
{
    TJRegExp re("o", "g");
    // An exception thrown by the callback leaves Replace unchanged and reaches the caller; the
    // next Replace works normally.
    EXPECT_THROW(re.Replace("foo", [](const TJRegExp&) -> std::string { throw std::runtime_error("script error"); }),
                 std::runtime_error);
    EXPECT_EQ(re.Replace("foo", "0"), "f00");
}

// ---- Split ------------------------------------------------------------------------------------------------------

struct TSplitCase {
    const char* name;
    std::string pattern;
    std::string text;
    int limit;
    TTexts pieces;
};

// A limit caps the number of pieces, 0 gives none and a negative limit means no limit. Empty text
// gives one empty piece. "." cuts "a.b" at all three characters, giving four empty pieces. Empty
// matches cut between characters without adding empty pieces at the ends, and captured groups are
// not inserted among the pieces.
const TSplitCase kSplits[] = {
    {"all", ",", "a,b,,c", kRegExpSplitNoLimit, {"a", "b", "", "c"}},
    {"limit_two", ",", "a,b,,c", 2, {"a", "b"}},
    {"limit_zero", ",", "a,b,,c", 0, {}},
    {"limit_negative", ",", "a,b,,c", -1, {"a", "b", "", "c"}},
    {"limit_exact", ",", "a,b", 2, {"a", "b"}},
    {"no_match", ";", "a,b", kRegExpSplitNoLimit, {"a,b"}},
    {"empty_text", ",", "", kRegExpSplitNoLimit, {""}},
    {"edges", ",", ",a,", kRegExpSplitNoLimit, {"", "a", ""}},
    {"dot_is_a_pattern", ".", "a.b", kRegExpSplitNoLimit, {"", "", "", ""}},
    {"escaped_dot", "\\.", "a.b", kRegExpSplitNoLimit, {"a", "b"}},
    {"blanks", " ", "a b c", 2, {"a", "b"}},
    {"runs", "\\s*,\\s*", "a , b,c", kRegExpSplitNoLimit, {"a", "b", "c"}},
    {"empty_pattern_gives_characters", "", "abc", kRegExpSplitNoLimit, {"a", "b", "c"}},
    {"empty_matches_give_characters", "x*", "abc", kRegExpSplitNoLimit, {"a", "b", "c"}},
    {"empty_or_separator", ",*", "a,b", kRegExpSplitNoLimit, {"a", "b"}},
    {"empty_pattern_empty_text", "", "", kRegExpSplitNoLimit, {""}},
    {"empty_pattern_limit", "", "abc", 2, {"a", "b"}},
    {"groups_not_inserted", "(,)", "a,b", kRegExpSplitNoLimit, {"a", "b"}},
    {"line_breaks", "\\r\\n|\\r|\\n", "a\r\nb\rc\nd", kRegExpSplitNoLimit, {"a", "b", "c", "d"}},
};

class RegExpSplits : public testing::TestWithParam<TSplitCase> {};

TEST_P(RegExpSplits, Pieces)
{
    const TSplitCase& c = GetParam();
    TJRegExp re(c.pattern);
    TTexts pieces{"stale"};
    // Split returns true when the search ran to the end, and replaces the stale entry rather than
    // appending to it.
    EXPECT_TRUE(re.Split(c.text, pieces, c.limit));
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(re.Input(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegExpSplits, testing::ValuesIn(kSplits),
                         [](const testing::TestParamInfo<TSplitCase>& info) { return info.param.name; });

TEST(RegExpSplit, LeavesTheMatchStateAlone)
{
    // Split records its text as Input but does not touch the state of the earlier Exec on "abcd".
    TJRegExp re("b(c)");
    ASSERT_TRUE(re.Exec("abcd"));
    TTexts pieces;
    EXPECT_TRUE(re.Split("xbcy", pieces));
    EXPECT_EQ(re.Input(), "xbcy");
    EXPECT_EQ(re.LastMatch(), "bc");
    EXPECT_EQ(re.LeftContext(), "a");
    EXPECT_EQ(re.RightContext(), "d");

    // The contexts come from the stored match rather than from Input, so changing Input does not
    // change RightContext.
    re.SetInput("something else");
    EXPECT_EQ(re.RightContext(), "d");
}

// ---- CP932 text -------------------------------------------------------------------------------------------------

TEST(RegExpCp932, NoMatchStartsInsideADoubleByteCharacter)
{
    struct TCase {
        const char* name;
        std::string pattern;
        std::string flags;
        std::string text;
        int index;
    };
    // Matches start only at character boundaries: pattern bytes equal to the second byte of a
    // double-byte character are skipped there, and a lone lead byte at the end or before a line
    // break does not join with what follows.
    const TCase cases[] = {
        {"backslash_second_byte", "\\\\", "", kHyo, -1},
        {"backslash_after_it", "\\\\", "", kHyo + "\\", 2},
        {"letter_second_byte", "A", "", kA, -1},
        {"letter_second_byte_ignore_case", "a", "i", kA + "xa", 3},
        {"pipe_second_byte", "\\|", "", kPo + "|", 2},
        {"class_second_byte", "[A-Z]", "", kA + kA + "Q", 4},
        {"word_second_byte", "\\w", "", kSo + kA + "_", 4},
        {"after_single_byte_kana", "A", "", "\xB1" "A", 1},
        {"lead_byte_at_end", "A", "", "\x83", -1},
        {"stray_lead_before_ascii", "\\n", "", "\x83\n", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJRegExp re(c.pattern, c.flags);
        EXPECT_EQ(re.Exec(c.text), c.index >= 0);
        EXPECT_EQ(re.MatchIndex(), c.index);
    }
}

TEST(RegExpCp932, EmptyMatchStepsOverWholeCharacters)
{
    // With global mode, "x*" steps over whole characters between its empty matches.
    TJRegExp re("x*", "g");
    TTexts matches;
    ASSERT_TRUE(re.Exec(kHyo + "a" + kJi, &matches));
    EXPECT_EQ(matches.size(), 4u);   // at 0, 2, 3 and 5: never between the two bytes of a character
    EXPECT_EQ(re.MatchIndex(), 5);

    // Two double-byte characters give empty matches at 0, 2 and 4, so "-" goes before, between and
    // after them.
    EXPECT_EQ(re.Replace(kHyo + kJi, "-"), "-" + kHyo + "-" + kJi + "-");

    TTexts pieces;
    TJRegExp empty("");
    // An empty pattern splits into whole characters, never into single bytes.
    ASSERT_TRUE(empty.Split(kHyo + "a" + kJi, pieces));
    EXPECT_EQ(pieces, (TTexts{kHyo, "a", kJi}));
}

TEST(RegExpCp932, PatternCharactersAreWholeCharacters)
{
    struct TCase {
        const char* name;
        std::string pattern;
        std::string flags;
        std::string text;
        int index;
        std::string match;
    };
    // The pattern reader takes each double-byte character as one unit, so second bytes equal to
    // "\", "|" or "[" are not metacharacters, a quantifier repeats the whole character, and
    // ignore-case leaves a second byte that is a letter alone. Source returns the pattern exactly
    // as given.
    const TCase cases[] = {
        {"backslash_second_byte", kHyo + kJi, "", "x" + kHyo + kJi, 1, kHyo + kJi},
        {"backslash_second_byte_at_end", kHyo, "", "ab" + kHyo, 2, kHyo},
        {"pipe_second_byte_is_not_alternation", kPo, "", "x" + kPo, 1, kPo},
        {"pipe_second_byte_no_partial", kPo, "", "\x83y|", -1, ""},
        {"bracket_second_byte", kZe + "x", "", kZe + "x", 0, kZe + "x"},
        {"quantified_character", kHyo + "+", "", "a" + kHyo + kHyo + kHyo + "b", 1, kHyo + kHyo + kHyo},
        {"quantified_letter_character", kA + "{2}", "", kA + kA + kA, 0, kA + kA},
        {"letter_second_byte_keeps_case", kA, "i", kDi + kA, 2, kA},
        {"escaped_character", "\\" + kHyo, "", kHyo, 0, kHyo},
        {"quoted_character", "\\Q" + kSo + "E\\E", "", "x" + kSo + "E", 1, kSo + "E"},
        {"class_member", "[" + kSo + "]", "", "ab" + kSo, 2, kSo},
        {"in_group_with_alternation", "(" + kSo + "|" + kPo + ")$", "", kHyo + kPo, 2, kPo},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJRegExp re(c.pattern, c.flags);
        EXPECT_TRUE(re.IsValid()) << re.ErrorMessage();
        EXPECT_EQ(re.Exec(c.text), c.index >= 0);
        EXPECT_EQ(re.MatchIndex(), c.index);
        EXPECT_EQ(re.LastMatch(), c.match);
        EXPECT_EQ(re.Source(), c.pattern);
    }
}

TEST(RegExpCp932, ClassesWithDoubleByteMembersMatchWholeCharacters)
{
    struct TCase {
        const char* name;
        std::string pattern;
        std::string flags;
        std::string text;
        int index;
        std::string match;
    };
    // A range from one double-byte character to another compares whole characters.
    const std::string hiragana = "[" + kHiraSmallA + "-" + kHiraN + "]";
    // A negated class consumes a whole double-byte character, not one byte, and a lead byte alone
    // is no member. A caret after the first member is literal, as is a leading "]". POSIX classes
    // and escapes can sit beside double-byte members. The wide range spans several lead-byte
    // values, and of its text only the character at 3 lies inside it.
    const TCase cases[] = {
        {"range_run", hiragana + "+", "", "ab" + kHiraA + kHiraI + kA + "x", 2, kHiraA + kHiraI},
        {"range_excludes_katakana", hiragana, "", kA + "x", -1, ""},
        {"negated_range_takes_whole_character", "[^" + kHiraSmallA + "-" + kHiraN + "]", "", kHiraA + kA, 2, kA},
        {"negated_range_run", "[^" + kHiraSmallA + "-" + kHiraN + "]+", "", kHiraA + kA + "x" + kHiraI, 2, kA + "x"},
        {"member_and_byte", "[" + kHyo + "a]", "", "x" + kJi + kHyo, 3, kHyo},
        {"member_and_byte_takes_byte", "[" + kHyo + "a]", "", "xa", 1, "a"},
        {"lead_byte_alone_is_no_member", "[" + kHyo + "]", "", "\x95\x41", -1, ""},
        {"negated_member", "[^" + kHyo + "]", "", kHyo + kJi, 2, kJi},
        {"backslash_second_byte_member", "[" + kSo + "]", "", "a" + kSo, 1, kSo},
        {"range_over_many_lead_bytes", "[" + kAa + "-" + kWan + "]", "", kA + "\xB1" + kJi, 3, kJi},
        {"letter_second_byte_keeps_case", "[" + kA + "]", "i", kDi + kA, 2, kA},
        {"negated_with_dash", "[^" + kHyo + "a-]", "", "-ab", 2, "b"},
        {"caret_member", "[" + kHyo + "^]", "", "x^", 1, "^"},
        {"posix_member", "[[:digit:]" + kHyo + "]+", "", "x1" + kHyo + "2", 1, "1" + kHyo + "2"},
        {"escaped_members", "[\\d\\]" + kHyo + "]+", "", "x]1" + kHyo, 1, "]1" + kHyo},
        {"leading_bracket_member", "[]" + kHyo + "]", "", "a]", 1, "]"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJRegExp re(c.pattern, c.flags);
        EXPECT_TRUE(re.IsValid()) << re.ErrorMessage();
        EXPECT_EQ(re.Exec(c.text), c.index >= 0);
        EXPECT_EQ(re.MatchIndex(), c.index);
        EXPECT_EQ(re.LastMatch(), c.match);
    }

    // A range from a byte to a double-byte character has no sensible meaning: the pattern is malformed.
    TJRegExp mixed("[a-" + kHyo + "]");
    EXPECT_FALSE(mixed.IsValid());
    // A range whose end comes before its start is rejected as well.
    TJRegExp backwards("[" + kHiraN + "-" + kHiraSmallA + "]");
    EXPECT_FALSE(backwards.IsValid());
}

TEST(RegExpCp932, TemplatesCopyDoubleByteCharactersWhole)
{
    // A template copies double-byte characters whole: a trailing backslash byte is not an escape,
    // and "\" before such a character escapes all of it.
    TJRegExp re("x", "g");
    EXPECT_EQ(re.Replace("axb", kHyo + kJi), "a" + kHyo + kJi + "b");
    EXPECT_EQ(re.Replace("axb", kSo + "$0"), "a" + kSo + "xb");
    EXPECT_EQ(re.Replace("axb", "\\" + kSo), "a" + kSo + "b");
}

TEST(RegExpCp932, SplitAtADoubleByteSeparator)
{
    // On "a", separator, "b", a character whose second byte is a backslash, and separator, the
    // text is cut only at the two separators, and the trailing one gives an empty last piece.
    TJRegExp re(kSo);
    TTexts pieces;
    ASSERT_TRUE(re.Split("a" + kSo + "b" + kHyo + kSo, pieces));
    EXPECT_EQ(pieces, (TTexts{"a", "b" + kHyo, ""}));
}

// ---- Copies, input and buffers ----------------------------------------------------------------------------------

TEST(RegExpState, AssignCopiesPatternModifiersAndState)
{
    // Assign copies source, modifiers, input and match state; afterwards the two objects change
    // independently.
    TJRegExp re("b(c)", "gi");
    ASSERT_TRUE(re.Exec("aBCd"));
    TJRegExp copy;
    copy.Assign(re);
    EXPECT_EQ(copy.Source(), "b(c)");
    EXPECT_EQ(copy.Flags(), "gi");
    EXPECT_EQ(copy.Input(), "aBCd");
    EXPECT_EQ(copy.LastParen(), "C");
    EXPECT_EQ(copy.RightContext(), "d");

    copy.SetSource("z");
    EXPECT_FALSE(copy.Exec("abc"));
    EXPECT_EQ(re.LastMatch(), "BC");
    EXPECT_TRUE(re.Exec("xbc"));
    EXPECT_EQ(re.MatchIndex(), 1);

    // The copy constructor takes the later state of the match "bc" on "xbc"; a move carries that
    // state over.
    TJRegExp constructed(re);
    EXPECT_EQ(constructed.LastMatch(), "bc");
    TJRegExp moved(std::move(constructed));
    EXPECT_EQ(moved.LeftContext(), "x");
    EXPECT_TRUE(moved.Exec("bc"));
    constructed = std::move(moved);
    EXPECT_EQ(constructed.LastMatch(), "bc");
    EXPECT_EQ(moved.Source(), "");
    EXPECT_TRUE(moved.Exec("abc"));   // left behind: an empty pattern, still usable
    EXPECT_EQ(moved.LastMatch(), "");
}

TEST(RegExpState, ExecOnItsOwnInput)
{
    TJRegExp re("b+");
    // The argument is the object's own stored Input, so Exec and Replace must work when the text
    // aliases the state they rewrite.
    re.SetInput("abbbc");
    ASSERT_TRUE(re.Exec(re.Input()));
    EXPECT_EQ(re.LastMatch(), "bbb");
    EXPECT_EQ(re.Replace(re.Input(), "-"), "a-c");
}

TEST(RegExpState, ModifierChangesRecompile)
{
    // Matching "B" on the second line needs both multiline and ignore-case, so each setter must
    // rebuild the compiled pattern before the next Exec.
    TJRegExp re("^b");
    EXPECT_FALSE(re.Exec("a\nB"));
    re.SetMultiline(true);
    EXPECT_FALSE(re.Exec("a\nB"));
    re.SetIgnoreCase(true);
    EXPECT_TRUE(re.Exec("a\nB"));
    re.SetMultiline(false);
    EXPECT_FALSE(re.Exec("a\nB"));
}

TEST(RegExpState, RepeatedMatchingOfShortTextsDoesNotAllocate)
{
    TJRegExp re("(\\w+)@(\\w+)", "g");
    TTexts matches;
    TTexts pieces;
    std::string replaced;
    replaced.reserve(64);
    // The first Exec and Split compile the pattern and grow the buffers, so the measured calls can
    // reuse them.
    ASSERT_TRUE(re.Exec("mail me@here now", &matches));   // warms the compiled pattern and the buffers
    ASSERT_TRUE(re.Split("mail me@here now", pieces));

    // The counter is reset before counting is switched on, so only the two measured calls are
    // counted.
    g_Allocations = 0;
    g_CountAllocations = true;
    bool matched = re.Exec("send to you@there");
    bool split = re.Split("you@there", pieces);
    // Counting stops before the checks, since the framework's own assertions may allocate.
    g_CountAllocations = false;

    EXPECT_TRUE(matched);
    EXPECT_TRUE(split);
    EXPECT_EQ(g_Allocations, 0);
    // Group 2 of the last match "you@there" shows that the measured Exec really matched.
    EXPECT_EQ(re.SubMatch(2), "there");
}

} // namespace
