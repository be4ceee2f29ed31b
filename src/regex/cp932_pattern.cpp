// cp932_pattern.cpp - the rewriting of double-byte characters in patterns for PCRE2.
#include "regex/cp932_pattern.h"

#include <cctype>
#include <vector>

#include "text/cp932.h"

namespace {

bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Appends the double-byte character `lead`, `trail` so that PCRE2 sees exactly those two bytes as one unit: a second
// byte that is a metacharacter is escaped, one that is a letter is kept out of ignore-case, and the pair is grouped
// when a quantifier follows, so "表+" repeats the whole character.
void AppendWholeChar(std::string& out, char lead, char trail, bool quantified)
{
    unsigned char t = static_cast<unsigned char>(trail);
    if (IsAsciiLetter(t)) {
        out += "(?-i:";
        out += lead;
        out += trail;
        out += ')';
        return;
    }
    if (quantified)
        out += "(?:";
    out += lead;
    if (t < 0x80)
        out += '\\';
    out += trail;
    if (quantified)
        out += ')';
}

void AppendHexByte(std::string& out, unsigned value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[(value >> 4) & 0xF];
    out += kHex[value & 0xF];
}

// Length of the escape sequence that starts with the "\" at `at` inside a class.
size_t ClassEscapeLength(std::string_view s, size_t at)
{
    const size_t n = s.size();
    if (at + 1 >= n)
        return 1;
    char e = s[at + 1];
    if ((e == 'x' || e == 'o' || e == 'p' || e == 'P' || e == 'N') && at + 2 < n && s[at + 2] == '{') {
        size_t close = s.find('}', at + 3);
        return close == std::string_view::npos ? n - at : close + 1 - at;
    }
    size_t k = at + 2;
    if (e == 'x') {
        while (k < n && k < at + 4 && std::isxdigit(static_cast<unsigned char>(s[k])))
            k++;
    } else if (e >= '0' && e <= '7') {
        while (k < n && k < at + 4 && s[k] >= '0' && s[k] <= '7')
            k++;
    } else if (e == 'c' || e == 'p' || e == 'P') {
        k = std::min(n, at + 3);
    }
    return k - at;
}

// One member of a class: raw pattern text for single bytes (a byte, an escape, a POSIX name or a range of them),
// or a range of double-byte characters as 16-bit codes (lead byte high).
struct TClassItem {
    bool Double = false;
    std::string_view Raw;
    unsigned Low = 0;
    unsigned High = 0;
};

// Appends the alternatives that match a double-byte character from `low` to `high`. The first and last lead byte
// take part of the second-byte range, the lead bytes between take all of it (only real lead bytes).
void AppendDoubleRange(std::string& out, unsigned low, unsigned high)
{
    constexpr unsigned kTrailFirst = 0x40;
    constexpr unsigned kTrailLast = 0xFC;
    auto trail_range = [&](unsigned first, unsigned last) {
        out += '[';
        AppendHexByte(out, first);
        out += '-';
        AppendHexByte(out, last);
        out += ']';
    };
    unsigned lead_low = low >> 8;
    unsigned lead_high = high >> 8;
    AppendHexByte(out, lead_low);
    if (lead_low == lead_high) {
        trail_range(low & 0xFF, high & 0xFF);
        return;
    }
    trail_range(low & 0xFF, kTrailLast);
    for (unsigned lead = lead_low + 1; lead < lead_high; lead++) {
        if (!IsCp932LeadByte(static_cast<unsigned char>(lead)))
            continue;
        unsigned last = lead;
        while (last + 1 < lead_high && IsCp932LeadByte(static_cast<unsigned char>(last + 1)))
            last++;
        out += "|[";
        AppendHexByte(out, lead);
        out += '-';
        AppendHexByte(out, last);
        out += ']';
        trail_range(kTrailFirst, kTrailLast);
        lead = last;
    }
    out += '|';
    AppendHexByte(out, lead_high);
    trail_range(kTrailFirst, high & 0xFF);
}

// Translates the class that starts with the "[" at `at` and gives the position after it. A class without
// double-byte members is copied as it is. One with them becomes a group that matches one whole character: the
// double-byte members (and ranges of them, as in "[ぁ-ん]") as byte pairs, the rest as a class of bytes; a negated
// one matches a double-byte character that is not a member, or a single byte that is neither a member nor a lead
// byte.
size_t TranslateClass(std::string_view s, size_t at, std::string& out)
{
    const size_t n = s.size();
    auto double_at = [&](size_t p) { return p < n && Cp932CharLength(s, p) == 2; };
    auto code_at = [&](size_t p) {
        return (static_cast<unsigned>(static_cast<unsigned char>(s[p])) << 8) | static_cast<unsigned char>(s[p + 1]);
    };
    size_t j = at + 1;
    bool negated = j < n && s[j] == '^';
    if (negated)
        j++;
    const size_t members = j;

    // One member at `p`: its item and the position after it. `rangeable` is false for POSIX names.
    auto parse_atom = [&](size_t p, TClassItem& item, bool& rangeable) {
        rangeable = true;
        item = TClassItem{};
        if (s[p] == '[' && p + 1 < n && (s[p + 1] == ':' || s[p + 1] == '.' || s[p + 1] == '=')) {
            const char close_mark[] = {s[p + 1], ']', '\0'};
            size_t close = s.find(close_mark, p + 2);
            size_t end = close == std::string_view::npos ? n : close + 2;
            item.Raw = s.substr(p, end - p);
            rangeable = false;
            return end;
        }
        if (s[p] == '\\' && double_at(p + 1)) {
            item.Double = true;
            item.Low = item.High = code_at(p + 1);
            return p + 3;
        }
        if (double_at(p)) {
            item.Double = true;
            item.Low = item.High = code_at(p);
            return p + 2;
        }
        size_t len = s[p] == '\\' ? ClassEscapeLength(s, p) : 1;
        item.Raw = s.substr(p, len);
        return p + len;
    };

    std::vector<TClassItem> items;
    bool any_double = false;
    bool sound = true;
    bool closed = false;
    while (j < n) {
        if (s[j] == ']' && j > members) {
            closed = true;
            break;
        }
        TClassItem first;
        bool first_rangeable = false;
        size_t next = parse_atom(j, first, first_rangeable);
        if (first_rangeable && next + 1 < n && s[next] == '-' && s[next + 1] != ']') {
            TClassItem last;
            bool last_rangeable = false;
            size_t after = parse_atom(next + 1, last, last_rangeable);
            if (first.Double && last.Double && first.Low <= last.Low) {
                first.High = last.Low;
            } else if (first.Double || last.Double) {
                sound = false;   // a range from a byte to a double-byte character, or backwards
            } else {
                first.Raw = s.substr(j, after - j);
            }
            next = after;
        }
        any_double = any_double || first.Double;
        items.push_back(first);
        j = next;
    }
    if (!closed || !any_double) {
        // Nothing to translate (or an unterminated class, which PCRE2 reports).
        size_t end = closed ? j + 1 : n;
        out.append(s.substr(at, end - at));
        return end;
    }
    if (!sound) {
        out += "[z-a]";   // a range out of order: the pattern is reported as malformed
        return j + 1;
    }

    std::string singles;
    std::string doubles;
    for (const TClassItem& item : items) {
        if (!item.Double) {
            // Members keep their meaning wherever they land: a leading "^" or a lone "-" is escaped.
            if (item.Raw == "-" || (item.Raw == "^" && singles.empty()))
                singles += '\\';
            singles.append(item.Raw);
            continue;
        }
        if (!doubles.empty())
            doubles += '|';
        AppendDoubleRange(doubles, item.Low, item.High);
    }
    if (negated) {
        out += "(?:(?!(?-i:";
        out += doubles;
        out += "))[\\x81-\\x9F\\xE0-\\xFC][\\x40-\\x7E\\x80-\\xFC]|[^";
        out += singles;
        out += "\\x81-\\x9F\\xE0-\\xFC])";
    } else {
        out += "(?:(?-i:";
        out += doubles;
        out += ')';
        if (!singles.empty()) {
            out += "|[";
            out += singles;
            out += ']';
        }
        out += ')';
    }
    return j + 1;
}

} // namespace

std::string TranslateCp932Pattern(std::string_view source)
{
    bool any_double = false;
    for (size_t i = 0; i < source.size() && !any_double; i++)
        any_double = Cp932CharLength(source, i) == 2;
    if (!any_double)
        return std::string(source);

    std::string out;
    out.reserve(source.size() + 16);
    const size_t n = source.size();
    bool in_quote = false;
    size_t i = 0;
    auto double_at = [&](size_t at) { return at < n && Cp932CharLength(source, at) == 2; };
    auto quantifier_at = [&](size_t at) {
        return at < n && (source[at] == '*' || source[at] == '+' || source[at] == '?' || source[at] == '{');
    };
    while (i < n) {
        char c = source[i];
        if (in_quote) {
            if (c == '\\' && i + 1 < n && source[i + 1] == 'E') {
                out += "\\E";
                in_quote = false;
                i += 2;
            } else if (double_at(i) && source[i + 1] == '\\') {
                // A second byte "\" could end the quoted run with a following "E": step out of it for this character.
                out += "\\E";
                AppendWholeChar(out, source[i], source[i + 1], false);
                out += "\\Q";
                i += 2;
            } else {
                size_t len = Cp932CharLength(source, i);
                out.append(source.substr(i, len));
                i += len;
            }
            continue;
        }
        if (c == '\\' && i + 1 < n) {
            if (source[i + 1] == 'Q') {
                out += "\\Q";
                in_quote = true;
                i += 2;
            } else if (double_at(i + 1)) {
                // An escaped double-byte character is just that character.
                AppendWholeChar(out, source[i + 1], source[i + 2], quantifier_at(i + 3));
                i += 3;
            } else {
                out.append(source.substr(i, 2));
                i += 2;
            }
        } else if (c == '[') {
            i = TranslateClass(source, i, out);
        } else if (c == '(' && source.substr(i, 3) == "(?#") {
            size_t close = source.find(')', i);
            size_t end = close == std::string_view::npos ? n : close + 1;
            out.append(source.substr(i, end - i));
            i = end;
        } else if (double_at(i)) {
            AppendWholeChar(out, source[i], source[i + 1], quantifier_at(i + 2));
            i += 2;
        } else {
            out += c;
            i++;
        }
    }
    return out;
}