// regexp_object_test.cpp - the RegExp class: construction, exec/test/replace/split, "$n" members, the mirror.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builtins/array_object.h"
#include "builtins/regexp_object.h"
#include "builtins/string_object.h"
#include "core/args.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object_factory.h"
#include "core/value_list.h"
#include "fakes/test_engine.h"

namespace {

// An engine with the classes involved and its own RegExp object, mirrored by every registered RegExp object as
// the real engine's new-object hook arranges it.
class TReTestEngine : public TTestEngine
{
public:
    // Registers the four classes under their script names, so that CreateObject("RegExp") and the
    // others resolve to the real classes.
    TReTestEngine()
        : TTestEngine({{"Object", ClassOf<TJObject>()},
                       {"Array", ClassOf<TJArrayObject>()},
                       {"String", ClassOf<TJStringObject>()},
                       {"RegExp", ClassOf<TJRegExpObject>()}})
    {
        // The mirror is made before the hook below is installed, so it is never linked into
        // itself; the extra reference keeps it alive until the destructor destroys it.
        Mirror = NewObject<TJRegExpObject>(this, false);
        Mirror->IncRef();
        // Every object the factory creates from here on passes through this hook. Only RegExp
        // objects pass the dynamic_cast and get linked to the mirror; String and Array objects go
        // through untouched.
        Factory()->NewObjectHandler = [this](TJObjectFactory&, TJObject* object) {
            if (auto* re = dynamic_cast<TJRegExpObject*>(object))
                re->MirrorInto(Mirror);
        };
    }
    ~TReTestEngine() override
    {
        Factory()->Clear(); // the registered objects first, then the mirror they are linked to
        Mirror->Destroy();
    }

    // Tests read this object to see what the last match of any linked RegExp object left behind.
    TJRegExpObject* Mirror;
};

TJValue I(int32_t v) { return TJValue::Integer(v); }
TJValue S(const std::string& v) { return TJValue::String(v); }
// A regexp literal value carries its pattern and flags together, unlike S(), which gives a plain
// string that the constructor parses.
TJValue Literal(const char* pattern, const char* flags) { return TJValue::RegExp(pattern, flags); }

class RegExpObjectTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so each test starts with a fresh engine and an
    // empty mirror.
    TReTestEngine engine;

    // A RegExp object made by `new RegExp(args...)`, held for the whole test.
    TJRegExpObject* Re(std::initializer_list<TJValue> args)
    {
        TJValueList list;
        for (const TJValue& a : args)
            list.Add(a);
        // Going through the factory runs the engine's hook, so each object made here is linked to
        // engine.Mirror.
        auto* re = static_cast<TJRegExpObject*>(engine.Factory()->CreateObject("RegExp", &list));
        // The test never drops this reference, so the object outlives every call made on it.
        re->IncRef();
        return re;
    }
    TJStringObject* Str(const std::string& text)
    {
        TJValueList list;
        list.AddString(text);
        auto* s = static_cast<TJStringObject*>(engine.Factory()->CreateObject("String", &list));
        s->IncRef();
        return s;
    }

    static TJValue Call(TJObject* object, std::string_view name, std::initializer_list<TJValue> args = {})
    {
        return CallMethod(object, name, args);
    }
    static std::string Get(TJObject* object, std::string_view name)
    {
        TJValue v;
        // The false argument selects dot access with no extra arguments. An unknown name throws
        // EJThrow, as the "$10" checks rely on.
        object->GetMember(name, false, v, nullptr);
        return ValueToString(v);
    }
    static std::vector<std::string> Items(const TJValue& v)
    {
        TJObject* o = v.ObjectValue();
        // A null result becomes "<null>", so an expectation can tell a failed exec from an empty
        // array.
        if (!o || !o->IsArrayClass())
            return {v.IsNull() ? "<null>" : "<not an array>"};
        std::vector<std::string> out;
        for (int32_t i = 0; i < o->GetLength(); ++i) {
            TJValue item;
            o->GetItem(i, item);
            out.push_back(ValueToString(item));
        }
        return out;
    }
};

using TTexts = std::vector<std::string>;

// ---- Construction ----

TEST_F(RegExpObjectTest, ConstructorTakesLiteralsPatternsAndFlags)
{
    struct TCase {
        std::vector<TJValue> args;
        const char* source;
        bool global, ignore_case, multiline;
    };
    // Flags are read only from a flags text of at most three characters, and unknown letters such
    // as x are skipped. A number given as flags sets no flag, a number given as pattern gives its
    // string form, and no arguments give an empty pattern.
    const std::vector<TCase> cases = {
        {{Literal("a+", "gim")}, "a+", true, true, true},
        {{Literal("a+", "xm")}, "a+", false, false, true},
        {{Literal("a+", "m"), S("gi")}, "a+", false, false, true}, // a literal brings its own flags
        {{S("b"), S("ig")}, "b", true, true, false},
        {{S("b"), S("mx")}, "b", false, false, true},
        {{S("b"), S("gimx")}, "b", false, false, false}, // longer than three characters: no flag
        {{S("b"), I(5)}, "b", false, false, false},
        {{I(12)}, "12", false, false, false},
        {{}, "", false, false, false},
    };
    for (const TCase& c : cases) {
        TJValueList list;
        for (const TJValue& a : c.args)
            list.Add(a);
        auto* re = static_cast<TJRegExpObject*>(engine.Factory()->CreateObject("RegExp", &list));
        EXPECT_EQ(re->GetSource(), c.source);
        EXPECT_EQ(re->GetGlobal(), c.global) << c.source;
        EXPECT_EQ(re->GetIgnoreCase(), c.ignore_case) << c.source;
        EXPECT_EQ(re->GetMultiline(), c.multiline) << c.source;
    }
    // Another RegExp object gives its pattern and modifiers, and the flags argument adds to them.
    TJRegExpObject* other = Re({S("x(y)"), S("i")});
    // The copy keeps ignore case from the source object and gains global from the argument, so the
    // flags add to each other rather than replace.
    TJRegExpObject* copy = Re({TJValue::Object(other), S("g")});
    EXPECT_EQ(copy->GetSource(), "x(y)");
    EXPECT_TRUE(copy->GetIgnoreCase());
    EXPECT_TRUE(copy->GetGlobal());
}

// ---- exec and test ----

TEST_F(RegExpObjectTest, ExecGivesEveryMatchOfAGlobalPattern)
{
    TJRegExpObject* re = Re({S("a"), S("g")});
    // With a global pattern, exec returns every match at once, and the position members describe
    // the last one. In "banana" the last "a" is at 5, so lastIndex is 6 and leftContext is the
    // five characters before it.
    EXPECT_EQ(Items(Call(re, "exec", {S("banana")})), (TTexts{"a", "a", "a"}));
    EXPECT_EQ(Get(re, "index"), "5");
    EXPECT_EQ(Get(re, "lastIndex"), "6");
    EXPECT_EQ(Get(re, "leftContext"), "banan");
    EXPECT_EQ(Get(re, "input"), "banana");

    // Without g, only the first match counts: "na" at 2, whose group 1 is "a".
    TJRegExpObject* once = Re({S("n(a)")});
    EXPECT_EQ(Items(Call(once, "exec", {S("banana")})), (TTexts{"na"}));
    EXPECT_EQ(Get(once, "index"), "2");
    EXPECT_EQ(Get(once, "$1"), "a");
    // A failed exec returns null, sets index to -1 and empties the numbered members.
    EXPECT_EQ(Items(Call(once, "exec", {S("xyz")})), (TTexts{"<null>"}));
    EXPECT_EQ(Get(once, "index"), "-1");
    EXPECT_EQ(Get(once, "$1"), "");
}

TEST_F(RegExpObjectTest, TestRecordsTheMatchAndTheMirrorFollows)
{
    // "b(c)" in "abcd" matches "bc" at 1. The left context is "a", the right context is "d", and
    // lastParen is the highest group, "c".
    TJRegExpObject* re = Re({S("b(c)")});
    EXPECT_TRUE(Call(re, "test", {S("abcd")}).BoolValue());
    EXPECT_EQ(Get(re, "$1"), "c");
    EXPECT_EQ(Get(re, "$0"), "bc");
    EXPECT_EQ(Get(re, "lastMatch"), "bc");
    EXPECT_EQ(Get(re, "lastParen"), "c");
    EXPECT_EQ(Get(re, "leftContext"), "a");
    EXPECT_EQ(Get(re, "rightContext"), "d");
    // The mirror gets the same values plus input and source, because the hook linked re to it when
    // it was created.
    EXPECT_EQ(Get(engine.Mirror, "$1"), "c");
    EXPECT_EQ(Get(engine.Mirror, "lastMatch"), "bc");
    EXPECT_EQ(Get(engine.Mirror, "input"), "abcd");
    EXPECT_EQ(Get(engine.Mirror, "source"), "b(c)");

    // A failed match resets the mirror too; "test" without argument is false and matches nothing.
    EXPECT_FALSE(Call(re, "test", {S("xyz")}).BoolValue());
    EXPECT_EQ(Get(re, "$1"), "");
    EXPECT_EQ(Get(engine.Mirror, "$1"), "");
    EXPECT_EQ(Get(engine.Mirror, "lastMatch"), "");
    EXPECT_EQ(Get(engine.Mirror, "index"), "-1");
    EXPECT_FALSE(Call(re, "test").BoolValue());

    // "exec" without argument searches the mirror's input.
    engine.Mirror->SetMember("input", S("xxbcxx"), nullptr, false);
    EXPECT_EQ(Items(Call(re, "exec")), (TTexts{"bc"}));
    EXPECT_EQ(Get(re, "index"), "2");

    // An object without hooks works alone and searches its own input.
    TJRegExpObject* alone = NewObject<TJRegExpObject>(&engine, false);
    alone->IncRef();
    alone->SetPattern("o+", "");
    alone->SetMember("input", S("foo"), nullptr, false);
    EXPECT_EQ(Items(Call(alone, "exec")), (TTexts{"oo"}));
    EXPECT_EQ(Get(engine.Mirror, "lastMatch"), "bc");
    // Drops the reference taken above.
    alone->DecRef();
}

TEST_F(RegExpObjectTest, NumberedMembersFollowTheGroups)
{
    TJRegExpObject* fresh = Re({S("x")});
    // A fresh object already has "$0" to "$9" as empty texts, but "$10" does not exist until a
    // match has ten groups.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(Get(fresh, "$" + std::to_string(k)), "");
    TJValue v;
    EXPECT_THROW(fresh->GetMember("$10", false, v, nullptr), EJThrow);

    // Twelve groups create members up to "$12", and the mirror receives them too.
    TJRegExpObject* many = Re({S("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)")});
    EXPECT_TRUE(Call(many, "test", {S("abcdefghijkl")}).BoolValue());
    EXPECT_EQ(Get(many, "$9"), "i");
    EXPECT_EQ(Get(many, "$10"), "j");
    EXPECT_EQ(Get(many, "$12"), "l");
    EXPECT_EQ(Get(many, "lastParen"), "l");
    EXPECT_EQ(Get(engine.Mirror, "$12"), "l");

    // The next match drops the members of groups it does not have, in the object and in the mirror.
    TJRegExpObject* one = Re({S("(b)")});
    EXPECT_TRUE(Call(one, "test", {S("abc")}).BoolValue());
    EXPECT_EQ(Get(engine.Mirror, "$1"), "b");
    EXPECT_EQ(Get(engine.Mirror, "$2"), "");
    EXPECT_THROW(engine.Mirror->GetMember("$10", false, v, nullptr), EJThrow);
    // A failed match removes "$12" and empties "$9".
    EXPECT_FALSE(Call(many, "test", {S("zzz")}).BoolValue());
    EXPECT_THROW(many->GetMember("$12", false, v, nullptr), EJThrow);
    EXPECT_EQ(Get(many, "$9"), "");

    // A group that took no part is "".
    TJRegExpObject* optional = Re({S("a(x)?(b)")});
    EXPECT_TRUE(Call(optional, "test", {S("ab")}).BoolValue());
    EXPECT_EQ(Get(optional, "$1"), "");
    EXPECT_EQ(Get(optional, "$2"), "b");

    // Clearing the members brings "$0" to "$9" back.
    optional->ClearMembers();
    EXPECT_EQ(Get(optional, "$2"), "");
    EXPECT_EQ(Get(optional, "lastMatch"), "");
    EXPECT_EQ(ValueToString(Call(optional, "replace", {S("ab"), S("[$2]")})), "[b]");
}

// ---- replace ----

TEST_F(RegExpObjectTest, ReplaceWithTemplates)
{
    struct TCase {
        const char* pattern;
        const char* flags;
        const char* text;
        const char* replacement;
        const char* expected;
    };
    // Here "$0" is the whole match, "\\$" is a literal dollar and "${1}" is the braced form of a
    // group. With gm, "^" matches after both "\n" and "\r\n". An empty global pattern matches at
    // every position including both ends, so "ab" becomes "-a-b-".
    const std::vector<TCase> cases = {
        {"o", "g", "foo", "0", "f00"},
        {"o", "", "foo", "0", "f0o"},
        {"o", "", "foo", "[$0]", "f[o]o"},
        {"o", "", "foo", "\\$", "f$o"},
        {"(\\w+)@(\\w+)", "", "me@home", "$2 at ${1}", "home at me"},
        {"x", "g", "foo", "y", "foo"},
        {"O", "gi", "fOo", "-", "f--"},
        {"^b", "gm", "a\nb\r\nb", "B", "a\nB\r\nB"},
        {"", "g", "ab", "-", "-a-b-"},
    };
    for (const TCase& c : cases) {
        TJRegExpObject* re = Re({S(c.pattern), S(c.flags)});
        EXPECT_EQ(ValueToString(Call(re, "replace", {S(c.text), S(c.replacement)})), c.expected)
            << c.pattern << " in " << c.text;
    }
    TJRegExpObject* re = Re({S("o")});
    // A missing replacement removes the first match, and a call with no arguments gives "".
    EXPECT_EQ(ValueToString(Call(re, "replace", {S("foo")})), "fo");
    EXPECT_EQ(ValueToString(Call(re, "replace")), "");
    // "replace" runs "test" first: the members and the mirror describe the match.
    EXPECT_EQ(ValueToString(Call(re, "replace", {S("zzz"), S("-")})), "zzz");
    EXPECT_EQ(Get(re, "$0"), "");
    Call(re, "replace", {S("xoy"), S("-")});
    EXPECT_EQ(Get(re, "$0"), "o");
    EXPECT_EQ(Get(engine.Mirror, "leftContext"), "x");
}

TEST_F(RegExpObjectTest, ReplaceCallsAFunctionForEveryMatch)
{
    std::vector<std::vector<std::string>> calls;
    std::vector<TJObject*> these;
    // Records each call's arguments, marking integers with "#" so the offset can be told from the
    // texts. It returns the call count, which becomes the replacement.
    engine.OnCall = [&](const TJValue&, TJValueList* args, TJValue& result, TJObject* self) {
        std::vector<std::string> texts;
        for (const TJValue& a : args->Items())
            texts.push_back(ValueToString(a) + (a.IsInteger() ? "#" : ""));
        calls.push_back(texts);
        these.push_back(self);
        result.SetInteger(static_cast<int32_t>(calls.size()));
    };
    TJFunctionRef f = NewFunction();
    TJValue function = TJValue::Function(f.Get());

    TJRegExpObject* re = Re({S("o")});
    EXPECT_EQ(ValueToString(Call(re, "replace", {S("foo"), function})), "f1o");
    ASSERT_EQ(calls.size(), 1u);
    // For a non-global match the function gets the match, the offset 1 as an integer and the whole
    // input, with the RegExp object as self.
    EXPECT_EQ(calls[0], (TTexts{"o", "1#", "foo"}));
    EXPECT_EQ(these[0], re);

    calls.clear();
    // "(\\d)(x)?" over "a1b2x" matches "1" at 1 and "2x" at 3. The absent second group is passed
    // as "". The returns 1 and 2 replace them, giving "a" "1" "b" "2".
    TJRegExpObject* groups = Re({S("(\\d)(x)?"), S("g")});
    EXPECT_EQ(ValueToString(Call(groups, "replace", {S("a1b2x"), function})), "a1b2");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (TTexts{"1", "1", "", "1#", "a1b2x"}));
    EXPECT_EQ(calls[1], (TTexts{"2x", "2", "x", "3#", "a1b2x"}));

    // An error in the function passes out, and the object stays usable.
    engine.OnCall = [](const TJValue&, TJValueList*, TJValue&, TJObject*) {
        RaiseScriptError("EThrow", "boom");
    };
    EXPECT_THROW(Call(re, "replace", {S("foo"), function}), EJThrow);
    // Cleared so that later calls do not run the raising callback.
    engine.OnCall = nullptr;
    EXPECT_EQ(ValueToString(Call(re, "replace", {S("foo"), S("0")})), "f0o");
}

TEST_F(RegExpObjectTest, ReplaceSurvivesTheFunctionReusingTheObject)
{
    TJRegExpObject* re = Re({S("(o)"), S("g")});
    // Inside the function, the object is made to run a failing test and to change its source. The
    // replace still finishes with the matches it found first: each call gets group "o" as args[1]
    // and "foo" as args[3], giving "f[ofoo][ofoo]".
    engine.OnCall = [&](const TJValue&, TJValueList* args, TJValue& result, TJObject*) {
        // The function runs the same object on another text and changes its pattern.
        Call(re, "test", {S("zzz")});
        re->SetMember("source", S("z"), nullptr, false);
        result.SetString("[" + ValueToString((*args)[1]) + ValueToString((*args)[3]) + "]");
    };
    TJFunctionRef f = NewFunction();
    EXPECT_EQ(ValueToString(Call(re, "replace", {S("foo"), TJValue::Function(f.Get())})), "f[ofoo][ofoo]");
}

// ---- split ----

TEST_F(RegExpObjectTest, SplitCutsBetweenMatches)
{
    struct TCase {
        const char* pattern;
        std::vector<TJValue> args;
        TTexts expected;
    };
    // A limit of 2 keeps the first two pieces, 0 gives an empty array, a negative limit means
    // none, no match gives the whole text, and no arguments give an empty array.
    const std::vector<TCase> cases = {
        {",", {S("a,b,,c")}, {"a", "b", "", "c"}},
        {",", {S("a,b,,c"), I(2)}, {"a", "b"}},
        {",", {S("a,b,,c"), I(0)}, {}},
        {",", {S("a,b,,c"), I(-1)}, {"a", "b", "", "c"}},
        {",", {S("abc")}, {"abc"}},
        {"\\s*;\\s*", {S("x ; y;z")}, {"x", "y", "z"}},
        {",", {}, {}},
    };
    for (const TCase& c : cases) {
        TJRegExpObject* re = Re({S(c.pattern)});
        TJValueList list;
        for (const TJValue& a : c.args)
            list.Add(a);
        TJValue f, result;
        // The method is fetched as a member and invoked with the list exactly as built, so the
        // zero-argument case really passes nothing.
        re->GetMember("split", false, f, nullptr);
        f.Func()->InvokeNative(&list, result);
        EXPECT_EQ(Items(result), c.expected) << c.pattern << " with " << c.args.size() << " args";
    }
}

// ---- Malformed patterns, properties, Assign ----

TEST_F(RegExpObjectTest, MalformedPatternsNeverRaise)
{
    // "a(b" cannot compile. test is false, exec is null, and replace gives "" rather than the
    // input. split gives an empty array and index stays -1, and none of these throw.
    TJRegExpObject* re = Re({S("a(b")});
    EXPECT_FALSE(Call(re, "test", {S("ab")}).BoolValue());
    EXPECT_TRUE(Call(re, "exec", {S("ab")}).IsNull());
    EXPECT_EQ(ValueToString(Call(re, "replace", {S("ab"), S("x")})), "");
    EXPECT_EQ(Items(Call(re, "split", {S("ab")})), TTexts{});
    EXPECT_EQ(Get(re, "index"), "-1");
    // Writing a good pattern makes it work.
    re->SetMember("source", S("a(b)"), nullptr, false);
    EXPECT_TRUE(Call(re, "test", {S("ab")}).BoolValue());
    EXPECT_EQ(Get(re, "$1"), "b");
}

TEST_F(RegExpObjectTest, PublishedProperties)
{
    TJRegExpObject* re = Re({S("A")});
    EXPECT_FALSE(Call(re, "test", {S("cat")}).BoolValue());
    // Property names match whatever their case ("Global", "MULTILINE"). multiline accepts the
    // integer 1 as true.
    re->SetMember("ignoreCase", TJValue::Bool(true), nullptr, false);
    EXPECT_TRUE(Call(re, "test", {S("cat")}).BoolValue());
    re->SetMember("Global", TJValue::Bool(true), nullptr, false);
    EXPECT_EQ(Items(Call(re, "exec", {S("aAa")})), (TTexts{"a", "A", "a"}));
    re->SetMember("source", S("^b"), nullptr, false);
    // Without multiline, "^b" only matches at the very start, so it misses the "b" after the line
    // break.
    EXPECT_FALSE(Call(re, "test", {S("a\nb")}).BoolValue());
    re->SetMember("multiline", I(1), nullptr, false);
    EXPECT_TRUE(Call(re, "test", {S("a\nb")}).BoolValue());
    EXPECT_EQ(Get(re, "global"), "true");
    EXPECT_EQ(Get(re, "MULTILINE"), "true");

    // A read-only property written gets a hidden member; reads still give the property.
    re->SetMember("lastIndex", I(0), nullptr, false);
    EXPECT_EQ(Get(re, "lastIndex"), "3");

    std::vector<std::string> names = Items(Call(re, "getProperties"));
    for (const char* n : {"global", "ignoreCase", "index", "input", "lastIndex", "lastMatch", "lastParen",
                          "leftContext", "multiline", "rightContext", "source"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

TEST_F(RegExpObjectTest, AssignCopiesStateAndMembers)
{
    TJRegExpObject* re = Re({S("(x)(y)"), S("gi")});
    EXPECT_TRUE(Call(re, "test", {S("axyb")}).BoolValue());
    TJRegExpObject* copy = NewObject<TJRegExpObject>(&engine, false);
    copy->IncRef();
    // Assign takes the pattern, the flags, the numbered members and the contexts. Matching "axyb"
    // gave "$2" = "y" and rightContext "b".
    copy->Assign(*re);
    EXPECT_EQ(copy->GetSource(), "(x)(y)");
    EXPECT_TRUE(copy->GetGlobal());
    EXPECT_TRUE(copy->GetIgnoreCase());
    EXPECT_EQ(Get(copy, "$2"), "y");
    EXPECT_EQ(Get(copy, "rightContext"), "b");
    EXPECT_EQ(Get(copy, "input"), "axyb");
    copy->DecRef();
}

TEST_F(RegExpObjectTest, TheMirrorMayGoFirst)
{
    TJRegExpObject* mirror = NewObject<TJRegExpObject>(&engine, false);
    mirror->IncRef();
    TJRegExpObject* re = Re({S("b")});
    re->MirrorInto(mirror);
    EXPECT_TRUE(Call(re, "test", {S("abc")}).BoolValue());
    EXPECT_EQ(Get(mirror, "lastMatch"), "b");
    // Drops the test's only reference to the mirror while re is still linked to it. The calls
    // after this show that re keeps working.
    mirror->DecRef();
    EXPECT_TRUE(Call(re, "test", {S("abc")}).BoolValue());
    re->SetMember("input", S("xbx"), nullptr, false);
    EXPECT_EQ(Items(Call(re, "exec")), (TTexts{"b"}));
}

TEST_F(RegExpObjectTest, SwitchEntriesLoadALiteralAndTest)
{
    // LoadLiteral replaces both the pattern and the flags, so the next literal without "i" turns
    // ignore case off. Test records the match like the script method does.
    engine.Mirror->LoadLiteral(Literal("B.", "i"));
    EXPECT_TRUE(engine.Mirror->Test(S("abc")));
    EXPECT_EQ(Get(engine.Mirror, "lastMatch"), "bc");
    engine.Mirror->LoadLiteral(Literal("^c", ""));
    EXPECT_FALSE(engine.Mirror->GetIgnoreCase());
    EXPECT_FALSE(engine.Mirror->Test(S("abc")));
    TJRegExpObject* re = Re({S("1")});
    // Test takes any value and matches its string form, so 10 is searched as "10".
    EXPECT_TRUE(re->Test(I(10)));
}

// ---- The String pattern methods ----

TEST_F(RegExpObjectTest, StringMatchAndSearch)
{
    size_t objects = engine.Factory()->ObjectCount();
    TJStringObject* s = Str("abcabc");
    EXPECT_EQ(Items(Call(s, "match", {S("b.")})), (TTexts{"bc"}));
    // The second argument gives flags: "gi" returns both "bc".
    EXPECT_EQ(Items(Call(s, "match", {S("B."), S("gi")})), (TTexts{"bc", "bc"}));
    EXPECT_TRUE(Call(s, "match", {S("x")}).IsNull());
    EXPECT_TRUE(Call(s, "match").IsNull());
    EXPECT_EQ(Items(Call(s, "match", {Literal("c", "g")})), (TTexts{"c", "c"}));
    // The mirror shows index 5, the last "c". This shows the RegExp object that match built went
    // through the factory hook.
    EXPECT_EQ(Get(engine.Mirror, "index"), "5");

    EXPECT_EQ(Call(s, "search", {S("c")}).IntValue(), 2);
    // With g, search reports the index of the last match, 5, not the first.
    EXPECT_EQ(Call(s, "search", {S("c"), S("g")}).IntValue(), 5); // the last match of a global pattern
    EXPECT_EQ(Call(s, "search", {S("z")}).IntValue(), -1);
    EXPECT_EQ(Call(s, "search").IntValue(), -1);

    // A RegExp object is used as is, and keeps its state.
    TJRegExpObject* re = Re({S("(a)b")});
    EXPECT_EQ(Items(Call(s, "match", {TJValue::Object(re)})), (TTexts{"ab"}));
    EXPECT_EQ(Get(re, "$1"), "a");
    EXPECT_EQ(Call(Str("xxab"), "search", {TJValue::Object(re)}).IntValue(), 2);
    EXPECT_EQ(Get(re, "input"), "xxab");

    // The RegExp objects the methods made are gone; only the results and the held objects remain.
    TJValue f;
    s->GetMember("match", false, f, nullptr);
    size_t before = engine.Factory()->ObjectCount();
    TJValueList args;
    args.AddString("q");
    TJValue result;
    f.Func()->InvokeNative(&args, result);
    // The count is unchanged after the call, so the temporary RegExp object is gone. The earlier
    // count is higher only because of the held String and RegExp objects.
    EXPECT_EQ(engine.Factory()->ObjectCount(), before);
    EXPECT_GT(before, objects);
}

TEST_F(RegExpObjectTest, StringReplace)
{
    struct TCase {
        std::vector<TJValue> args;
        const char* expected;
    };
    // With two arguments the second is both flags and replacement. A third argument makes the
    // second flags only. A second argument of at most three characters that contains g makes the
    // match global, while four characters set no flags. A malformed pattern gives "", one argument
    // removes the first match, and "b.b" removes "bob".
    const std::vector<TCase> cases = {
        {{S("o"), S("0")}, "f0o bob"},
        {{S("o"), S("g")}, "fgg bgb"},              // the replacement doubles as flags: "g" is global
        {{S("o"), S("g"), S("0")}, "f00 b0b"},      // flags, then the replacement
        {{S("O"), S("gi"), S("$0$0")}, "foooo boob"},
        {{S("o"), S("gg0")}, "fgg0gg0 bgg0b"},      // three characters with "g": global
        {{S("o"), S("go!!")}, "fgo!!o bob"},        // four characters: no flags
        {{Literal("o", "g"), S("_")}, "f__ b_b"},
        {{S("[")}, ""},                             // malformed: ""
        {{S("o")}, "fo bob"},
        {{S("b.b")}, "foo "},
    };
    for (const TCase& c : cases) {
        TJValueList list;
        for (const TJValue& a : c.args)
            list.Add(a);
        TJValue f, result;
        Str("foo bob")->GetMember("replace", false, f, nullptr);
        f.Func()->InvokeNative(&list, result);
        EXPECT_EQ(ValueToString(result), c.expected) << ValueToString(c.args[0]) << " / " << c.args.size();
    }
    // With no arguments the result is undefined, not the text.
    EXPECT_TRUE(Call(Str("x"), "replace").IsUndefined());

    // A RegExp object takes the second argument as the replacement, a function included.
    TJRegExpObject* re = Re({S("b"), S("g")});
    // With a RegExp object the second argument is only the replacement, and "gi" is not read as
    // flags. Global comes from the object itself.
    EXPECT_EQ(ValueToString(Call(Str("abcb"), "replace", {TJValue::Object(re), S("gi")})), "agicgi");
    EXPECT_EQ(ValueToString(Call(Str("abcb"), "replace", {TJValue::Object(re)})), "ac");
    engine.OnCall = [](const TJValue&, TJValueList* args, TJValue& result, TJObject*) {
        // The function's second argument is the offset: "b" sits at 1 and 3 in "abcb".
        result.SetString("<" + ValueToString((*args)[1]) + ">");
    };
    TJFunctionRef fn = NewFunction();
    EXPECT_EQ(ValueToString(Call(Str("abcb"), "replace", {TJValue::Object(re), TJValue::Function(fn.Get())})),
              "a<1>c<3>");
}

TEST_F(RegExpObjectTest, StringSplit)
{
    struct TCase {
        const char* text;
        std::vector<TJValue> args;
        TTexts expected;
    };
    // "." matches every character, so "a.b" gives four empty pieces. A numeric second argument is
    // a limit, and a non-numeric one gives flags with the third argument as the limit. Splitting
    // "" gives one empty piece, unlike the RegExp method with no text.
    const std::vector<TCase> cases = {
        {"a.b", {S(".")}, {"", "", "", ""}}, // "." is a pattern
        {"a b c", {S(" ")}, {"a", "b", "c"}},
        {"a b c", {S(" "), I(2)}, {"a", "b"}},
        {"a b c", {S(" "), S("2")}, {"a", "b"}},       // a numeric text is a limit
        {"a b c", {S(" "), S("x"), I(1)}, {"a"}},      // otherwise the third argument is
        {"a b c", {S(" "), S("x")}, {"a", "b", "c"}},
        {"a|b", {S("|")}, {"a", "|", "b"}},            // the empty alternation matches between characters
        {"aXbxc", {S("x"), S("i")}, {"a", "b", "c"}},  // a non-numeric second argument gives flags
        {"a1b22c", {Literal("\\d+", ""), I(2)}, {"a", "b"}},
        {"", {S(",")}, {""}},
    };
    for (const TCase& c : cases) {
        TJValueList list;
        for (const TJValue& a : c.args)
            list.Add(a);
        TJValue f, result;
        Str(c.text)->GetMember("split", false, f, nullptr);
        f.Func()->InvokeNative(&list, result);
        EXPECT_EQ(Items(result), c.expected) << c.text << " / " << ValueToString(c.args[0]);
    }
    // With no arguments the result is undefined.
    EXPECT_TRUE(Call(Str("x"), "split").IsUndefined());
    TJRegExpObject* re = Re({S(",")});
    // A RegExp object is used as the pattern, and the next argument is the limit.
    EXPECT_EQ(Items(Call(Str("1,2,3"), "split", {TJValue::Object(re), I(2)})), (TTexts{"1", "2"}));
    EXPECT_EQ(Items(Call(Str("1,2,3"), "split", {TJValue::Object(re)})), (TTexts{"1", "2", "3"}));
}

} // namespace
