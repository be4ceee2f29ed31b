// number_object.h - the script classes "Number", "Boolean" and "Math".
//
// Number and Boolean wrap one primitive value each. They are what a number or a boolean becomes when a script
// uses a member on it (5.5.toFixed(1), true.toString()): the evaluator makes a temporary wrapper by class name with
// the primitive as the constructor argument, so constructing one must stay cheap. A Number keeps its value with
// its kind (an integer stays an integer, a numeric string stays a string), and never holds an object: a Number or
// String object given to the constructor is unwrapped to its primitive, so a wrapper cannot outlive what it names.
// The global instance "Number" also carries the number constants (NaN, MAX_VALUE, ...) as data members.
//
// Math holds the mathematical functions and constants. Its methods are bound when it is constructed, not through its
// method table, so clearing its members leaves it with the built-in object methods alone. The random generator
// is one 32-bit linear congruential state for the whole program, reseeded from the time of day whenever a Math
// object is constructed.
//
// Floating-point faults of the Math functions (the root or logarithm of a negative number, the logarithm of 0,
// arcsine or arccosine outside -1..1, overflow of exp or pow, a negative base to a fractional power) are platform
// errors (EMathError): they are never turned into NaN or an infinity, and scripts cannot catch them.
#pragma once

#include <cstdint>
#include <string>

#include "core/errors.h"
#include "core/object.h"
#include "core/value.h"

// A floating-point fault of a Math function.
class EMathError : public EPlatformError
{
public:
    using EPlatformError::EPlatformError;
};

// The number formats of Number's methods, shared with any class that shows numbers the same way.
// Scientific notation with significant digits (held between 2 and 18): "1.23E+2", "-5.0E-3", "0.0E+0".
std::string FormatExponential(double value, int32_t significant);
// Fixed notation with decimals (held between 0 and 18), rounded half away from zero; a number with more than 15
// integer digits is shown in the general number format instead.
std::string FormatFixed(double value, int32_t decimals);

class TJNumberObject : public TJObject
{
public:
    explicit TJNumberObject(TJBaseEngine* engine);

    // The wrapped value, with its kind.
    const TJValue& Wrapped() const { return m_Value; }
    void SetWrapped(const TJValue& value);

    // The "number" and "int" properties.
    double GetNumber() const { return ValueToNumber(m_Value); }
    void SetNumber(double value) { m_Value.SetDouble(value); }
    int32_t GetInt() const { return ValueToInt32(m_Value); }
    void SetInt(int32_t value) { m_Value.SetInteger(value); }

    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    void RegisterMembers() override;
    const TJPropertyTable* PublishedProperties() const override;
    // With an argument, its ValueToInt32 is a radix: 16 gives eight hexadecimal digits of the 32-bit pattern, 2
    // the binary digits; any other radix (and no argument) gives the value's own string form.
    std::string ToString(const TJValue* arg) override;
    void ValueOf(TJValue& value) override { value = m_Value; }
    double ToNumber() override { return ValueToNumber(m_Value); }
    bool ToBool() override { return ValueToBool(m_Value); }
    uint8_t ToChar() override { return ValueToByte(m_Value); }

    void M_toString(TJValueList* args, TJValue& result);
    void M_toExponential(TJValueList* args, TJValue& result);
    void M_toFixed(TJValueList* args, TJValue& result);
    void M_toChar(TJValueList* args, TJValue& result);

private:
    TJValue m_Value;
};

class TJBooleanObject : public TJObject
{
public:
    explicit TJBooleanObject(TJBaseEngine* engine);

    bool GetBool() const { return m_Bool; }
    void SetBool(bool value) { m_Bool = value; }

    void Construct(TJValueList* args) override;
    const TJPropertyTable* PublishedProperties() const override;
    std::string ToString(const TJValue*) override { return m_Bool ? "true" : "false"; }
    void ValueOf(TJValue& value) override { value.SetBool(m_Bool); }
    double ToNumber() override { return m_Bool ? 1 : 0; }
    bool ToBool() override { return m_Bool; }
    uint8_t ToChar() override { return m_Bool ? 1 : 0; }

private:
    bool m_Bool = false;
};

class TJMathObject : public TJObject
{
public:
    explicit TJMathObject(TJBaseEngine* engine);

    // The program's random state.
    static uint32_t RandSeed();
    static void SetRandSeed(uint32_t seed);

    // Registers the Math functions and reseeds the generator.
    void Construct(TJValueList* args) override;
    const TJPropertyTable* PublishedProperties() const override;

    // The constants.
    double GetE() const;
    double GetLN2() const;
    double GetLN10() const;
    double GetLOG2E() const;
    double GetLOG10E() const;
    double GetPI() const;
    double GetSQRT1_2() const;
    double GetSQRT2() const;

    void M_abs(TJValueList* args, TJValue& result);
    void M_ceil(TJValueList* args, TJValue& result);
    void M_floor(TJValueList* args, TJValue& result);
    void M_round(TJValueList* args, TJValue& result);
    void M_sqrt(TJValueList* args, TJValue& result);
    void M_exp(TJValueList* args, TJValue& result);
    void M_log(TJValueList* args, TJValue& result);
    void M_sin(TJValueList* args, TJValue& result);
    void M_cos(TJValueList* args, TJValue& result);
    void M_tan(TJValueList* args, TJValue& result);
    void M_asin(TJValueList* args, TJValue& result);
    void M_acos(TJValueList* args, TJValue& result);
    void M_atan(TJValueList* args, TJValue& result);
    void M_atan2(TJValueList* args, TJValue& result);
    void M_max(TJValueList* args, TJValue& result);
    void M_min(TJValueList* args, TJValue& result);
    void M_pow(TJValueList* args, TJValue& result);
    void M_random(TJValueList* args, TJValue& result);
};
