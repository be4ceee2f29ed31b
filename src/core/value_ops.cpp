// value_ops.cpp - the operator functions.
#include "core/value_ops.h"

#include <cmath>

#include "core/errors.h"
#include "core/object.h"

namespace {

// Message of the type error raised when both operands of a relational comparison are NaN.
constexpr const char* kCannotCompareNaN = "cannot compare \"NaN\"";

// An undefined operand raises a name error with an empty message.
[[noreturn]] void RaiseUndefinedOperand() { RaiseScriptError(ErrorKind::kNameError, ""); }

// Kinds that BinaryOperation refuses on either side, with a type error naming both kinds.
bool IsBadOperandKind(TJValueType k) { return k == vtFunction || k == vtInfinity || k == vtNaN; }

TJValue NumberResult(double d) { return TJValue::Double(d); }

// The result of + - * / on numbers: a double, or the infinity or NaN its fault stands for.
TJValue ArithmeticResult(TJOperator op, double x, double y, double r)
{
    // A finite result is kept; only a non-finite one (overflow, or the HUGE_VAL given for a zero
    // divisor) reaches the switch, which picks the language's kind for it.
    if (std::isfinite(r))
        return NumberResult(r);
    switch (op) {
    case opAdd:
    // The sign comes from x alone: 1e308 + 1e308 gives +Infinity, -1e308 - 1e308 gives -Infinity.
    case opSub:
        return TJValue::Infinity(x < 0);
    case opMul:
        // Negative when exactly one factor is negative: -1e200 * 1e200 gives -Infinity.
        return TJValue::Infinity((x < 0) != (y < 0));
    case opDiv:
        // 0 / 0 is NaN; any other zero divisor gives an infinity signed like a product: 5 / 0 is
        // +Infinity, -5 / 0 is -Infinity.
        if (x == 0 && y == 0)
            return TJValue::NaN();
        return TJValue::Infinity((x < 0) != (y < 0));
    default:
        return TJValue::NaN();
    }
}

// Only the low five bits of the count are used: 33 shifts by 1, -1 by 31.
uint32_t ShiftCount(const TJValue& b) { return static_cast<uint32_t>(ValueToInt32(b)) & 31u; }

bool IsNumericOrInfinity(const TJValue& v) { return v.IsInfinity() || IsNumeric(v); }

// The sign of the ordinal comparison, reduced to -1, 0 or 1 so Relational can test it against 0.
int CompareBytes(const std::string& a, const std::string& b)
{
    int c = a.compare(b); // ordinal on unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool Relational(TJOperator op, const TJValue& a, const TJValue& b)
{
    // Applies op to any pair of comparable values; every operator other than the three named cases
    // is taken as >=.
    auto decide = [op](auto x, auto y) {
        switch (op) {
        case opLess:
            return x < y;
        case opGreater:
            return x > y;
        case opLessEqual:
            return x <= y;
        default:
            return x >= y;
        }
    };
    // Two integers or two doubles are compared directly, with no conversion.
    if (a.IsInteger() && b.IsInteger())
        return decide(a.IntValue(), b.IntValue());
    if (a.IsDouble() && b.IsDouble())
        return decide(a.NumberValue(), b.NumberValue());
    // When either side is neither numeric nor an infinity, both are compared as byte strings: "a"
    // < "b" gives CompareBytes -1, and decide(-1, 0) is true. Two NaNs raise instead.
    if (!IsNumericOrInfinity(a) || !IsNumericOrInfinity(b)) {
        if (a.IsNaN() && b.IsNaN())
            RaiseScriptError(ErrorKind::kTypeError, kCannotCompareNaN);
        return decide(CompareBytes(ValueToString(a), ValueToString(b)), 0);
    }
    if (a.IsInfinity()) {
        bool an = a.IsNegative();
        // Against a finite number, -Infinity lies below and +Infinity above: -Infinity < 5 is
        // true, -Infinity > 5 false.
        if (!b.IsInfinity())
            return (op == opLess || op == opLessEqual) ? an : !an;
        // With two infinities only their signs decide: -Infinity < +Infinity is true.
        bool bn = b.IsNegative();
        switch (op) {
        case opLess:
            return an && !bn;
        case opGreater:
            return !an && bn;
        case opLessEqual:
            return an;
        default:
            return bn;
        }
    }
    if (b.IsInfinity()) {
        bool bn = b.IsNegative();
        // A finite left side lies below +Infinity and above -Infinity: 5 < +Infinity is true.
        return (op == opLess || op == opLessEqual) ? !bn : bn;
    }
    // The remaining numeric operands meet as doubles through ValueToNumber.
    return decide(ValueToNumber(a), ValueToNumber(b));
}

bool LooseEquals(const TJValue& a, const TJValue& b)
{
    // Same kind defers to StrictEquals, which has no case for NaN, so NaN never equals NaN.
    if (a.Kind() == b.Kind())
        return StrictEquals(a, b);
    if (IsStringLike(a) && IsStringLike(b))
        return ValueToString(a) == ValueToString(b);
    // Numeric operands of different kinds compare by ValueToNumber.
    if (IsNumeric(a) && IsNumeric(b))
        return ValueToNumber(a) == ValueToNumber(b);
    // null and undefined equal each other; past that, any pair with a NaN is unequal and every
    // other pair compares by text.
    if ((a.IsNull() && b.IsUndefined()) || (a.IsUndefined() && b.IsNull()))
        return true;
    if (a.IsNaN() || b.IsNaN())
        return false;
    return ValueToString(a) == ValueToString(b);
}

} // namespace

TJValue UnaryOperation(TJOperator op, const TJValue& a)
{
    // Undefined raises a name error; function and NaN raise a type error carrying the kind's name.
    if (a.IsUndefined())
        RaiseUndefinedOperand();
    if (a.IsFunction() || a.IsNaN())
        RaiseScriptError(ErrorKind::kTypeError, KindName(a.Kind()));
    switch (op) {
    case opPlus:
        // Unary plus keeps a double or an infinity; every other kind goes through ValueToInt32,
        // which can raise ERangeError.
        if (a.IsDouble() || a.IsInfinity())
            return a;
        return TJValue::Integer(ValueToInt32(a));
    case opMinus: {
        if (a.IsDouble())
            return TJValue::Double(-a.NumberValue());
        if (a.IsInfinity())
            return TJValue::Infinity(!a.IsNegative());
        int32_t i = ValueToInt32(a);
        // -2147483648 has no positive int32 counterpart, so negating it raises EOverflowError
        // instead of wrapping.
        if (i == INT32_MIN)
            throw EOverflowError();
        return TJValue::Integer(-i);
    }
    case opBitNot:
        // Bitwise not refuses an infinity; otherwise it flips the int32: ~5 is -6.
        if (a.IsInfinity())
            RaiseScriptError(ErrorKind::kTypeError, KindName(vtInfinity));
        return TJValue::Integer(~ValueToInt32(a));
    default:
        // Operators that are not unary give undefined.
        return TJValue();
    }
}

TJValue BinaryOperation(TJOperator op, const TJValue& a, const TJValue& b)
{
    // Two plain numbers, the common case: the same results as the general rules below, without their tests.
    if (TJValue result; NumberOperation(op, a, b, result))
        return result;
    // Past the fast path, an undefined operand raises first, then a function, infinity or NaN on
    // either side raises a type error joining both kind names, such as "vtInteger - vtNaN".
    if (a.IsUndefined() || b.IsUndefined())
        RaiseUndefinedOperand();
    if (IsBadOperandKind(a.Kind()) || IsBadOperandKind(b.Kind()))
        RaiseScriptError(ErrorKind::kTypeError, std::string(KindName(a.Kind())) + " - " + KindName(b.Kind()));
    switch (op) {
    case opAdd: {
        // A string-like operand on either side turns + into concatenation of both texts.
        if (IsStringLike(a) || IsStringLike(b))
            return TJValue::String(ValueToString(a) + ValueToString(b));
        double x = ValueToNumber(a), y = ValueToNumber(b);
        return ArithmeticResult(op, x, y, x + y);
    }
    case opSub: {
        double x = ValueToNumber(a), y = ValueToNumber(b);
        return ArithmeticResult(op, x, y, x - y);
    }
    case opMul: {
        double x = ValueToNumber(a), y = ValueToNumber(b);
        return ArithmeticResult(op, x, y, x * y);
    }
    case opDiv: {
        double x = ValueToNumber(a), y = ValueToNumber(b);
        // A zero divisor skips the division; HUGE_VAL marks the result non-finite, so the signs of
        // x and y choose the result.
        if (y == 0)
            return ArithmeticResult(op, x, y, HUGE_VAL);
        return ArithmeticResult(op, x, y, x / y);
    }
    case opMod: {
        // Modulo is integer-only and truncating, the sign following the dividend: 7 % -3 is 1, -7
        // % 3 is -1. A zero divisor gives NaN.
        int32_t x = ValueToInt32(a), y = ValueToInt32(b);
        if (y == 0)
            return TJValue::NaN();
        if (y == -1)
            return TJValue::Integer(0); // also for the smallest integer, whose quotient does not fit
        return TJValue::Integer(x % y);
    }
    case opShl: {
        // Shifts work on the unsigned bits: 1 << 31 gives -2147483648 once cast back.
        uint32_t x = static_cast<uint32_t>(ValueToInt32(a));
        return TJValue::Integer(static_cast<int32_t>(x << ShiftCount(b)));
    }
    case opShr: {
        // Right shift also runs on the unsigned bits, so the vacated high bits fill with zero: -8
        // >> 1 gives 2147483644.
        uint32_t x = static_cast<uint32_t>(ValueToInt32(a));
        return TJValue::Integer(static_cast<int32_t>(x >> ShiftCount(b)));
    }
    case opUShr: {
        uint32_t x = static_cast<uint32_t>(ValueToInt32(a));
        uint32_t r = x >> ShiftCount(b);
        // A result above 2147483647 has no integer value; only a shift of 0 on a negative number
        // gets there, as in -1 >>> 0.
        if (r > 0x7FFFFFFFu)
            throw ERangeError();
        return TJValue::Integer(static_cast<int32_t>(r));
    }
    case opBitAnd:
        // Each bitwise operator converts both sides with ValueToInt32 and combines the 32 bits.
        return TJValue::Integer(ValueToInt32(a) & ValueToInt32(b));
    case opBitXor:
        return TJValue::Integer(ValueToInt32(a) ^ ValueToInt32(b));
    case opBitOr:
        return TJValue::Integer(ValueToInt32(a) | ValueToInt32(b));
    // Operators with no binary meaning give undefined.
    default:
        return TJValue();
    }
}

// Maps each compound assignment to the binary operator it applies; every other operator gives
// opNone.
TJOperator CompoundToBinary(TJOperator op)
{
    switch (op) {
    case opMulAssign:
        return opMul;
    case opDivAssign:
        return opDiv;
    case opAddAssign:
        return opAdd;
    case opSubAssign:
        return opSub;
    case opModAssign:
        return opMod;
    case opShlAssign:
        return opShl;
    case opShrAssign:
        return opShr;
    case opUShrAssign:
        return opUShr;
    case opAndAssign:
        return opBitAnd;
    case opXorAssign:
        return opBitXor;
    case opOrAssign:
        return opBitOr;
    default:
        return opNone;
    }
}

TJValue CompoundOperation(TJOperator op, const TJValue& a, const TJValue& b)
{
    TJOperator binary = CompoundToBinary(op);
    // A non-compound operator gives undefined without looking at the operands.
    if (binary == opNone)
        return TJValue();
    return BinaryOperation(binary, a, b);
}

bool LogicalOrCompareBool(TJOperator op, const TJValue& a, const TJValue& b)
{
    // Both operands arrive already evaluated, so the short and full forms of || and && give the
    // same answer; only ValueToBool(b) is skipped when a decides.
    switch (op) {
    case opNot:
        return !ValueToBool(a);
    case opLogicalOr:
    case opLogicalOrFull:
        return ValueToBool(a) || ValueToBool(b);
    case opLogicalAnd:
    case opLogicalAndFull:
        return ValueToBool(a) && ValueToBool(b);
    case opLess:
    case opGreater:
    case opLessEqual:
    case opGreaterEqual:
        return Relational(op, a, b);
    case opEqual:
        return LooseEquals(a, b);
    case opNotEqual:
        return !LooseEquals(a, b);
    case opStrictEqual:
        // The kinds must match first, so integer 1 and double 1.0, or a string and a String
        // object, are never strictly equal, though StrictEquals alone matches the latter pair by
        // text.
        return a.Kind() == b.Kind() && StrictEquals(a, b);
    case opStrictNotEqual:
        return a.Kind() != b.Kind() || !StrictEquals(a, b);
    default:
        // Any other operator gives false.
        return false;
    }
}

TJValue LogicalOrCompare(TJOperator op, const TJValue& a, const TJValue& b)
{
    // The same answer as a vtBool value.
    return TJValue::Bool(LogicalOrCompareBool(op, a, b));
}

bool StrictEquals(const TJValue& a, const TJValue& b)
{
    // Each same-kind pair has its own test; any pair matched by none of them, two NaN values or an
    // integer with a double among them, gives false.
    if (a.IsInteger() && b.IsInteger())
        return a.IntValue() == b.IntValue();
    if (a.IsDouble() && b.IsDouble())
        return a.NumberValue() == b.NumberValue();
    if ((a.IsUndefined() && b.IsUndefined()) || (a.IsNull() && b.IsNull()))
        return true;
    if (IsStringLike(a) && IsStringLike(b)) {
        // Two string-like objects compare by their text, as a string and an object do.
        if (a.IsString() && b.IsString())
            return a.TextRep() == b.TextRep() || a.Text() == b.Text();
        return ValueToString(a) == ValueToString(b);
    }
    if (a.IsObject() && b.IsObject())
        return a.ObjectValue()->SameObject(b.ObjectValue());
    if (a.IsBool() && b.IsBool())
        return a.BoolValue() == b.BoolValue();
    // Functions and dispatches compare by reference identity, infinities by their sign.
    if (a.IsFunction() && b.IsFunction())
        return a.Func() == b.Func();
    if (a.IsInfinity() && b.IsInfinity())
        return a.IsNegative() == b.IsNegative();
    if (a.IsDispatch() && b.IsDispatch())
        return a.DispatchValue() == b.DispatchValue();
    return false;
}
