// string_object_test.cpp - the String class through the object model: characters, subscripts, methods, members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/string_object.h"
#include "core/args.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object_factory.h"
#include "core/value_list.h"
#include "fakes/test_engine.h"

namespace {

class StringObjectTest : public ::testing::Test
{
protected:
    // Only these three classes are registered, so the methods under test can create nothing else.
    TTestEngine engine{{"Object", ClassOf<TJObject>()}, {"Array", ClassOf<TTestArray>()},
                       {"String", ClassOf<TJStringObject>()}};

    // A String object held for the whole test, as a variable of the script would hold it.
    TJStringObject* Str(const std::string& text)
    {
        TJValueList args;
        args.AddString(text);
        auto* s = static_cast<TJStringObject*>(engine.Factory()->CreateObject("String", &args));
        // The test never drops this reference, so each String object stays alive for the whole
        // test.
        s->IncRef();
        return s;
    }

    // Calls a method the way a script does, on an object or on a new String object holding a text.
    TJValue Call(TJObject* object, std::string_view name, std::initializer_list<TJValue> args = {})
    {
        return CallMethod(object, name, args);
    }
    // Each call through this overload builds a new String object, so no state carries over between
    // calls.
    TJValue Call(const std::string& text, std::string_view name, std::initializer_list<TJValue> args = {})
    {
        return Call(Str(text), name, args);
    }

    // The error of a subscript read, or the text read.
    static std::string Subscript(TJObject* s, const std::string& key, TJValueList* extra = nullptr)
    {
        // The true argument selects subscript access. An EJThrow becomes "type:message", so
        // expectations can compare errors and texts alike.
        try {
            TJValue v;
            s->GetMember(key, true, v, extra);
            return ValueToString(v);
        } catch (const EJThrow& e) {
            return e.ErrorType + ":" + e.Message;
        }
    }
};

TJValue I(int32_t v) { return TJValue::Integer(v); }
TJValue S(const char* v) { return TJValue::String(v); }

// "あい": two double-byte characters; "ソ" ends in the byte of "\", "Ｂ" in the byte of "a".
const std::string kA = "\x82\xA0";
const std::string kI = "\x82\xA2";
const std::string kSo = "\x83\x5C";
const std::string kFullB = "\x82\x61";

// ---- Character positions ----

struct TCharCase {
    const char* text;
    const char* method;
    std::vector<TJValue> args;
    std::string expected; // ValueToString of the result, "<undefined>" for undefined
};

// Keeps undefined apart from an empty string, which ValueToString alone would blur.
std::string Shown(const TJValue& v) { return v.IsUndefined() ? "<undefined>" : ValueToString(v); }

TEST_F(StringObjectTest, CharacterMethodsOnSingleByteText)
{
    // substr(-2, 3) covers positions -2 to 0, so only "a" remains. Positive slice indexes past
    // each other give "". substring swaps reversed bounds and clamps negatives to 0, so (-4, 2)
    // gives "ab". charAt out of range gives "", charCodeAt out of range gives NaN, and a numeric
    // string works as an index.
    const std::vector<TCharCase> cases = {
        {"abcde", "substr", {I(1), I(2)}, "bc"},
        {"abcde", "substr", {I(1)}, "bcde"},
        {"abcde", "substr", {I(3), I(0)}, ""},
        {"abcde", "substr", {I(-2), I(3)}, "a"}, // the window before the first character is dropped
        {"abcde", "substr", {I(9)}, ""},
        {"abcde", "substr", {}, ""},
        {"abcde", "slice", {I(1), I(3)}, "bc"},
        {"abcde", "slice", {I(1)}, "bcde"},
        {"abcde", "slice", {I(-2)}, "de"},
        {"abcde", "slice", {I(0), I(-1)}, "abcd"},
        {"abcde", "slice", {I(-10)}, "abcde"},
        {"abcde", "slice", {I(3), I(1)}, ""},
        {"abcde", "slice", {}, ""},
        {"abcde", "substring", {I(3), I(1)}, "bc"},
        {"abcde", "substring", {I(1), I(3)}, "bc"},
        {"abcde", "substring", {I(-4), I(2)}, "ab"},
        {"abcde", "substring", {I(2)}, "cde"},
        {"abcde", "substring", {}, ""},
        {"abc", "charAt", {I(1)}, "b"},
        {"abc", "charAt", {I(5)}, ""},
        {"abc", "charAt", {I(-1)}, ""},
        {"abc", "charAt", {}, "<undefined>"},
        {"abc", "charCodeAt", {I(0)}, "97"},
        {"abc", "charCodeAt", {I(5)}, "NaN"},
        {"abc", "charCodeAt", {}, "<undefined>"},
        {"abc", "charAt", {S("2")}, "c"},
        {"", "charAt", {I(0)}, ""},
    };
    for (const TCharCase& c : cases) {
        TJValueList list;
        for (const TJValue& a : c.args)
            list.Add(a);
        TJValue f, result;
        Str(c.text)->GetMember(c.method, false, f, nullptr);
        // InvokeNative passes the list as built, so the zero-argument cases reach the method with
        // nothing in it.
        f.Func()->InvokeNative(&list, result);
        EXPECT_EQ(Shown(result), c.expected) << c.text << "." << c.method << " with " << c.args.size() << " args";
    }
}

TEST_F(StringObjectTest, DoubleByteCharactersCountAsOne)
{
    TJStringObject* s = Str(kA + kI);
    TJValue length;
    s->GetMember("length", false, length, nullptr);
    // length counts the two characters, while sizeOf counts the four bytes. charCodeAt gives only
    // the first byte, 0x82.
    EXPECT_EQ(length.IntValue(), 2);
    EXPECT_EQ(Call(s, "sizeOf").IntValue(), 4);
    EXPECT_EQ(ValueToString(Call(s, "charAt", {I(1)})), kI);
    EXPECT_EQ(Call(s, "charCodeAt", {I(0)}).IntValue(), 0x82);
    EXPECT_EQ(ValueToString(Call(s, "reverse")), kI + kA);

    // Mixed text: positions count characters, and a search never matches the second byte of a character.
    TJStringObject* m = Str("x" + kSo + "\\" + kFullB + "a" + kA);
    EXPECT_EQ(m->CharCount(), 6);
    EXPECT_EQ(Call(m, "indexOf", {S("\\")}).IntValue(), 2);
    EXPECT_EQ(Call(m, "indexOf", {S("a")}).IntValue(), 4);
    EXPECT_EQ(Call(m, "lastIndexOf", {S("\\")}).IntValue(), 2);
    EXPECT_EQ(Call(m, "lastIndexOf", {S("a")}).IntValue(), 4);
    EXPECT_EQ(ValueToString(Call(m, "substr", {I(1), I(3)})), kSo + "\\" + kFullB);
    EXPECT_EQ(ValueToString(Call(m, "slice", {I(-2)})), "a" + kA);
    EXPECT_EQ(ValueToString(Call(m, "reverse")), kA + "a" + kFullB + "\\" + kSo + "x");

    // A lead byte at the very end stands alone.
    TJStringObject* cut = Str("ab\x82");
    // The trailing lead byte has no second byte, so it counts as its own third character.
    EXPECT_EQ(cut->CharCount(), 3);
    EXPECT_EQ(ValueToString(Call(cut, "charAt", {I(2)})), "\x82");
}

TEST_F(StringObjectTest, LongTextsMapEveryCharacter)
{
    // Long enough for several checkpoints and for the shared map cache; more texts than the cache holds.
    std::vector<std::string> chars;
    std::string text;
    // Character i is kA when i % 3 is 0, a letter when it is 1 and kSo when it is 2, so every
    // position's expected text is known.
    for (int i = 0; i < 700; ++i) {
        std::string c = i % 3 == 0 ? kA : i % 3 == 1 ? std::string(1, static_cast<char>('a' + i % 26)) : kSo;
        chars.push_back(c);
        text += c;
    }
    for (int round = 0; round < 12; ++round) {
        std::string variant = text + std::string(static_cast<size_t>(round), 'z');
        TJStringObject* s = Str(variant);
        ASSERT_EQ(s->CharCount(), 700 + round);
        // Probes both sides of 64 and 128, a middle position and the last character.
        for (int i : {0, 1, 63, 64, 65, 127, 128, 500, 699}) {
            ASSERT_EQ(ValueToString(Call(s, "charAt", {I(i)})), chars[static_cast<size_t>(i)]) << i;
            // The key i minus the length is the same character counted from the end, for example
            // -700 for position 0 when round is 0.
            std::string key = std::to_string(i - (700 + round));
            ASSERT_EQ(Subscript(s, key), chars[static_cast<size_t>(i)]) << key;
        }
        // No real "\\" character exists, only trail bytes of kSo, so the result is -1.
        EXPECT_EQ(Call(s, "indexOf", {S("\\"), I(0)}).IntValue(), -1);
        // Position 300 holds kA, 301 a letter and 302 kSo. So indexOf from 300 finds kSo at 302,
        // and lastIndexOf from 300 finds kA at 300 itself.
        EXPECT_EQ(Call(s, "indexOf", {TJValue::String(kSo), I(300)}).IntValue(), 302);
        EXPECT_EQ(Call(s, "lastIndexOf", {TJValue::String(kA), I(300)}).IntValue(), 300);
    }
    // Two objects over the same shared string agree (the second one takes the cached map).
    TJValue shared = TJValue::String(text);
    TJValueList args;
    args.Add(shared);
    // Both objects are built from the same string value, so they cover the shared-string path.
    auto* a = static_cast<TJStringObject*>(engine.Factory()->CreateObject("String", &args));
    auto* b = static_cast<TJStringObject*>(engine.Factory()->CreateObject("String", &args));
    EXPECT_EQ(a->CharRange(650, 3), b->CharRange(650, 3));
    // A range running past the end is cut to the two characters that exist.
    EXPECT_EQ(b->CharRange(698, 5), chars[698] + chars[699]);
}

TEST_F(StringObjectTest, IndexOfAndLastIndexOf)
{
    struct TCase {
        const char* method;
        std::vector<TJValue> args;
        int32_t expected;
    };
    // An empty search text gives -1. A negative start for indexOf acts as 0, and a start at the
    // length finds nothing. lastIndexOf searches back from its start, so from 0 "bc" is missing
    // but "a" is found. A negative start for lastIndexOf searches the whole text, and a text
    // longer than the string gives -1.
    const std::vector<TCase> cases = {
        {"indexOf", {S("bc")}, 1},          {"indexOf", {S("bc"), I(2)}, 4},   {"indexOf", {S("")}, -1},
        {"indexOf", {S("x")}, -1},          {"indexOf", {S("bc"), I(-5)}, 1},  {"indexOf", {S("c"), I(6)}, -1},
        {"indexOf", {S("abc"), I(1)}, 3},   {"lastIndexOf", {S("bc")}, 4},     {"lastIndexOf", {S("bc"), I(2)}, 1},
        {"lastIndexOf", {S("bc"), I(4)}, 4}, {"lastIndexOf", {S("bc"), I(0)}, -1}, {"lastIndexOf", {S("a"), I(0)}, 0},
        {"lastIndexOf", {S("bc"), I(-1)}, 4}, {"lastIndexOf", {S("")}, -1},    {"lastIndexOf", {S("abcabcx")}, -1},
    };
    for (const TCase& c : cases) {
        TJValueList list;
        for (const TJValue& a : c.args)
            list.Add(a);
        TJValue f, result;
        Str("abcabc")->GetMember(c.method, false, f, nullptr);
        f.Func()->InvokeNative(&list, result);
        EXPECT_EQ(result.IntValue(), c.expected) << c.method << " case with " << ValueToString(c.args[0]);
    }
    // Without an argument both methods give undefined.
    EXPECT_TRUE(Call("abc", "indexOf").IsUndefined());
    EXPECT_TRUE(Call("abc", "lastIndexOf").IsUndefined());
    EXPECT_EQ(Call("a1b1", "indexOf", {I(1)}).IntValue(), 1); // the argument's string form is searched
}

// ---- Subscripts ----

TEST_F(StringObjectTest, SubscriptReadsCharactersAndSlices)
{
    TJStringObject* s = Str("abc");
    // Subscripts count from the end when negative. Out-of-range and non-numeric keys, "length"
    // included, raise EIndexError with the key as the message. The extra pair 0 and 2 reads "ab",
    // the end not included.
    EXPECT_EQ(Subscript(s, "0"), "a");
    EXPECT_EQ(Subscript(s, "-1"), "c");
    EXPECT_EQ(Subscript(s, "3"), "EIndexError:3");
    EXPECT_EQ(Subscript(s, "-4"), "EIndexError:-4");
    EXPECT_EQ(Subscript(s, "x"), "EIndexError:x");
    EXPECT_EQ(Subscript(s, "length"), "EIndexError:length");
    TJValueList extra;
    extra.AddInteger(0);
    extra.AddInteger(2);
    EXPECT_EQ(Subscript(s, "2", &extra), "ab");

    TJStringObject* d = Str(kA + "x" + kI);
    // Positions count characters, so "2" is kI and "-3" is kA.
    EXPECT_EQ(Subscript(d, "2"), kI);
    EXPECT_EQ(Subscript(d, "-3"), kA);

    // Dot access keeps the member rules.
    TJValue length;
    s->GetMember("length", false, length, nullptr);
    EXPECT_EQ(length.IntValue(), 3);
}

TEST_F(StringObjectTest, SubscriptWritesReplaceCharactersAndSlices)
{
    TJStringObject* s = Str("abc");
    // A subscript write replaces one character with the whole value ("aXYZc"). Writing "" at -1
    // deletes the last character, and the character count follows.
    s->SetMember("1", S("XYZ"), nullptr, true);
    EXPECT_EQ(s->Text(), "aXYZc");
    s->SetMember("-1", S(""), nullptr, true);
    EXPECT_EQ(s->Text(), "aXYZ");
    EXPECT_EQ(s->CharCount(), 4);

    TJValueList extra;
    extra.AddInteger(1);
    extra.AddInteger(3);
    // The extra pair 1 and 3 replaces the characters "XY" with "-".
    s->SetMember("3", S("-"), &extra, true);
    EXPECT_EQ(s->Text(), "a-Z");

    TJValueList empty_slice;
    empty_slice.AddInteger(2);
    empty_slice.AddInteger(2);
    // An empty range inserts the value before position 2 without removing anything.
    s->SetMember("2", S("+"), &empty_slice, true);
    EXPECT_EQ(s->Text(), "a-+Z");

    TJStringObject* d = Str(kA + kI);
    // Writing at 1 replaces the whole double-byte character, not one byte of it.
    d->SetMember("1", S("u"), nullptr, true);
    EXPECT_EQ(d->Text(), kA + "u");

    // Writing out of range raises EIndexError with the key as message and leaves the text as it
    // was.
    try {
        s->SetMember("9", S("x"), nullptr, true);
        FAIL() << "no error";
    } catch (const EJThrow& e) {
        EXPECT_EQ(e.ErrorType, "EIndexError");
        EXPECT_EQ(e.Message, "9");
    }
    EXPECT_EQ(s->Text(), "a-+Z");

    // Dot writes are ordinary: "text" and "str" replace the text, other names become members.
    s->SetMember("text", S("new"), nullptr, false);
    EXPECT_EQ(s->Text(), "new");
    s->SetMember("STR", I(42), nullptr, false);
    EXPECT_EQ(s->Text(), "42");
    TJValue v;
    s->GetMember("length", false, v, nullptr);
    EXPECT_EQ(v.IntValue(), 2);
    s->SetMember("tag", I(1), nullptr, false);
    s->GetMember("tag", false, v, nullptr);
    EXPECT_EQ(v.IntValue(), 1);
}

// ---- The other methods ----

TEST_F(StringObjectTest, TextMethods)
{
    // trimLeft drops tab, CR, LF and space but keeps later control bytes. trimRight drops the byte
    // 0x1F too. fromCharCode ignores the object's own text and uses the low byte of each number,
    // so 0x141 gives "A". The string "67" gives "C". The tag methods need their argument and give
    // undefined without it.
    const std::vector<TCharCase> cases = {
        {"  x  ", "trim", {}, "x"},
        {"\t\r\n x\x01", "trimLeft", {}, "x\x01"},
        {" x \x1F", "trimRight", {}, " x"},
        {"ab", "concat", {}, "<undefined>"},
        {"ab", "concat", {I(1), TJValue::Bool(true)}, "ab1true"},
        {"", "fromCharCode", {I(65), I(66)}, "AB"},
        {"zz", "fromCharCode", {I(0x141), S("67")}, "AC"},
        {"", "fromCharCode", {}, "<undefined>"},
        {"abc", "localeCompare", {S("abd")}, "-1"},
        {"abc", "localeCompare", {S("abc")}, "0"},
        {"b", "localeCompare", {S("a")}, "1"},
        {"a", "localeCompare", {S("B")}, "-1"}, // the user collation, not byte order
        {"abc", "localeCompare", {}, "<undefined>"},
        {"abc", "toString", {}, "abc"},
        {"abc", "valueOf", {}, "abc"},
        {"MiXeD 1", "toLowerCase", {}, "mixed 1"},
        {"MiXeD 1", "toUpperCase", {}, "MIXED 1"},
        {"x", "big", {}, "<BIG>x</BIG>"},
        {"x", "blink", {}, "<BLINK>x</BLINK>"},
        {"x", "bold", {}, "<B>x</B>"},
        {"x", "fixed", {}, "<TT>x</TT>"},
        {"x", "italics", {}, "<I>x</I>"},
        {"x", "small", {}, "<SMALL>x</SMALL>"},
        {"x", "strike", {}, "<STRIKE>x</STRIKE>"},
        {"x", "sub", {}, "<SUB>x</SUB>"},
        {"x", "sup", {}, "<SUP>x</SUP>"},
        {"x", "anchor", {S("top")}, "<A NAME=\"top\">x</A>"},
        {"x", "link", {S("http://a/")}, "<A HREF=\"http://a/\">x</A>"},
        {"x", "fontcolor", {S("red")}, "<FONT COLOR=\"red\">x</FONT>"},
        {"x", "fontsize", {I(3)}, "<FONT SIZE=\"3\">x</FONT>"},
        {"x", "anchor", {}, "<undefined>"},
        {"x", "link", {}, "<undefined>"},
        {"x", "fontcolor", {}, "<undefined>"},
        {"x", "fontsize", {}, "<undefined>"},
    };
    for (const TCharCase& c : cases) {
        TJValueList list;
        for (const TJValue& a : c.args)
            list.Add(a);
        TJValue f, result;
        Str(c.text)->GetMember(c.method, false, f, nullptr);
        f.Func()->InvokeNative(&list, result);
        EXPECT_EQ(Shown(result), c.expected) << c.text << "." << c.method;
    }
    // The double-byte blank is not a blank byte.
    EXPECT_EQ(ValueToString(Call("\x81\x40x ", "trim")), "\x81\x40x");
}

TEST_F(StringObjectTest, CaseMappingKeepsTrailBytes)
{
    // Full-width, Greek and Cyrillic letters change case; a trail byte that looks like a letter does not.
    const std::string upper = "A\x82\x60\x82\x79\x83\x9F\x83\xB6\x84\x40\x84\x4E\x84\x4F\x84\x60\x83\x41";
    const std::string lower = "a\x82\x81\x82\x9A\x83\xBF\x83\xD6\x84\x70\x84\x7E\x84\x80\x84\x91\x83\x41";
    // Each string maps to the other, in both directions.
    EXPECT_EQ(ValueToString(Call(upper, "toLowerCase")), lower);
    EXPECT_EQ(ValueToString(Call(lower, "toUpperCase")), upper);
    // Half-width katakana and the bytes between the ranges stay.
    const std::string other = "\xB1\xDF\x82\x5F\x82\x80\x84\x7F";
    EXPECT_EQ(ValueToString(Call(other, "toLowerCase")), other);
    EXPECT_EQ(ValueToString(Call(other, "toUpperCase")), other);
}

// ---- Members, methods bound on first use ----

TEST_F(StringObjectTest, MethodsAreMembersLikeAnyOther)
{
    TJStringObject* s = Str("abc");
    // hasKey sees methods and published properties alike.
    EXPECT_TRUE(Call(s, "hasKey", {S("trim")}).BoolValue());
    EXPECT_TRUE(Call(s, "hasKey", {S("length")}).BoolValue());
    EXPECT_FALSE(Call(s, "hasKey", {S("nothing")}).BoolValue());

    std::vector<std::string> methods = ArrayStrings(Call(s, "getMethods"));
    for (const char* name : {"charAt", "substring", "trimRight", "fontsize", "hasKey", "getKeys", "valueOf"})
        EXPECT_NE(std::find(methods.begin(), methods.end(), name), methods.end()) << name;
    // Members in table order, then the published names.
    std::vector<std::string> keys = ArrayStrings(Call(Str("x"), "getKeys"));
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()), (std::vector<std::string>{"length", "str", "text"}));
    EXPECT_EQ(keys.size(), methods.size());
    EXPECT_EQ(ArrayStrings(Call(Str("x"), "getProperties")),
              (std::vector<std::string>{"length", "str", "text"}));

    // Removing a method removes it for good; assigning one replaces it for that object only.
    TJStringObject* r = Str("abc");
    // The first removal succeeds and the second finds nothing. Only r loses trim, as the final
    // block shows.
    EXPECT_TRUE(Call(r, "removeKey", {S("trim")}).BoolValue());
    EXPECT_FALSE(Call(r, "removeKey", {S("trim")}).BoolValue());
    TJValue v;
    EXPECT_THROW(r->GetMember("trim", false, v, nullptr), EJThrow);
    TJStringObject* a = Str("abc");
    // Assigning over charAt changes only this object; a new String still has the method.
    a->SetMember("charAt", I(7), nullptr, false);
    a->GetMember("charAt", false, v, nullptr);
    EXPECT_EQ(v.IntValue(), 7);
    EXPECT_EQ(ValueToString(Call(Str("abc"), "charAt", {I(0)})), "a");

    // The prototype supplies names the class does not have, and cannot hide its methods.
    TJObject* proto = engine.Factory()->GetPrototype("String");
    proto->SetMember("extra", I(5), nullptr, false);
    proto->SetMember("trim", I(6), nullptr, false);
    // extra comes from the prototype, but the class's trim wins over the prototype's value.
    TJStringObject* p = Str(" x ");
    p->GetMember("extra", false, v, nullptr);
    EXPECT_EQ(v.IntValue(), 5);
    EXPECT_EQ(ValueToString(Call(p, "trim")), "x");

    // Clearing the members brings the methods back.
    r->ClearMembers();
    EXPECT_EQ(ValueToString(Call(r, "trim")), "abc");
}

TEST_F(StringObjectTest, StringObjectsAreStringLikeValues)
{
    TJStringObject* s = Str("12");
    TJValue v = TJValue::Object(s);
    // A String object counts as a string for every conversion. An empty one is false, ValueToByte
    // gives the first character and typeof still says "object".
    EXPECT_TRUE(IsStringLike(v));
    EXPECT_TRUE(IsStringObject(v));
    EXPECT_TRUE(IsArrayLike(v));
    EXPECT_TRUE(IsNumeric(v));
    EXPECT_EQ(ValueToString(v), "12");
    EXPECT_EQ(ValueToNumber(v), 12);
    EXPECT_EQ(ValueToInt32(v), 12);
    EXPECT_TRUE(ValueToBool(v));
    EXPECT_FALSE(ValueToBool(TJValue::Object(Str(""))));
    EXPECT_EQ(ValueToByte(v), '1');
    EXPECT_EQ(TypeOfValue(v), "object");
    EXPECT_EQ(s->GetLength(), 2);
    TJValue item;
    s->GetItem(1, item);
    EXPECT_EQ(ValueToString(item), "2");
    // GetItem gives "" for -1, unlike the subscript read, which counts from the end.
    s->GetItem(-1, item);
    EXPECT_EQ(ValueToString(item), "");

    // The constructor takes any value's string form, and nothing gives "".
    TJValueList args;
    args.AddDouble(1.5);
    auto* n = static_cast<TJStringObject*>(engine.Factory()->CreateObject("String", &args));
    EXPECT_EQ(n->Text(), "1.5");
    // A null argument list gives the empty text, which has no characters.
    auto* e = static_cast<TJStringObject*>(engine.Factory()->CreateObject("String", nullptr));
    EXPECT_EQ(e->Text(), "");
    EXPECT_EQ(e->CharCount(), 0);
}

} // namespace
