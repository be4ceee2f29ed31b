// string_buffer_object_test.cpp - StringBuffer positions at their limits, subscripts, and its string-like face.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/value_ops.h"
#include "fakes/test_engine.h"
#include "host/string_buffer_object.h"

namespace {

// Registers StringBuffer and builds buffers from constructor argument lists. Hello gives the
// five-byte "hello" that each edit case starts from.
class StringBufferTest : public testing::Test
{
protected:
    TTestEngine engine{{"StringBuffer", ClassOf<TJStringBufferObject>()}};

    TJStringBufferObject* Make(std::vector<TJValue> args)
    {
        TJValueList list;
        for (const TJValue& a : args)
            list.Add(a);
        return engine.Make<TJStringBufferObject>(&list);
    }
    TJStringBufferObject* Hello() { return Make({TJValue::String("hello")}); }
};

std::string ScriptErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EJThrow& e) {
        return e.ErrorType + " => " + e.Message;
    }
    return "<none>";
}

// Short forms for building integer and string arguments in the case tables.
TJValue I(int32_t i) { return TJValue::Integer(i); }
TJValue S(const char* s) { return TJValue::String(s); }

TEST_F(StringBufferTest, EditingClampsPositionsEvenAtTheIntegerLimits)
{
    struct TCase {
        const char* method;
        std::vector<TJValue> args;
        const char* text; // the buffer afterwards
    };
    // delete(0, INT32_MAX) removes everything but delete(INT32_MIN, INT32_MAX) removes nothing, so
    // the second argument is combined with the start before the result is clamped to 0..5. Adding
    // the two never overflows. In replace(1, 4, "ipp"), bytes 1 up to 4 ("ell") become "ipp",
    // giving "hippo".
    const TCase cases[] = {
        {"delete", {I(INT32_MIN), I(INT32_MAX)}, "hello"},
        {"delete", {I(0), I(INT32_MAX)}, ""},
        {"delete", {I(4), I(INT32_MIN)}, "hello"},
        {"delete", {I(INT32_MAX)}, "hello"},
        {"insert", {I(INT32_MAX), S("!")}, "hello!"},
        {"insert", {I(INT32_MIN), S("<")}, "<hello"},
        {"insert", {I(2), S("")}, "hello"},
        {"replace", {I(1), I(4), S("ipp")}, "hippo"},
        {"replace", {I(INT32_MAX), I(INT32_MIN), S("?")}, "hello?"},
        {"replace", {I(3), I(99), S("")}, "hel"},
        {"append", {S("a"), I(1), TJValue()}, "helloa1undefined"},
    };
    // Each case gets a fresh buffer. The method is fetched as a member and invoked natively, and
    // every edit must return the buffer itself.
    for (const TCase& c : cases) {
        TJStringBufferObject* sb = Hello();
        TJValueList args;
        for (const TJValue& a : c.args)
            args.Add(a);
        TJValue f, result;
        sb->GetMember(c.method, false, f, nullptr);
        f.Func()->InvokeNative(&args, result);
        EXPECT_EQ(sb->GetText(), c.text) << c.method;
        EXPECT_EQ(result.ObjectValue(), sb) << c.method;
    }
}

TEST_F(StringBufferTest, SubstringComputesTheCountBeforeClamping)
{
    struct TCase {
        std::vector<TJValue> args;
        const char* result;
    };
    // The count is the end minus the start, computed before the start is clamped. For (-2, 3) that
    // is 3 - (-2) = 5, and from the clamped start 0 this gives all of "hello". For (INT32_MAX,
    // INT32_MIN) the count is negative and gives "". String arguments are converted, so "1" and
    // "2" give "e".
    const TCase cases[] = {
        {{I(1), I(3)}, "el"},
        {{I(-2), I(3)}, "hello"},
        {{I(INT32_MIN), I(INT32_MAX)}, "hello"},
        {{I(INT32_MAX), I(INT32_MIN)}, ""},
        {{I(5)}, ""},
        {{I(2), I(2)}, ""},
        {{S("1"), S("2")}, "e"},
    };
    for (const TCase& c : cases) {
        TJValueList args;
        for (const TJValue& a : c.args)
            args.Add(a);
        TJValue f, result;
        TJStringBufferObject* sb = Hello();
        sb->GetMember("substring", false, f, nullptr);
        f.Func()->InvokeNative(&args, result);
        EXPECT_EQ(result.Text(), c.result);
        EXPECT_EQ(sb->GetText(), "hello");
    }
}

// charCodeAt errors report the index plus one: 5 gives 6, -1 gives 0, and INT32_MAX gives
// 2147483648, a value beyond 32 bits. Subscript errors repeat the name as given. Assigning "" to
// [9] raises nothing, but assigning "" to ["a"] fails, because a non-numeric subscript is refused
// first.
TEST_F(StringBufferTest, ErrorsHaveTheirKindAndText)
{
    TJStringBufferObject* sb = Hello();
    struct TCase {
        const char* what;
        std::function<void()> action;
        const char* error;
    };
    const TCase cases[] = {
        {"delete()", [&] { CallMethod(sb, "delete"); }, "EStringError => delete error"},
        {"insert(1)", [&] { CallMethod(sb, "insert", {I(1)}); }, "EStringError => insert error"},
        {"replace(1, 2)", [&] { CallMethod(sb, "replace", {I(1), I(2)}); }, "EStringError => replace error"},
        {"length = -1", [&] { sb->SetMember("length", I(-1), nullptr, false); }, "EStringError => length error -1"},
        {"new(-7)", [&] { Make({I(-7), S("x")}); }, "EStringError => length error -7"},
        {"charCodeAt(5)", [&] { CallMethod(sb, "charCodeAt", {I(5)}); }, "EIndexError => 6"},
        {"charCodeAt(-1)", [&] { CallMethod(sb, "charCodeAt", {I(-1)}); }, "EIndexError => 0"},
        {"charCodeAt(max)", [&] { CallMethod(sb, "charCodeAt", {I(INT32_MAX)}); }, "EIndexError => 2147483648"},
        {"[5]", [&] { TJValue v; sb->GetMember("5", true, v, nullptr); }, "EIndexError => 5"},
        {"[-6]", [&] { TJValue v; sb->GetMember("-6", true, v, nullptr); }, "EIndexError => -6"},
        {"[min]", [&] { TJValue v; sb->GetMember("-2147483648", true, v, nullptr); }, "EIndexError => -2147483648"},
        {"[\"text\"]", [&] { TJValue v; sb->GetMember("text", true, v, nullptr); }, "EIndexError => text"},
        {"[5] = x", [&] { sb->SetMember("5", S("x"), nullptr, true); }, "EIndexError => 5"},
        {"[\"a\"] = \"\"", [&] { sb->SetMember("a", S(""), nullptr, true); }, "EIndexError => a"},
        {"[9] = \"\"", [&] { sb->SetMember("9", S(""), nullptr, true); }, "<none>"},
        {".nosuch", [&] { TJValue v; sb->GetMember("nosuch", false, v, nullptr); }, "ENameError => nosuch"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ScriptErrorOf(c.action), c.error) << c.what;
    // None of the failed calls changed the buffer.
    EXPECT_EQ(sb->GetText(), "hello");
}

TEST_F(StringBufferTest, BytesStayBytes)
{
    // NUL and high bytes survive every edit, and byte codes are unsigned.
    TJStringBufferObject* sb = Make({I(2), I(0x1FF)});
    // A length of 2 and a fill code of 0x1FF give two bytes, with the code cut to 0xFF.
    EXPECT_EQ(sb->GetText(), "\xFF\xFF");
    // Byte codes read as unsigned, so the byte reads as 255, not -1.
    EXPECT_EQ(CallMethod(sb, "charCodeAt", {I(1)}).IntValue(), 255);
    CallMethod(sb, "insert", {I(1), TJValue::String(std::string("\0", 1))});
    EXPECT_EQ(sb->GetText(), std::string("\xFF\0\xFF", 3));
    TJValue item;
    // GetItem returns the NUL at position 1 as a one-byte string.
    sb->GetItem(1, item);
    EXPECT_EQ(item.Text(), std::string("\0", 1));
    // A subscript of -1 counts from the end. Only the first byte of the two-byte string is stored,
    // so the length stays 3.
    sb->SetMember("-1", S("\x82\xA0"), nullptr, true);
    EXPECT_EQ(sb->GetText(), std::string("\xFF\0\x82", 3));
    EXPECT_EQ(sb->GetLength(), 3);
}

TEST_F(StringBufferTest, IsStringLikeForTheValueRules)
{
    // The value rules treat the buffer as its text "42": it counts as numeric and array-like, its
    // byte is the first character '4', and it is truthy only when not empty. typeof still says
    // "object".
    TJStringBufferObject* sb = Make({S("42")});
    TJValue v = TJValue::Object(sb);
    EXPECT_TRUE(IsStringLike(v));
    EXPECT_TRUE(IsArrayLike(v));
    EXPECT_TRUE(IsNumeric(v));
    EXPECT_EQ(ValueToString(v), "42");
    EXPECT_EQ(ValueToNumber(v), 42.0);
    EXPECT_EQ(ValueToByte(v), '4');
    EXPECT_TRUE(ValueToBool(v));
    EXPECT_FALSE(ValueToBool(TJValue::Object(Make({S("")}))));
    EXPECT_EQ(TypeOfValue(v), "object");
}

} // namespace
