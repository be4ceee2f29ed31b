// format_test.cpp - the format directive engine: every type with width, precision, "-", index and "*", and its
// failures.
#include "util/format.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

TFormatArg I(std::int32_t v) { return v; }
TFormatArg F(long double v) { return v; }
TFormatArg S(std::string v) { return v; }
TFormatArg P(std::uintptr_t v) { return TFormatPointer{v}; }

struct TCase {
    const char* format;
    std::vector<TFormatArg> args;
    std::string expected;
};

void Check(const std::vector<TCase>& cases)
{
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.format;
        } catch (const EFormatError& e) {
            ADD_FAILURE() << c.format << " failed: " << Cp932ToUtf8(e.what());
        }
    }
}

TEST(Format, PlainTextAndPercent)
{
    Check({
        {"", {}, ""},
        {"abc", {I(1)}, "abc"},  // surplus arguments are ignored
        {"100%%", {}, "100%"},
        {"%%d", {}, "%d"},
        {"a%%%db", {I(7)}, "a%7b"},
        {"\x82\xA0%s\x82\xA2", {S("x")}, "\x82\xA0x\x82\xA2"},
    });
}

TEST(Format, Integers)
{
    Check({
        {"%d", {I(0)}, "0"},
        {"%d", {I(-42)}, "-42"},
        {"%d", {I(std::numeric_limits<std::int32_t>::min())}, "-2147483648"},
        {"%5d|", {I(42)}, "   42|"},
        {"%-5d|", {I(42)}, "42   |"},
        {"%1d", {I(12345)}, "12345"},         // a width never cuts
        {"%.5d", {I(42)}, "00042"},
        {"%.5d", {I(-42)}, "-00042"},
        {"%8.5d|", {I(-42)}, "  -00042|"},
        {"%.0d", {I(0)}, "0"},
        {"%u", {I(-1)}, "4294967295"},
        {"%.3u", {I(7)}, "007"},
        {"%x", {I(255)}, "FF"},
        {"%x", {I(-1)}, "FFFFFFFF"},
        {"%.4x", {I(26)}, "001A"},
        {"%-6x|", {I(26)}, "1A    |"},
        {"%D %X %U", {I(1), I(10), I(2)}, "1 A 2"},  // type letters in either case
    });
}

TEST(Format, Floats)
{
    Check({
        {"%f", {F(3.14159L)}, "3.14"},
        {"%5.1f", {F(3.14159L)}, "  3.1"},
        {"%.0f", {F(2.5L)}, "3"},
        {"%.0f", {F(-2.5L)}, "-3"},
        {"%.1f", {F(0.25L)}, "0.3"},        // half away from zero on the decimal digits
        {"%.2f", {F(1.005)}, "1.00"},       // the double 1.005 is slightly less
        {"%.1f", {F(-0.04L)}, "0.0"},       // no sign on a shown zero
        {"%.3f", {F(-1.5L)}, "-1.500"},
        {"%.1f", {F(99.96L)}, "100.0"},
        {"%f", {F(1e20L)}, "100000000000000000000.00"},
        {"%.20f", {F(0.5L)}, "0.50000000000000000000"},
        {"%-8.2f|", {F(1.5L)}, "1.50    |"},
        {"%e", {F(1.5L)}, "1.50000000000000E+000"},
        {"%.3e", {F(1234.5L)}, "1.23E+003"},
        {"%.3e", {F(-0.000123456L)}, "-1.23E-004"},
        {"%.1e", {F(9.6L)}, "1E+001"},
        {"%.2e", {F(9.96L)}, "1.0E+001"},
        {"%e", {F(0.0L)}, "0.00000000000000E+000"},
        {"%.3e", {F(1e300L)}, "1.00E+300"},
        {"%.3e", {F(1e-4000L)}, "1.00E-4000"},
        {"%.30e", {F(1.0L)}, "1.00000000000000000E+000"},  // at most 18 significant digits
        {"%g", {F(2.0L)}, "2"},
        {"%g", {F(0.1L)}, "0.1"},
        {"%g", {F(1234567.125L)}, "1234567.125"},
        {"%g", {F(0.0001L)}, "0.0001"},
        {"%g", {F(0.00005L)}, "5E-5"},
        {"%g", {F(1e21L)}, "1E21"},
        {"%g", {F(-1.5e-7L)}, "-1.5E-7"},
        {"%.3g", {F(1234.5L)}, "1.23E3"},
        {"%.3g", {F(123.45L)}, "123"},
        {"%.2g", {F(0.125L)}, "0.13"},
        {"%8g|", {F(1.25L)}, "    1.25|"},
        {"%n", {F(1234567.891L)}, "1,234,567.89"},
        {"%.0n", {F(-999999.5L)}, "-1,000,000"},
        {"%n", {F(123.0L)}, "123.00"},
        {"%.1n", {F(1000.0L)}, "1,000.0"},
        {"%m", {F(1234.5L)}, "1,234.50"},
        {"%.0m", {F(-1234.5L)}, "-1,235"},
        {"%12m|", {F(-1234.5L)}, "   -1,234.50|"},
        {"%f|%e|%g", {F(NAN), F(INFINITY), F(-INFINITY)}, "NaN|infinity|-infinity"},
        {"%10f|", {F(INFINITY)}, "  infinity|"},
    });
}

TEST(Format, StringsAndPointers)
{
    Check({
        {"%s", {S("")}, ""},
        {"%s", {S("hello")}, "hello"},
        {"[%7s]", {S("abc")}, "[    abc]"},
        {"[%-7s]", {S("abc")}, "[abc    ]"},
        {"%.2s", {S("abcdef")}, "ab"},
        {"%.10s", {S("abc")}, "abc"},
        {"[%5.2s]", {S("abcdef")}, "[   ab]"},
        {"%.3s", {S("a\x82\xA0\x82\xA2")}, "a\x82\xA0"},
        {"%.2s", {S("a\x82\xA0")}, "a"},         // a double-byte character is not split
        {"%.1s", {S("\x82\xA0")}, ""},
        {"%p", {P(0x1A2B)}, "00001A2B"},
        {"%p", {P(0xDEADBEEF)}, "DEADBEEF"},
        {"[%10p]", {P(1)}, "[  00000001]"},
    });
}

TEST(Format, IndexesAndStars)
{
    Check({
        {"%d-%s", {I(5), S("x")}, "5-x"},
        {"%1:s %0:s", {S("a"), S("b")}, "b a"},
        {"%1:s %s", {S("a"), S("b"), S("c")}, "b c"},    // continues after the indexed argument
        {"%s %0:s %s", {S("a"), S("b")}, "a a b"},
        {"%0:-4d|", {I(7)}, "7   |"},
        {"%0:4d|", {I(7)}, "   7|"},
        {"%*d|", {I(5), I(42)}, "   42|"},
        {"%-*d|", {I(5), I(42)}, "42   |"},
        {"%*d|", {I(-5), I(42)}, "42   |"},          // a negative width from "*" pads on the right
        {"%.*f", {I(3), F(2.0L)}, "2.000"},
        {"%*.*f|", {I(8), I(1), F(2.25L)}, "     2.3|"},
        {"%.*f", {I(-1), F(2.0L)}, "2.00"},           // a negative precision means none
        {"%*:s", {I(2), S("a"), S("b")}, "b"},
        {"%.f", {F(2.5L)}, "3"},                      // "." alone is precision 0
    });
}

TEST(Format, HugeWidthsAreCapped)
{
    std::string wide = FormatText("%999999999d", std::vector<TFormatArg>{I(1)});
    EXPECT_EQ(wide.size(), static_cast<size_t>(kMaxFormatWidth));
    EXPECT_EQ(wide.back(), '1');
    std::string zeros = FormatText("%.999999999d", std::vector<TFormatArg>{I(1)});
    EXPECT_EQ(zeros.size(), static_cast<size_t>(kMaxFormatWidth));
    std::string decimals = FormatText("%.999999999f", std::vector<TFormatArg>{F(1.5L)});
    EXPECT_EQ(decimals.size(), static_cast<size_t>(kMaxFormatWidth) + 2);
    EXPECT_EQ(decimals.substr(0, 4), "1.50");
    std::string starred = FormatText("%*s", std::vector<TFormatArg>{I(std::numeric_limits<std::int32_t>::min()), S("x")});
    EXPECT_EQ(starred.size(), static_cast<size_t>(kMaxFormatWidth));
    EXPECT_EQ(starred.front(), 'x');
}

struct TFailure {
    const char* format;
    std::vector<TFormatArg> args;
    EFormatError::TKind kind;
    std::string directive;
};

const char kInvalidText[] = "書式文字列 '%s' は正しくないか引数の型と一致しません";
const char kMissingText[] = "書式文字列 '%s' の引数が見つかりません";

TEST(Format, Failures)
{
    const TFailure cases[] = {
        {"%d", {F(1.5L)}, EFormatError::fekInvalid, "%d"},
        {"x%5.1d", {S("1")}, EFormatError::fekInvalid, "%5.1d"},
        {"%s", {I(1)}, EFormatError::fekInvalid, "%s"},
        {"%f", {I(5)}, EFormatError::fekInvalid, "%f"},
        {"%x", {P(1)}, EFormatError::fekInvalid, "%x"},
        {"%p", {I(1)}, EFormatError::fekInvalid, "%p"},
        {"%*d", {F(5.0L), I(1)}, EFormatError::fekInvalid, "%*d"},
        {"%y", {I(1)}, EFormatError::fekInvalid, "%y"},
        {"abc%", {}, EFormatError::fekInvalid, "%"},
        {"%-5", {I(1)}, EFormatError::fekInvalid, "%-5"},
        {"%5-d", {I(1)}, EFormatError::fekInvalid, "%5-"},
        {"%:d", {I(1)}, EFormatError::fekInvalid, "%:"},
        {"%\x82\xA0", {I(1)}, EFormatError::fekInvalid, "%\x82\xA0"},
        {"%d", {}, EFormatError::fekMissing, "%d"},
        {"%d %d", {I(1)}, EFormatError::fekMissing, "%d"},
        {"%2:d", {I(1), I(2)}, EFormatError::fekMissing, "%2:d"},
        {"%999999999999:d", {I(1)}, EFormatError::fekMissing, "%999999999999:d"},
        {"%*d", {I(5)}, EFormatError::fekMissing, "%*d"},
        {"%*:d", {I(-1)}, EFormatError::fekInvalid, "%*:d"},
    };
    for (const auto& c : cases) {
        try {
            std::string out = FormatText(c.format, c.args);
            ADD_FAILURE() << c.format << " gave " << out;
        } catch (const EFormatError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.format;
            EXPECT_EQ(e.Directive(), c.directive) << c.format;
            std::string text = c.kind == EFormatError::fekInvalid ? kInvalidText : kMissingText;
            text.replace(text.find("%s"), 2, Cp932ToUtf8(c.directive));
            EXPECT_EQ(e.what(), Utf8ToCp932(text)) << c.format;
        }
    }
}

} // namespace
