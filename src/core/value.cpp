// value.cpp - the value record's constructors, kind tests and conversions.
#include "core/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/base_engine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object.h"
#include "core/object_factory.h"
#include "core/value_list.h"
#include "platform/codepage.h"

namespace {

// Text() returns a reference, and an empty string is stored as a null rep, so it needs a lasting
// empty string to refer to.
const std::string kEmptyString;

// Indexed by the kind's value, so the order must follow TJValueType from vtUndefined to vtEvent.
constexpr const char* kKindNames[] = {
    "vtUndefined", "vtNull",     "vtInteger", "vtDouble", "vtString", "vtObject",  "vtBool",
    "vtFunction",  "vtInfinity", "vtNaN",     "vtDispatch", "vtRegExp", "vtEvent",
};

// With "%.*e" at precision kGeneralDigits - 1, snprintf writes one digit before the point and
// fourteen after, fifteen significant digits in all.
constexpr int kGeneralDigits = 15;
constexpr int kLowestFixedExponent = -3; // 0.0001 is 0.1E-3, the smallest magnitude written in fixed notation

// ParseFloatText trims these from both ends, but ParseIntegerText skips them only at the start, so
// "12 " fails as an integer and passes as a float.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of one hex digit, or -1 for any other character, which makes ParseIntegerText reject
// the text.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

const char* KindName(TJValueType kind)
{
    // Any kind past vtEvent gets "vtUnknown" rather than reading past the table.
    return kind <= vtEvent ? kKindNames[kind] : "vtUnknown";
}

// ---- TJValue ----

void TJValue::AddCountedRefs() const noexcept
{
    // Object kinds fall to the default and change no count here. A function payload is never null
    // because SetFunction stores undefined for a null function. Strings, boxes and dispatch
    // interfaces may be null (empty text, an empty event, a null dispatch), so they are tested
    // first.
    switch (m_Kind) {
    case vtString:
        if (m_Payload.Str)
            m_Payload.Str->AddRef();
        break;
    case vtRegExp:
    case vtEvent:
        if (m_Payload.Box)
            m_Payload.Box->AddRef();
        break;
    case vtFunction:
        m_Payload.Func->AddRef();
        break;
    case vtDispatch:
        if (m_Payload.Dispatch)
            m_Payload.Dispatch->AddRef();
        break;
    default:
        break;
    }
}

void TJValue::ReleaseCountedRefs() noexcept
{
    // Mirrors AddCountedRefs: one Release for each count it adds, with the same null tests.
    switch (m_Kind) {
    case vtString:
        if (m_Payload.Str)
            m_Payload.Str->Release();
        break;
    case vtRegExp:
    case vtEvent:
        if (m_Payload.Box)
            m_Payload.Box->Release();
        break;
    case vtFunction:
        m_Payload.Func->Release();
        break;
    case vtDispatch:
        if (m_Payload.Dispatch)
            m_Payload.Dispatch->Release();
        break;
    default:
        break;
    }
}

TJValue TJValue::String(std::string text)
{
    TJValue v;
    v.SetString(std::move(text));
    return v;
}
TJValue TJValue::Function(IJFunction* func)
{
    TJValue v;
    v.SetFunction(func);
    return v;
}
TJValue TJValue::Infinity(bool negative)
{
    TJValue v;
    v.SetInfinity(negative);
    return v;
}
TJValue TJValue::NaN()
{
    TJValue v;
    v.SetNaN();
    return v;
}
TJValue TJValue::Dispatch(IJDispatch* dispatch)
{
    TJValue v;
    v.SetDispatch(dispatch);
    return v;
}
TJValue TJValue::RegExp(std::string pattern, std::string_view flags)
{
    TJValue v;
    v.SetRegExp(std::move(pattern), flags);
    return v;
}
TJValue TJValue::Event(void* code, void* data)
{
    TJValue v;
    v.SetEvent(code, data);
    return v;
}

void TJValue::SetString(std::string text)
{
    // Empty text keeps a null rep and no allocation; Text() maps the null back to kEmptyString.
    TJStringRep* rep = text.empty() ? nullptr : TJStringRep::Make(std::move(text));
    SetScalar(vtString, reinterpret_cast<uintptr_t>(rep)); // the new text's count is the one Make gave
}

void TJValue::SetFunction(IJFunction* func) noexcept
{
    // A null function gives undefined, not a function value with no payload.
    if (func) {
        func->AddRef();
        SetScalar(vtFunction, reinterpret_cast<uintptr_t>(func));
    } else {
        SetUndefined();
    }
}

void TJValue::SetDispatch(IJDispatch* dispatch) noexcept
{
    // Unlike a function, a null dispatch stays a vtDispatch value with a null payload; ValueToBool
    // then gives false.
    if (dispatch)
        dispatch->AddRef();
    SetScalar(vtDispatch, reinterpret_cast<uintptr_t>(dispatch));
}

void TJValue::SetRegExp(std::string pattern, std::string_view flags)
{
    auto* box = new TJValueBox;
    box->Pattern = pattern.empty() ? nullptr : TJStringRep::Make(std::move(pattern));
    // Flags past kMaxRegExpFlags are dropped. Flags[0] holds the length and the letters follow, so
    // "gi" is stored as {2, 'g', 'i'} and RegExpFlags reads the length back as an unsigned char.
    size_t n = flags.size() < kMaxRegExpFlags ? flags.size() : kMaxRegExpFlags;
    box->Flags[0] = static_cast<char>(n);
    if (n > 0)
        std::memcpy(box->Flags + 1, flags.data(), n);
    SetScalar(vtRegExp, reinterpret_cast<uintptr_t>(box));
}

void TJValue::SetEvent(void* code, void* data)
{
    TJValueBox* box = nullptr;
    // With both pointers null no box is made, and the payload is null.
    if (code || data) {
        box = new TJValueBox;
        box->Code = code;
        box->Data = data;
    }
    SetScalar(vtEvent, reinterpret_cast<uintptr_t>(box));
}

const std::string& TJValue::Text() const
{
    TJStringRep* rep = TextRep();
    return rep ? rep->Text() : kEmptyString;
}

std::string_view TJValue::RegExpFlags() const
{
    // Any other kind, or a regexp with no box, has no flags.
    if (m_Kind != vtRegExp || !m_Payload.Box)
        return {};
    const char* flags = m_Payload.Box->Flags;
    // The stored length bounds the view, since the letters are not terminated.
    return std::string_view(flags + 1, static_cast<unsigned char>(flags[0]));
}

// ---- Kind tests that look into objects ----

bool IsObjectValue(const TJValue& v) { return v.ObjectValue() != nullptr; }

bool IsStringLike(const TJValue& v)
{
    if (v.IsString())
        return true;
    TJObject* o = v.ObjectValue();
    // Besides plain strings, an object counts when it carries the string-like trait.
    return o && o->HasTrait(kTraitStringLike);
}

bool IsNumberObject(const TJValue& v)
{
    TJObject* o = v.ObjectValue();
    return o && o->HasTrait(kTraitNumber);
}

bool IsStringObject(const TJValue& v)
{
    TJObject* o = v.ObjectValue();
    return o && o->HasTrait(kTraitString);
}

bool IsRegExpObject(const TJValue& v)
{
    TJObject* o = v.ObjectValue();
    return o && o->HasTrait(kTraitRegExp);
}

bool IsArrayLike(const TJValue& v)
{
    TJObject* o = v.ObjectValue();
    // Array-ness comes from the object's class, not from a trait.
    return o && o->IsArrayClass();
}

bool IsComponentWrapper(const TJValue& v)
{
    TJObject* o = v.ObjectValue();
    return o && o->HasTrait(kTraitComponentWrapper);
}

bool IsNumeric(const TJValue& v)
{
    // vtNaN and vtInfinity fall to the default and are not numeric.
    switch (v.Kind()) {
    case vtInteger:
    case vtDouble:
    case vtBool:
        return true;
    case vtString:
    case vtObject: {
        if (IsNumberObject(v))
            return true;
        if (!IsStringLike(v))
            return false;
        // A string-like value must parse in either syntax: " 12 " passes as a float, and "$FF"
        // fails as a float but passes as the integer 255.
        std::string text = ValueToString(v);
        double d;
        int32_t i;
        return ParseFloatText(text, d) || ParseIntegerText(text, i);
    }
    default:
        return false;
    }
}

static bool IsFunctionOfType(const TJValue& v, TJFuncType type)
{
    IJFunction* f = v.Func();
    // A value that holds no function has no type to match and gives false.
    return f && f->GetFuncType() == type;
}

bool IsScriptFunction(const TJValue& v) { return IsFunctionOfType(v, ftScriptFunction); }
bool IsClassFunction(const TJValue& v) { return IsFunctionOfType(v, ftClass); }
bool IsNamespaceFunction(const TJValue& v) { return IsFunctionOfType(v, ftNamespace); }

// ---- Text parsing ----

bool ParseFloatText(std::string_view text, double& value)
{
    // Blanks are trimmed from both ends before any check, so the digits must fill what is left.
    size_t i = 0, n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    while (n > i && IsBlank(text[n - 1]))
        --n;
    size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits on both sides of the point count together, so ".5" and "5." pass while "." and "+"
    // fail.
    size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exp_digits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++exp_digits;
        }
        // An exponent marker needs digits after it, so "1e" and "1e+" fail.
        if (exp_digits == 0)
            return false;
    }
    // Anything left over fails, such as "12abc" or "0x10", which stops at the 'x'.
    if (i != n)
        return false;
    // from_chars takes no "+" sign.
    const char* first = text.data() + start;
    // The sign is split off here and applied after conversion.
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(first, text.data() + n, d, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Underflow gives zero; a text too large for a double is not a number.
        if (std::fabs(d) >= 1.0 || std::isinf(d))
            return false;
        d = 0;
    } else if (ec != std::errc() || ptr != text.data() + n) {
        return false;
    }
    value = negative ? -d : d;
    return true;
}

bool ParseIntegerText(std::string_view text, int32_t& value)
{
    // Only leading blanks are skipped; a trailing blank fails the digit loop.
    size_t i = 0, n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= n)
        return false;
    bool hex = false;
    // Three hex prefixes: "$FF", "xFF" and "0xFF" all give 255.
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hex = true;
        ++i;
    } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", fails.
    if (i >= n)
        return false;
    uint64_t acc = 0;
    if (hex) {
        // Up to 32 bits of pattern; $FFFFFFFF is -1.
        for (; i < n; ++i) {
            int d = HexDigit(text[i]);
            if (d < 0)
                return false;
            acc = acc * 16 + static_cast<uint64_t>(d);
            if (acc > 0xFFFFFFFFull)
                return false;
        }
        uint32_t bits = static_cast<uint32_t>(acc);
        // Negation is done on the 32-bit pattern, so "-$1" gives -1 like "$FFFFFFFF".
        if (negative)
            bits = 0u - bits;
        value = static_cast<int32_t>(bits);
        return true;
    }
    for (; i < n; ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return false;
        acc = acc * 10 + static_cast<uint64_t>(c - '0');
        // The bound is 2^31 so that "-2147483648" still fits; the unsigned sign is checked after
        // the loop.
        if (acc > 0x80000000ull)
            return false;
    }
    // "2147483648" fails here, since only a negative value may reach 2^31.
    if (!negative && acc > 0x7FFFFFFFull)
        return false;
    // For 2^31 the 64-bit subtraction cut to 32 bits gives -2147483648.
    value = negative ? static_cast<int32_t>(0 - acc) : static_cast<int32_t>(acc);
    return true;
}

// ---- Number formatting ----

// The utility library's FormatGeneral15 writes the same text, but by way of long double, about half as fast again;
// String(x) of a double is hot, so the engine keeps this double-only copy.
std::string FormatNumber(double value)
{
    // These three give fixed text, so the digit logic below only ever sees a finite nonzero value.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-infinity" : "infinity";
    if (value == 0)
        return "0";
    // d.dddddddddddddde[+-]x: fifteen significant digits, correctly rounded.
    char buf[40];
    // For 1234.5 this writes "1.23450000000000e+03".
    int len = std::snprintf(buf, sizeof buf, "%.*e", kGeneralDigits - 1, value);
    std::string_view s(buf, static_cast<size_t>(len));
    bool negative = s[0] == '-';
    if (negative)
        s.remove_prefix(1);
    char digits[kGeneralDigits];
    int count = 0;
    size_t pos = 0;
    // Keeps the fifteen digits and drops the point; the loop stops at the 'e'.
    for (; pos < s.size() && s[pos] != 'e'; ++pos)
        if (s[pos] != '.')
            digits[count++] = s[pos];
    // The text after the 'e' is the exponent with its sign; for 1234.5 it is "+03", giving 3.
    int exponent = std::atoi(buf + (negative ? 1 : 0) + pos + 1);
    // Trailing zeros go, so 1234.5 keeps the digits "12345", count 5.
    while (count > 1 && digits[count - 1] == '0')
        --count;
    // The position of the decimal point counted from the first digit: value = 0.ddd * 10^point.
    int point = exponent + 1;
    std::string out;
    out.reserve(24);
    if (negative)
        out += '-';
    // Exponent form is used when point is above 15 or below -3. For 1e15, point is 16 and gives
    // "1E15"; for 1.5e20 it gives "1.5E20". For 0.00001, point is -4 and gives "1E-5".
    if (point > kGeneralDigits || point < kLowestFixedExponent) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits + 1, static_cast<size_t>(count - 1));
        }
        out += 'E';
        char e[12];
        auto r = std::to_chars(e, e + sizeof e, exponent);
        out.append(e, r.ptr);
    } else if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out.append(digits, static_cast<size_t>(count));
    } else if (point >= count) {
        out.append(digits, static_cast<size_t>(count));
        out.append(static_cast<size_t>(point - count), '0');
    } else {
        out.append(digits, static_cast<size_t>(point));
        out += '.';
        out.append(digits + point, static_cast<size_t>(count - point));
    }
    return out;
}

int32_t RoundToInt32(double value)
{
    // nearbyint rounds ties to even in the default rounding mode.
    double r = std::nearbyint(value);
    // The test is written so NaN fails both comparisons and throws, like an out-of-range value:
    // 2.5 gives 2, 3.5 gives 4, and 3e9 throws.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw ERangeError();
    return static_cast<int32_t>(r);
}

// ---- Conversions ----

std::string ValueToString(const TJValue& v)
{
    switch (v.Kind()) {
    case vtUndefined:
        return "undefined";
    case vtNull:
        return "null";
    case vtInteger: {
        char buf[16];
        // Sixteen characters are enough for any int32, "-2147483648" being eleven.
        auto r = std::to_chars(buf, buf + sizeof buf, v.IntValue());
        return std::string(buf, r.ptr);
    }
    case vtDouble:
        return FormatNumber(v.NumberValue());
    case vtString:
        return v.Text();
    case vtObject:
        CheckNativeStack(); // an array that holds an array that holds ... converts recursively
        return v.ObjectValue()->ToString(nullptr);
    case vtBool:
        return v.BoolValue() ? "true" : "false";
    case vtFunction:
        // Only the function's name follows the word; its body is not written.
        return "function " + v.Func()->GetName();
    case vtInfinity:
        return v.IsNegative() ? "-infinity" : "infinity";
    case vtNaN:
        return "NaN";
    case vtDispatch:
        // The interface pointer is written as a decimal number after "dispatch".
        return "dispatch" + std::to_string(reinterpret_cast<uintptr_t>(v.DispatchValue()));
    case vtRegExp:
    // A regexp or an event gives empty text.
    case vtEvent:
        return "";
    }
    return "";
}

double ValueToNumber(const TJValue& v)
{
    switch (v.Kind()) {
    case vtInteger:
        return v.IntValue();
    case vtDouble:
        return v.NumberValue();
    case vtString: {
        double d;
        // Float syntax is tried first, then integer syntax for hex, so "$10" gives 16 and "abc" or
        // "" gives 0.
        if (ParseFloatText(v.Text(), d))
            return d;
        int32_t i;
        if (ParseIntegerText(v.Text(), i))
            return i;
        return 0;
    }
    case vtObject:
        CheckNativeStack();
        return v.ObjectValue()->ToNumber();
    case vtBool:
        return v.BoolValue() ? 1 : 0;
    default:
        return 0;
    }
}

int32_t ValueToInt32(const TJValue& v)
{
    switch (v.Kind()) {
    case vtInteger:
        return v.IntValue();
    case vtDouble:
        // Rounding is ties-to-even, and values outside int32 throw ERangeError.
        return RoundToInt32(v.NumberValue());
    case vtString: {
        int32_t i;
        // Only integer syntax is taken: "12" and "$C" give 12, while "2.5" gives 0.
        return ParseIntegerText(v.Text(), i) ? i : 0;
    }
    case vtObject: {
        CheckNativeStack();
        // The object's number goes through the same rounding as a double, but NaN throws at once.
        double d = v.ObjectValue()->ToNumber();
        if (std::isnan(d))
            throw ERangeError();
        return RoundToInt32(d);
    }
    case vtBool:
        return v.BoolValue() ? 1 : 0;
    default:
        return 0;
    }
}

uint8_t ValueToByte(const TJValue& v)
{
    switch (v.Kind()) {
    case vtInteger:
        // The low eight bits are kept, so 300 gives 44 and -1 gives 255.
        return static_cast<uint8_t>(v.IntValue());
    case vtDouble: {
        // Truncated, then reduced mod 256 into 0..255: -1.5 truncates to -1, fmod gives -1, and
        // adding 256 gives 255.
        double t = std::trunc(v.NumberValue());
        double low = std::fmod(t, 256.0);
        if (low < 0)
            low += 256.0;
        return static_cast<uint8_t>(low);
    }
    case vtString:
        // The first character's code, or 0 for empty text.
        return v.Text().empty() ? 0 : static_cast<uint8_t>(v.Text()[0]);
    case vtObject:
        CheckNativeStack();
        return v.ObjectValue()->ToChar();
    case vtBool:
        return v.BoolValue() ? 1 : 0;
    default:
        return 0;
    }
}

float ValueToSingle(const TJValue& v) { return static_cast<float>(ValueToNumber(v)); }

bool ValueToBool(const TJValue& v)
{
    switch (v.Kind()) {
    case vtInteger:
        return v.IntValue() != 0;
    case vtDouble:
        // Truncation comes first, so 0.5 is false and 1.5 is true.
        return std::trunc(v.NumberValue()) != 0;
    case vtString:
        return !v.Text().empty();
    case vtObject:
        CheckNativeStack();
        return v.ObjectValue()->ToBool();
    case vtBool:
        return v.BoolValue();
    case vtFunction:
    case vtInfinity:
    case vtNaN:
        return true;
    case vtDispatch:
        return v.DispatchValue() != nullptr;
    default:
        return false;
    }
}

IJDispatch* ValueToDispatch(const TJValue& v) { return v.DispatchValue(); }

std::string TypeOfValue(const TJValue& v)
{
    // vtRegExp and vtEvent fall to the default and give empty text.
    switch (v.Kind()) {
    case vtInteger:
    case vtDouble:
    case vtNaN:
    case vtInfinity:
        return "number";
    case vtObject:
        return "object";
    case vtString:
        return "string";
    case vtBool:
        return "boolean";
    case vtFunction:
        return "function";
    case vtUndefined:
        return "undefined";
    case vtNull:
        return "null";
    case vtDispatch:
        return "dispatch";
    default:
        return "";
    }
}

TJObject* ValueToObject(const TJValue& v, TJBaseEngine* engine)
{
    if (TJObject* o = v.ObjectValue())
        return o;
    // A non-object needs the engine to wrap it; with no engine the result is null.
    return engine ? engine->WrapPrimitive(v) : nullptr;
}

TJFormatArg ValueToFormatArg(const TJValue& v)
{
    // Integers stay int32 and doubles widen to long double; an event gives 0, and every other kind
    // passes as its string text.
    switch (v.Kind()) {
    case vtInteger:
        return ValueToInt32(v);
    case vtDouble:
        return static_cast<long double>(ValueToNumber(v));
    case vtEvent:
        return int32_t{0};
    default:
        return ValueToString(v);
    }
}

TJValue HostArgToValue(const THostArg& arg)
{
    // Wide characters and strings are converted from UTF-16 through Utf16ToCp932. An int64 becomes
    // a double, so values beyond 2^53 may lose their low digits. A null object gives undefined.
    struct TVisitor {
        TJValue operator()(int32_t i) const { return TJValue::Integer(i); }
        TJValue operator()(bool b) const { return TJValue::Bool(b); }
        TJValue operator()(char c) const { return TJValue::String(std::string(1, c)); }
        TJValue operator()(char16_t c) const { return TJValue::String(Utf16ToCp932(std::u16string(1, c))); }
        TJValue operator()(const std::string& s) const { return TJValue::String(s); }
        TJValue operator()(const THostWideString& s) const { return TJValue::String(Utf16ToCp932(s.Text)); }
        TJValue operator()(long double d) const { return TJValue::Double(static_cast<double>(d)); }
        TJValue operator()(double d) const { return TJValue::Double(d); }
        TJValue operator()(int64_t i) const { return TJValue::Double(static_cast<double>(i)); }
        TJValue operator()(TJObject* o) const { return o ? TJValue::Object(o) : TJValue(); }
    };
    return std::visit(TVisitor{}, arg);
}
