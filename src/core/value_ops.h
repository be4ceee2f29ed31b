// value_ops.h - the language's operators on values: arithmetic, shifts, bitwise, logical, relational, equality.
//
// These functions are the one place where the value rules of the language are decided; the evaluator and the
// constant folder of the syntax-tree factory call them with an operator code and one or two values. Operands of
// the wrong kind raise script errors (ENameError for undefined, ETypeError for functions, NaN and infinities);
// integer range faults raise platform errors; floating-point faults never escape and become infinities or NaN.
#pragma once

#include "core/operators.h"
#include "core/value.h"

// Unary +, unary - and ~.
TJValue UnaryOperation(TJOperator op, const TJValue& a);
// + - * / %, << >> >>>, & ^ |. Any other operator gives vtUndefined.
TJValue BinaryOperation(TJOperator op, const TJValue& a, const TJValue& b);
// A compound assignment operator (*=, +=, ...) applied as its binary operator; "=" and others give vtUndefined.
TJValue CompoundOperation(TJOperator op, const TJValue& a, const TJValue& b);
// !, || and && (both forms), relational and equality operators; always a vtBool (false for other operators).
TJValue LogicalOrCompare(TJOperator op, const TJValue& a, const TJValue& b);
bool LogicalOrCompareBool(TJOperator op, const TJValue& a, const TJValue& b);
bool StrictEquals(const TJValue& a, const TJValue& b);

// The binary operator of a compound assignment operator, or opNone.
TJOperator CompoundToBinary(TJOperator op);

// ---- The common case, inline ----

// A double rounded to the nearest integer, ties to even (as RoundToInt32); false outside the signed 32-bit range.
inline bool RoundToInt32Exactly(double value, int32_t& result)
{
    if (!(value > -2147483649.0 && value < 2147483649.0))
        return false;
    // Adding and taking away 1.5 * 2^52 leaves no fraction bits, rounding as the current mode does (to even).
    double r = (value + 6755399441055744.0) - 6755399441055744.0;
    if (r < -2147483648.0 || r > 2147483647.0)
        return false;
    result = static_cast<int32_t>(r);
    return true;
}

// The number of a plain integer or double; false for every other kind.
inline bool PlainNumber(const TJValue& v, double& number)
{
    if (v.IsInteger())
        number = v.IntValue();
    else if (v.IsDouble())
        number = v.NumberValue();
    else
        return false;
    return true;
}

// An integral number usable as an array index without its key text: an integer, or a double holding one.
inline bool IntegralIndex(const TJValue& key, int32_t& index)
{
    if (key.IsInteger()) {
        index = key.IntValue();
        return true;
    }
    if (key.IsDouble()) {
        double d = key.NumberValue();
        if (d >= -2147483648.0 && d <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(d)) == d) {
            index = static_cast<int32_t>(d);
            return true;
        }
    }
    return false;
}

// BinaryOperation for two plain numbers, when the result is a plain number too: the same results as the general
// rules. False (result untouched) when the pair, the operator or the result needs those rules.
inline bool NumberOperation(TJOperator op, const TJValue& a, const TJValue& b, TJValue& result)
{
    double x, y;
    if (!PlainNumber(a, x) || !PlainNumber(b, y))
        return false;
    double r;
    switch (op) {
    case opAdd:
        r = x + y;
        break;
    case opSub:
        r = x - y;
        break;
    case opMul:
        r = x * y;
        break;
    case opDiv:
        if (y == 0)
            return false;
        r = x / y;
        break;
    case opMod:
    case opBitAnd:
    case opBitXor:
    case opBitOr: {
        int32_t i, j;
        if (a.IsInteger())
            i = a.IntValue();
        else if (!RoundToInt32Exactly(x, i))
            return false;
        if (b.IsInteger())
            j = b.IntValue();
        else if (!RoundToInt32Exactly(y, j))
            return false;
        switch (op) {
        case opMod:
            if (j == 0 || j == -1)
                return false;
            result.SetInteger(i % j);
            return true;
        case opBitAnd:
            result.SetInteger(i & j);
            return true;
        case opBitXor:
            result.SetInteger(i ^ j);
            return true;
        default:
            result.SetInteger(i | j);
            return true;
        }
    }
    default:
        return false;
    }
    if (!std::isfinite(r))
        return false;
    result.SetDouble(r);
    return true;
}
