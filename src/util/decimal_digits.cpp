// decimal_digits.cpp - decimal digits of floating-point values, half-away rounding and the general format.
#include "util/decimal_digits.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLowestFixedPoint = -3;  // 0.0001 is 0.1 x 10^-3, the smallest magnitude shown in fixed notation
constexpr int kDigitsBuffer = 64;      // "-d.<17 digits>e-NNNN" fits with room to spare

// A 16-byte buffer holds any int, whose longest text, "-2147483648", is 11 characters.
void AppendInt(std::string& out, int value)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

} // namespace

// Prints the value with %Le and significant - 1 decimals. It gathers the digits before 'e',
// passing over the point, and sets point to the printed exponent + 1. For example, 0.125 prints as
// "1.25000000000000000e-01", which gives digits "125" and point 0.
TDecimalDigits ToDecimalDigits(long double value, int significant)
{
    if (significant < 1)
        significant = 1;
    if (significant > kMaxSignificantDigits)
        significant = kMaxSignificantDigits;
    TDecimalDigits d;
    // signbit, not value < 0, so that -0.0 keeps its sign.
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    char buf[kDigitsBuffer];
    int len = std::snprintf(buf, sizeof buf, "%.*Le", significant - 1, std::fabs(value));
    // A print that fails or does not fit leaves the record as a zero.
    if (len <= 0 || len >= kDigitsBuffer)
        return d;
    int i = 0;
    for (; i < len && buf[i] != 'e'; ++i)
        if (buf[i] >= '0' && buf[i] <= '9' && d.count < kMaxSignificantDigits)
            d.digits[d.count++] = buf[i];
    d.point = (i < len ? std::atoi(buf + i + 1) : 0) + 1;
    // Trimming trailing zeros keeps the invariant; a value whose digits all trim away becomes the
    // zero record with point 0.
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    if (d.count == 0)
        d.point = 0;
    return d;
}

// keep counts from the first significant digit. For example, "125" with point 0 and keep 2 looks
// at '5', rounds up and gives "13" (0.13). keep 0 turns 0.6 into "1" with point 1, and 0.4 into
// zero.
void RoundToSignificant(TDecimalDigits& d, int keep)
{
    if (keep >= d.count)
        return;
    if (keep < 0 || (keep == 0 && d.digits[0] < '5')) {
        d.count = 0;
        d.point = 0;
        return;
    }
    if (keep == 0) {
        d.digits[0] = '1';
        d.count = 1;
        d.point += 1;
        return;
    }
    bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (up) {
        int i = keep - 1;
        // The carry turns trailing 9s into 0s. For 99.96 ("9996", point 2) with keep 3, every kept
        // digit is 9, so the result is "1" with point 3, which is 100.
        while (i >= 0 && d.digits[i] == '9')
            d.digits[i--] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits[0] = '1';
            d.count = 1;
            d.point += 1;
        }
    }
    // Zeros produced by rounding are trimmed: "195" kept to 2 becomes "20", then "2".
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
}

void AppendFixed(std::string& out, const TDecimalDigits& d, int decimals, bool grouping)
{
    // A point of zero or less means no integer digits, so a single "0" is written.
    int int_digits = d.IsZero() ? 0 : d.point;
    if (int_digits <= 0) {
        out += '0';
    } else {
        out.reserve(out.size() + static_cast<size_t>(int_digits + int_digits / 3 + decimals + 2));
        for (int i = 0; i < int_digits; ++i) {
            out += d.At(i);
            // left counts the integer digits still to come, and a comma follows when it is a
            // positive multiple of 3: 1234567 gives "1,234,567".
            int left = int_digits - 1 - i;
            if (grouping && left > 0 && left % 3 == 0)
                out += ',';
        }
    }
    if (decimals > 0) {
        out += '.';
        // Decimal digits start at position point, and At gives '0' outside the held digits. So
        // 0.05 ("5", point -1) with 3 decimals reads At(-1), At(0) and At(1) and gives "0.050".
        int first = d.IsZero() ? 0 : d.point;
        for (int j = 0; j < decimals; ++j)
            out += d.IsZero() ? '0' : d.At(first + j);
    }
}

void AppendGeneral(std::string& out, const TDecimalDigits& d, int precision)
{
    if (d.IsZero()) {
        out += '0';
        return;
    }
    if (d.negative)
        out += '-';
    // 0.00005 has point -4, below kLowestFixedPoint, and prints as "5E-5". 1e21 has point 22,
    // above 15, and prints as "1E21". 0.0001 has point -3 and stays fixed.
    if (d.point > precision || d.point < kLowestFixedPoint) {
        out += d.digits[0];
        if (d.count > 1) {
            out += '.';
            out.append(d.digits + 1, static_cast<size_t>(d.count - 1));
        }
        out += 'E';
        AppendInt(out, d.point - 1);
    } else if (d.point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-d.point), '0');
        out.append(d.digits, static_cast<size_t>(d.count));
    } else if (d.point >= d.count) {
        out.append(d.digits, static_cast<size_t>(d.count));
        out.append(static_cast<size_t>(d.point - d.count), '0');
    } else {
        out.append(d.digits, static_cast<size_t>(d.point));
        out += '.';
        out.append(d.digits + d.point, static_cast<size_t>(d.count - d.point));
    }
}

std::string FormatGeneral15(double value)
{
    if (const char* text = NonFiniteText(value))
        return text;
    std::string out;
    // ToDecimalDigits rounds straight to 15 significant digits, so no RoundToSignificant pass is
    // needed.
    AppendGeneral(out, ToDecimalDigits(value, kGeneralPrecision), kGeneralPrecision);
    return out;
}

const char* NonFiniteText(long double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-infinity" : "infinity";
    return nullptr;
}
