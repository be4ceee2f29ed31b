// value_ops_test.cpp - the operator functions against the language's value rules.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/function.h"
#include "core/value_ops.h"

namespace {

// Short constructors keep each case table at one line per case; Inf builds an infinity whose sign
// is set by its argument.
TJValue I(int32_t i) { return TJValue::Integer(i); }
TJValue D(double d) { return TJValue::Double(d); }
TJValue S(const char* s) { return TJValue::String(s); }
TJValue B(bool b) { return TJValue::Bool(b); }
TJValue Inf(bool negative = false) { return TJValue::Infinity(negative); }

// A result as "<kind>:<string form>", so one column of a table states both.
std::string Show(const TJValue& v) { return std::string(KindName(v.Kind())) + ":" + ValueToString(v); }

// These expectations show that add, subtract, multiply and divide yield vtDouble even for two
// integers. A string operand turns add into concatenation, with null printing as "null", while
// elsewhere strings and null count as numbers. An overflowing result becomes a signed vtInfinity
// rather than a double.
TEST(ValueOpsTest, BinaryResults)
{
    struct TCase {
        TJOperator Op;
        TJValue A, B;
        const char* Result;
    };
    // Modulo and the bit operators yield vtInteger. Division by zero takes the sign of the
    // dividend: 5/0 is infinity and -5/0 is -infinity. Both 0/0 and x mod 0 give vtNaN, and
    // INT32_MIN mod -1 gives 0 instead of overflowing. Shift counts wrap at 32, so 1 << 33 acts as
    // 1 << 1 = 2. opShr fills with zeros, so -1 >> 28 keeps only the low four bits, 15.
    const TCase cases[] = {
        {opAdd, I(1), I(1), "vtDouble:2"},
        {opAdd, S("1"), I(2), "vtString:12"},
        {opAdd, I(1), TJValue::Null(), "vtDouble:1"},
        {opAdd, S("a"), TJValue::Null(), "vtString:anull"},
        {opAdd, B(true), I(1), "vtDouble:2"},
        {opAdd, D(1e308), D(1e308), "vtInfinity:infinity"},
        {opAdd, D(-1e308), D(-1e308), "vtInfinity:-infinity"},
        {opSub, I(5), I(7), "vtDouble:-2"},
        {opSub, D(-1e308), D(1e308), "vtInfinity:-infinity"},
        {opMul, I(3), S("4"), "vtDouble:12"},
        {opMul, D(-1e200), D(1e200), "vtInfinity:-infinity"},
        {opMul, D(-1e200), D(-1e200), "vtInfinity:infinity"},
        {opDiv, I(4), I(2), "vtDouble:2"},
        {opDiv, I(5), I(0), "vtInfinity:infinity"},
        {opDiv, I(-5), I(0), "vtInfinity:-infinity"},
        {opDiv, I(0), I(0), "vtNaN:NaN"},
        {opDiv, D(1e300), D(1e-300), "vtInfinity:infinity"},
        {opMod, I(7), I(2), "vtInteger:1"},
        {opMod, I(-7), I(2), "vtInteger:-1"},
        {opMod, I(7), I(0), "vtNaN:NaN"},
        {opMod, I(INT32_MIN), I(-1), "vtInteger:0"},
        {opMod, D(7.5), I(3), "vtInteger:2"}, // 7.5 rounds to 8
        {opShl, I(1), I(33), "vtInteger:2"},
        {opShl, I(1), I(31), "vtInteger:-2147483648"},
        {opShr, I(-1), I(28), "vtInteger:15"},
        {opShr, I(-8), I(0), "vtInteger:-8"},
        {opUShr, I(16), I(2), "vtInteger:4"},
        {opBitAnd, I(12), I(10), "vtInteger:8"},
        {opBitXor, I(12), I(10), "vtInteger:6"},
        {opBitOr, I(12), S("3"), "vtInteger:15"},
    };
    // The streamed operator number and operand texts name the failing row, since an expectation
    // inside a loop otherwise reports only the loop line.
    for (const TCase& c : cases)
        EXPECT_EQ(Show(BinaryOperation(c.Op, c.A, c.B)), c.Result)
            << int(c.Op) << " " << ValueToString(c.A) << " " << ValueToString(c.B);
}

// A default TJValue (undefined) operand raises ENameError with an empty message. Infinity, NaN or
// a function in arithmetic raises ETypeError, whose message names both kinds as "<left> -
// <right>".
TEST(ValueOpsTest, BinaryErrors)
{
    // f owns the function whose pointer the string-plus-function row passes.
    TJFunctionRef f = NewFunction();
    struct TCase {
        TJOperator Op;
        TJValue A, B;
        const char* Kind;
        const char* Message;
    };
    const TCase cases[] = {
        {opAdd, I(1), TJValue(), "ENameError", ""},
        {opMul, TJValue(), S("x"), "ENameError", ""},
        {opAdd, Inf(), I(1), "ETypeError", "vtInfinity - vtInteger"},
        {opSub, I(1), TJValue::NaN(), "ETypeError", "vtInteger - vtNaN"},
        {opAdd, S("a"), TJValue::Function(f.Get()), "ETypeError", "vtString - vtFunction"},
        {opBitAnd, TJValue::NaN(), TJValue::NaN(), "ETypeError", "vtNaN - vtNaN"},
    };
    for (const TCase& c : cases) {
        try {
            BinaryOperation(c.Op, c.A, c.B);
            // Reaching this line means the call returned normally, which counts as a failure for
            // every row.
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const EJThrow& e) {
            EXPECT_EQ(e.ErrorType, c.Kind);
            EXPECT_EQ(e.Message, c.Message);
        }
    }
    // Range failures arrive as platform exceptions, not as EJThrow. The unsigned shift of -1 is
    // one such case. The other is the bit operand 3e9, which lies outside int32.
    EXPECT_THROW(BinaryOperation(opUShr, I(-1), I(0)), ERangeError);
    EXPECT_THROW(BinaryOperation(opBitOr, D(3e9), I(0)), ERangeError);
}

// Unary plus converts strings through the integer rules, so "12" gives 12 but "1.5" gives 0, while
// a double operand keeps its kind. opBitNot rounds first: 2.5 rounds to 2 (ties to even), and ~2
// is -3.
TEST(ValueOpsTest, UnaryAndCompound)
{
    struct TCase {
        TJOperator Op;
        TJValue A;
        const char* Result;
    };
    const TCase cases[] = {
        {opPlus, S("12"), "vtInteger:12"},   {opPlus, S("1.5"), "vtInteger:0"}, {opPlus, B(true), "vtInteger:1"},
        {opPlus, D(1.5), "vtDouble:1.5"},    {opPlus, Inf(true), "vtInfinity:-infinity"},
        {opMinus, D(1.5), "vtDouble:-1.5"},  {opMinus, Inf(), "vtInfinity:-infinity"},
        {opMinus, S("5"), "vtInteger:-5"},   {opMinus, TJValue::Null(), "vtInteger:0"},
        {opBitNot, I(0), "vtInteger:-1"},    {opBitNot, D(2.5), "vtInteger:-3"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Show(UnaryOperation(c.Op, c.A)), c.Result) << int(c.Op) << " " << ValueToString(c.A);

    // Negating INT32_MIN would leave the int32 range, so it raises EOverflowError instead of
    // wrapping.
    EXPECT_THROW(UnaryOperation(opMinus, I(INT32_MIN)), EOverflowError);
    try {
        // For unary errors the message is only the operand's kind name, unlike the "<left> -
        // <right>" form of binary errors.
        UnaryOperation(opMinus, TJValue::NaN());
        ADD_FAILURE();
    } catch (const EJThrow& e) {
        EXPECT_EQ(e.ErrorType, "ETypeError");
        EXPECT_EQ(e.Message, "vtNaN");
    }
    try {
        UnaryOperation(opBitNot, Inf());
        ADD_FAILURE();
    } catch (const EJThrow& e) {
        EXPECT_EQ(e.Message, "vtInfinity");
    }
    try {
        UnaryOperation(opPlus, TJValue());
        ADD_FAILURE();
    } catch (const EJThrow& e) {
        EXPECT_EQ(e.ErrorType, "ENameError");
    }

    // Each assigning operator maps to its binary counterpart, so += on a string still
    // concatenates. Plain assignment and operators that are not compound give undefined rather
    // than throwing.
    EXPECT_EQ(Show(CompoundOperation(opAddAssign, S("a"), I(1))), "vtString:a1");
    EXPECT_EQ(Show(CompoundOperation(opShlAssign, I(1), I(4))), "vtInteger:16");
    EXPECT_EQ(Show(CompoundOperation(opOrAssign, I(1), I(2))), "vtInteger:3");
    EXPECT_TRUE(CompoundOperation(opAssign, I(1), I(2)).IsUndefined());
    EXPECT_TRUE(CompoundOperation(opLess, I(1), I(2)).IsUndefined());
}

// Two strings compare as text even when both look numeric, so "10" < "9" is false. When one side
// does not read as a number, both sides compare by their string forms, as the NaN and undefined
// rows note. Infinities sort below or above every finite number and against each other by sign.
TEST(ValueOpsTest, Comparisons)
{
    struct TCase {
        TJOperator Op;
        TJValue A, B;
        bool Result;
    };
    // Loose equality converts across kinds, so "1.0" == 1 holds though "1.0" == "1" does not.
    // Undefined equals its own text "undefined", and null equals undefined but not 0. Strict
    // equality also needs the same kind, so 2.0 and 2 differ, and NaN never equals NaN.
    const TCase cases[] = {
        {opLess, S("10"), S("9"), false},
        {opGreater, S("10"), S("9"), true},
        {opLess, S("abc"), S("abd"), true},
        {opLess, I(5), S("abc"), true},
        {opLess, S("ab"), S("abc"), true},
        {opLess, S("B"), S("a"), true}, // ordinal bytes
        {opLess, S("\x82\xa0"), S("z"), false},
        {opLess, I(2), D(2.5), true},
        {opGreaterEqual, D(2.5), D(2.5), true},
        {opLess, Inf(true), I(0), true},
        {opGreater, Inf(), I(0), true},
        {opLessEqual, Inf(), I(0), false},
        {opLess, Inf(true), Inf(), true},
        {opGreater, Inf(true), Inf(), false},
        {opLessEqual, Inf(true), Inf(true), true},
        {opGreaterEqual, Inf(), Inf(true), true},
        {opLess, I(0), Inf(), true},
        {opGreater, I(0), Inf(true), true},
        {opLess, TJValue::NaN(), I(1), false}, // "NaN" < "1" as text
        {opGreater, TJValue::NaN(), I(1), true},
        {opLess, TJValue(), S("v"), true}, // "undefined" < "v"
        {opEqual, D(2), I(2), true},
        {opStrictEqual, D(2), I(2), false},
        {opStrictNotEqual, D(2), I(2), true},
        {opEqual, TJValue::NaN(), TJValue::NaN(), false},
        {opNotEqual, TJValue::NaN(), TJValue::NaN(), true},
        {opEqual, TJValue::Null(), TJValue(), true},
        {opEqual, TJValue::Null(), I(0), false},
        {opEqual, S("1"), I(1), true},
        {opEqual, B(true), S("1"), true},
        {opEqual, TJValue(), S("undefined"), true},
        {opStrictEqual, I(1), S("1"), false},
        {opStrictNotEqual, I(1), S("1"), true},
        {opStrictEqual, S("ab"), S("ab"), true},
        {opEqual, Inf(), Inf(), true},
        {opEqual, Inf(), Inf(true), false},
        {opEqual, S("1.0"), S("1"), false}, // same kind: text
        {opEqual, S("1.0"), D(1), true},
        {opNot, S(""), TJValue(), true},
        {opLogicalOr, I(0), S("x"), true},
        {opLogicalAnd, I(1), D(0.5), false},
        {opLogicalAndFull, B(true), B(true), true},
        {opAdd, I(1), I(1), false}, // not a comparison
    };
    // Every operator here returns a vtBool, including opNot, the logical ones and even opAdd. The
    // logical operators yield true or false rather than one of their operands, and opNot reads
    // only the first operand.
    for (const TCase& c : cases) {
        TJValue r = LogicalOrCompare(c.Op, c.A, c.B);
        EXPECT_TRUE(r.IsBool());
        EXPECT_EQ(r.BoolValue(), c.Result) << int(c.Op) << " " << ValueToString(c.A) << " " << ValueToString(c.B);
    }
    try {
        // NaN against NaN has no text fallback and raises ETypeError instead.
        LogicalOrCompare(opLess, TJValue::NaN(), TJValue::NaN());
        ADD_FAILURE();
    } catch (const EJThrow& e) {
        EXPECT_EQ(e.ErrorType, "ETypeError");
        EXPECT_EQ(e.Message, "cannot compare \"NaN\"");
    }
}

// Functions compare by identity: the same function seen through two separate values is equal, but
// two new functions are not. Two regular expressions with equal text and flags are still unequal,
// while undefined equals undefined.
TEST(ValueOpsTest, StrictEquals)
{
    TJFunctionRef f = NewFunction(), g = NewFunction();
    EXPECT_TRUE(StrictEquals(TJValue::Function(f.Get()), TJValue::Function(f.Get())));
    EXPECT_FALSE(StrictEquals(TJValue::Function(f.Get()), TJValue::Function(g.Get())));
    EXPECT_FALSE(StrictEquals(TJValue::NaN(), TJValue::NaN()));
    EXPECT_TRUE(StrictEquals(TJValue(), TJValue()));
    EXPECT_FALSE(StrictEquals(TJValue::RegExp("a", ""), TJValue::RegExp("a", "")));
}

} // namespace
