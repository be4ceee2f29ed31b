// number_object_test.cpp - Number, Boolean and Math through the object model: constructors, methods, constants.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "builtins/number_object.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object_factory.h"
#include "core/value_list.h"
#include "fakes/test_engine.h"

namespace {

// The kind and text of a value, so integers, doubles and strings are told apart: "int 5", "double 2.5".
std::string Show(const TJValue& v)
{
    // Each kind is labelled before its text so that equal texts of different kinds still differ,
    // as in int 2 against double 2. Strings are taken with Text and the other kinds through
    // ValueToString; kinds not listed get no label.
    switch (v.Kind()) {
    case vtInteger:
        return "int " + ValueToString(v);
    case vtDouble:
        return "double " + ValueToString(v);
    case vtString:
        return "string " + v.Text();
    case vtBool:
        return "bool " + ValueToString(v);
    default:
        return ValueToString(v);
    }
}

class NumberTest : public ::testing::Test
{
protected:
    // Builds an object of the named class through the engine's factory, with the arguments copied
    // into a value list, and adds it to held.
    TJObject* Make(std::string_view class_name, std::vector<TJValue> args = {})
    {
        TJValueList list;
        for (const TJValue& a : args)
            list.Add(a);
        TJObject* o = engine.MakeObject(class_name, &list);
        held.AddObject(o);
        return o;
    }
    // Looks the method up as a member and invokes its native function directly with the given
    // arguments, returning the result; the member must be a function.
    TJValue Call(TJObject* object, std::string_view name, std::vector<TJValue> args = {})
    {
        TJValue f;
        object->GetMember(name, false, f, nullptr);
        TJValueList list;
        for (const TJValue& a : args)
            list.Add(a);
        TJValue result;
        f.Func()->InvokeNative(&list, result);
        return result;
    }
    // Reads a property by name without calling it.
    TJValue Member(TJObject* object, std::string_view name)
    {
        TJValue v;
        object->GetMember(name, false, v, nullptr);
        return v;
    }

    // The engine knows only these four classes, which is enough for the wrappers made from
    // primitives below.
    TTestEngine engine{{"Object", ClassOf<TJObject>()}, {"Number", ClassOf<TJNumberObject>()},
                       {"Boolean", ClassOf<TJBooleanObject>()}, {"Math", ClassOf<TJMathObject>()}};
    // Collects every object the tests create.
    TJValueList held;
};

TJValue I(int32_t i) { return TJValue::Integer(i); }
TJValue D(double d) { return TJValue::Double(d); }
TJValue S(const char* s) { return TJValue::String(s); }
TJValue B(bool b) { return TJValue::Bool(b); }

// ---- Number ----

TEST_F(NumberTest, ConstructorKeepsNumericArgumentsWithTheirKind)
{
    // Numeric arguments keep their kind: an integer stays int, a double stays double, a numeric
    // string stays a string with its spaces, and a Boolean stays bool. Text that is not a number,
    // null, NaN and infinity all become the integer 0.
    struct TCase {
        std::vector<TJValue> args;
        const char* value;
    } cases[] = {
        {{}, "int 0"},
        {{I(5)}, "int 5"},
        {{D(2.5)}, "double 2.5"},
        {{S("12")}, "string 12"},
        {{S(" 1e3 ")}, "string  1e3 "},
        {{S("abc")}, "int 0"},
        {{B(true)}, "bool true"},
        {{TJValue::Null()}, "int 0"},
        {{TJValue::NaN()}, "int 0"},
        {{TJValue::Infinity(false)}, "int 0"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Show(Call(Make("Number", c.args), "valueOf")), c.value);
}

TEST_F(NumberTest, ANumberObjectArgumentIsUnwrapped)
{
    TJObject* inner = Make("Number", {I(7)});
    TJObject* outer = Make("Number", {TJValue::Object(inner)});
    // A Number passed to Number yields its wrapped integer, not the object.
    EXPECT_EQ(Show(Call(outer, "valueOf")), "int 7");
}

TEST_F(NumberTest, WrappersAreMadeByClassNameForPrimitives)
{
    // ValueToObject picks the wrapper class from the value's kind: a double gives a Number and a
    // Boolean gives a Boolean.
    TJObject* n = ValueToObject(D(1.5), &engine);
    held.AddObject(n);
    EXPECT_EQ(Show(Call(n, "toString")), "string 1.5");
    TJObject* b = ValueToObject(B(true), &engine);
    held.AddObject(b);
    EXPECT_EQ(Show(Call(b, "valueOf")), "bool true");
}

TEST_F(NumberTest, ToStringWithARadix)
{
    // Radix 16 gives eight digits padded with zeros and two's complement for negatives, so -1 is
    // FFFFFFFF. Radix 2 is unpadded, but -1 still shows all 32 bits, and radix 8 turns 10 into
    // "10". A double is truncated first, so 2.5 gives 2, and a numeric string works as a radix.
    // Without a radix the wrapped value is shown as it is, string text included.
    struct TCase {
        TJValue value;
        std::vector<TJValue> args;
        const char* text;
    } cases[] = {
        {I(255), {I(16)}, "000000FF"},
        {I(-1), {I(16)}, "FFFFFFFF"},
        {S("12"), {S("16")}, "0000000C"},
        {D(2.5), {I(16)}, "00000002"},
        {I(5), {I(2)}, "101"},
        {I(0), {I(2)}, "0"},
        {I(-1), {I(2)}, "11111111111111111111111111111111"},
        {I(10), {I(8)}, "10"},
        {D(1.5), {}, "1.5"},
        {S("0x1F"), {}, "0x1F"},
        {B(false), {}, "false"},
    };
    for (const TCase& c : cases) {
        TJObject* n = Make("Number", {c.value});
        EXPECT_EQ(Show(Call(n, "toString", c.args)), std::string("string ") + c.text) << ValueToString(c.value);
    }
}

TEST_F(NumberTest, ExponentialFixedAndPrecisionFormats)
{
    // toExponential uses a capital E and a signed exponent and gives one digit after the point by
    // default. Rounding can carry, so 9.99 to one digit is 1.0E+1. toFixed with no argument rounds
    // to a whole number (2.5 gives 3), and 0.125 to two digits is 0.13. -1.005 gives -1.00 because
    // its nearest double lies slightly closer to zero, and -0.001 loses its sign. A negative count
    // acts as zero, very large counts are capped as the long texts show, and 1e16 leaves fixed
    // notation.
    struct TCase {
        double value;
        const char* method;
        std::vector<TJValue> args;
        const char* text;
    } cases[] = {
        {123.456, "toExponential", {I(2)}, "1.23E+2"},
        {123.456, "toExponential", {}, "1.2E+2"},
        {0.00123, "toExponential", {I(1)}, "1.2E-3"},
        {-5, "toExponential", {I(0)}, "-5.0E+0"},
        {0, "toExponential", {I(2)}, "0.00E+0"},
        {9.99, "toExponential", {I(1)}, "1.0E+1"},
        {1e21, "toExponential", {I(3)}, "1.000E+21"},
        {1, "toExponential", {I(40)}, "1.00000000000000000E+0"},
        {3.14159, "toFixed", {I(2)}, "3.14"},
        {3.14159, "toPrecision", {I(2)}, "3.14"},
        {2.5, "toFixed", {}, "3"},
        {0.125, "toFixed", {I(2)}, "0.13"},
        {-1.005, "toFixed", {I(2)}, "-1.00"},
        {-0.001, "toFixed", {I(2)}, "0.00"},
        {99.96, "toFixed", {I(1)}, "100.0"},
        {1.5, "toFixed", {I(-3)}, "2"},
        {1.5, "toFixed", {I(40)}, "1.500000000000000000"},
        {123456789012345.0, "toFixed", {I(1)}, "123456789012345.0"},
        {1e16, "toFixed", {I(2)}, "1E16"},
    };
    for (const TCase& c : cases) {
        TJObject* n = Make("Number", {D(c.value)});
        EXPECT_EQ(Show(Call(n, c.method, c.args)), std::string("string ") + c.text) << c.method << " " << c.value;
    }
}

TEST_F(NumberTest, ToCharGivesTheByteOfTheValue)
{
    // toChar takes the low byte of a number: 321 - 256 = 65, which is 'A' again. A string gives
    // its first character, so "66" gives '6'.
    EXPECT_EQ(Show(Call(Make("Number", {I(65)}), "toChar")), "string A");
    EXPECT_EQ(Show(Call(Make("Number", {I(321)}), "toChar")), "string A");
    EXPECT_EQ(Show(Call(Make("Number", {S("66")}), "toChar")), "string 6");
}

TEST_F(NumberTest, Constants)
{
    TJObject* n = Make("Number");
    // MAX_VALUE prints as 1.7E308, and MIN_VALUE is the smallest denormal double.
    EXPECT_EQ(ValueToString(Member(n, "MAX_VALUE")), "1.7E308");
    EXPECT_EQ(Member(n, "MIN_VALUE").NumberValue(), std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(Member(n, "NaN").IsNaN());
    // Infinities print in lowercase, with a sign for the negative one.
    EXPECT_EQ(ValueToString(Member(n, "POSITIVE_INFINITY")), "infinity");
    EXPECT_EQ(ValueToString(Member(n, "NEGATIVE_INFINITY")), "-infinity");
}

TEST_F(NumberTest, NumberAndIntProperties)
{
    // number reads the value as a double and int reads it truncated to an integer, so 2.5 gives 2.
    TJObject* n = Make("Number", {D(2.5)});
    EXPECT_EQ(Show(Member(n, "number")), "double 2.5");
    EXPECT_EQ(Show(Member(n, "int")), "int 2");
    // Writing INT or number, in any case, replaces the wrapped value; a numeric string written to
    // number is stored as a double.
    n->SetMember("INT", I(7), nullptr, false);
    EXPECT_EQ(Show(Call(n, "valueOf")), "int 7");
    n->SetMember("number", S("1.25"), nullptr, false);
    EXPECT_EQ(Show(Call(n, "valueOf")), "double 1.25");
}

TEST_F(NumberTest, ConversionsSeeTheWrappedValue)
{
    // Conversions look through the wrapper: a zero Number is false, and "42" converts to text,
    // number, integer and its first byte '4'. typeof still says object.
    TJValue zero = TJValue::Object(Make("Number", {D(0.0)}));
    TJValue text = TJValue::Object(Make("Number", {S("42")}));
    EXPECT_FALSE(ValueToBool(zero));
    EXPECT_EQ(ValueToString(text), "42");
    EXPECT_EQ(ValueToNumber(text), 42);
    EXPECT_EQ(ValueToInt32(text), 42);
    EXPECT_EQ(ValueToByte(text), '4');
    EXPECT_TRUE(IsNumeric(text));
    EXPECT_EQ(TypeOfValue(text), "object");
}

// ---- Boolean ----

TEST_F(NumberTest, BooleanWrapsATruthValue)
{
    // 0.5 counts as false just like 0, while the string "0" is true and the empty string false.
    struct TCase {
        std::vector<TJValue> args;
        bool value;
    } cases[] = {
        {{}, false}, {{I(0)}, false}, {{I(2)}, true}, {{D(0.5)}, false}, {{S("")}, false}, {{S("0")}, true},
    };
    for (const TCase& c : cases) {
        TJObject* b = Make("Boolean", c.args);
        EXPECT_EQ(Show(Call(b, "valueOf")), c.value ? "bool true" : "bool false");
        // Every conversion sees the wrapped Boolean: true or false as text, and 1 or 0 as number
        // and byte.
        EXPECT_EQ(ValueToString(TJValue::Object(b)), c.value ? "true" : "false");
        EXPECT_EQ(ValueToNumber(TJValue::Object(b)), c.value ? 1 : 0);
        EXPECT_EQ(ValueToBool(TJValue::Object(b)), c.value);
        EXPECT_EQ(ValueToByte(TJValue::Object(b)), c.value ? 1 : 0);
    }
}

TEST_F(NumberTest, BooleanPropertyTakesNamesAndNumbers)
{
    TJObject* b = Make("Boolean");
    // The property name is matched without case, as the read through Bool shows; a name or a
    // number may be written, and zero gives false.
    b->SetMember("bool", S("true"), nullptr, false);
    EXPECT_EQ(Show(Member(b, "Bool")), "bool true");
    b->SetMember("bool", I(0), nullptr, false);
    EXPECT_EQ(Show(Member(b, "bool")), "bool false");
    b->SetMember("bool", S("yes"), nullptr, false); // not a name: writes nothing
    EXPECT_EQ(Show(Member(b, "bool")), "bool false");
}

// ---- Math ----

TEST_F(NumberTest, MathFunctionsAndTheirResultKinds)
{
    TJObject* m = Make("Math");
    // abs keeps integers and doubles and reads a string as an integer, so "-3" gives 3 but "-2.5"
    // gives 0. In every case here ceil, floor and round give integers, and round takes halves to
    // the even neighbour: 2.5 to 2, 3.5 to 4, -2.5 to -2. max and min compare only their first two
    // arguments, so max(1, 2, 3) is 2, and strings compare as numbers. A missing argument gives
    // undefined.
    struct TCase {
        const char* method;
        std::vector<TJValue> args;
        const char* result;
    } cases[] = {
        {"abs", {D(-2.5)}, "double 2.5"},
        {"abs", {S("-3")}, "int 3"},
        {"abs", {S("-2.5")}, "int 0"},
        {"abs", {I(-7)}, "int 7"},
        {"abs", {}, "undefined"},
        {"ceil", {D(1.2)}, "int 2"},
        {"ceil", {I(3)}, "int 3"},
        {"floor", {D(-1.5)}, "int -2"},
        {"floor", {S("2.9")}, "int 2"},
        {"round", {D(2.5)}, "int 2"},
        {"round", {D(3.5)}, "int 4"},
        {"round", {D(-2.5)}, "int -2"},
        {"round", {D(-2.6)}, "int -3"},
        {"sqrt", {I(4)}, "double 2"},
        {"exp", {I(0)}, "double 1"},
        {"log", {I(1)}, "double 0"},
        {"sin", {I(0)}, "double 0"},
        {"cos", {I(0)}, "double 1"},
        {"tan", {I(0)}, "double 0"},
        {"asin", {I(1)}, "double 1.5707963267949"},
        {"acos", {I(1)}, "double 0"},
        {"atan", {I(1)}, "double 0.785398163397448"},
        {"atan2", {I(1), I(1)}, "double 0.785398163397448"},
        {"atan2", {I(1)}, "undefined"},
        {"max", {I(1), I(2), I(3)}, "double 2"},
        {"max", {S("10"), S("9")}, "double 10"},
        {"min", {I(1), I(2)}, "double 1"},
        {"max", {I(1)}, "undefined"},
        {"pow", {I(2), I(10)}, "double 1024"},
        {"pow", {I(-8), I(2)}, "double 64"},
        {"pow", {I(0), I(0)}, "double 1"},
        {"pow", {I(2)}, "undefined"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Show(Call(m, c.method, c.args)), c.result) << c.method;
}

TEST_F(NumberTest, MathFaultsArePlatformErrors)
{
    // log(0) and pow(0, -1) divide by zero. Square roots and logarithms of negatives, arc sine or
    // cosine outside [-1, 1] and a negative base with a fractional power are invalid operations.
    // abs of the 32-bit minimum has no positive counterpart, and 3e9 in round is past 2147483647,
    // giving a range check error.
    TJObject* m = Make("Math");
    struct TCase {
        const char* method;
        std::vector<TJValue> args;
        const char* message;
    } cases[] = {
        {"sqrt", {I(-1)}, "Invalid floating point operation"},
        {"log", {I(0)}, "Floating point division by zero"},
        {"log", {I(-1)}, "Invalid floating point operation"},
        {"asin", {I(2)}, "Invalid floating point operation"},
        {"acos", {I(-2)}, "Invalid floating point operation"},
        {"exp", {I(1000)}, "Floating point overflow"},
        {"pow", {I(10), I(400)}, "Floating point overflow"},
        {"pow", {I(-8), D(0.5)}, "Invalid floating point operation"},
        {"pow", {I(0), I(-1)}, "Floating point division by zero"},
        {"abs", {I(std::numeric_limits<int32_t>::min())}, "Integer overflow"},
        {"round", {D(3e9)}, "Range check error"},
        {"floor", {D(1e10)}, "Range check error"},
        {"ceil", {D(-1e10)}, "Range check error"},
    };
    for (const TCase& c : cases) {
        // Stays empty unless an EPlatformError is caught, so a call that throws nothing fails the
        // comparison.
        std::string message;
        try {
            Call(m, c.method, c.args);
        } catch (const EPlatformError& e) {
            message = e.Message;
        }
        EXPECT_EQ(message, c.message) << c.method;
    }
}

TEST_F(NumberTest, MathConstantsAreReadOnlyProperties)
{
    TJObject* m = Make("Math");
    // Each constant must equal the double exactly; PI and SQRT1_2 are given as literals.
    struct TCase {
        const char* name;
        double value;
    } cases[] = {
        {"E", std::numbers::e},         {"LN2", std::numbers::ln2},     {"LN10", std::numbers::ln10},
        {"LOG2E", std::numbers::log2e}, {"LOG10E", std::numbers::log10e}, {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", std::numbers::sqrt2},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Member(m, c.name).NumberValue(), c.value) << c.name;
    // The write is ignored, and reading the constant under another case still gives pi.
    m->SetMember("PI", I(3), nullptr, false);
    EXPECT_EQ(Member(m, "pi").NumberValue(), std::numbers::pi);
}

TEST_F(NumberTest, RandomFollowsTheProgramsGenerator)
{
    TJObject* m = Make("Math");
    // The seed is set on TJMathObject itself, not through m.
    TJMathObject::SetRandSeed(0);
    // seed = seed * 134775813 + 1 before each draw: 1, then 134775814.
    EXPECT_EQ(Call(m, "random").NumberValue(), 1 / 4294967296.0);
    // With a limit the draw is scaled: 134775814 * 1000 / 4294967296 is about 31.38, giving the
    // int 31. Without a limit the seed is divided by 2^32, which is why seed 1 gave 1 /
    // 4294967296.
    EXPECT_EQ(Show(Call(m, "random", {I(1000)})), "int 31");
    EXPECT_EQ(TJMathObject::RandSeed(), 134775814u);
    // Further draws stay in range: [0, 10) with a limit of 10 and [0, 1) without one.
    for (int i = 0; i < 200; ++i) {
        int32_t r = Call(m, "random", {I(10)}).IntValue();
        EXPECT_TRUE(r >= 0 && r < 10) << r;
        double d = Call(m, "random").NumberValue();
        EXPECT_TRUE(d >= 0 && d < 1) << d;
    }
}

TEST_F(NumberTest, MathMethodsComeFromItsConstructorOnly)
{
    TJObject* m = Make("Math");
    EXPECT_TRUE(m->HasKey("abs"));
    // Clearing the members removes methods added by the constructor, such as abs; hasKey and the
    // PI constant remain, so neither comes from those members.
    m->ClearMembers();
    EXPECT_FALSE(m->HasKey("abs"));
    EXPECT_TRUE(m->HasKey("hasKey"));
    EXPECT_TRUE(m->HasKey("PI"));
}

} // namespace
