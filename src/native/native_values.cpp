// native_values.cpp - conversions between script values and native integers.
#include "native/native_values.h"

#include <cmath>

#include "core/errors.h"

// Integers and booleans pass through unchanged. Any other value goes through its number, cut
// toward zero, so -2.7 gives -2. The range test comes before the cast because converting an
// out-of-range double to int64_t is undefined in C++.
int64_t ValueToNativeInt(const TJValue& value)
{
    if (value.IsInteger())
        return value.IntValue();
    if (value.IsBool())
        return ValueToBool(value) ? 1 : 0;
    double number = ValueToNumber(value);
    if (std::isnan(number))
        return 0;
    number = std::trunc(number);
    // 2^63 is exactly representable; anything at or beyond it (or below -2^63) does not fit.
    if (number >= 9223372036854775808.0 || number < -9223372036854775808.0)
        throw ERangeError();
    return static_cast<int64_t>(number);
}

// 3000000000 does not fit in 32 bits, so it comes back as the number 3000000000.0.
TJValue NativeIntToValue(int64_t number)
{
    if (number >= INT32_MIN && number <= INT32_MAX)
        return TJValue::Integer(static_cast<int32_t>(number));
    return TJValue::Double(static_cast<double>(number));
}

// Only the bytes 'A' to 'Z' change, so bytes of multibyte text pass through untouched.
std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Returns a view into the caller's text, which must outlive it. All-blank text gives an empty
// view.
std::string_view TrimAscii(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}
