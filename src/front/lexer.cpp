// lexer.cpp - turns QVScript text into tokens: operators, literals, names and keywords, skipping everything else.
#include "front/lexer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "text/cp932.h"

namespace {

// ---- Character classes -------------------------------------------------------------------------------------------

enum TCharClass : uint8_t {
    ccSkip,        // white space, control characters: not part of any token
    ccOperator,    // punctuation: an operator, a bracket, a comment, or a stray "#", "\" or "`"
    ccQuote,       // opens a string literal
    ccIdentStart,  // a letter, "_" or "$"
    ccDigit,
};

constexpr std::array<uint8_t, 128> kCharClasses = [] {
    std::array<uint8_t, 128> t{};
    for (int c = 0; c < 128; ++c) {
        uint8_t k = ccSkip;
        if (c == '!' || c == '#' || c == '%' || c == '&' || (c >= '(' && c <= '/') || (c >= ':' && c <= '@') ||
            (c >= '[' && c <= '^') || c == '`' || (c >= '{' && c <= '~'))
            k = ccOperator;
        else if (c == '"' || c == '\'')
            k = ccQuote;
        else if (c == '$' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            k = ccIdentStart;
        else if (c >= '0' && c <= '9')
            k = ccDigit;
        t[c] = k;
    }
    return t;
}();

constexpr bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

constexpr bool IsHexDigit(int c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool IsIdentChar(int c)
{
    return c >= 0 && c < 128 && (kCharClasses[c] == ccIdentStart || kCharClasses[c] == ccDigit);
}

// ---- Keyword table -----------------------------------------------------------------------------------------------
// Open addressing over a power-of-two table, filled at compile time from tokens.def; a keyword is found by one hash
// of the name and, almost always, one comparison.

struct TKeywordRow {
    std::string_view text;
    int token;
};

constexpr TKeywordRow kKeywordRows[] = {
#define QV_TOKEN(name, number, spelling)
#define QV_KEYWORD(name, number, spelling) {spelling, name},
#include "front/tokens.def"
};

constexpr int kKeywordCount = static_cast<int>(std::size(kKeywordRows));
constexpr unsigned kKeywordSlots = 128;
constexpr size_t kMaxKeywordLength = 9;
static_assert(kKeywordCount < static_cast<int>(kKeywordSlots) / 2, "keyword table too full");

template <typename TChar>
constexpr unsigned KeywordHash(const TChar* text, size_t length)
{
    unsigned h = static_cast<unsigned>(length);
    for (size_t i = 0; i < length; ++i)
        h = h * 31 + static_cast<unsigned>(text[i]);
    return h & (kKeywordSlots - 1);
}

constexpr std::array<int8_t, kKeywordSlots> kKeywordSlotTable = [] {
    std::array<int8_t, kKeywordSlots> t{};
    for (auto& slot : t)
        slot = -1;
    for (int i = 0; i < kKeywordCount; ++i) {
        unsigned h = KeywordHash(kKeywordRows[i].text.data(), kKeywordRows[i].text.size());
        while (t[h] >= 0)
            h = (h + 1) & (kKeywordSlots - 1);
        t[h] = static_cast<int8_t>(i);
    }
    return t;
}();

constexpr bool LongestKeywordFits()
{
    for (const auto& row : kKeywordRows)
        if (row.text.size() > kMaxKeywordLength)
            return false;
    return true;
}
static_assert(LongestKeywordFits(), "kMaxKeywordLength is shorter than a keyword");

// The keyword token of the name, or 0 when the name is no keyword. Case-sensitive.
int LookupKeyword(const char16_t* name, size_t length)
{
    if (length > kMaxKeywordLength)
        return 0;
    for (unsigned h = KeywordHash(name, length);; h = (h + 1) & (kKeywordSlots - 1)) {
        int index = kKeywordSlotTable[h];
        if (index < 0)
            return 0;
        const TKeywordRow& row = kKeywordRows[index];
        if (row.text.size() == length && std::equal(row.text.begin(), row.text.end(), name))
            return row.token;
    }
}

// ---- Other helpers -----------------------------------------------------------------------------------------------

// Tokens after which "/" divides; after any other token it opens a regular-expression literal.
constexpr bool EndsValue(int token)
{
    switch (token) {
    case tkNull:
    case tkTrue:
    case tkFalse:
    case tkUndefined:
    case tkInfinity:
    case tkString:
    case tkIdentifier:
    case tkInteger:
    case tkFloat:
    case tkRParen:
    case tkRBracket:
    case tkRegExp:
    case tkNaN:
        return true;
    default:
        return false;
    }
}

// The static property of RegExp named by "$" and the character after it, directly after a ".".
const char16_t* RegExpStaticName(int c)
{
    switch (c) {
    case '"': return u"rightContext";
    case '&': return u"lastMatch";
    case '*': return u"multiline";
    case '+': return u"lastParen";
    case '`': return u"leftContext";
    case '_': return u"input";
    default: return nullptr;
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Converts a whole text as a decimal floating number. Out-of-range results: a value too small becomes 0 (or the
// nearest subnormal), a value too large does not convert.
bool ParseDouble(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last)
        return false;
    if (ec == std::errc())
        return true;
    if (ec != std::errc::result_out_of_range)
        return false;
    double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

template <typename TInt>
bool ParseDecimal(const std::string& text, TInt& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value, 10);
    return ec == std::errc() && end == last;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// The source units of a CP932 text (see the header): a lead byte with a valid second byte is one unit.
std::u16string ToUnits(std::string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (Cp932CharLength(text, i) == 2) {
            units += static_cast<char16_t>(c << 8 | static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            units += static_cast<char16_t>(c);
            ++i;
        }
    }
    return units;
}

// The CP932 bytes of source units: a unit above 0xFF is a lead byte and its second byte.
std::string ToBytes(std::u16string_view units)
{
    std::string bytes;
    bytes.reserve(units.size());
    for (const char16_t u : units) {
        if (u > 0xFF)
            bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return bytes;
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------------------------------

TJLex::TJLex() = default;

void TJLex::SetSource(std::string_view cp932_text)
{
    m_Source = ToUnits(cp932_text);
    m_Token = tkNone;
    m_PrevToken = tkNone;
    m_Line = 1;
    m_Pos = 0;
    m_AtEnd = m_Source.empty();
    m_OperatorKind = opNone;
    m_IntValue = 0;
    m_FloatValue = 0.0;
    m_Text.clear();
}

void TJLex::InsertText(std::string_view cp932_text)
{
    if (cp932_text.empty())
        return;
    m_Source.insert(m_Pos, ToUnits(cp932_text));
    m_AtEnd = false;
}

void TJLex::Reset()
{
    SetSource(std::string_view());
}

void TJLex::SetDebugHandler(TDebugHandler handler)
{
    m_DebugHandler = std::move(handler);
}

std::string TJLex::Text() const
{
    return ToBytes(m_Text);
}

size_t TJLex::SourceLength(std::string_view cp932_text)
{
    size_t length = 0;
    for (size_t i = 0; i < cp932_text.size(); i += Cp932CharLength(cp932_text, i))
        ++length;
    return length;
}

void TJLex::EmitDebug() const
{
    std::string line = std::to_string(m_Token);
    line += "( ";
    line += Text();
    line += " )";
    m_DebugHandler(line);
}

// ---- The token loop ----------------------------------------------------------------------------------------------

bool TJLex::NextToken()
{
    m_PrevToken = m_Token;
    m_OperatorKind = opNone;
    m_IntValue = 0;
    m_FloatValue = 0.0;
    const size_t length = m_Source.size();
    for (;;) {
        if (m_Pos >= length) {
            m_Token = tkNone;
            m_AtEnd = true;
            m_Text.clear();
            return false;
        }
        const char16_t c = m_Source[m_Pos];
        if (c >= 128) {  // non-ASCII outside a string, the full-width space included
            ++m_Pos;
            continue;
        }
        int token = tkNone;
        switch (kCharClasses[c]) {
        case ccSkip:
            if (c == u'\n')
                ++m_Line;
            ++m_Pos;
            continue;
        case ccOperator:
            token = ScanOperator();
            break;
        case ccQuote:
            token = ScanString();
            break;
        case ccIdentStart:
            token = ScanIdentifier();
            break;
        case ccDigit:
            token = ScanNumber();
            break;
        }
        if (token == tkNone)  // a comment, a stray character, an unterminated literal: keep scanning
            continue;
        m_Token = token;
        m_AtEnd = false;
        if (m_DebugHandler)
            EmitDebug();
        return true;
    }
}

void TJLex::SetSingle(int op, size_t length)
{
    m_Text.assign(m_Source, m_Pos, length);
    m_Pos += length;
    m_OperatorKind = op;
}

// ---- Operators and punctuation -----------------------------------------------------------------------------------

// Scans the operator at the position. The first character decides; the following ones are only looked at to find
// the longer forms. Returns the token, or 0 for a comment or a character that starts no token.
int TJLex::ScanOperator()
{
    const int c = Peek();
    const int c1 = Peek(1);
    int token = tkNone;
    int op = opNone;
    size_t n = 1;
    switch (c) {
    case '!':
        if (c1 == '=') {
            token = tkEquality;
            if (Peek(2) == '=')
                op = opStrictNotEqual, n = 3;
            else
                op = opNotEqual, n = 2;
        } else {
            token = tkUnary, op = opNot;
        }
        break;
    case '=':
        if (c1 == '=') {
            token = tkEquality;
            if (Peek(2) == '=')
                op = opStrictEqual, n = 3;
            else
                op = opEqual, n = 2;
        } else {
            token = tkAssign, op = opAssign;
        }
        break;
    case '<':
        if (c1 == '<') {
            if (Peek(2) == '=')
                token = tkCompoundAssign, op = opShlAssign, n = 3;
            else
                token = tkShift, op = opShl, n = 2;
        } else if (c1 == '=') {
            token = tkRelational, op = opLessEqual, n = 2;
        } else {
            token = tkRelational, op = opLess;
        }
        break;
    case '>':
        if (c1 == '>') {
            const int c2 = Peek(2);
            if (c2 == '>') {
                if (Peek(3) == '=')
                    token = tkCompoundAssign, op = opUShrAssign, n = 4;
                else
                    token = tkShift, op = opUShr, n = 3;
            } else if (c2 == '=') {
                token = tkCompoundAssign, op = opShrAssign, n = 3;
            } else {
                token = tkShift, op = opShr, n = 2;
            }
        } else if (c1 == '=') {
            token = tkRelational, op = opGreaterEqual, n = 2;
        } else {
            token = tkRelational, op = opGreater;
        }
        break;
    case '+':
    case '-': {
        const bool plus = c == '+';
        if (c1 == c)
            token = tkIncDec, op = plus ? opPreInc : opPreDec, n = 2;
        else if (c1 == '=')
            token = tkCompoundAssign, op = plus ? opAddAssign : opSubAssign, n = 2;
        else
            token = tkAdditive, op = plus ? opAdd : opSub;
        break;
    }
    case '*':
        if (c1 == '=')
            token = tkCompoundAssign, op = opMulAssign, n = 2;
        else
            token = tkMultiplicative, op = opMul;
        break;
    case '%':
        if (c1 == '=')
            token = tkCompoundAssign, op = opModAssign, n = 2;
        else
            token = tkMultiplicative, op = opMod;
        break;
    case '&':
        if (c1 == '&')
            token = tkLogicalAnd, op = opLogicalAnd, n = 2;
        else if (c1 == '=')
            token = tkCompoundAssign, op = opAndAssign, n = 2;
        else
            token = tkBitAnd, op = opBitAnd;
        break;
    case '|':
        if (c1 == '|')
            token = tkLogicalOr, op = opLogicalOr, n = 2;
        else if (c1 == '=')
            token = tkCompoundAssign, op = opOrAssign, n = 2;
        else
            token = tkBitOr, op = opBitOr;
        break;
    case '^':
        if (c1 == '=')
            token = tkCompoundAssign, op = opXorAssign, n = 2;
        else
            token = tkBitXor, op = opBitXor;
        break;
    case '~': token = tkUnary, op = opBitNot; break;
    case '/': return ScanSlash();
    case '(': token = tkLParen; break;
    case ')': token = tkRParen; break;
    case '{': token = tkLBrace; break;
    case '}': token = tkRBrace; break;
    case '[': token = tkLBracket; break;
    case ']': token = tkRBracket; break;
    case ';': token = tkSemicolon; break;
    case ',': token = tkComma; break;
    case '.': token = tkDot; break;
    case '?': token = tkQuestion; break;
    case ':': token = tkColon; break;
    case '@': token = tkAt; break;
    default:  // "#", "\", "`": no token
        ++m_Pos;
        return tkNone;
    }
    SetSingle(op, n);
    return token;
}

// A "/": a comment, a division after a value, otherwise a regular-expression literal.
int TJLex::ScanSlash()
{
    const int c1 = Peek(1);
    if (c1 == '/') {
        SkipLineComment();
        return tkNone;
    }
    if (c1 == '*') {
        SkipBlockComment();
        return tkNone;
    }
    if (EndsValue(m_PrevToken)) {
        if (c1 == '=') {
            SetSingle(opDivAssign, 2);
            return tkCompoundAssign;
        }
        SetSingle(opDiv, 1);
        return tkMultiplicative;
    }
    return ScanRegExp();
}

// Runs to and includes the next line feed, or to the end of the text.
void TJLex::SkipLineComment()
{
    const size_t lf = m_Source.find(u'\n', m_Pos + 2);
    if (lf == std::u16string::npos) {
        m_Pos = m_Source.size();
    } else {
        m_Pos = lf + 1;
        ++m_Line;
    }
}

// Runs to the first "*/" (comments do not nest), or to the end of the text.
void TJLex::SkipBlockComment()
{
    const size_t close = m_Source.find(u"*/", m_Pos + 2);
    const size_t end = close == std::u16string::npos ? m_Source.size() : close + 2;
    m_Line += static_cast<int>(std::count(m_Source.begin() + m_Pos, m_Source.begin() + end, u'\n'));
    m_Pos = end;
}

// ---- Regular-expression literals ---------------------------------------------------------------------------------

// The text becomes the pattern, a NUL character and the flags. In the pattern "\/" stands for "/", "\f" "\r" "\t"
// for their control characters and "\n" for CR LF, as in strings; every other escape, "\b" among them, reaches the
// pattern engine as written (so "\b" keeps its word-boundary meaning there, and is a backspace inside a class).
int TJLex::ScanRegExp()
{
    const size_t length = m_Source.size();
    size_t p = m_Pos + 1;
    m_Text.clear();
    bool closed = false;
    while (p < length) {
        const char16_t c = m_Source[p++];
        if (c == u'\n') {
            ++m_Line;
        } else if (c == u'/') {
            closed = true;
            break;
        } else if (c == u'\\') {
            if (p >= length)
                break;
            const char16_t e = m_Source[p++];
            switch (e) {
            case u'/': m_Text += u'/'; break;
            case u'f': m_Text += u'\f'; break;
            case u'r': m_Text += u'\r'; break;
            case u't': m_Text += u'\t'; break;
            case u'n': m_Text += u"\r\n"; break;
            default:
                if (e == u'\n')
                    ++m_Line;
                m_Text += u'\\';
                m_Text += e;
                break;
            }
            continue;
        }
        m_Text += c;
    }
    m_Pos = p;
    if (!closed) {  // unterminated: the rest of the text is gone
        m_Text.clear();
        return tkNone;
    }
    m_Text += u'\0';
    while (m_Pos < length && (m_Source[m_Pos] == u'g' || m_Source[m_Pos] == u'i' || m_Source[m_Pos] == u'm'))
        m_Text += m_Source[m_Pos++];
    return tkRegExp;
}

// ---- String literals ---------------------------------------------------------------------------------------------

// Between single quotes every character stands for itself. Between double quotes a backslash escapes: \\ \" \b \f
// \r \t and \n (CR LF); before any other character the backslash and that character are both dropped.
int TJLex::ScanString()
{
    const char16_t quote = m_Source[m_Pos];
    const size_t length = m_Source.size();
    size_t p = m_Pos + 1;
    m_Text.clear();
    if (quote == u'\'') {
        const size_t close = m_Source.find(u'\'', p);
        const size_t end = close == std::u16string::npos ? length : close;
        m_Line += static_cast<int>(std::count(m_Source.begin() + p, m_Source.begin() + end, u'\n'));
        if (close == std::u16string::npos) {
            m_Pos = length;
            return tkNone;
        }
        m_Text.assign(m_Source, p, close - p);
        m_Pos = close + 1;
        return tkString;
    }
    while (p < length) {
        // Copy the run up to the next backslash or quote in one go.
        size_t run = p;
        while (run < length && m_Source[run] != u'\\' && m_Source[run] != quote)
            ++run;
        m_Line += static_cast<int>(std::count(m_Source.begin() + p, m_Source.begin() + run, u'\n'));
        m_Text.append(m_Source, p, run - p);
        p = run;
        if (p >= length)
            break;
        if (m_Source[p] == quote) {
            m_Pos = p + 1;
            return tkString;
        }
        // A backslash.
        if (p + 1 >= length) {
            p = length;
            break;
        }
        const char16_t e = m_Source[p + 1];
        p += 2;
        switch (e) {
        case u'\\': m_Text += u'\\'; break;
        case u'"': m_Text += u'"'; break;
        case u'b': m_Text += u'\b'; break;
        case u'f': m_Text += u'\f'; break;
        case u'n': m_Text += u"\r\n"; break;
        case u'r': m_Text += u'\r'; break;
        case u't': m_Text += u'\t'; break;
        default:
            if (e == u'\n')
                ++m_Line;
            break;
        }
    }
    m_Pos = length;  // unterminated: the rest of the text is gone
    m_Text.clear();
    return tkNone;
}

// ---- Names -------------------------------------------------------------------------------------------------------

int TJLex::ScanIdentifier()
{
    if (m_PrevToken == tkDot && m_Source[m_Pos] == u'$') {
        // ".$&" and its kin name RegExp's static properties. "$_" does so only as a whole name, so a member such
        // as "$_name" keeps its own name.
        const int c1 = Peek(1);
        const char16_t* name = RegExpStaticName(c1);
        if (name && !(c1 == '_' && IsIdentChar(Peek(2)))) {
            m_Text.assign(name);
            m_Pos += 2;
            return tkIdentifier;
        }
    }
    const size_t start = m_Pos;
    const size_t length = m_Source.size();
    size_t p = start + 1;
    while (p < length && IsIdentChar(m_Source[p]))
        ++p;
    m_Text.assign(m_Source, start, p - start);
    m_Pos = p;
    if (m_PrevToken != tkDot) {
        const int keyword = LookupKeyword(m_Source.data() + start, p - start);
        if (keyword != 0) {
            if (keyword == tkNaN)
                m_FloatValue = kNaN;
            return keyword;
        }
    }
    return tkIdentifier;
}

// ---- Numbers -----------------------------------------------------------------------------------------------------

// Collects digits; "." with a digit after it and "e" or "E" with a sign or digit after it (both make the literal
// floating); an "x" or "X" with the hexadecimal digits after it, which end the literal. A "." or "e" not so
// followed is left for the next token, so 1.toString is 1 followed by ".".
int TJLex::ScanNumber()
{
    const size_t start = m_Pos;
    const size_t length = m_Source.size();
    auto at = [&](size_t i) { return i < length ? static_cast<int>(m_Source[i]) : kNoChar; };
    bool floating = false;
    size_t p = start;
    for (;;) {
        const int c = at(p);
        if (IsDigit(c)) {
            ++p;
        } else if (c == '.' && IsDigit(at(p + 1))) {
            floating = true;
            p += 2;
        } else if ((c == 'e' || c == 'E') && (at(p + 1) == '+' || at(p + 1) == '-' || IsDigit(at(p + 1)))) {
            floating = true;
            p += 2;
        } else if (c == 'x' || c == 'X') {
            ++p;
            while (IsHexDigit(at(p)))
                ++p;
            break;
        } else {
            break;
        }
    }
    m_Pos = p;
    m_Text.assign(m_Source, start, p - start);
    m_NumberScratch.assign(m_Text.begin(), m_Text.end());  // all ASCII
    return ConvertNumber(floating);
}

// Converts m_NumberScratch. A floating literal converts as a decimal float or not at all. Otherwise: a 32-bit
// integer (decimal, or hexadecimal after "0x"; a leading zero means nothing, there are no octal literals); when that
// overflows, the full value as a floating literal; anything malformed (12x3, 0x) is NaN.
int TJLex::ConvertNumber(bool floating)
{
    const std::string& t = m_NumberScratch;
    if (floating) {
        double v = 0.0;
        if (!ParseDouble(t, v)) {
            m_FloatValue = kNaN;
            return tkNaN;
        }
        m_FloatValue = v;
        return tkFloat;
    }
    const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    if (hex) {
        if (!std::all_of(t.begin() + 2, t.end(), [](char c) { return IsHexDigit(c); })) {
            m_FloatValue = kNaN;
            return tkNaN;
        }
        uint64_t bits = 0;
        double big = 0.0;
        bool fits = true;
        for (size_t i = 2; i < t.size(); ++i) {
            const int d = HexDigitValue(t[i]);
            if (fits && bits > (std::numeric_limits<uint64_t>::max() >> 4))
                fits = false, big = static_cast<double>(bits);
            if (fits)
                bits = (bits << 4) | static_cast<uint64_t>(d);
            else
                big = big * 16.0 + d;
        }
        if (fits && bits <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            m_IntValue = static_cast<int32_t>(bits);
            m_FloatValue = m_IntValue;
            return tkInteger;
        }
        m_FloatValue = fits ? static_cast<double>(bits) : big;
        if (!std::isfinite(m_FloatValue)) {
            m_FloatValue = kNaN;
            return tkNaN;
        }
        return tkFloat;
    }
    int32_t i32 = 0;
    if (ParseDecimal(t, i32)) {
        m_IntValue = i32;
        m_FloatValue = i32;
        return tkInteger;
    }
    int64_t i64 = 0;
    if (ParseDecimal(t, i64)) {
        m_FloatValue = static_cast<double>(i64);
        return tkFloat;
    }
    double v = 0.0;
    if (std::all_of(t.begin(), t.end(), [](char c) { return IsDigit(c); }) && ParseDouble(t, v)) {
        m_FloatValue = v;
        return tkFloat;
    }
    m_FloatValue = kNaN;
    return tkNaN;
}
