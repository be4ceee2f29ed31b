// decimal_digits.h - the decimal digits of a floating-point value, rounding on them, and the general number format.
//
// Every number formatter of this library starts from a TDecimalDigits: the value's significant decimal digits, at
// most kMaxSignificantDigits of them (what an extended-precision float can honestly carry), and the position of
// the decimal point. The record lives on the stack and holds no pointers, so formatting a number allocates nothing
// until the text is written into the caller's string.
//
// Invariants: digits[0 .. count) are ASCII digits with no trailing "0"; count is 0 exactly when the value is zero,
// and then point is 0; otherwise digits[0] is not "0" and value = 0.d1 d2 d3 ... x 10^point. The sign is kept
// apart in negative (also for a zero, so that a caller can tell -0.0; formatters print no sign for a zero).
//
// Shown digits are rounded half away from zero on the decimal digits (RoundToSignificant, RoundToDecimals), which
// is what users of fixed, scientific and picture formats expect: 0.125 shown with two decimals is "0.13".
// ToDecimalDigits itself rounds correctly from the binary value.
#pragma once

#include <string>

constexpr int kMaxSignificantDigits = 18;
constexpr int kGeneralPrecision = 15;

struct TDecimalDigits {
    bool negative = false;
    int point = 0;
    int count = 0;
    char digits[kMaxSignificantDigits] = {};

    bool IsZero() const { return count == 0; }
    // The digit at position i counted from the first significant digit; "0" outside the held digits.
    char At(int i) const { return i >= 0 && i < count ? digits[i] : '0'; }
};

// The digits of a finite value, correctly rounded to significant digits (clamped to 1 .. kMaxSignificantDigits).
TDecimalDigits ToDecimalDigits(long double value, int significant = kMaxSignificantDigits);

// Keeps the first keep digits, rounding half away from zero; keep <= 0 rounds to the first digit's power of ten
// or to zero. A carry out of the first digit moves the point ("99.96" to one decimal is "100.0").
void RoundToSignificant(TDecimalDigits& d, int keep);

// Rounds so that no digit remains after the given number of decimals.
inline void RoundToDecimals(TDecimalDigits& d, int decimals) { RoundToSignificant(d, d.point + decimals); }

// Appends the integer part (at least "0"), with "," between groups of three digits when grouping is set, then "."
// and exactly decimals digits when decimals > 0. The sign is the caller's business.
void AppendFixed(std::string& out, const TDecimalDigits& d, int decimals, bool grouping);

// Appends the general format of already rounded digits: fixed notation when the integer part has at most
// precision digits and the magnitude is at least 0.0001, otherwise mantissa, "E", exponent ("-" only for a
// negative exponent, no leading zeros); no trailing zeros, no trailing point; "-" for a negative non-zero value.
void AppendGeneral(std::string& out, const TDecimalDigits& d, int precision);

// The engine's general number format with 15 significant digits, as String(x) shows a double: 2.0 is "2", 0.00005
// is "5E-5", 1e21 is "1E21". NaN gives "NaN" and the infinities "infinity" and "-infinity".
std::string FormatGeneral15(double value);

// The text of a NaN or an infinity in the engine's spelling, or nullptr for a finite value.
const char* NonFiniteText(long double value);
