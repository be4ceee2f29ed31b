// number_object.cpp - the script classes "Number", "Boolean" and "Math".
#include "builtins/number_object.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <numbers>

#include "core/args.h"
#include "core/value_list.h"
#include "util/decimal_digits.h"

namespace {

// Platform error texts of the floating-point faults.
constexpr const char* kInvalidOperation = "Invalid floating point operation";
// Messages of the EMathError thrown by SetMathResult, M_log and M_pow.
constexpr const char* kFloatOverflow = "Floating point overflow";
constexpr const char* kFloatZeroDivide = "Floating point division by zero";

// Bounds on the significant digits of FormatExponential; FormatExponential clamps its count into
// this range.
constexpr int kMinExponentialDigits = 2;
constexpr int kMaxExponentialDigits = kMaxSignificantDigits;
// toExponential's default decimals, giving two significant digits.
constexpr int kDefaultExponentDecimals = 1;
constexpr int kMaxFixedDecimals = kMaxSignificantDigits;
// Fixed notation shows at most this many integer digits; larger numbers take the general format.
constexpr int kMaxFixedIntegerDigits = 15;

// The only radixes toString writes specially; any other falls back to the plain text.
constexpr int kHexRadix = 16;
constexpr int kBinaryRadix = 2;
// The width of the 32-bit form, and the shift that scales a random draw down to a range.
constexpr int kWordBits = 32;

// The number constants: MAX_VALUE is the double nearest to 1.7e308, not the largest double.
constexpr double kMaxValue = 1.7e308;
// The smallest positive subnormal double.
constexpr double kMinValue = std::numeric_limits<double>::denorm_min();

// The random generator: seed = seed * kRandMultiplier + 1 (mod 2^32) before each draw.
constexpr uint32_t kRandMultiplier = 134775813;
// Dividing a 32-bit draw by this gives a double in [0, 1).
constexpr double kTwoTo32 = 4294967296.0;
// One seed shared by every Math object; constructing a Math object reseeds it.
uint32_t g_RandSeed = 0;

constexpr int kMillisPerSecond = 1000;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

// The time of day in milliseconds, the generator's seed.
uint32_t MillisecondsOfDay()
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count();
    // Guards the millisecond part against a negative difference.
    if (millis < 0)
        millis = 0;
    std::tm parts{};
    // If localtime fails the parts stay zero and only the millisecond part remains.
    if (const std::tm* local = std::localtime(&seconds))
        parts = *local;
    // Example: 01:02:03.456 gives (1*60+2)*60+3 = 3723 s, then 3723456 ms; a day stays below
    // 86,400,000, which fits 32 bits.
    uint32_t of_day = (static_cast<uint32_t>(parts.tm_hour) * kMinutesPerHour + static_cast<uint32_t>(parts.tm_min)) *
                          kSecondsPerMinute +
                      static_cast<uint32_t>(parts.tm_sec);
    return of_day * kMillisPerSecond + static_cast<uint32_t>(millis);
}

uint32_t NextRandom()
{
    // Unsigned arithmetic wraps, giving the step modulo 2^32.
    g_RandSeed = g_RandSeed * kRandMultiplier + 1;
    return g_RandSeed;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

// A double result of a Math function, or the fault it stands for.
void SetMathResult(TJValue& result, double value)
{
    // Examples: sqrt(-1) is NaN and raises "Invalid floating point operation"; exp(1000) is
    // infinite and raises "Floating point overflow".
    if (std::isnan(value))
        throw EMathError(kInvalidOperation);
    if (std::isinf(value))
        throw EMathError(kFloatOverflow);
    result.SetDouble(value);
}

// A whole number as a 32-bit integer; ERangeError outside that range.
int32_t WholeToInt32(double whole)
{
    // Written negated so that NaN, which fails every comparison, also raises ERangeError.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0))
        throw ERangeError();
    return static_cast<int32_t>(whole);
}

std::string Binary(uint32_t bits)
{
    // Leading zeros are skipped: 5 gives "101", and -1, seen as 32 set bits, gives 32 ones.
    if (bits == 0)
        return "0";
    std::string out;
    for (int i = kWordBits - 1; i >= 0; --i)
        if (!out.empty() || ((bits >> i) & 1u))
            out += ((bits >> i) & 1u) ? '1' : '0';
    return out;
}

std::string Hexadecimal(uint32_t bits)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    // Always eight digits with leading zeros: 255 gives "000000FF" and -1 gives "FFFFFFFF".
    std::string out(kWordBits / 4, '0');
    for (int i = kWordBits / 4 - 1; i >= 0; --i, bits >>= 4)
        out[static_cast<size_t>(i)] = kDigits[bits & 0xFu];
    return out;
}

constexpr TJMethodEntry<TJNumberObject> kNumberMethods[] = {
    {"toString", &TJNumberObject::M_toString},   {"toExponential", &TJNumberObject::M_toExponential},
    {"toFixed", &TJNumberObject::M_toFixed},     {"toPrecision", &TJNumberObject::M_toFixed},
    {"toChar", &TJNumberObject::M_toChar},
};

constexpr TJPropertyEntry kNumberProperties[] = {
    FloatProperty<&TJNumberObject::GetNumber, &TJNumberObject::SetNumber>("number"),
    IntProperty<&TJNumberObject::GetInt, &TJNumberObject::SetInt>("int"),
};

constexpr TJPropertyEntry kBooleanProperties[] = {
    BoolProperty<&TJBooleanObject::GetBool, &TJBooleanObject::SetBool>("bool"),
};

constexpr TJMethodEntry<TJMathObject> kMathMethods[] = {
    {"abs", &TJMathObject::M_abs},     {"ceil", &TJMathObject::M_ceil},   {"floor", &TJMathObject::M_floor},
    {"round", &TJMathObject::M_round}, {"sqrt", &TJMathObject::M_sqrt},   {"exp", &TJMathObject::M_exp},
    {"log", &TJMathObject::M_log},     {"sin", &TJMathObject::M_sin},     {"cos", &TJMathObject::M_cos},
    {"tan", &TJMathObject::M_tan},     {"asin", &TJMathObject::M_asin},   {"acos", &TJMathObject::M_acos},
    {"atan", &TJMathObject::M_atan},   {"atan2", &TJMathObject::M_atan2}, {"max", &TJMathObject::M_max},
    {"min", &TJMathObject::M_min},     {"pow", &TJMathObject::M_pow},     {"random", &TJMathObject::M_random},
};

constexpr TJPropertyEntry kMathProperties[] = {
    FloatProperty<&TJMathObject::GetE>("E"),         FloatProperty<&TJMathObject::GetLN2>("LN2"),
    FloatProperty<&TJMathObject::GetLN10>("LN10"),   FloatProperty<&TJMathObject::GetLOG2E>("LOG2E"),
    FloatProperty<&TJMathObject::GetLOG10E>("LOG10E"), FloatProperty<&TJMathObject::GetPI>("PI"),
    FloatProperty<&TJMathObject::GetSQRT1_2>("SQRT1_2"), FloatProperty<&TJMathObject::GetSQRT2>("SQRT2"),
};

} // namespace

// ---- Number formats ----

std::string FormatExponential(double value, int32_t significant)
{
    // Example: FormatExponential(1234.5, 3) rounds to digits 123 with point 4, written "1.23E+3".
    significant = Clamp(significant, kMinExponentialDigits, kMaxExponentialDigits);
    TDecimalDigits d = ToDecimalDigits(value);
    RoundToSignificant(d, significant);
    std::string out;
    // A value that is or rounds to zero is written without a minus sign.
    if (d.negative && !d.IsZero())
        out += '-';
    out += d.IsZero() ? '0' : d.At(0);
    out += '.';
    for (int i = 1; i < significant; ++i)
        out += d.At(i);
    int exponent = d.IsZero() ? 0 : d.point - 1;
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    out += std::to_string(exponent < 0 ? -exponent : exponent);
    return out;
}

std::string FormatFixed(double value, int32_t decimals)
{
    decimals = Clamp(decimals, 0, kMaxFixedDecimals);
    TDecimalDigits d = ToDecimalDigits(value);
    // More than 15 integer digits, as in 1e20, leaves fixed notation for FormatGeneral15 and
    // ignores decimals.
    if (d.point > kMaxFixedIntegerDigits)
        return FormatGeneral15(value);
    RoundToDecimals(d, decimals);
    std::string out;
    if (d.negative && !d.IsZero())
        out += '-';
    AppendFixed(out, d, decimals, false);
    return out;
}

// ---- Number ----

TJNumberObject::TJNumberObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("Number");
    AddTraits(kTraitNumber);
    m_Value.SetInteger(0);
}

void TJNumberObject::SetWrapped(const TJValue& value)
{
    // A Number argument gives its primitive; any other object is stored as its string text.
    if (TJObject* o = value.ObjectValue()) {
        // Keep the primitive, never the object.
        if (auto* number = dynamic_cast<TJNumberObject*>(o))
            m_Value = number->m_Value;
        else
            m_Value.SetString(o->ToString(nullptr));
        return;
    }
    m_Value = value;
}

void TJNumberObject::Construct(TJValueList* args)
{
    // A missing or non-numeric argument keeps the 0 the constructor set.
    if (HasArg(args, 0) && IsNumeric((*args)[0]))
        SetWrapped((*args)[0]);
}

const TJMethodTable* TJNumberObject::MethodTable() const
{
    static const TJMethodTable table(kNumberMethods, TJObject::MethodTable());
    return &table;
}

void TJNumberObject::RegisterMembers()
{
    // The constants live as direct members of the object, not as published properties.
    SetMemberDirect("NaN", TJValue::NaN());
    SetMemberDirect("MAX_VALUE", TJValue::Double(kMaxValue));
    SetMemberDirect("MIN_VALUE", TJValue::Double(kMinValue));
    SetMemberDirect("POSITIVE_INFINITY", TJValue::Infinity(false));
    SetMemberDirect("NEGATIVE_INFINITY", TJValue::Infinity(true));
}

const TJPropertyTable* TJNumberObject::PublishedProperties() const
{
    static const TJPropertyTable table(kNumberProperties, TJObject::PublishedProperties());
    return &table;
}

std::string TJNumberObject::ToString(const TJValue* arg)
{
    if (arg) {
        // The value is taken as 32 bits for radix 16 and 2.
        int32_t radix = ValueToInt32(*arg);
        if (radix == kHexRadix)
            return Hexadecimal(static_cast<uint32_t>(ValueToInt32(m_Value)));
        if (radix == kBinaryRadix)
            return Binary(static_cast<uint32_t>(ValueToInt32(m_Value)));
    }
    return ValueToString(m_Value);
}

void TJNumberObject::M_toString(TJValueList* args, TJValue& result)
{
    result.SetString(ToString(HasArg(args, 0) ? &(*args)[0] : nullptr));
}

void TJNumberObject::M_toExponential(TJValueList* args, TJValue& result)
{
    int32_t decimals = ArgInt(args, 0, kDefaultExponentDecimals);
    // digits + 1 significant digits, computed without overflowing at the top of the range.
    int32_t significant = decimals >= kMaxExponentialDigits ? kMaxExponentialDigits : decimals + 1;
    result.SetString(FormatExponential(ValueToNumber(m_Value), significant));
}

void TJNumberObject::M_toFixed(TJValueList* args, TJValue& result)
{
    // With no argument toFixed writes no decimals.
    result.SetString(FormatFixed(ValueToNumber(m_Value), ArgInt(args, 0, 0)));
}

void TJNumberObject::M_toChar(TJValueList*, TJValue& result)
{
    result.SetString(std::string(1, static_cast<char>(ToChar())));
}

// ---- Boolean ----

TJBooleanObject::TJBooleanObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Boolean"); }

// A missing argument gives false.
void TJBooleanObject::Construct(TJValueList* args) { m_Bool = ArgBool(args, 0, false); }

const TJPropertyTable* TJBooleanObject::PublishedProperties() const
{
    static const TJPropertyTable table(kBooleanProperties, TJObject::PublishedProperties());
    return &table;
}

// ---- Math ----

TJMathObject::TJMathObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Math"); }

// The shared seed can be read and set back to repeat a sequence of draws.
uint32_t TJMathObject::RandSeed() { return g_RandSeed; }

void TJMathObject::SetRandSeed(uint32_t seed) { g_RandSeed = seed; }

void TJMathObject::Construct(TJValueList*)
{
    // The table is not chained to TJObject's; its methods are bound directly onto this object at
    // construction.
    static const TJMethodTable table(kMathMethods, nullptr);
    BindMethodsNow(table);
    // Every new Math object restarts the sequence from the time of day.
    g_RandSeed = MillisecondsOfDay();
}

const TJPropertyTable* TJMathObject::PublishedProperties() const
{
    static const TJPropertyTable table(kMathProperties, TJObject::PublishedProperties());
    return &table;
}

double TJMathObject::GetE() const { return std::numbers::e; }
double TJMathObject::GetLN2() const { return std::numbers::ln2; }
double TJMathObject::GetLN10() const { return std::numbers::ln10; }
double TJMathObject::GetLOG2E() const { return std::numbers::log2e; }
double TJMathObject::GetLOG10E() const { return std::numbers::log10e; }
double TJMathObject::GetPI() const { return std::numbers::pi; }
// SQRT1_2 is derived as the square root of 2 halved.
double TJMathObject::GetSQRT1_2() const { return std::numbers::sqrt2 / 2; }
double TJMathObject::GetSQRT2() const { return std::numbers::sqrt2; }

void TJMathObject::M_abs(TJValueList* args, TJValue& result)
{
    // Like the other Math methods, a missing argument leaves result untouched.
    if (!HasArg(args, 0))
        return;
    const TJValue& x = (*args)[0];
    // A double stays a double; every other value is taken as a 32-bit integer.
    if (x.IsDouble()) {
        result.SetDouble(std::fabs(x.NumberValue()));
        return;
    }
    int32_t i = ValueToInt32(x);
    // INT32_MIN has no positive 32-bit counterpart, so it raises EOverflowError.
    if (i == std::numeric_limits<int32_t>::min())
        throw EOverflowError();
    result.SetInteger(i < 0 ? -i : i);
}

void TJMathObject::M_ceil(TJValueList* args, TJValue& result)
{
    // The result is an integer: 2.1 gives 3, and 3e9 or NaN raise ERangeError.
    if (HasArg(args, 0))
        result.SetInteger(WholeToInt32(std::ceil(ValueToNumber((*args)[0]))));
}

void TJMathObject::M_floor(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        result.SetInteger(WholeToInt32(std::floor(ValueToNumber((*args)[0]))));
}

void TJMathObject::M_round(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        result.SetInteger(RoundToInt32(ValueToNumber((*args)[0])));
}

void TJMathObject::M_sqrt(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        SetMathResult(result, std::sqrt(ValueToNumber((*args)[0])));
}

void TJMathObject::M_exp(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        SetMathResult(result, std::exp(ValueToNumber((*args)[0])));
}

void TJMathObject::M_log(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    double x = ValueToNumber((*args)[0]);
    // Zero raises division by zero; a negative argument gives NaN and raises the invalid-operation
    // error.
    if (x == 0)
        throw EMathError(kFloatZeroDivide);
    SetMathResult(result, std::log(x));
}

void TJMathObject::M_sin(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        SetMathResult(result, std::sin(ValueToNumber((*args)[0])));
}

void TJMathObject::M_cos(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        SetMathResult(result, std::cos(ValueToNumber((*args)[0])));
}

void TJMathObject::M_tan(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        SetMathResult(result, std::tan(ValueToNumber((*args)[0])));
}

void TJMathObject::M_asin(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        SetMathResult(result, std::asin(ValueToNumber((*args)[0])));
}

void TJMathObject::M_acos(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        SetMathResult(result, std::acos(ValueToNumber((*args)[0])));
}

void TJMathObject::M_atan(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        SetMathResult(result, std::atan(ValueToNumber((*args)[0])));
}

void TJMathObject::M_atan2(TJValueList* args, TJValue& result)
{
    if (ArgCount(args) >= 2)
        SetMathResult(result, std::atan2(ValueToNumber((*args)[0]), ValueToNumber((*args)[1])));
}

void TJMathObject::M_max(TJValueList* args, TJValue& result)
{
    // Only the first two arguments count; the result is always a double.
    if (ArgCount(args) < 2)
        return;
    double a = ValueToNumber((*args)[0]), b = ValueToNumber((*args)[1]);
    // A tie gives the first argument.
    result.SetDouble(a >= b ? a : b);
}

void TJMathObject::M_min(TJValueList* args, TJValue& result)
{
    if (ArgCount(args) < 2)
        return;
    double a = ValueToNumber((*args)[0]), b = ValueToNumber((*args)[1]);
    result.SetDouble(a <= b ? a : b);
}

void TJMathObject::M_pow(TJValueList* args, TJValue& result)
{
    if (ArgCount(args) < 2)
        return;
    double base = ValueToNumber((*args)[0]), exponent = ValueToNumber((*args)[1]);
    // Zero to a negative power raises division by zero before pow runs; other faults come from
    // SetMathResult.
    if (base == 0 && exponent < 0)
        throw EMathError(kFloatZeroDivide);
    SetMathResult(result, std::pow(base, exponent));
}

void TJMathObject::M_random(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0)) {
        result.SetDouble(NextRandom() / kTwoTo32);
        return;
    }
    // With an argument n the draw is scaled to [0, n) for n > 0: n = 6 and draw 2^31 give (6 *
    // 2^31) >> 32 = 3.
    uint32_t range = static_cast<uint32_t>(ValueToInt32((*args)[0]));
    uint32_t draw = NextRandom();
    result.SetInteger(static_cast<int32_t>((static_cast<uint64_t>(range) * draw) >> kWordBits));
}
