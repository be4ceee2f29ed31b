// format_float_test.cpp - picture formatting: placeholders, rounding, grouping, sections, exponents and literals.
#include "util/format_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct TCase {
    std::string picture;
    double value;
    std::string expected;
};

void Check(std::initializer_list<TCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloatPicture(c.picture, c.value), c.expected) << "'" << c.picture << "' " << c.value;
}

TEST(FormatFloat, EmptyPictureIsTheGeneralFormat)
{
    Check({
        {"", 2.0, "2"},
        {"", -1.5, "-1.5"},
        {"", 0.1, "0.1"},
        {"", 0.00005, "5E-5"},
        {"", 1e21, "1E21"},
        {"", 0.0, "0"},
    });
}

TEST(FormatFloat, DigitPlaceholders)
{
    Check({
        {"0", 0.0, "0"},
        {"0", 1.5, "2"},
        {"0", 2.5, "3"},            // half away from zero
        {"0", -2.5, "-3"},
        {"0", 0.4, "0"},
        {"0", -0.4, "0"},           // a shown zero carries no sign
        {"0.00", 0.125, "0.13"},
        {"0.00", -0.125, "-0.13"},
        {"0.00", 1.005, "1.00"},    // 1.005 is slightly less in binary
        {"0.00", 99.999, "100.00"},
        {"00000", 42.0, "00042"},
        {"#####", 42.0, "42"},
        {"#", 0.0, ""},             // nothing but optional digits, and no digit to show
        {"#.##", 0.5, ".5"},
        {"0.##", 1.0, "1"},         // no decimal point without decimals
        {"0.##", 1.5, "1.5"},
        {"0.0#", 1.0, "1.0"},
        {"0.0#", 1.257, "1.26"},
        {"#.00", 0.5, ".50"},
        {".00", 12.345, "12.35"},   // without integer placeholders the integer digits stand before the point
        {"00-00", 1234.0, "12-34"},
        {"0-0", 12345.0, "1234-5"}, // surplus integer digits go to the first placeholder
        {"0", 1e20, "100000000000000000000"},
        {"0.000000000000000000000", 0.1, "0.100000000000000006000"},  // at most 18 significant digits
    });
}

TEST(FormatFloat, ThousandsSeparators)
{
    Check({
        {"#,##0", 1234567.0, "1,234,567"},
        {"#,##0", 12.0, "12"},
        {"#,##0", 0.0, "0"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,#", 1000.0, "1,000"},
        {"0,000", 5.0, "0,005"},
        {"0.00,", 1234.5, "1,234.50"},  // a "," anywhere asks for grouping
        {"#,##0", 1e20, "100,000,000,000,000,000,000"},
        {"$#,##0.00", -5.0, "-$5.00"},
    });
}

TEST(FormatFloat, Scientific)
{
    Check({
        {"0.00E+00", 1234.0, "1.23E+03"},
        {"0.00E+00", -1234.0, "-1.23E+03"},
        {"0.00E-00", 1234.0, "1.23E03"},
        {"0.00E-00", 0.001234, "1.23E-03"},
        {"0.00e+0", 1234.0, "1.23e+3"},
        {"00.0E+0", 1234.0, "12.3E+2"},
        {"0.0E+000", 0.0, "0.0E+000"},
        {"0.0E+0", 9.96, "1.0E+1"},
        {"0.##E+00", 1e-300, "1E-300"},
        {"#,##0.0E+0", 1234567.0, "1234.6E+3"},  // every integer placeholder gets a digit; no grouping
        {"0.0E+0 'x'0", 5.0, "5.0E+0 x0"},    // what follows the exponent is copied
        {"0E", 5.0, "5E"},                    // "E" without sign and "0" is plain text
        {"0E+", 5.0, "5E+"},
    });
}

TEST(FormatFloat, LiteralText)
{
    Check({
        {"'#'0", 5.0, "#5"},
        {"\"Total: \"0.00", 3.0, "Total: 3.00"},
        {"0' pcs'", 3.0, "3 pcs"},
        {"'x'0", -3.0, "-x3"},
        {"0%", 50.0, "50%"},
        {"'unterminated 0", 5.0, "unterminated 0"},
        {"0\x83\x45+0", 12.0, "1\x83\x45+2"},  // a trail byte "E" is part of its character, not an exponent
        {"\x82\xA0 0", 7.0, "\x82\xA0 7"},
    });
}

TEST(FormatFloat, Sections)
{
    Check({
        {"0.00;(0.00);zero", 1.5, "1.50"},
        {"0.00;(0.00);zero", -1.5, "(1.50)"},
        {"0.00;(0.00);zero", 0.0, "zero"},
        {"0.00;(0.00);zero", -0.001, "zero"},  // rounds to zero
        {"0.00;(0.00);zero", 0.001, "zero"},
        {"0.00;;zero", -1.5, "-1.50"},         // an empty negative section means the first one
        {"0.00;(0.00)", 0.0, "0.00"},
        {"0;(0)", -0.4, "0"},
        {"0.00;(0)", -0.4, "0.00"},
        {";x", 5.0, "5"},                      // an empty first section gives the general format
        {";x", -5.0, "x"},
        {"'a;b'0;x", -1.0, "x"},               // ";" inside quotes does not split
        {"'a;b'0;x", 1.0, "a;b1"},
        {"0;1;2;3", 0.0, "2"},
    });
}

TEST(FormatFloat, NonFiniteValues)
{
    Check({
        {"0.00", NAN, "NaN"},
        {"0.00", INFINITY, "infinity"},
        {"0.00;(0.00)", -INFINITY, "-infinity"},
        {"", NAN, "NaN"},
    });
}

TEST(FormatFloat, LongPicturesStayLinear)
{
    std::string picture = "0." + std::string(20000, '0');
    std::string out = FormatFloatPicture(picture, 1.5);
    ASSERT_EQ(out.size(), picture.size());
    EXPECT_EQ(out.substr(0, 4), "1.50");
    EXPECT_EQ(FormatFloatPicture(std::string(20000, '#') + "0", 7.0), "7");
}

} // namespace
