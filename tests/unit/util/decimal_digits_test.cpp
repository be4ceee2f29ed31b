// decimal_digits_test.cpp - digit extraction, half-away rounding with carries, and the general 15-digit format.
#include "util/decimal_digits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

std::string Digits(const TDecimalDigits& d) { return std::string(d.digits, static_cast<size_t>(d.count)); }

TEST(DecimalDigits, Extraction)
{
    struct {
        long double value;
        int significant;
        std::string digits;
        int point;
    } const cases[] = {
        {0.0L, 18, "", 0},
        {1.0L, 18, "1", 1},
        {-123.25L, 18, "12325", 3},
        {0.001L, 18, "1", -2},
        {2.0L / 3.0L, 5, "66667", 0},
        {999.95L, 3, "1", 4},  // correct rounding carries into a new digit
        {1e300L, 18, "1", 301},
    };
    for (const auto& c : cases) {
        TDecimalDigits d = ToDecimalDigits(c.value, c.significant);
        EXPECT_EQ(Digits(d), c.digits) << static_cast<double>(c.value);
        EXPECT_EQ(d.point, c.point) << static_cast<double>(c.value);
    }
    EXPECT_TRUE(ToDecimalDigits(-0.0L).negative);
}

TEST(DecimalDigits, RoundingHalfAwayFromZero)
{
    struct {
        long double value;
        int keep;
        std::string digits;
        int point;
    } const cases[] = {
        {0.125L, 2, "13", 0},
        {0.125L, 1, "1", 0},
        {0.0125L, 0, "", 0},     // nothing kept and below one half of the first place
        {0.05L, 0, "1", 0},      // exactly one half of the first place rounds away: 0.1
        {0.05L, -1, "", 0},
        {9.995L, 3, "1", 2},     // 9.995 is just below in binary, but 18 digits say ...5000: carry to 10.0
        {99.96L, 3, "1", 3},
        {123.0L, 10, "123", 3},  // keeping more than there is changes nothing
        {1.2999L, 2, "13", 1},
    };
    for (const auto& c : cases) {
        TDecimalDigits d = ToDecimalDigits(c.value);
        RoundToSignificant(d, c.keep);
        EXPECT_EQ(Digits(d), c.digits) << static_cast<double>(c.value) << " keep " << c.keep;
        EXPECT_EQ(d.point, c.point) << static_cast<double>(c.value) << " keep " << c.keep;
    }
}

TEST(DecimalDigits, GeneralFormat)
{
    struct {
        double value;
        std::string text;
    } const cases[] = {
        {2.0, "2"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00005, "5E-5"},
        {1e21, "1E21"},
        {1.5e-7, "1.5E-7"},
        {-0.0, "0"},
        {100.0, "100"},
        {-12.5, "-12.5"},
        {1.0 / 3.0, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},
        {0.1 + 0.2, "0.3"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {NAN, "NaN"},
        {INFINITY, "infinity"},
        {-INFINITY, "-infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGeneral15(c.value), c.text) << c.value;
}

} // namespace
