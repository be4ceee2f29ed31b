// value_test.cpp - the value record: kinds, invariants, number formatting and the conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/function.h"
#include "core/value.h"

namespace {

// Counts AddRef and Release calls so the tests can watch how values hold a dispatch object. Refs
// starts at 1 for the test's own reference, so it returns to 1 once every value holding the object
// is gone.
class TFakeDispatch : public IJDispatch
{
public:
    void AddRef() override { ++Refs; }
    void Release() override { --Refs; }
    int Refs = 1;
};

// Setting a new kind clears the other payloads: after SetInteger the old text reads empty and the
// double reads 0.
TEST(ValueTest, KindsAndEmptyPayloads)
{
    TJValue v = TJValue::String("abc");
    EXPECT_EQ(v.Kind(), vtString);
    v.SetInteger(7);
    EXPECT_EQ(v.Kind(), vtInteger);
    EXPECT_EQ(v.Text(), "");
    EXPECT_EQ(v.IntValue(), 7);
    EXPECT_EQ(v.NumberValue(), 0.0);

    // Constructors normalise their input. A null object pointer gives a null value. Infinite and
    // NaN doubles become the vtInfinity and vtNaN kinds, with the sign of an infinity kept in
    // IsNegative.
    EXPECT_TRUE(TJValue::Object(nullptr).IsNull());
    EXPECT_EQ(TJValue::Double(INFINITY).Kind(), vtInfinity);
    EXPECT_TRUE(TJValue::Double(-INFINITY).IsNegative());
    EXPECT_EQ(TJValue::Double(NAN).Kind(), vtNaN);
    EXPECT_STREQ(KindName(vtNaN), "vtNaN");
    EXPECT_STREQ(KindName(vtInfinity), "vtInfinity");

    // ValueToString gives empty text for a regular expression even though the value keeps its
    // pattern in Text.
    TJValue r = TJValue::RegExp("a+b", "gimxyzwv");
    EXPECT_EQ(r.Text(), "a+b");
    EXPECT_EQ(r.RegExpFlags(), "gimxyzw"); // at most seven letters
    EXPECT_EQ(ValueToString(r), "");
}

TEST(ValueTest, StringsAreSharedAndReferencesCounted)
{
    // Copies share one text representation (equal TextRep), and clearing one copy leaves the
    // other's text intact.
    TJValue a = TJValue::String("shared text that is longer than fifteen bytes");
    TJValue b = a;
    EXPECT_EQ(a.TextRep(), b.TextRep());
    a.SetUndefined();
    EXPECT_EQ(b.Text(), "shared text that is longer than fifteen bytes");

    TFakeDispatch disp;
    {
        // Creating d adds a reference (2), and copying it into e adds another (3). Reassigning e
        // releases one (2). Moving d into moved transfers the reference without changing the count
        // and leaves d undefined. Leaving the block releases the last value's reference, back to
        // 1.
        TJValue d = TJValue::Dispatch(&disp);
        TJValue e = d;
        EXPECT_EQ(disp.Refs, 3);
        e = TJValue::Integer(1);
        EXPECT_EQ(disp.Refs, 2);
        TJValue moved = std::move(d);
        EXPECT_EQ(disp.Refs, 2);
        EXPECT_TRUE(d.IsUndefined());
    }
    EXPECT_EQ(disp.Refs, 1);

    TJFunctionRef f = NewFunction();
    f->SetName("go");
    {
        TJValue fv = TJValue::Function(f.Get());
        TJValue copy = fv;
        // A function value prints as "function " followed by its name.
        EXPECT_EQ(ValueToString(copy), "function go");
    }
}

// Numbers print with at most 15 significant digits and no trailing zeros, so 0.1 + 0.2 prints as
// 0.3 and 999999999999999.9 rounds up to 1E15. Exponent form with an uppercase E is used from 1e15
// upward and below 1e-4. So 0.0001 stays plain but 0.00005 becomes 5E-5, and 123456789012345 stays
// plain while 1e15 does not. Negative zero prints as 0.
TEST(ValueTest, NumberFormatting)
{
    struct TCase {
        double In;
        const char* Out;
    };
    const TCase cases[] = {
        {2.0, "2"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00005, "5E-5"},
        {1e21, "1E21"},
        {1.5e-7, "1.5E-7"},
        {123456789012345678.0, "1.23456789012346E17"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},
        {-2.5, "-2.5"},
        {1.0 / 3.0, "0.333333333333333"},
        {100.0, "100"},
        {-0.0, "0"},
        {1.7e308, "1.7E308"},
        {4.94e-324, "4.94065645841247E-324"},
        {0.1 + 0.2, "0.3"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatNumber(c.In), c.Out) << c.In;
}

// Events print as empty text, and dispatch objects as "dispatch" followed by the object's address
// in decimal.
TEST(ValueTest, ToStringByKind)
{
    TFakeDispatch disp;
    struct TCase {
        TJValue In;
        std::string Out;
    };
    const TCase cases[] = {
        {TJValue(), "undefined"},
        {TJValue::Null(), "null"},
        {TJValue::Integer(-42), "-42"},
        {TJValue::Double(2.0), "2"},
        {TJValue::Bool(true), "true"},
        {TJValue::Bool(false), "false"},
        {TJValue::Infinity(false), "infinity"},
        {TJValue::Infinity(true), "-infinity"},
        {TJValue::NaN(), "NaN"},
        {TJValue::Event(nullptr, nullptr), ""},
        {TJValue::Dispatch(&disp), "dispatch" + std::to_string(reinterpret_cast<uintptr_t>(&disp))},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ValueToString(c.In), c.Out) << KindName(c.In.Kind());
}

// ValueToNumber reads decimal, fractional and exponent texts, and hex with a 0x, $ or X prefix.
// ValueToInt32 of a string accepts only integer texts and gives 0 for "3.5" or "1e3". Neither
// throws: unreadable or out-of-range text such as "12abc", "0x", "1e999", or "2147483648" for
// Int32, gives 0. Leading blanks are allowed. $FFFFFFFF reads as a 32-bit pattern, -1.
TEST(ValueTest, ToNumberAndInt32)
{
    struct TCase {
        const char* Text;
        double Number;
        int32_t Int;
    };
    const TCase cases[] = {
        {"abc", 0, 0},      {" 12 ", 12, 0}, // trailing blanks are not part of an integer text
        {"12", 12, 12},     {"0x1F", 31, 31},    {"$1F", 31, 31},     {"X1f", 31, 31},
        {"1e3", 1000, 0},   {"3.5", 3.5, 0},     {"-7", -7, -7},      {"+7", 7, 7},
        {"  -12", -12, -12}, {"", 0, 0},         {"1e", 0, 0},        {".5", 0.5, 0},
        {"$FFFFFFFF", -1, -1}, {"2147483648", 2147483648.0, 0}, {"-2147483648", -2147483648.0, INT32_MIN},
        {"1e999", 0, 0},     {"12abc", 0, 0},     {"0x", 0, 0},
    };
    for (const TCase& c : cases) {
        TJValue v = TJValue::String(c.Text);
        EXPECT_EQ(ValueToNumber(v), c.Number) << c.Text;
        EXPECT_EQ(ValueToInt32(v), c.Int) << c.Text;
    }
    // True converts to 1, while NaN, infinity and null all convert to 0 rather than raising.
    EXPECT_EQ(ValueToNumber(TJValue::Bool(true)), 1);
    EXPECT_EQ(ValueToNumber(TJValue::NaN()), 0);
    EXPECT_EQ(ValueToNumber(TJValue::Infinity(false)), 0);
    EXPECT_EQ(ValueToNumber(TJValue::Null()), 0);
}

// Doubles round half to even (2.5 to 2, 3.5 to 4, -2.5 to -2) before the range check. So
// 2147483647.4 fits, but 2147483647.5 rounds to 2147483648 and raises ERangeError. Infinity gives
// 0 without an error.
TEST(ValueTest, Int32RoundsTiesToEvenAndChecksRange)
{
    const std::pair<double, int32_t> cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4, 2}, {2.6, 3}, {2147483647.4, 2147483647},
        {-2147483648.0, INT32_MIN},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(ValueToInt32(TJValue::Double(in)), out) << in;
    EXPECT_THROW(ValueToInt32(TJValue::Double(2147483647.5)), ERangeError);
    EXPECT_THROW(ValueToInt32(TJValue::Double(-2147483649.0)), ERangeError);
    EXPECT_THROW(ValueToInt32(TJValue::Double(1e300)), ERangeError);
    EXPECT_EQ(ValueToInt32(TJValue::Infinity(false)), 0);
    EXPECT_EQ(ValueToInt32(TJValue::Bool(true)), 1);
}

TEST(ValueTest, ByteSingleAndBool)
{
    // ValueToByte keeps the low eight bits, so 0x141 gives 0x41. Doubles lose their fraction
    // toward zero: 65.9 gives 65, and -1.5 gives -1, whose low byte is 255. A string gives its
    // first byte, or 0 when empty, and 1e300 gives 0.
    EXPECT_EQ(ValueToByte(TJValue::Integer(0x141)), 0x41);
    EXPECT_EQ(ValueToByte(TJValue::Double(65.9)), 65);
    EXPECT_EQ(ValueToByte(TJValue::Double(-1.5)), 255);
    EXPECT_EQ(ValueToByte(TJValue::String("AB")), 'A');
    EXPECT_EQ(ValueToByte(TJValue::String("")), 0);
    EXPECT_EQ(ValueToByte(TJValue::Double(1e300)), 0);
    EXPECT_FLOAT_EQ(ValueToSingle(TJValue::String("1.5")), 1.5f);

    TFakeDispatch disp;
    struct TCase {
        TJValue In;
        bool Out;
    };
    // Strings are true whenever non-empty, even "0" and "false", and NaN and both infinities are
    // true. Undefined, null and regular expressions are false, and a dispatch value is true only
    // with a non-null object. Among doubles, 0.5 and -0.3 are false while 1.5 is true.
    const TCase cases[] = {
        {TJValue::Double(0.5), false},   {TJValue::Double(-0.3), false}, {TJValue::Double(1.5), true},
        {TJValue::String("0"), true},    {TJValue::String("false"), true}, {TJValue::String(""), false},
        {TJValue::NaN(), true},          {TJValue::Infinity(true), true}, {TJValue::Integer(0), false},
        {TJValue::Integer(-1), true},    {TJValue(), false},             {TJValue::Null(), false},
        {TJValue::RegExp("x", ""), false}, {TJValue::Dispatch(&disp), true}, {TJValue::Dispatch(nullptr), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ValueToBool(c.In), c.Out) << ValueToString(c.In) << " " << KindName(c.In.Kind());
}

// NaN and infinity report "number" but are not numeric. A string that reads as a number, hex "$1F"
// included, is numeric, and so is a bool. Regular expressions and events have an empty type name.
TEST(ValueTest, TypeOfAndIsNumeric)
{
    TFakeDispatch disp;
    struct TCase {
        TJValue In;
        const char* Type;
        bool Numeric;
    };
    const TCase cases[] = {
        {TJValue::Integer(1), "number", true},        {TJValue::Double(1.5), "number", true},
        {TJValue::NaN(), "number", false},            {TJValue::Infinity(false), "number", false},
        {TJValue::String("12"), "string", true},      {TJValue::String("$1F"), "string", true},
        {TJValue::String("abc"), "string", false},    {TJValue::Bool(false), "boolean", true},
        {TJValue(), "undefined", false},              {TJValue::Null(), "null", false},
        {TJValue::Dispatch(&disp), "dispatch", false}, {TJValue::RegExp("a", "g"), "", false},
        {TJValue::Event(nullptr, nullptr), "", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TypeOfValue(c.In), c.Type) << KindName(c.In.Kind());
        EXPECT_EQ(IsNumeric(c.In), c.Numeric) << ValueToString(c.In);
    }
}

// A host int64 beyond int32, here 2^40 = 1099511627776, becomes a double. A char becomes a
// one-character string, a wide string becomes text, and a null object pointer gives undefined.
TEST(ValueTest, HostArgumentsAndFormatArguments)
{
    EXPECT_EQ(HostArgToValue(int32_t{5}).Kind(), vtInteger);
    EXPECT_EQ(HostArgToValue(true).Kind(), vtBool);
    EXPECT_EQ(ValueToString(HostArgToValue('x')), "x");
    EXPECT_EQ(ValueToString(HostArgToValue(std::string("abc"))), "abc");
    EXPECT_EQ(ValueToString(HostArgToValue(THostWideString{u"AB"})), "AB");
    TJValue big = HostArgToValue(int64_t{1} << 40);
    EXPECT_EQ(big.Kind(), vtDouble);
    EXPECT_EQ(big.NumberValue(), 1099511627776.0);
    EXPECT_TRUE(HostArgToValue(static_cast<TJObject*>(nullptr)).IsUndefined());

    // Format arguments are a variant: integers stay int32 and doubles widen to long double. An
    // event passes as int32 0, and null passes as its text "null".
    EXPECT_EQ(std::get<int32_t>(ValueToFormatArg(TJValue::Integer(3))), 3);
    EXPECT_EQ(std::get<long double>(ValueToFormatArg(TJValue::Double(1.5))), 1.5L);
    EXPECT_EQ(std::get<int32_t>(ValueToFormatArg(TJValue::Event(nullptr, nullptr))), 0);
    EXPECT_EQ(std::get<std::string>(ValueToFormatArg(TJValue::Null())), "null");
}

TEST(ErrorsTest, KindsMessagesAndFamilies)
{
    try {
        // RaiseScriptError throws EJRuntimeError carrying the given kind and message and a null
        // Value.
        RaiseScriptError("EIndexError", "bad index");
        FAIL();
    } catch (const EJRuntimeError& e) {
        EXPECT_EQ(e.ErrorType, "EIndexError");
        EXPECT_EQ(e.Message, "bad index");
        EXPECT_TRUE(e.Value.IsNull());
    }
    EJSyntaxError syntax(12, "unexpected token");
    EXPECT_EQ(syntax.ErrorType, "ESyntaxError");
    EXPECT_EQ(syntax.Line, 12);
    // Control-flow exceptions carry fixed messages; EJReturn also carries the returned value, and
    // EJExit the exit code.
    EXPECT_EQ(EJAbort().Message, "script abort");
    EXPECT_EQ(EJBreak().Message, "break");
    EXPECT_EQ(EJContinue().Message, "continue");
    EJReturn ret(TJValue::Integer(7));
    EXPECT_EQ(ret.Message, "return");
    EXPECT_EQ(ret.Value.IntValue(), 7);
    EXPECT_EQ(EJExit(3).ExitCode, 3);

    // Platform errors never pass as engine exceptions, so script catch clauses cannot take them.
    auto is_engine_error = [](auto&& raise) {
        try {
            raise();
        } catch (const EJException&) {
            return true;
        } catch (const EPlatformError&) {
            return false;
        }
        // A raise that throws nothing also counts as not an engine error.
        return false;
    };
    // ERangeError, EOverflowError and EListIndexError are platform errors, while RaiseScriptError
    // produces an engine exception. The EListIndexError text shows the index in parentheses.
    EXPECT_FALSE(is_engine_error([] { throw ERangeError(); }));
    EXPECT_FALSE(is_engine_error([] { throw EOverflowError(); }));
    EXPECT_FALSE(is_engine_error([] { throw EListIndexError(5); }));
    EXPECT_TRUE(is_engine_error([] { RaiseScriptError("ETypeError", ""); }));
    EXPECT_EQ(std::string(EListIndexError(5).what()), "List index out of bounds (5)");
}

} // namespace
