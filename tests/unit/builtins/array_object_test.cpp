// array_object_test.cpp - the Array class through the object model: construction, subscripts, length, methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "builtins/array_object.h"
#include "core/args.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object_factory.h"
#include "core/value_list.h"
#include "fakes/test_engine.h"

namespace {

// An array-like string class standing in for String: its items are its characters.
class TFakeString : public TJObject
{
public:
    // Names itself "String" and carries the string traits, so Array methods that spread array-like
    // objects treat it as a String object.
    explicit TFakeString(TJBaseEngine* engine) : TJObject(engine)
    {
        SetScriptClassName("String");
        AddTraits(kTraitString | kTraitStringLike);
    }
    // The text is the first constructor argument.
    void Construct(TJValueList* args) override { Text = ArgString(args, 0); }
    std::string ToString(const TJValue*) override { return Text; }
    bool IsArrayClass() const override { return true; }
    int32_t GetLength() override { return static_cast<int32_t>(Text.size()); }
    // Each item is the one-byte substring at index, which must lie in [0, GetLength()).
    void GetItem(int32_t index, TJValue& value) override
    {
        value.SetString(Text.substr(static_cast<size_t>(index), 1));
    }
    std::string Text;
};

// ---- Writing and showing values ----

// Parses a compact literal: 1, -2, 2.5, 'text', null, undefined, true, false, [ ... ] (nested arrays).
class TLiteral
{
public:
    // Reads m_Text from m_Pos on, by recursive descent, for literals written by the tests; it
    // expects well-formed input.
    TLiteral(TJBaseEngine* engine, std::string_view text) : m_Engine(engine), m_Text(text) {}

    TJValue Value()
    {
        Skip();
        char c = m_Text[m_Pos];
        if (c == '[') {
            ++m_Pos;
            TJValueList items;
            Skip();
            // Items run until ']'. A comma after an item is stepped over if present, so commas are
            // optional.
            while (m_Text[m_Pos] != ']') {
                items.Add(Value());
                Skip();
                if (m_Text[m_Pos] == ',')
                    ++m_Pos;
                Skip();
            }
            ++m_Pos;
            // The nested array is built through FromList, so a single integer such as [3] stays
            // one item rather than a length.
            return TJValue::Object(TJArrayObject::FromList(m_Engine, items));
        }
        if (c == '\'') {
            // A quoted string ends at the next quote; there are no escapes.
            size_t end = m_Text.find('\'', m_Pos + 1);
            std::string s(m_Text.substr(m_Pos + 1, end - m_Pos - 1));
            m_Pos = end + 1;
            return TJValue::String(s);
        }
        size_t start = m_Pos;
        // A bare word ends at a comma, a ']' or a blank.
        while (m_Pos < m_Text.size() && m_Text[m_Pos] != ',' && m_Text[m_Pos] != ']' && m_Text[m_Pos] != ' ')
            ++m_Pos;
        std::string word(m_Text.substr(start, m_Pos - start));
        if (word == "null")
            return TJValue::Null();
        if (word == "undefined")
            return TJValue();
        if (word == "true" || word == "false")
            return TJValue::Bool(word == "true");
        // A '.' makes a double ("2.5"). Any other word goes through stoi, so "-2" is Integer(-2).
        if (word.find('.') != std::string::npos)
            return TJValue::Double(std::stod(word));
        return TJValue::Integer(std::stoi(word));
    }

private:
    void Skip()
    {
        while (m_Pos < m_Text.size() && m_Text[m_Pos] == ' ')
            ++m_Pos;
    }
    TJBaseEngine* m_Engine;
    std::string_view m_Text;
    size_t m_Pos = 0;
};

// The literal form of a value: strings quoted, doubles with a ".", arrays in brackets.
std::string Show(const TJValue& v)
{
    // Arrays are checked first, since they are objects too, and their items are shown recursively.
    if (auto* array = dynamic_cast<TJArrayObject*>(v.ObjectValue())) {
        std::string out = "[";
        for (int32_t i = 0; i < array->Count(); ++i)
            out += (i ? ", " : "") + Show(array->Items()[i]);
        return out + "]";
    }
    if (v.IsString())
        return "'" + v.Text() + "'";
    if (v.IsDouble()) {
        std::string s = ValueToString(v);
        // A double whose text has no '.' gets ".0", so Double(2) shows "2.0" and cannot be
        // mistaken for Integer(2).
        return s.find('.') == std::string::npos ? s + ".0" : s;
    }
    if (v.IsObject())
        return "<" + v.ObjectValue()->ScriptClassName() + ">";
    return ValueToString(v);
}

class ArrayTest : public ::testing::Test
{
protected:
    // A new Array of the literal's items, held like a script variable holds it.
    TJArrayObject* Make(std::string_view literal)
    {
        // Adding to held keeps the array alive for the test, as a script variable would. The
        // returned pointer stays valid while held holds it.
        TJValue v = TLiteral(&engine, literal).Value();
        held.Add(v);
        return static_cast<TJArrayObject*>(v.ObjectValue());
    }
    // Arguments from a literal array's items; objects in them stay held by the list.
    void FillArgs(TJValueList& args, std::string_view literal)
    {
        // The parsed literal array is only a carrier; its items become the arguments.
        auto* array = static_cast<TJArrayObject*>(TLiteral(&engine, literal).Value().ObjectValue());
        args.AssignFrom(array->Items());
    }
    // Calls a member as the evaluator calls a native method.
    TJValue Call(TJObject* object, std::string_view name, TJValueList& args)
    {
        TJValue f;
        // false asks for a member read as with a dot. The member found must be a native function,
        // because its Func() is invoked directly.
        object->GetMember(name, false, f, nullptr);
        TJValue result;
        f.Func()->InvokeNative(&args, result);
        return result;
    }
    TJValue Call(TJObject* object, std::string_view name, std::string_view args_literal = "[]")
    {
        TJValueList args;
        FillArgs(args, args_literal);
        return Call(object, name, args);
    }
    TJValue Subscript(TJObject* object, std::string_view key)
    {
        TJValue v;
        // true asks for subscript access, which turns integer keys into item indexes.
        object->GetMember(key, true, v, nullptr);
        return v;
    }

    // Script functions are played by C++ callbacks (TTestEngine::ScriptFunction).
    TTestEngine engine{{"Object", ClassOf<TJObject>()}, {"Array", ClassOf<TJArrayObject>()},
                       {"String", ClassOf<TFakeString>()}};
    TJValueList held;
};

// What a call raised: "" when nothing, else the kind and message of the script error.
template <class F>
std::string Raised(F&& f)
{
    // Only EJThrow is caught. Native exceptions such as EListIndexError or EOverflowError pass
    // through to EXPECT_THROW. An error with an empty message still ends in a blank, as
    // "EIndexError ".
    try {
        f();
    } catch (const EJThrow& e) {
        return e.ErrorType + " " + e.Message;
    }
    return "";
}

// ---- Construction ----

TEST_F(ArrayTest, ConstructorArgumentsBecomeItemsExceptOneInteger)
{
    // One integer argument is a length: 3 gives three undefined items and 0 gives none. A double,
    // a string, an array or two arguments become items.
    struct TCase {
        const char* args;
        const char* items;
    } cases[] = {
        {"[]", "[]"},
        {"[3]", "[undefined, undefined, undefined]"},
        {"[0]", "[]"},
        {"[2.5]", "[2.5]"},
        {"['3']", "['3']"},
        {"[1, 2]", "[1, 2]"},
        {"[[1]]", "[[1]]"},
    };
    for (const TCase& c : cases) {
        TJValueList args;
        FillArgs(args, c.args);
        TJObject* array = engine.MakeObject("Array", &args);
        EXPECT_EQ(Show(TJValue::Object(array)), c.items) << c.args;
    }
}

TEST_F(ArrayTest, NegativeConstructorLengthIsAnIndexError)
{
    // The message of the error is the rejected length.
    TJValueList args;
    args.AddInteger(-1);
    EXPECT_EQ(Raised([&] { engine.MakeObject("Array", &args); }), "EIndexError -1");
}

TEST_F(ArrayTest, FromListKeepsASingleIntegerAsAnItem)
{
    // FromList never applies the single-integer rule. The array it builds is registered with the
    // engine's factory.
    TJValueList items;
    items.AddInteger(3);
    TJArrayObject* array = TJArrayObject::FromList(&engine, items);
    EXPECT_EQ(Show(TJValue::Object(array)), "[3]");
    EXPECT_TRUE(engine.Factory()->HasObject(array));
}

// ---- length, subscripts, array-likeness ----

TEST_F(ArrayTest, LengthReadsTheCountAndWritesSetTheCount)
{
    TJArrayObject* a = Make("[1, 2, 3]");
    TJValue length;
    a->GetMember("length", false, length, nullptr);
    EXPECT_EQ(Show(length), "3");
    // Setting length truncates (0 empties) or pads with undefined (5). A negative length raises
    // and leaves the count at 5.
    a->SetMember("length", TJValue::Integer(0), nullptr, false);
    EXPECT_EQ(Show(TJValue::Object(a)), "[]");
    a->SetMember("LENGTH", TJValue::Integer(5), nullptr, false); // published names match in any case
    EXPECT_EQ(Show(TJValue::Object(a)), "[undefined, undefined, undefined, undefined, undefined]");
    EXPECT_EQ(Show(Subscript(a, "length")), "5");
    EXPECT_EQ(Raised([&] { a->SetMember("length", TJValue::Integer(-1), nullptr, false); }), "EIndexError -1");
    EXPECT_EQ(a->Count(), 5);
}

// Reading index 10 of a three-item array gives undefined and also grows the array to 11 items.
TEST_F(ArrayTest, SubscriptReadsGrowTheArray)
{
    TJArrayObject* a = Make("[10, 20, 30]");
    EXPECT_EQ(Show(Subscript(a, "1")), "20");
    EXPECT_EQ(Show(Subscript(a, " 2")), "30"); // the integer text rule: leading blanks, hexadecimal
    EXPECT_EQ(Show(Subscript(a, "0x0")), "10");
    EXPECT_EQ(Show(Subscript(a, "10")), "undefined");
    EXPECT_EQ(a->Count(), 11);
}

TEST_F(ArrayTest, SubscriptWritesGrowAndReplace)
{
    // Writing index 3 of a one-item array pads indexes 1 and 2 with undefined.
    TJArrayObject* a = Make("[1]");
    a->SetMember("0", TJValue::String("a"), nullptr, true);
    a->SetMember("3", TJValue::Integer(4), nullptr, true);
    EXPECT_EQ(Show(TJValue::Object(a)), "['a', undefined, undefined, 4]");
    a->WriteIndex(4, TJValue::Integer(5));
    TJValue v;
    a->ReadIndex(4, v);
    EXPECT_EQ(Show(v), "5");
}

TEST_F(ArrayTest, SubscriptErrors)
{
    TJArrayObject* a = Make("[1]");
    TJValue v;
    struct TCase {
        std::function<void()> access;
        const char* raised;
    } cases[] = {
        {[&] { a->GetMember("-1", true, v, nullptr); }, "EIndexError -1"},
        {[&] { a->SetMember(" -2", v, nullptr, true); }, "EIndexError  -2"},
        {[&] { a->ReadIndex(-3, v); }, "EIndexError -3"},
        {[&] { a->GetMember("x", true, v, nullptr); }, "EKeyError x"},
        {[&] { a->GetMember("0", false, v, nullptr); }, "ENameError 0"}, // dot access is a member read
        {[&] { a->GetMember("33554432", true, v, nullptr); }, "EIndexError 33554432"},
        {[&] { a->WriteIndex(TJBaseEngine::kDefaultMaxArrayItems, v); }, "EIndexError 33554432"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Raised(c.access), c.raised);
    EXPECT_EQ(a->Count(), 1);
}

TEST_F(ArrayTest, NonIntegerKeysAreOrdinaryMembers)
{
    TJArrayObject* a = Make("[1]");
    a->SetMember("name", TJValue::String("v"), nullptr, true);
    // "1.5" is not an integer key, so it is stored as a member and the count stays 1.
    a->SetMember("1.5", TJValue::Integer(2), nullptr, true);
    EXPECT_EQ(Show(Subscript(a, "name")), "'v'");
    EXPECT_EQ(Show(Subscript(a, "1.5")), "2");
    EXPECT_EQ(a->Count(), 1);
}

TEST_F(ArrayTest, IsArrayLikeForEnumeration)
{
    TJArrayObject* a = Make("[1, 'b']");
    EXPECT_TRUE(IsArrayLike(TJValue::Object(a)));
    EXPECT_EQ(a->GetLength(), 2);
    TJValue v;
    a->GetItem(1, v);
    EXPECT_EQ(Show(v), "'b'");
    // Out-of-range GetItem throws the native EListIndexError, not a script error.
    EXPECT_THROW(a->GetItem(2, v), EListIndexError);
}

TEST_F(ArrayTest, StringConversionsJoinWithCommas)
{
    TJArrayObject* a = Make("[1, null, 'x', [2, 3], 1.5]");
    // Items join with commas: null becomes empty text, and a nested array joins through its own
    // commas. valueOf, toString and ValueToString all give the same text.
    EXPECT_EQ(ValueToString(TJValue::Object(a)), "1,,x,2,3,1.5");
    TJValue v;
    a->ValueOf(v);
    EXPECT_EQ(Show(v), "'1,,x,2,3,1.5'");
    EXPECT_EQ(Show(Call(a, "toString")), "'1,,x,2,3,1.5'");
    EXPECT_EQ(Show(Call(a, "valueOf")), "'1,,x,2,3,1.5'");
}

TEST_F(ArrayTest, AnArrayInsideItselfJoinsAsEmpty)
{
    TJArrayObject* a = Make("[1]");
    Call(a, "push", "[2]");
    // After the array is appended to itself, the inner reference joins as empty text, giving
    // '1-2-'.
    a->Append(TJValue::Object(a));
    EXPECT_EQ(Show(Call(a, "join", "['-']")), "'1-2-'");
}

// ---- Methods: one table of calls on fresh arrays ----

struct TMethodCase {
    const char* before;
    const char* method;
    const char* args;
    // The result text is the shown value, "self", or the raised "Type message".
    const char* result; // "self" for the array itself
    const char* after;
};

class ArrayMethodTest : public ArrayTest, public ::testing::WithParamInterface<TMethodCase>
{
};

// Each case builds a fresh array, calls one method, and checks both the result and the items left
// behind.
TEST_P(ArrayMethodTest, GivesResultAndLeavesItems)
{
    const TMethodCase& c = GetParam();
    TJArrayObject* a = Make(c.before);
    std::string raised;
    TJValue result;
    try {
        result = Call(a, c.method, c.args);
    } catch (const EJThrow& e) {
        raised = e.ErrorType + " " + e.Message;
    }
    // A raised error wins over the result, and "self" is chosen by object identity.
    std::string shown = !raised.empty() ? raised : result.ObjectValue() == a ? "self" : Show(result);
    EXPECT_EQ(shown, c.result);
    EXPECT_EQ(Show(TJValue::Object(a)), c.after);
}

// Rules in the table: delete converts '2' to index 2, does nothing without an argument, and
// rejects indexes outside [0, count). assign needs an array-like object, not a string value.
// concat spreads arrays one level and gives undefined without arguments. join converts its
// separator (0 gives "0"). slice counts negatives from the end and clamps. splice needs two
// arguments, treats a negative count as 0, allows start equal to count, and rejects a count past
// the end. The default sort keeps 'b' before 'a'.
INSTANTIATE_TEST_SUITE_P(
    Array, ArrayMethodTest,
    ::testing::Values(
        // add gives the index of the last item, push the new count.
        TMethodCase{"[]", "add", "['a', 'b']", "1", "['a', 'b']"},
        TMethodCase{"[1]", "add", "[]", "undefined", "[1]"},
        TMethodCase{"[]", "push", "['a', 'b']", "2", "['a', 'b']"},
        TMethodCase{"[1]", "push", "[]", "1", "[1]"},
        TMethodCase{"[1, 2]", "pop", "[]", "2", "[1]"},
        TMethodCase{"[]", "pop", "[]", "undefined", "[]"},
        TMethodCase{"[1, 2]", "shift", "[]", "1", "[2]"},
        TMethodCase{"[]", "shift", "[]", "undefined", "[]"},
        TMethodCase{"[1]", "unshift", "[0]", "self", "[0, 1]"},
        TMethodCase{"[1]", "unshift", "['a', 'b']", "self", "['a', 'b', 1]"},
        TMethodCase{"[1, 2, 3]", "delete", "[1]", "self", "[1, 3]"},
        TMethodCase{"[1, 2, 3]", "delete", "['2']", "self", "[1, 2]"},
        TMethodCase{"[1, 2, 3]", "delete", "[]", "self", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "delete", "[3]", "EIndexError ", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "delete", "[-1]", "EIndexError ", "[1, 2, 3]"},
        TMethodCase{"[1, 2]", "clear", "[]", "self", "[]"},
        TMethodCase{"[1]", "assign", "[['a', 'b']]", "self", "['a', 'b']"},
        TMethodCase{"[1]", "assign", "[]", "ETypeError array assign error", "[1]"},
        TMethodCase{"[1]", "assign", "['ab']", "ETypeError array assign error", "[1]"},
        TMethodCase{"[1, [2, 3]]", "concat", "[4, [5]]", "[1, [2, 3], 4, 5]", "[1, [2, 3]]"},
        TMethodCase{"['x']", "concat", "['ab']", "['x', 'ab']", "['x']"},
        TMethodCase{"[1]", "concat", "[]", "undefined", "[1]"},
        TMethodCase{"[1, null, 3]", "join", "['-']", "'1--3'", "[1, null, 3]"},
        TMethodCase{"[undefined, 2, null]", "join", "[]", "',2,'", "[undefined, 2, null]"},
        TMethodCase{"[1.5, true, 'a']", "join", "[', ']", "'1.5, true, a'", "[1.5, true, 'a']"},
        TMethodCase{"[1, [2, 3]]", "join", "[0]", "'102,3'", "[1, [2, 3]]"},
        TMethodCase{"[]", "join", "[]", "''", "[]"},
        TMethodCase{"[1, 2, 3]", "reverse", "[]", "self", "[3, 2, 1]"},
        TMethodCase{"[1, 2, 3, 4]", "reverse", "[]", "self", "[4, 3, 2, 1]"},
        TMethodCase{"[1, 2, 3]", "slice", "[-2]", "[2, 3]", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "slice", "[-5]", "[]", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "slice", "[1, 2]", "[2]", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "slice", "[1, -1]", "[2]", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "slice", "[]", "[1, 2, 3]", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "slice", "[5]", "[]", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "splice", "[1, 5]", "EIndexError ", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "splice", "[1, 1, 'a', 'b']", "[2]", "[1, 'a', 'b', 3]"},
        TMethodCase{"[1, 2, 3]", "splice", "[0, 2]", "[1, 2]", "[3]"},
        TMethodCase{"[1, 2, 3]", "splice", "[-1, 1]", "[3]", "[1, 2]"},
        TMethodCase{"[1, 2, 3]", "splice", "[3, 0, 'z']", "[]", "[1, 2, 3, 'z']"},
        TMethodCase{"[1, 2, 3]", "splice", "[0, -1, 'z']", "[]", "['z', 1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "splice", "[1]", "undefined", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "splice", "[]", "undefined", "[1, 2, 3]"},
        TMethodCase{"[1, 2, 3]", "splice", "[5, 0, 'z']", "EIndexError ", "[1, 2, 3]"},
        // A start still negative after adding the count moves the items it reaches before it fails.
        TMethodCase{"[1, 2, 3]", "splice", "[-4, 3]", "EIndexError ", "[3]"},
        TMethodCase{"[3, 1, 2]", "sort", "[]", "self", "[1, 2, 3]"},
        TMethodCase{"['b', 'a']", "sort", "[]", "self", "['b', 'a']"},
        TMethodCase{"['10', '9', 'x', -1]", "sort", "[]", "self", "[-1, 'x', '9', '10']"},
        TMethodCase{"[1.6, 2, 1]", "sort", "[]", "self", "[1, 1.6, 2]"},
        TMethodCase{"[1]", "sort", "[5]", "ETypeError sort compare function error", "[1]"},
        TMethodCase{"[1, 2]", "toString", "[]", "'1,2'", "[1, 2]"}));

// Every way of adding items stops at the engine's limit, with the array unchanged.
TEST_F(ArrayTest, EveryGrowthStopsAtTheEnginesLimit)
{
    // The arrays have 3 items and each call adds 2, so every call crosses the limit of 4.
    constexpr int32_t kLimit = 4;
    struct TCase {
        const char* method;
        const char* args;
    } cases[] = {
        {"push", "[4, 5]"}, {"add", "[4, 5]"}, {"unshift", "[4, 5]"}, {"splice", "[0, 0, 4, 5]"},
        {"concat", "[[4, 5]]"}, {"concat", "[4, 5]"}, {"assign", "[[1, 2, 3, 4, 5]]"},
    };
    for (const TCase& c : cases) {
        // The default limit is restored before building the array and its arguments, so only the
        // call itself meets the lower limit.
        engine.SetMaxArrayItems(TJBaseEngine::kDefaultMaxArrayItems);
        TJArrayObject* a = Make("[1, 2, 3]");
        TJValueList args;
        FillArgs(args, c.args);
        engine.SetMaxArrayItems(kLimit);
        EXPECT_EQ(Raised([&] { Call(a, c.method, args); }), "EIndexError 4") << c.method << c.args;
        EXPECT_EQ(Show(TJValue::Object(a)), "[1, 2, 3]") << c.method << c.args;
    }
    engine.SetMaxArrayItems(TJBaseEngine::kDefaultMaxArrayItems);
    TJArrayObject* a = Make("[1, 2, 3]");
    TJValueList five;
    FillArgs(five, "[1, 2, 3, 4, 5]");
    engine.SetMaxArrayItems(kLimit);
    TJValue v = TJValue::Integer(9);
    EXPECT_EQ(Raised([&] { a->WriteIndex(4, v); }), "EIndexError 4");
    EXPECT_EQ(Raised([&] { a->SetLength(5); }), "EIndexError 5");
    // Index 3 still fits (4 items reach the limit exactly); after that, push fails.
    a->WriteIndex(3, v);
    EXPECT_EQ(Raised([&] { Call(a, "push", "[1]"); }), "EIndexError 4");
    EXPECT_EQ(Raised([&] { TJArrayObject::FromList(&engine, five); }), "EIndexError 4");
}

// A String object is spread into its characters by array-likeness, but the string value 'ab' stays
// one item.
TEST_F(ArrayTest, ConcatSpreadsArrayLikeObjectsButNotStrings)
{
    TJArrayObject* a = Make("['x']");
    TJValueList args;
    args.AddString("ab");
    TJValueList ctor;
    ctor.AddString("cd");
    args.AddObject(engine.MakeObject("String", &ctor));
    EXPECT_EQ(Show(Call(a, "concat", args)), "['x', 'ab', 'c', 'd']");
}

TEST_F(ArrayTest, AssignReadsTheSourceBeforeClearing)
{
    TJArrayObject* a = Make("[1, [2]]");
    a->SetMember("extra", TJValue::Integer(1), nullptr, false);
    TJValueList args;
    args.AddObject(a);
    // Assigning an array to itself keeps its items, so the source is read before clearing. Script
    // members such as "extra" are still removed.
    EXPECT_EQ(Call(a, "assign", args).ObjectValue(), a);
    EXPECT_EQ(Show(TJValue::Object(a)), "[1, [2]]");
    EXPECT_FALSE(a->HasKey("extra"));

    // The source is the array's own item, which nothing else holds: clearing the array ends it.
    a = Make("[1, [2, 3]]");
    TJValueList from_item;
    from_item.Add(a->Items()[1], false);
    Call(a, "assign", from_item);
    EXPECT_EQ(Show(TJValue::Object(a)), "[2, 3]");

    TJValueList ctor;
    ctor.AddString("hi");
    TJValueList args3;
    args3.AddObject(engine.MakeObject("String", &ctor));
    // A String object is spread into its characters, as in concat.
    Call(a, "assign", args3);
    EXPECT_EQ(Show(TJValue::Object(a)), "['h', 'i']");
}

TEST_F(ArrayTest, ClearRemovesItemsAndScriptMembersButKeepsMethods)
{
    TJArrayObject* a = Make("[1, 2]");
    a->SetMember("extra", TJValue::Integer(1), nullptr, false);
    // Overriding push with a script member and then clearing removes the override, so the built-in
    // push answers again.
    a->SetMember("push", TJValue::Integer(1), nullptr, false);
    Call(a, "clear");
    EXPECT_EQ(a->Count(), 0);
    EXPECT_FALSE(a->HasKey("extra"));
    EXPECT_EQ(Show(Call(a, "push", "[7]")), "1");
}

// ---- Sorting with a script comparator ----

TEST_F(ArrayTest, SortCallsTheComparatorWithTheArrayAsThis)
{
    TJArrayObject* a = Make("[10, 9, 1]");
    TJObject* seen_this = nullptr;
    // The comparator gets exactly two arguments and the array as this. A negative, zero or
    // positive number orders the pair.
    TJValue compare = engine.ScriptFunction([&](TJValueList* args, TJObject* self) {
        seen_this = self;
        EXPECT_EQ(ArgCount(args), 2);
        return TJValue::Double(ValueToNumber((*args)[0]) - ValueToNumber((*args)[1]));
    });
    TJValueList args;
    args.Add(compare);
    EXPECT_EQ(Call(a, "sort", args).ObjectValue(), a);
    EXPECT_EQ(Show(TJValue::Object(a)), "[1, 9, 10]");
    EXPECT_EQ(seen_this, a);
}

TEST_F(ArrayTest, SortIsStableAndConvertsTheComparatorResult)
{
    // Pairs ordered by their first element only; the second shows the original order.
    TJArrayObject* a = Make("[[2, 'a'], [1, 'b'], [2, 'c'], [1, 'd'], [0, 'e'], [2, 'f']]");
    TJValue by_first = engine.ScriptFunction([](TJValueList* args, TJObject*) {
        auto first = [](const TJValue& pair) {
            return ValueToInt32(static_cast<TJArrayObject*>(pair.ObjectValue())->Items()[0]);
        };
        // Results come back as text and as fractions: "1" counts as 1, 0.4 rounds to 0.
        int32_t d = first((*args)[0]) - first((*args)[1]);
        return d > 0 ? TJValue::String("1") : d < 0 ? TJValue::Double(-1.4) : TJValue::Double(0.4);
    });
    TJValueList args;
    args.Add(by_first);
    Call(a, "sort", args);
    // Items with equal first elements keep their original order (b before d; a, c, f).
    EXPECT_EQ(Show(TJValue::Object(a)), "[[0, 'e'], [1, 'b'], [1, 'd'], [2, 'a'], [2, 'c'], [2, 'f']]");
}

TEST_F(ArrayTest, SortRefusesFunctionsThatAreNotScriptFunctions)
{
    TJArrayObject* a = Make("[2, 1]");
    TJValue native;
    // push is a native function, and sort refuses it as a comparator.
    a->GetMember("push", false, native, nullptr);
    TJValueList args;
    args.Add(native);
    EXPECT_EQ(Raised([&] { Call(a, "sort", args); }), "ETypeError sort compare function error");
}

TEST_F(ArrayTest, ComparatorErrorsPropagateAndKeepEveryItem)
{
    TJArrayObject* a = Make("[5, 4, 3, 2, 1]");
    int calls = 0;
    TJValue failing = engine.ScriptFunction([&](TJValueList* args, TJObject*) -> TJValue {
        if (++calls == 3)
            RaiseScriptError("EThrow", "");
        return TJValue::Integer(ValueToInt32((*args)[0]) - ValueToInt32((*args)[1]));
    });
    TJValueList args;
    args.Add(failing);
    // The third comparison raises, and the error reaches the caller. The items may be reordered,
    // but the sorted copy shows none was lost or duplicated.
    EXPECT_EQ(Raised([&] { Call(a, "sort", args); }), "EThrow ");
    EXPECT_EQ(a->Count(), 5);
    std::vector<int32_t> values;
    for (const TJValue& v : a->Items().Items())
        values.push_back(v.IntValue());
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(ArrayTest, ComparatorThatEmptiesTheArrayLeavesItEmpty)
{
    // Live() counts TTrackedObject instances that have not yet ended. It is reset so this test
    // counts only its own.
    TTrackedObject::Live() = 0;
    TJArrayObject* a = Make("[]");
    for (int i = 0; i < 4; ++i)
        a->Append(TJValue::Object(NewObject<TTrackedObject>(&engine)));
    TJValue clearing = engine.ScriptFunction([&](TJValueList*, TJObject* self) {
        static_cast<TJArrayObject*>(self)->Items().Clear();
        return TJValue::Integer(-1);
    });
    TJValueList args;
    args.Add(clearing);
    // The comparator empties the array during the sort. The array stays empty, and the objects end
    // once the sort releases them.
    Call(a, "sort", args);
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(TTrackedObject::Live(), 0); // the items died once the sort let them go
}

TEST_F(ArrayTest, DefaultSortOverflowIsAPlatformError)
{
    TJArrayObject* a = Make("[2147483647, -2]");
    // 2147483647 and −2 are further apart than int32 can hold. The default comparison raises the
    // native EOverflowError, which Raised would not catch.
    EXPECT_THROW(Call(a, "sort"), EOverflowError);
}

// ---- Object items and lifetimes ----

TEST_F(ArrayTest, ItemsCountTheirObjects)
{
    TTrackedObject::Live() = 0;
    TJArrayObject* a = Make("[]");
    TJObject* o = NewObject<TTrackedObject>(&engine);
    TJValueList args;
    args.AddObject(o);
    Call(a, "push", args);
    args.Clear();
    // With args cleared, the array's item is the only holder, so the count is 1; delete drops it
    // to 0 and the object ends.
    EXPECT_EQ(o->RefCount(), 1);
    Call(a, "delete", "[0]");
    EXPECT_EQ(TTrackedObject::Live(), 0);
}

TEST_F(ArrayTest, PopAndShiftHandTheirObjectToTheCaller)
{
    TTrackedObject::Live() = 0;
    TJArrayObject* a = Make("[]");
    for (int i = 0; i < 2; ++i)
        a->Append(TJValue::Object(NewObject<TTrackedObject>(&engine)));
    TJValue popped = Call(a, "pop");
    TJValue shifted = Call(a, "shift");
    // Nobody holds them now, but they live on until a holder takes them (the evaluator's temporaries).
    EXPECT_EQ(TTrackedObject::Live(), 2);
    // pop and shift hand back values that hold no count, so the objects live on with count 0.
    EXPECT_EQ(popped.ObjectValue()->RefCount(), 0);
    TJValueList temporaries;
    temporaries.Add(popped);
    temporaries.Add(shifted);
    // Adding the values to a list and clearing it drops both counts to zero, and both objects end.
    temporaries.Clear();
    EXPECT_EQ(TTrackedObject::Live(), 0);
}

TEST_F(ArrayTest, SpliceMovesObjectsIntoItsResult)
{
    TTrackedObject::Live() = 0;
    TJArrayObject* a = Make("[1]");
    TJObject* o = NewObject<TTrackedObject>(&engine);
    a->Append(TJValue::Object(o));
    TJValue removed = Call(a, "splice", "[1, 1]");
    EXPECT_EQ(Show(removed), "[<Object>]");
    // The removed object's single count now belongs to the splice result, not to the array.
    EXPECT_EQ(o->RefCount(), 1);
    EXPECT_EQ(Show(TJValue::Object(a)), "[1]");
}

TEST_F(ArrayTest, AnArrayHeldOnlyByItsItemSurvivesItsOwnClear)
{
    // o holds a, a holds o: clearing a drops o, whose end drops the last count of a.
    TTrackedObject::Live() = 0;
    TJArrayObject* a = Make("[]");
    TJObject* o = NewObject<TTrackedObject>(&engine);
    a->Append(TJValue::Object(o));
    o->SetMember("owner", TJValue::Object(a), nullptr, false);
    // Dropping the fixture's hold leaves o as the only holder of a.
    held.Clear();
    TJValue result = Call(a, "clear");
    EXPECT_EQ(TTrackedObject::Live(), 0);
    EXPECT_EQ(result.ObjectValue(), a);
    EXPECT_EQ(a->Count(), 0);
    // a's count reaches 0, yet the factory still has it, and clear returns it, so the pointer is
    // still usable here.
    EXPECT_EQ(a->RefCount(), 0);
    EXPECT_TRUE(engine.Factory()->HasObject(a));
}

} // namespace

namespace {

// ---- Methods bound on first use ----

std::vector<std::string> Keys(const TJValue& array_value)
{
    // The text form of each item of an Array value.
    std::vector<std::string> keys;
    for (const TJValue& v : static_cast<TJArrayObject*>(array_value.ObjectValue())->Items().Items())
        keys.push_back(ValueToString(v));
    return keys;
}

TEST_F(ArrayTest, MembersLookTheSameWhetherMethodsWereUsedOrNot)
{
    TJArrayObject* fresh = Make("[]");
    TJArrayObject* used = Make("[]");
    TJValue f;
    for (const char* name : {"valueOf", "sort", "add", "hasKey", "push"})
        used->GetMember(name, false, f, nullptr);
    std::vector<std::string> keys = Keys(Call(fresh, "getKeys"));
    EXPECT_EQ(keys, Keys(Call(used, "getKeys")));
    // 24 keys, with length last. getMethods lists the same keys, and getProperties lists only
    // length.
    EXPECT_EQ(keys.size(), 24u);
    EXPECT_EQ(keys.back(), "length");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "splice"), 1);
    EXPECT_EQ(Keys(Call(Make("[]"), "getMethods")), keys);
    EXPECT_EQ(Keys(Call(Make("[]"), "getProperties")), std::vector<std::string>{"length"});
}

TEST_F(ArrayTest, UnusedMethodsCanBeTestedRemovedAndReplaced)
{
    TJArrayObject* a = Make("[2, 1]");
    EXPECT_TRUE(a->HasKey("reverse"));
    // removeKey works on a method never fetched, and the method's name then fails as an unknown
    // member.
    EXPECT_EQ(Show(Call(a, "removeKey", "['reverse']")), "true");
    EXPECT_FALSE(a->HasKey("reverse"));
    TJValue v;
    EXPECT_EQ(Raised([&] { a->GetMember("reverse", false, v, nullptr); }), "ENameError reverse");
    a->SetMember("sort", TJValue::Integer(5), nullptr, false);
    EXPECT_EQ(Show(Subscript(a, "sort")), "5");
    // ClearMembers brings back the built-in reverse and replaces the script value stored under
    // sort.
    a->ClearMembers();
    EXPECT_EQ(Call(a, "reverse").ObjectValue(), a);
    EXPECT_EQ(Call(a, "sort").ObjectValue(), a);
}

TEST_F(ArrayTest, OwnMethodsComeBeforeThePrototype)
{
    // The shared Array prototype gets a plain push and a new member. A new array's own push still
    // comes first and is a function, while extra is found through the prototype.
    TJObject* proto = engine.Factory()->GetPrototype("Array");
    proto->SetMember("push", TJValue::Integer(1), nullptr, false);
    proto->SetMember("extra", TJValue::Integer(2), nullptr, false);
    TJArrayObject* a = Make("[]");
    TJValue v;
    a->GetMember("push", false, v, nullptr);
    EXPECT_TRUE(v.IsFunction());
    EXPECT_EQ(Show(Subscript(a, "extra")), "2");
}

} // namespace
