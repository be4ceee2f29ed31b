// format.cpp - the format directive engine: parses "%" directives and writes integer, float, string and pointer
// fields.
#include "util/format.h"

#include "platform/codepage.h"
#include "text/cp932.h"
#include "util/decimal_digits.h"

#include <charconv>

namespace {

// The failure texts, indexed by EFormatError::TKind; "%s" stands for the directive.
constexpr const char* kErrorTexts[] = {
    "書式文字列 '%s' は正しくないか引数の型と一致しません",
    "書式文字列 '%s' の引数が見つかりません",
};

// Once a number reaches the cap, further digits are read but ignored, so the value stays below
// 1,000,000,009 and cannot overflow an int.
constexpr int kNumberCap = 100'000'000;  // digits in a directive stop growing a number past this
constexpr int kDefaultFloatPrecision = 15;
constexpr int kDefaultDecimals = 2;
// The least number of exponent digits: 1E5 prints as "1.00000000000000E+005".
constexpr int kExponentDigits = 3;
constexpr int kPointerDigits = 8;
constexpr char kUpperHex[] = "0123456789ABCDEF";

// The templates are converted to CP932 once, on the first call. The directive replaces the "%s" in
// the template.
std::string ErrorMessage(EFormatError::TKind kind, std::string_view directive)
{
    static const std::string kTemplates[] = {Utf8ToCp932(kErrorTexts[0]), Utf8ToCp932(kErrorTexts[1])};
    const std::string& text = kTemplates[kind];
    size_t at = text.find("%s");
    std::string message;
    message.reserve(text.size() + directive.size());
    message.append(text, 0, at);
    message.append(directive);
    message.append(text, at + 2);
    return message;
}

// One number of a directive: absent, given in digits, or "*" (taken from the next argument).
struct TDirectiveNumber {
    bool present = false;
    bool star = false;
    int value = 0;
};

// Digits are produced lowest first into buf, then copied out in reverse. The do-while writes "0"
// for zero. 255 in base 16 with min_digits 4 gives "00FF".
void AppendUnsigned(std::string& out, std::uint64_t value, int base, int min_digits)
{
    char buf[24];
    int n = 0;
    do {
        buf[n++] = kUpperHex[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    } while (value != 0);
    if (min_digits > n)
        out.append(static_cast<size_t>(min_digits - n), '0');
    while (n > 0)
        out += buf[--n];
}

int ClampWidth(int value) { return value > kMaxFormatWidth ? kMaxFormatWidth : value; }

int ClampPrecision(int value, int lowest, int highest)
{
    return value < lowest ? lowest : (value > highest ? highest : value);
}

// The number of leading bytes of text that fit in max_bytes without splitting a double-byte character.
size_t CutWithoutSplitting(std::string_view text, size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return text.size();
    size_t i = 0;
    while (i < max_bytes) {
        size_t step = Cp932CharSize(text, i);
        if (i + step > max_bytes)
            break;
        i += step;
    }
    return i;
}

// m_NextArg is a cursor shared by every directive in the format. m_Directive holds the current
// directive's text for error messages. Run moves m_Out out, so each formatter serves one run.
class TFormatter {
public:
    TFormatter(std::string_view format, std::span<const TFormatArg> args) : m_Format(format), m_Args(args) {}

    std::string Run();

private:
    void Directive(size_t& pos);
    TDirectiveNumber ReadNumber(size_t& pos) const;
    [[noreturn]] void Fail(EFormatError::TKind kind) const { throw EFormatError(kind, m_Directive); }
    // Sets m_Directive to the text scanned so far, because the directive's end is not known yet.
    [[noreturn]] void FailSyntax(size_t start, size_t end)
    {
        m_Directive = m_Format.substr(start, end - start);
        Fail(EFormatError::fekInvalid);
    }
    const TFormatArg& TakeArg();
    int TakeInt();
    int Resolve(const TDirectiveNumber& number) { return number.star ? TakeInt() : number.value; }
    void WriteFloat(char type, long double value, bool has_precision, int precision);

    std::string_view m_Format;
    std::span<const TFormatArg> m_Args;
    size_t m_NextArg = 0;
    std::string_view m_Directive;
    std::string m_Out;
};

std::string TFormatter::Run()
{
    m_Out.reserve(m_Format.size() + m_Args.size() * 8);
    size_t pos = 0;
    while (pos < m_Format.size()) {
        size_t percent = m_Format.find('%', pos);
        if (percent == std::string_view::npos) {
            m_Out.append(m_Format.substr(pos));
            break;
        }
        m_Out.append(m_Format.substr(pos, percent - pos));
        pos = percent;
        Directive(pos);
    }
    return std::move(m_Out);
}

TDirectiveNumber TFormatter::ReadNumber(size_t& pos) const
{
    TDirectiveNumber number;
    // "*" reads no digits; its value comes from an argument later, through Resolve.
    if (pos < m_Format.size() && m_Format[pos] == '*') {
        number.present = number.star = true;
        ++pos;
        return number;
    }
    while (pos < m_Format.size() && m_Format[pos] >= '0' && m_Format[pos] <= '9') {
        number.present = true;
        if (number.value < kNumberCap)
            number.value = number.value * 10 + (m_Format[pos] - '0');
        ++pos;
    }
    return number;
}

const TFormatArg& TFormatter::TakeArg()
{
    if (m_NextArg >= m_Args.size())
        Fail(EFormatError::fekMissing);
    return m_Args[m_NextArg++];
}

int TFormatter::TakeInt()
{
    const TFormatArg& arg = TakeArg();
    // The value of a "*" or an index must be an int32 argument; any other type fails as invalid.
    if (!std::holds_alternative<std::int32_t>(arg))
        Fail(EFormatError::fekInvalid);
    return std::get<std::int32_t>(arg);
}

// Expands the directive that starts with the "%" at pos and moves pos past it.
void TFormatter::Directive(size_t& pos)
{
    size_t start = pos++;
    const size_t size = m_Format.size();
    // "%%" writes one "%" and takes no argument.
    if (pos < size && m_Format[pos] == '%') {
        m_Out += '%';
        ++pos;
        return;
    }

    TDirectiveNumber index;
    // The first number's role is not known until the next character is seen. If ':' follows, the
    // number is the index ("%1:d"); if ':' follows no number, as in "%:d", the format fails.
    TDirectiveNumber width = ReadNumber(pos);
    bool left = false;
    if (pos < size && m_Format[pos] == ':') {
        if (!width.present)
            FailSyntax(start, pos + 1);
        index = width;
        width = {};
        ++pos;
    }
    // After an index, or when no number came first, a "-" may set left alignment before the width:
    // "%-5d", "%1:-5d".
    if (!width.present) {
        if (pos < size && m_Format[pos] == '-') {
            left = true;
            ++pos;
        }
        width = ReadNumber(pos);
    }
    TDirectiveNumber precision;
    if (pos < size && m_Format[pos] == '.') {
        ++pos;
        precision = ReadNumber(pos);
        // A "." with no digits still counts as a precision of 0, so "%.s" writes no text.
        precision.present = true;
    }
    if (pos >= size)
        FailSyntax(start, size);
    char type = m_Format[pos];
    if (type >= 'A' && type <= 'Z')
        type = static_cast<char>(type - 'A' + 'a');
    switch (type) {
    case 'd': case 'u': case 'x': case 'e': case 'f': case 'g': case 'n': case 'm': case 'p': case 's':
        break;
    default:
        // The directive text for the message includes the whole character at pos, both bytes of a
        // double-byte one.
        FailSyntax(start, pos + Cp932CharSize(m_Format, pos));
    }
    ++pos;
    m_Directive = m_Format.substr(start, pos - start);

    if (index.present) {
        // Arguments are taken in this order: the index's "*", then the cursor is moved, then the
        // width's "*", then the precision's "*", then the value. So "%1:d %d" takes args[1], then
        // args[2].
        int at = Resolve(index);
        if (at < 0)
            Fail(EFormatError::fekInvalid);
        m_NextArg = static_cast<size_t>(at);
    }
    int field_width = 0;
    if (width.present) {
        // long long so that negating a negative "*" width cannot overflow. A negative width means
        // left alignment.
        long long w = Resolve(width);
        if (w < 0) {
            left = true;
            w = -w;
        }
        field_width = static_cast<int>(w > kMaxFormatWidth ? kMaxFormatWidth : w);
    }
    bool has_precision = false;
    int digits = 0;
    if (precision.present) {
        digits = Resolve(precision);
        // A negative precision from "*" counts as no precision.
        has_precision = digits >= 0;
    }
    const TFormatArg& arg = TakeArg();

    size_t field_start = m_Out.size();
    switch (type) {
    case 'd': case 'u': case 'x': {
        if (!std::holds_alternative<std::int32_t>(arg))
            Fail(EFormatError::fekInvalid);
        std::int32_t value = std::get<std::int32_t>(arg);
        int min_digits = has_precision ? ClampWidth(digits) : 1;
        if (type == 'd') {
            // The negation goes through int64 so that INT32_MIN has a magnitude. -5 with "%.3d"
            // gives "-005".
            auto magnitude = static_cast<std::uint64_t>(value < 0 ? -static_cast<std::int64_t>(value) : value);
            if (value < 0)
                m_Out += '-';
            AppendUnsigned(m_Out, magnitude, 10, min_digits);
        } else {
            // u and x read the same 32 bits as unsigned: -1 gives 4294967295 or FFFFFFFF.
            AppendUnsigned(m_Out, static_cast<std::uint32_t>(value), type == 'u' ? 10 : 16, min_digits);
        }
        break;
    }
    case 'e': case 'f': case 'g': case 'n': case 'm':
        if (!std::holds_alternative<long double>(arg))
            Fail(EFormatError::fekInvalid);
        WriteFloat(type, std::get<long double>(arg), has_precision, digits);
        break;
    case 'p':
        if (!std::holds_alternative<TFormatPointer>(arg))
            Fail(EFormatError::fekInvalid);
        AppendUnsigned(m_Out, std::get<TFormatPointer>(arg).address, 16, kPointerDigits);
        break;
    case 's': {
        if (!std::holds_alternative<std::string>(arg))
            Fail(EFormatError::fekInvalid);
        const std::string& text = std::get<std::string>(arg);
        // The precision limits the bytes of the string, never cutting a double-byte character.
        size_t n = has_precision ? CutWithoutSplitting(text, static_cast<size_t>(digits)) : text.size();
        m_Out.append(text, 0, n);
        break;
    }
    }

    // The field width counts bytes, sign included. Right alignment inserts spaces at field_start:
    // 42 with "%5d" gives "   42".
    size_t length = m_Out.size() - field_start;
    if (static_cast<size_t>(field_width) > length) {
        size_t pad = static_cast<size_t>(field_width) - length;
        if (left)
            m_Out.append(pad, ' ');
        else
            m_Out.insert(field_start, pad, ' ');
    }
}

void TFormatter::WriteFloat(char type, long double value, bool has_precision, int precision)
{
    if (const char* text = NonFiniteText(value)) {
        m_Out += text;
        return;
    }
    // Starts from the full 18 digits, then rounds to what the type asks.
    TDecimalDigits d = ToDecimalDigits(value);
    switch (type) {
    case 'e': {
        // For e, the precision counts significant digits. 1234.5 with "%.3e" keeps "123" and gives
        // "1.23E+003".
        int significant = has_precision ? ClampPrecision(precision, 1, kMaxSignificantDigits) : kDefaultFloatPrecision;
        RoundToSignificant(d, significant);
        if (d.negative && !d.IsZero())
            m_Out += '-';
        m_Out += d.At(0);
        if (significant > 1) {
            m_Out += '.';
            for (int i = 1; i < significant; ++i)
                m_Out += d.At(i);
        }
        // A zero prints its exponent as "E+000".
        int exponent = d.IsZero() ? 0 : d.point - 1;
        m_Out += 'E';
        m_Out += exponent < 0 ? '-' : '+';
        AppendUnsigned(m_Out, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent), 10, kExponentDigits);
        break;
    }
    case 'g': {
        int significant = has_precision ? ClampPrecision(precision, 1, kMaxSignificantDigits) : kDefaultFloatPrecision;
        RoundToSignificant(d, significant);
        // The significant count doubles as AppendGeneral's precision, so a number with more
        // integer digits than that goes to E notation.
        AppendGeneral(m_Out, d, significant);
        break;
    }
    default: {  // f, n, m
        // f, n and m differ only in grouping. 1234.5 with "%n" keeps "12345" after rounding to 2
        // decimals and gives "1,234.50"; with "%f" it gives "1234.50".
        int decimals = has_precision ? ClampWidth(precision) : kDefaultDecimals;
        RoundToDecimals(d, decimals);
        if (d.negative && !d.IsZero())
            m_Out += '-';
        AppendFixed(m_Out, d, decimals, type != 'f');
        break;
    }
    }
}

} // namespace

// The message is built once, here, from the kind and the directive text.
EFormatError::EFormatError(TKind kind, std::string_view directive)
    : std::runtime_error(ErrorMessage(kind, directive)), m_Kind(kind), m_Directive(directive)
{
}

std::string FormatText(std::string_view format, std::span<const TFormatArg> args)
{
    // The first bad directive throws EFormatError; text formatted before it is not returned.
    return TFormatter(format, args).Run();
}
