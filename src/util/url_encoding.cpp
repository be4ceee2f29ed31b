// url_encoding.cpp - percent-encoding and percent-decoding of byte strings.
#include "util/url_encoding.h"

#include <array>

namespace {

// Upper-case digits indexed by a nibble. A nibble is at most 15, so the string's closing NUL is
// never read.
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kNotHex = -1;

// The value of a hexadecimal digit, or kNotHex.
constexpr int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return kNotHex;
}

// Only ASCII letters, digits and eight marks count. Every byte from 0x80 up, including each CP932
// byte, is false and is escaped.
constexpr bool IsUnreserved(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '\'': case '(': case ')': case '*': case '-': case '.': case '_':
        return true;
    default:
        return false;
    }
}

// Built once, at compile time, and indexed by the unsigned byte value, so UrlEncode does a table
// read per byte instead of running the tests.
constexpr std::array<bool, 256> kUnreserved = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = IsUnreserved(static_cast<unsigned char>(c));
    return table;
}();

// True when an escape starts at text[i]: a "%" with two hexadecimal digits after it.
bool EscapeAt(std::string_view text, size_t i)
{
    // The size test runs before text[i + 1] and text[i + 2] are read, so a "%" in the last two
    // bytes is never an escape and no read goes past the end.
    return text[i] == '%' && i + 2 < text.size() && HexValue(static_cast<unsigned char>(text[i + 1])) != kNotHex &&
           HexValue(static_cast<unsigned char>(text[i + 2])) != kNotHex;
}

} // namespace

std::string UrlEncode(std::string_view text, std::string_view keep, bool plus_for_space)
{
    // Copied for each call, so keep widens only this call's table and kUnreserved itself never
    // changes.
    std::array<bool, 256> kept = kUnreserved;
    for (char c : keep)
        kept[static_cast<unsigned char>(c)] = true;

    std::string out;
    // One and a half times the input is only a starting capacity. Text that needs many escapes
    // grows to up to three times its size.
    out.reserve(text.size() + text.size() / 2);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (kept[c]) {
            out += ch;
        } else if (c == ' ' && plus_for_space) {
            out += '+';
        } else {
            out += '%';
            // High nibble first, so byte 0xE9 becomes "%E9" and a blank without plus_for_space
            // becomes "%20".
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0F];
        }
    }
    return out;
}

bool HasPercentEscape(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (EscapeAt(text, i))
            return true;
    return false;
}

std::string UrlDecode(std::string_view text, bool plus_to_space)
{
    // Because of this early return, FormDecode("a+b") gives "a+b" while FormDecode("a+b%21") gives
    // "a b!".
    if (!HasPercentEscape(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        // "%%" is tested before EscapeAt, so "%%41" gives "%41" and not "%" followed by "A".
        if (ch == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (EscapeAt(text, i)) {
            // For example, "%e9" gives 14 * 16 + 9 = 233, a single byte.
            out += static_cast<char>(HexValue(static_cast<unsigned char>(text[i + 1])) * 16 +
                                     HexValue(static_cast<unsigned char>(text[i + 2])));
            i += 2;
        } else if (ch == '+' && plus_to_space) {
            out += ' ';
        } else {
            out += ch;
        }
    }
    return out;
}

std::string FormEncode(std::string_view text) { return UrlEncode(text, {}, true); }
std::string AddressEncode(std::string_view text) { return UrlEncode(text, kAddressKeep, false); }
std::string ComponentEncode(std::string_view text) { return UrlEncode(text, {}, false); }
std::string FormDecode(std::string_view text) { return UrlDecode(text, true); }
std::string PlainDecode(std::string_view text) { return UrlDecode(text, false); }
