// format_float.cpp - picture formatting of numbers: sections, digit placeholders, grouping, exponents, literals.
#include "util/format_float.h"

#include "text/cp932.h"
#include "util/decimal_digits.h"

#include <cmath>

namespace {

// The section slots are filled from the picture left to right between ';'. Slot 0 also serves
// every value whose own section is missing or empty.
constexpr int kSectionCount = 3;  // positive, negative, zero
constexpr int kNegativeSection = 1;
constexpr int kZeroSection = 2;

enum TTokenKind { tkLiteral, tkZero, tkHash, tkPoint, tkComma, tkExponent };

// One lexical unit of a section. The exp_ fields matter only for tkExponent. text is what Emit
// copies for a literal, and for every token after the exponent.
struct TToken {
    TTokenKind kind = tkLiteral;
    std::string_view text;   // what a literal writes; the placeholder's own text otherwise
    char exp_letter = 'E';
    bool exp_always_sign = false;
    int exp_digits = 0;
};

// Needs pos inside s. "E+0" and "e-00" qualify. A bare "E", "E+" or "E+#" does not, and falls
// through to a one-byte literal.
bool IsExponentAt(std::string_view s, size_t pos)
{
    return (s[pos] == 'E' || s[pos] == 'e') && pos + 2 < s.size() && (s[pos + 1] == '+' || s[pos + 1] == '-') &&
           s[pos + 2] == '0';
}

// Reads the token at pos and moves pos past it, so every caller's loop makes progress. A quote
// opens literal text up to the same quote character; without a closing quote, the rest of the
// section is literal.
TToken NextToken(std::string_view s, size_t& pos)
{
    TToken t;
    char c = s[pos];
    switch (c) {
    case '0': t.kind = tkZero; break;
    case '#': t.kind = tkHash; break;
    case '.': t.kind = tkPoint; break;
    case ',': t.kind = tkComma; break;
    case '\'':
    case '"': {
        size_t close = s.find(c, pos + 1);
        size_t end = close == std::string_view::npos ? s.size() : close;
        t.text = s.substr(pos + 1, end - pos - 1);
        pos = close == std::string_view::npos ? s.size() : close + 1;
        return t;
    }
    default:
        // exp_digits counts the run of zeros, which is at least one because IsExponentAt required
        // it: "E+000" gives three.
        if (IsExponentAt(s, pos)) {
            size_t start = pos;
            t.kind = tkExponent;
            t.exp_letter = c;
            t.exp_always_sign = s[pos + 1] == '+';
            pos += 2;
            while (pos < s.size() && s[pos] == '0') {
                ++t.exp_digits;
                ++pos;
            }
            t.text = s.substr(start, pos - start);
            return t;
        }
        // A double-byte character is taken whole because its second byte may be 'E' or 'e', and
        // must not be read as the start of an exponent.
        if (Cp932CharSize(s, pos) == 2) {
            t.text = s.substr(pos, 2);
            pos += 2;
            return t;
        }
        break;
    }
    t.text = s.substr(pos, 1);
    ++pos;
    return t;
}

// What a section asks for, gathered in a first pass over its tokens.
struct TLayout {
    int int_count = 0;        // "0"/"#" before the decimal point
    int int_first_zero = -1;  // index of the first "0" among them
    int dec_count = 0;        // "0"/"#" after the decimal point
    int dec_last_zero = -1;   // index of the last "0" among them
    bool grouping = false;
    bool scientific = false;
    TToken exponent;
};

// Example: "#,##0.0#" gives int_count 4, int_first_zero 3, dec_count 2, dec_last_zero 0 and
// grouping.
TLayout Analyse(std::string_view section)
{
    TLayout layout;
    bool after_point = false;
    size_t pos = 0;
    while (pos < section.size()) {
        TToken t = NextToken(section, pos);
        switch (t.kind) {
        case tkZero:
        case tkHash:
            if (after_point) {
                if (t.kind == tkZero)
                    layout.dec_last_zero = layout.dec_count;
                ++layout.dec_count;
            } else {
                if (t.kind == tkZero && layout.int_first_zero < 0)
                    layout.int_first_zero = layout.int_count;
                ++layout.int_count;
            }
            break;
        case tkPoint: after_point = true; break;
        case tkComma: layout.grouping = true; break;
        case tkExponent:
            layout.scientific = true;
            layout.exponent = t;
            return layout;  // everything after the exponent is literal
        case tkLiteral: break;
        }
    }
    return layout;
}

// The rounded digits a section shows; in scientific form the point sits after the integer placeholders and the
// exponent is returned apart.
struct TShown {
    TDecimalDigits digits;
    int exponent = 0;
};

// In scientific form the digits are rounded over all placeholders together, and the exponent moves
// the point to just after the integer placeholders. 1234.5 under "0.00E+00" rounds to 123 with
// four integer digits, so the exponent is 4 - 1 = 3 and the output reads 1.23E+03.
TShown ComputeDigits(const TLayout& layout, long double magnitude)
{
    TShown shown;
    shown.digits = ToDecimalDigits(magnitude);
    TDecimalDigits& d = shown.digits;
    if (layout.scientific) {
        int total = layout.int_count + layout.dec_count;
        // A picture with no placeholders still keeps one significant digit.
        RoundToSignificant(d, total > 0 ? total : 1);
        // A zero keeps exponent 0 and its point as it was.
        if (!d.IsZero()) {
            shown.exponent = d.point - layout.int_count;
            d.point = layout.int_count;
        }
    } else {
        // Fixed form rounds at the last decimal placeholder, '#' or '0' alike; Emit decides which
        // of those decimals are written.
        RoundToDecimals(d, layout.dec_count);
    }
    return shown;
}

// The token decides the sign: exponent -5 under "E+000" gives "E-005", and exponent 3 under "e-0"
// gives "e3".
void AppendExponent(std::string& out, const TToken& t, int exponent)
{
    out += t.exp_letter;
    if (exponent < 0)
        out += '-';
    else if (t.exp_always_sign)
        out += '+';
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (t.exp_digits > static_cast<int>(digits.size()))
        out.append(static_cast<size_t>(t.exp_digits) - digits.size(), '0');
    out += digits;
}

// Writes the section token by token, placing the already rounded digits into the placeholders;
// minus puts a '-' before everything, literals included.
void Emit(std::string& out, std::string_view section, const TLayout& layout, const TShown& shown, bool minus)
{
    const TDecimalDigits& d = shown.digits;
    const int placeholders = layout.int_count;
    // int_len is the number of integer digits the value has. A zero, or a value whose point is at
    // or before its first digit, has none, so only '0' placeholders write integer digits.
    const int int_len = d.IsZero() || d.point < 0 ? 0 : d.point;
    // min_int counts the placeholders from the first '0' up to the decimal point, and each of them
    // must show a digit. "#,##0" has four placeholders with the first zero at index 3, so at least
    // one digit is written.
    const int min_int = layout.int_first_zero < 0 ? 0 : placeholders - layout.int_first_zero;
    const int padded_len = int_len > min_int ? int_len : min_int;
    const bool grouping = layout.grouping && !layout.scientific;
    // Decimals are written up to the last '0' placeholder, and beyond it up to the last '#' whose
    // digit is not zero. 1.25 under "0.0##" rounds to 1.250 and shows two decimals: "1.25".
    int shown_dec = layout.dec_last_zero + 1;
    for (int j = layout.dec_count - 1; j >= shown_dec; --j) {
        if (d.At(d.point + j) != '0') {
            shown_dec = j + 1;
            break;
        }
    }

    // r counts the integer digits to the right of the one written.
    auto put_int_digit = [&](int r) {
        // Digits the number lacks on the left come out as '0' padding. A comma follows each digit
        // that has a multiple of three digits to its right, so 1234567 becomes 1,234,567.
        int from_left = padded_len - 1 - r;
        int padding = padded_len - int_len;
        out += from_left < padding ? '0' : d.At(from_left - padding);
        if (grouping && r > 0 && r % 3 == 0)
            out += ',';
    };

    if (minus)
        out += '-';
    int k = 0;
    int j = 0;
    bool after_point = false;
    bool after_exponent = false;
    size_t pos = 0;
    while (pos < section.size()) {
        TToken t = NextToken(section, pos);
        // After the exponent, placeholders and points are also copied as their own text.
        if (after_exponent) {
            out += t.text;
            continue;
        }
        switch (t.kind) {
        case tkZero:
        case tkHash:
            if (after_point) {
                if (j < shown_dec)
                    out += d.At(d.point + j);
                ++j;
            } else {
                // The k-th integer placeholder from the left stands for the digit with r_lo digits
                // to its right. The first one also takes every digit beyond the placeholders, so
                // 12345 under "0" is written whole. Positions at or above padded_len write
                // nothing, which is how a leading '#' stays empty.
                int r_lo = placeholders - 1 - k;
                int r_hi = k == 0 && padded_len - 1 > r_lo ? padded_len - 1 : r_lo;
                for (int r = r_hi; r >= r_lo; --r)
                    if (r < padded_len)
                        put_int_digit(r);
                ++k;
            }
            break;
        case tkPoint:
            // Only the first point is the decimal point; a later one is copied as text.
            if (after_point) {
                out += t.text;
                break;
            }
            after_point = true;
            // With no integer placeholders, as in ".00", the integer digits are written where the
            // point stands: 12.5 gives "12.50" and 0.5 gives ".50".
            if (placeholders == 0)
                for (int r = padded_len - 1; r >= 0; --r)
                    put_int_digit(r);
            if (shown_dec > 0)
                out += '.';
            break;
        // A comma writes nothing here; Analyse decided on grouping, and put_int_digit does it.
        case tkComma: break;
        case tkExponent:
            AppendExponent(out, t, shown.exponent);
            after_exponent = true;
            break;
        case tkLiteral: out += t.text; break;
        }
    }
}

} // namespace

std::string FormatFloatPicture(std::string_view picture, double value)
{
    if (const char* text = NonFiniteText(value))
        return text;

    // Text after a third ';' is ignored, and a picture without ';' gives a single section.
    std::string_view sections[kSectionCount];
    int count = 0;
    size_t begin = 0;
    size_t pos = 0;
    while (count < kSectionCount) {
        if (pos >= picture.size() || picture[pos] == ';') {
            sections[count++] = picture.substr(begin, pos - begin);
            if (pos >= picture.size())
                break;
            begin = ++pos;
        } else {
            NextToken(picture, pos);  // steps over quoted text and double-byte characters whole
        }
    }
    // A section counts only when it is present and non-empty, so ";;" leaves the negative and zero
    // cases to the first section.
    auto usable = [&](int i) { return i < count && !sections[i].empty(); };

    const bool is_zero = value == 0;
    const bool negative = value < 0;
    int section = is_zero ? (usable(kZeroSection) ? kZeroSection : 0)
                          : (negative && usable(kNegativeSection) ? kNegativeSection : 0);
    // Reached when the chosen section is empty, as for an empty picture, or for a positive value
    // under a picture that starts with ';'.
    if (sections[section].empty())
        return FormatGeneral15(value);

    long double magnitude = std::fabs(static_cast<long double>(value));
    TLayout layout = Analyse(sections[section]);
    TShown shown = ComputeDigits(layout, magnitude);
    // A negative value that rounds to zero under its own section, when there is no zero section,
    // is shown by the first section from a zero magnitude, so no '-' appears.
    if (shown.digits.IsZero() && !is_zero && section == kNegativeSection && !usable(kZeroSection)) {
        section = 0;
        layout = Analyse(sections[section]);
        shown = ComputeDigits(layout, 0);
    }
    // Any other value that rounds to zero goes to the zero section whenever there is one,
    // recomputed from zero under that section's layout.
    if (shown.digits.IsZero() && !is_zero && section != kZeroSection && usable(kZeroSection)) {
        section = kZeroSection;
        layout = Analyse(sections[section]);
        shown = ComputeDigits(layout, 0);
    }
    std::string out;
    out.reserve(sections[section].size() + 24);
    // The automatic '-' belongs only to a negative value shown by the first section; a negative
    // section writes its own signs.
    Emit(out, sections[section], layout, shown, negative && section == 0 && !shown.digits.IsZero());
    return out;
}
