// object_test.cpp - the object base: members, published properties, built-in methods, prototypes, lifetimes.
#include <gtest/gtest.h>

#include "core/jhash.h"
#include "core/value_ops.h"
#include "test_classes.h"

namespace {

// True only for a function value of type ftNativeMethod; a value without a function gives false
// before the type is read.
bool IsFunctionOfNative(const TJValue& v) { return v.Func() && v.Func()->GetFuncType() == ftNativeMethod; }

// The built-in methods in the order the member table lists them, by bucket then collation. getKeys
// and getMethods on a plain object both return exactly this list.
const std::vector<std::string> kBuiltInOrder = {"getEvents", "getProperties", "hasOwnProperty",
                                                "getKeys",   "hasKey",        "valueOf",
                                                "removeKey", "toString",      "getMethods"};

// Each test gets a fresh TCoreTestEngine, and its objects come from that engine's factory.
class ObjectTest : public ::testing::Test
{
protected:
    TCoreTestEngine engine;

    // The error kind and message of a failed member read.
    std::string ReadError(TJObject* o, const char* name, bool subscript)
    {
        try {
            TJValue v;
            o->GetMember(name, subscript, v, nullptr);
        } catch (const EJThrow& e) {
            // The answer is the error type, a colon and the message, or "no error" when the read
            // succeeds.
            return e.ErrorType + ":" + e.Message;
        }
        return "no error";
    }
};

TEST_F(ObjectTest, NewObjectListsTheBuiltInMethods)
{
    TJObject* o = engine.Make();
    // Nothing holds a new object yet, so its count is 0. A plain object has no published
    // properties and no events.
    EXPECT_EQ(o->RefCount(), 0);
    EXPECT_EQ(o->ScriptClassName(), "Object");
    EXPECT_EQ(ArrayStrings(CallMethod(o, "getKeys")), kBuiltInOrder);
    EXPECT_EQ(ArrayStrings(CallMethod(o, "getProperties")), std::vector<std::string>{});
    EXPECT_EQ(ArrayStrings(CallMethod(o, "getMethods")), kBuiltInOrder);
    EXPECT_EQ(ArrayStrings(CallMethod(o, "getEvents")), std::vector<std::string>{});

    // Published names follow the members, in case-insensitive order, events left out.
    TWidget* w = engine.Make<TWidget>();
    std::vector<std::string> expected = kBuiltInOrder;
    // Case-insensitive order puts count between Caption and Owner, and ratio before Style; the
    // event OnClick is left out.
    for (const char* n : {"Align", "Big", "Caption", "count", "Owner", "ratio", "Style", "Visible", "Width"})
        expected.push_back(n);
    EXPECT_EQ(ArrayStrings(CallMethod(w, "getKeys")), expected);
    w->SetMember("data", TJValue::Integer(1), nullptr, false);
    // getProperties lists data members before the nine published names, so one data member gives
    // 10 entries with data first.
    std::vector<std::string> props = ArrayStrings(CallMethod(w, "getProperties"));
    ASSERT_FALSE(props.empty());
    EXPECT_EQ(props.front(), "data");
    EXPECT_EQ(props.size(), 10u);
}

TEST_F(ObjectTest, MembersAndTheirErrors)
{
    TJObject* o = engine.Make();
    o->SetMember("x", TJValue::Integer(1), nullptr, false);
    EXPECT_TRUE(CallMethod(o, "hasKey", {TJValue::String("x")}).BoolValue());
    EXPECT_TRUE(CallMethod(o, "hasOwnProperty", {TJValue::String("x")}).BoolValue());
    // hasKey without an argument answers false rather than failing.
    EXPECT_FALSE(CallMethod(o, "hasKey").BoolValue());
    EXPECT_TRUE(CallMethod(o, "removeKey", {TJValue::String("x")}).BoolValue());
    EXPECT_FALSE(CallMethod(o, "removeKey", {TJValue::String("x")}).BoolValue());
    o->SetMember("x", TJValue::Integer(1), nullptr, false);
    // Member names keep their case, so X is not x. A plain read of an absent name raises
    // ENameError and a subscript read raises EKeyError; in both cases the message is the name.
    EXPECT_EQ(ReadError(o, "X", false), "ENameError:X");
    EXPECT_EQ(ReadError(o, "missing", true), "EKeyError:missing");
    EXPECT_EQ(ReadError(o, "missing", false), "ENameError:missing");

    EXPECT_EQ(ValueToString(CallMethod(o, "toString")), "[object Object]");
    EXPECT_EQ(ValueToString(TJValue::Object(o)), "[object Object]");
    TJValue self = CallMethod(o, "valueOf");
    EXPECT_EQ(self.ObjectValue(), o);
    EXPECT_TRUE(ValueToBool(self));
    // valueOf returns the object itself, which is truthy, converts to the number 0 and has type
    // object.
    EXPECT_EQ(ValueToNumber(self), 0);
    EXPECT_EQ(TypeOfValue(self), "object");

    // A replaced method belongs to that object only.
    TJObject* other = engine.Make();
    // The replacement is an own member of o only; other still reaches the built-in toString.
    o->SetMember("toString", TJValue::Integer(5), nullptr, false);
    EXPECT_EQ(ValueToString(CallMethod(other, "toString")), "[object Object]");
    TJValue v;
    o->GetMember("toString", false, v, nullptr);
    EXPECT_EQ(v.IntValue(), 5);

    // ClearDataMembers drops data members, including a built-in name that now holds data, but
    // keeps methods; ClearMembers then binds the built-ins again.
    o->ClearDataMembers();
    EXPECT_FALSE(o->HasKey("x"));
    EXPECT_FALSE(o->HasKey("toString")); // it held data now
    EXPECT_TRUE(o->HasKey("getKeys"));
    o->ClearMembers();
    EXPECT_TRUE(o->HasKey("toString"));
}

TEST_F(ObjectTest, PublishedPropertiesReadAndWrite)
{
    TWidget* w = engine.Make<TWidget>();
    TJValue v;
    struct TRead {
        const char* Name;
        const char* Shown;
    };
    // Property names match without case. An enumeration reads as its name, an empty set as empty
    // text, and the event as a vtEvent value with empty text.
    const TRead reads[] = {
        {"width", "vtInteger:10"},   {"WIDTH", "vtInteger:10"}, {"Visible", "vtBool:true"},
        {"align", "vtString:alNone"}, {"Style", "vtString:"},    {"Ratio", "vtDouble:0.5"},
        {"caption", "vtString:"},     {"owner", "vtNull:null"},  {"big", "vtDouble:0"},
        {"onclick", "vtEvent:"},
    };
    for (const TRead& r : reads) {
        ASSERT_TRUE(w->GetValue(r.Name, v, nullptr)) << r.Name;
        EXPECT_EQ(std::string(KindName(v.Kind())) + ":" + ValueToString(v), r.Shown) << r.Name;
    }
    EXPECT_TRUE(w->HasKey("WIDTH"));
    // Events are not published names, and a published property cannot be removed.
    EXPECT_FALSE(w->HasKey("onclick")); // events are not published names
    EXPECT_FALSE(w->RemoveKey("width"));

    struct TWrite {
        const char* Name;
        TJValue Value;
        bool Written;
    };
    // A plain object written to a set names its members by their values: fsItalic holds true,
    // fsBold holds 0, and the stored set ends at 2.
    TJObject* flags = engine.Make();
    flags->SetMember("fsItalic", TJValue::Bool(true), nullptr, false);
    flags->SetMember("fsBold", TJValue::Integer(0), nullptr, false);
    // Each write is converted to the property's type or refused. Boolean words and enumeration
    // names match without case. Numbers stored as integers drop the fraction toward zero (2.5
    // gives 2, -3.9 gives -3), and the integer 7 becomes the caption "7". An unknown name, a word
    // that is not a boolean, an integer for owner, or any write to count returns false.
    const TWrite writes[] = {
        {"width", TJValue::Double(2.5), true},     {"visible", TJValue::String("FALSE"), true},
        {"align", TJValue::String("ALTOP"), true}, {"ratio", TJValue::String("0.25"), true},
        {"caption", TJValue::Integer(7), true},    {"big", TJValue::Double(-3.9), true},
        {"align", TJValue::String("nowhere"), false}, {"visible", TJValue::String("maybe"), false},
        {"owner", TJValue::Integer(1), false},     {"count", TJValue::Integer(1), false},
        {"style", TJValue::Object(flags), true},
    };
    for (const TWrite& wr : writes)
        EXPECT_EQ(w->SetValue(wr.Name, wr.Value, nullptr), wr.Written) << wr.Name;
    EXPECT_EQ(w->m_Width, 2);
    EXPECT_FALSE(w->m_Visible);
    // The case-blind ALTOP set ordinal 1, and the refused "nowhere" changed nothing.
    EXPECT_EQ(w->m_Align, 1);
    EXPECT_EQ(w->m_Ratio, 0.25);
    EXPECT_EQ(w->m_Caption, "7");
    EXPECT_EQ(w->m_Big, -3);
    EXPECT_EQ(w->m_Style, 2u);

    // The text form of a set skips the leading space and the bracket and drops the unknown name
    // bogus; reading it back joins the kept names with commas.
    w->SetMember("style", TJValue::String(" [fsBold, fsUnderline, bogus"), nullptr, false);
    w->GetValue("style", v, nullptr);
    EXPECT_EQ(ValueToString(v), "fsBold,fsUnderline");
    w->SetMember("align", TJValue::Integer(2), nullptr, false);
    EXPECT_EQ(w->m_Align, 2);
    w->m_Align = 7; // an ordinal without a name reads as not found
    EXPECT_FALSE(w->GetValue("align", v, nullptr));

    // A read-only property: the assignment makes a hidden member, reads still see the property.
    w->SetMember("count", TJValue::Integer(99), nullptr, false);
    w->GetMember("count", false, v, nullptr);
    EXPECT_EQ(v.IntValue(), 3);
    // The assignment lands in the member table as count, yet the read above still answers the
    // property's 3.
    EXPECT_TRUE(w->Members().HasKey("count"));

    TJObject* owner = engine.Make();
    // owner takes an object or null, and null stores nullptr.
    w->SetMember("owner", TJValue::Object(owner), nullptr, false);
    EXPECT_EQ(w->m_Owner, owner);
    w->SetMember("owner", TJValue::Null(), nullptr, false);
    EXPECT_EQ(w->m_Owner, nullptr);
}

TEST_F(ObjectTest, ObjectHeldTwiceLivesUntilBothLetGo)
{
    // Live counts TTrackedObject instances and is reset first, so objects from earlier tests do
    // not show.
    TTrackedObject::Live() = 0;
    TJHash a(kVariableBuckets), b(kVariableBuckets);
    TJValueList uncounted;
    TJObject* o = engine.Make<TTrackedObject>();
    a.SetValue("x", TJValue::Object(o));
    b.SetValue("y", TJValue::Object(o));
    // Add with false stores the object without a count, so only the two tables count it, giving 2.
    uncounted.Add(TJValue::Object(o), false);
    EXPECT_EQ(o->RefCount(), 2);

    // Storing the same object again under its key keeps the count.
    a.SetValue("x", TJValue::Object(o));
    EXPECT_EQ(o->RefCount(), 2);
    // One table holding it under two keys; dropping one key must not forget the other.
    a.SetValue("x2", TJValue::Object(o));
    a.Remove("x2");
    EXPECT_EQ(o->RefCount(), 2);

    // Overwriting x releases a's count and leaves b's; clearing y releases the last one and
    // destroys the object. The list that never counted it keeps its entry, now undefined, and the
    // factory forgets the object.
    a.SetValue("x", TJValue::Integer(1));
    EXPECT_EQ(TTrackedObject::Live(), 1);
    b.SetValue("y", TJValue::Null());
    EXPECT_EQ(TTrackedObject::Live(), 0);
    EXPECT_TRUE(uncounted[0].IsUndefined());
    EXPECT_EQ(uncounted.Count(), 1);
    EXPECT_FALSE(engine.Factory()->HasObject(o));
}

TEST_F(ObjectTest, ObjectHeldOnlyByItselfSurvivesClearingItsMembers)
{
    TTrackedObject::Live() = 0;
    TJObject* o = engine.Make<TTrackedObject>();
    o->SetMember("self", TJValue::Object(o), nullptr, false);
    {
        TJHash holder(kVariableBuckets);
        holder.SetValue("o", TJValue::Object(o));
    }
    EXPECT_EQ(o->RefCount(), 1); // only its own member holds it now
    o->ClearDataMembers();       // releases that last count: destroyed afterwards, not midway
    EXPECT_EQ(TTrackedObject::Live(), 0);

    // An object nobody held stays at count 0 through the same operation.
    TJObject* fresh = engine.Make<TTrackedObject>();
    // Clearing the members of an object nobody holds does not free it: the count stays 0 and the
    // object stays alive.
    fresh->ClearMembers();
    EXPECT_EQ(fresh->RefCount(), 0);
    EXPECT_EQ(TTrackedObject::Live(), 1);
    // Event names come from the class's published properties, even for a widget built with a null
    // engine.
    EXPECT_EQ(TWidget(nullptr).PublishedProperties()->EventNames(), std::vector<std::string>{"OnClick"});
}

TEST_F(ObjectTest, LongChainsDieWithoutDeepRecursion)
{
    TTrackedObject::Live() = 0;
    // Each object holds the next through its next member, so dropping head must free all 50000 in
    // one cascade without recursing once per link.
    constexpr int kChain = 50000;
    TJHash head(kVariableBuckets);
    TJObject* first = engine.Make<TTrackedObject>();
    head.SetValue("head", TJValue::Object(first));
    TJValueList watcher;
    TJObject* last = first;
    for (int i = 1; i < kChain; ++i) {
        TJObject* next = engine.Make<TTrackedObject>();
        last->SetMember("next", TJValue::Object(next), nullptr, false);
        last = next;
    }
    // The last link is watched without a count, so its entry turns undefined once the cascade
    // reaches it.
    watcher.AddObject(last, false);
    EXPECT_EQ(TTrackedObject::Live(), kChain);
    head.Remove("head");
    EXPECT_EQ(TTrackedObject::Live(), 0);
    EXPECT_TRUE(watcher[0].IsUndefined());
    EXPECT_EQ(engine.Factory()->ObjectCount(), 0u);
}

TEST_F(ObjectTest, FactoryClearDestroysSurvivorsAndHoldersSeeUndefined)
{
    TTrackedObject::Live() = 0;
    TJHash table(kVariableBuckets);
    TJObject* a = engine.Make<TTrackedObject>();
    TJObject* b = engine.Make<TTrackedObject>();
    // A cycle: each holds the other, and a holds itself.
    a->SetMember("other", TJValue::Object(b), nullptr, false);
    // With a and b holding each other and a holding itself, their counts never fall to 0 on their
    // own; only the factory's Clear ends them.
    b->SetMember("other", TJValue::Object(a), nullptr, false);
    a->SetMember("self", TJValue::Object(a), nullptr, false);
    table.SetValue("a", TJValue::Object(a));
    TJFunctionRef method;
    {
        TJValue m;
        // Reading toString binds a method value to a, and method keeps that value past the block.
        a->GetMember("toString", false, m, nullptr);
        method = m.Func();
    }
    EXPECT_EQ(method->GetOwner(), a);
    EXPECT_EQ(engine.Factory()->ObjectCount(), 2u);

    // Clear destroys every registered object whatever its count. The table keeps its key a, now
    // with an undefined value, and the bound method loses its owner.
    engine.Factory()->Clear();
    EXPECT_EQ(TTrackedObject::Live(), 0);
    EXPECT_EQ(engine.Factory()->ObjectCount(), 0u);
    EXPECT_TRUE(table.HasKey("a"));
    TJValue v;
    table.GetValue("a", v);
    EXPECT_TRUE(v.IsUndefined());
    // The bound method outlives its object but cannot run.
    EXPECT_EQ(method->GetOwner(), nullptr);
    TJValue result;
    // With no owner left, the method throws instead of running.
    EXPECT_THROW(method->InvokeNative(nullptr, result), EJThrow);
}

TEST_F(ObjectTest, UnregisteredObjectsAndFailingConstructors)
{
    // Made with false, the object is not registered with the factory and lives by its count alone:
    // one IncRef, then a DecRef returning 0, destroys it.
    TJObject* own = NewObject<TJObject>(&engine, false);
    EXPECT_FALSE(engine.Factory()->HasObject(own));
    own->IncRef();
    EXPECT_EQ(own->DecRef(), 0); // destroyed

    struct TFailing : TTrackedObject {
        using TTrackedObject::TTrackedObject;
        // Construct raises a script error, so NewObject throws, and the half-made object is left
        // neither alive nor registered.
        void Construct(TJValueList*) override { RaiseScriptError("ETypeError", "bad argument"); }
    };
    TTrackedObject::Live() = 0;
    EXPECT_THROW(NewObject<TFailing>(&engine, true), EJThrow);
    EXPECT_EQ(TTrackedObject::Live(), 0);
    EXPECT_EQ(engine.Factory()->ObjectCount(), 0u);

    std::vector<TJObject*> seen;
    // NewObjectHandler is called with each object the factory makes.
    engine.Factory()->NewObjectHandler = [&](TJObjectFactory&, TJObject* o) { seen.push_back(o); };
    TJObject* o = engine.Make();
    EXPECT_EQ(seen, std::vector<TJObject*>{o});
}

TEST_F(ObjectTest, PrototypesAndReplacement)
{
    TJObject* o = engine.Make();
    TJObject* proto = engine.Factory()->GetPrototype("Object");
    // A class prototype prints as [object Prototype] and has no built-in methods. Reads on
    // instances fall through to it, but HasKey sees only own members.
    EXPECT_EQ(proto->ToString(nullptr), "[object Prototype]");
    EXPECT_FALSE(proto->HasKey("toString")); // a prototype has no built-in methods
    proto->SetMember("shared", TJValue::Integer(4), nullptr, false);
    TJValue v;
    o->GetMember("shared", false, v, nullptr);
    EXPECT_EQ(v.IntValue(), 4);
    EXPECT_FALSE(o->HasKey("shared"));
    // Assignment never writes into the prototype.
    o->SetMember("shared", TJValue::Integer(5), nullptr, false);
    proto->GetMember("shared", false, v, nullptr);
    EXPECT_EQ(v.IntValue(), 4);

    // A replacement object; it continues with its own class's prototype.
    TWidget* repl = engine.Make<TWidget>();
    // The Widget prototype gets deep before a widget replaces Object's prototype.
    engine.Factory()->GetPrototype("Widget")->SetMember("deep", TJValue::String("w"), nullptr, false);
    ASSERT_TRUE(engine.Factory()->SetPrototype("Object", repl));
    EXPECT_EQ(engine.Factory()->GetPrototype("Object"), repl);
    // A new Object reads deep through the replacement's own class prototype, and width from the
    // replacement's published property. The factory holds the replacement with one count.
    TJObject* fresh = engine.Make();
    fresh->GetMember("deep", false, v, nullptr);
    EXPECT_EQ(ValueToString(v), "w");
    fresh->GetMember("width", false, v, nullptr);
    EXPECT_EQ(v.IntValue(), 10);
    EXPECT_EQ(repl->RefCount(), 1);

    // A chain leading back to the class is refused.
    EXPECT_FALSE(engine.Factory()->SetPrototype("Widget", engine.Make()));
    // Widget's chain now passes through Object, whose prototype is a widget, so a plain Object as
    // Widget's prototype would lead back to Widget. An Object as Object's own prototype loops at
    // once.
    EXPECT_FALSE(engine.Factory()->SetPrototype("Object", engine.Make()));
    TJObject* a = engine.Make();
    a->SetScriptClassName("A");
    TJObject* b = engine.Make();
    b->SetScriptClassName("B");
    ASSERT_TRUE(engine.Factory()->SetPrototype("B", a));
    // With a as B's prototype, b as A's would close the loop A, B, A, so it is refused and A keeps
    // its default prototype.
    EXPECT_FALSE(engine.Factory()->SetPrototype("A", b));
    EXPECT_EQ(engine.Factory()->GetPrototype("A")->ScriptClassName(), "Prototype");

    // Removing the replacement releases it; destroying it clears it.
    ASSERT_TRUE(engine.Factory()->SetPrototype("Object", nullptr));
    // Setting nullptr restores the original prototype object.
    EXPECT_EQ(engine.Factory()->GetPrototype("Object"), proto);
    TJObject* doomed = engine.Make();
    doomed->SetScriptClassName("Doomed");
    ASSERT_TRUE(engine.Factory()->SetPrototype("B", doomed));
    // Destroying a replacement in use sends its class back to a default prototype.
    doomed->Destroy();
    EXPECT_EQ(engine.Factory()->GetPrototype("B")->ScriptClassName(), "Prototype");
}

TEST_F(ObjectTest, PrototypeValueWithHashedKey)
{
    TJObject* o = engine.Make();
    o->SetScriptClassName("Point");
    engine.Factory()->GetPrototype("Point")->SetMember("norm", TJValue::Integer(3), nullptr, false);
    TJValue v;
    // GetPrototypeValue reads only behind the object, in its class's prototype, and keys keep
    // their case.
    ASSERT_TRUE(o->GetPrototypeValue(THashKey("norm", false), v));
    EXPECT_EQ(v.IntValue(), 3);
    EXPECT_FALSE(o->GetPrototypeValue(THashKey("Norm", false), v)); // member names keep their case
    EXPECT_FALSE(o->GetPrototypeValue(THashKey("missing", false), v));

    // A new class name is followed at once.
    o->SetScriptClassName("Shape");
    // The class name is looked up on each read, so Point's norm is gone at once.
    EXPECT_FALSE(o->GetPrototypeValue(THashKey("norm", false), v));
    engine.Factory()->GetPrototype("Shape")->SetMember("sides", TJValue::Integer(4), nullptr, false);
    ASSERT_TRUE(o->GetPrototypeValue(THashKey("sides", false), v));
    EXPECT_EQ(v.IntValue(), 4);

    // A plain object standing in for the prototype: its own members, then its own class's prototype.
    TJObject* base = engine.Make();
    base->SetScriptClassName("Base");
    base->SetMember("own", TJValue::Integer(7), nullptr, false);
    engine.Factory()->GetPrototype("Base")->SetMember("inherited", TJValue::Integer(8), nullptr, false);
    // With base standing in for Shape, reads see base's own members, then Base's prototype, and no
    // longer Shape's own prototype.
    ASSERT_TRUE(engine.Factory()->SetPrototype("Shape", base));
    ASSERT_TRUE(o->GetPrototypeValue(THashKey("own", false), v));
    EXPECT_EQ(v.IntValue(), 7);
    ASSERT_TRUE(o->GetPrototypeValue(THashKey("inherited", false), v));
    EXPECT_EQ(v.IntValue(), 8);
    EXPECT_FALSE(o->GetPrototypeValue(THashKey("sides", false), v));

    // A host object standing in for it answers with its published properties too.
    TWidget* widget = engine.Make<TWidget>();
    // A widget standing in answers with its published properties.
    ASSERT_TRUE(engine.Factory()->SetPrototype("Shape", widget));
    ASSERT_TRUE(o->GetPrototypeValue(THashKey("width", false), v));
    EXPECT_EQ(v.IntValue(), 10);

    // A prototype object itself has nothing behind it.
    TJObject* proto = engine.Factory()->GetPrototype("Point");
    EXPECT_FALSE(proto->GetPrototypeValue(THashKey("norm", false), v));
}

TEST_F(ObjectTest, ValueRulesThatLookIntoObjects)
{
    TJValueList args;
    args.AddString("12");
    // A String object made from "12" counts as string-like and numeric for the operators, though
    // typeof says object.
    TJObject* s = engine.Factory()->CreateObject("String", &args);
    TJValue sv = TJValue::Object(s);
    EXPECT_TRUE(IsStringLike(sv));
    EXPECT_TRUE(IsStringObject(sv));
    EXPECT_TRUE(IsNumeric(sv));
    EXPECT_EQ(TypeOfValue(sv), "object");
    // Adding 1 concatenates to "121". Loose equality matches both the string "12" and the integer
    // 12, and strict equality holds between two String objects with the same text.
    EXPECT_EQ(ValueToString(BinaryOperation(opAdd, sv, TJValue::Integer(1))), "121");
    EXPECT_TRUE(LogicalOrCompareBool(opEqual, sv, TJValue::String("12")));
    EXPECT_TRUE(LogicalOrCompareBool(opEqual, sv, TJValue::Integer(12)));
    TJObject* s2 = engine.Factory()->CreateObject("String", &args);
    EXPECT_TRUE(LogicalOrCompareBool(opStrictEqual, sv, TJValue::Object(s2)));

    TJObject* plain = engine.Make();
    TJObject* plain2 = engine.Make();
    EXPECT_TRUE(StrictEquals(TJValue::Object(plain), TJValue::Object(plain)));
    // Plain objects compare by identity: one is strictly equal to itself, and two different ones
    // are not even loosely equal.
    EXPECT_FALSE(LogicalOrCompareBool(opEqual, TJValue::Object(plain), TJValue::Object(plain2)));
    EXPECT_TRUE(IsArrayLike(TJValue::Object(engine.Make<TTestArray>())));
    EXPECT_FALSE(IsArrayLike(TJValue::Object(plain)));

    // A string value is wrapped in a new object whose text is abc, while an object value comes
    // back as itself.
    TJObject* wrapped = ValueToObject(TJValue::String("abc"), &engine);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(ValueToString(TJValue::Object(wrapped)), "abc");
    EXPECT_EQ(ValueToObject(TJValue::Object(plain), &engine), plain);
    EXPECT_EQ(ValueToObject(TJValue::Integer(1), &engine), nullptr); // no Number class here
    EXPECT_EQ(ValueToObject(TJValue::Null(), &engine), nullptr);

    try {
        // An unknown class name raises ENameError with the class named in the message.
        engine.MakeObject("Nope", nullptr);
        ADD_FAILURE();
    } catch (const EJThrow& e) {
        EXPECT_EQ(e.ErrorType, "ENameError");
        EXPECT_EQ(e.Message, "create object error Nope");
    }
}

TEST_F(ObjectTest, EventsAndHandlers)
{
    TJObject* o = engine.Make();
    o->RegisterEventName("onLoad");
    // Event names match without case, so ONLOAD adds nothing and the first spelling stays;
    // getEvents lists the names sorted.
    o->RegisterEventName("ONLOAD");
    o->RegisterEventName("onClick");
    EXPECT_EQ(ArrayStrings(CallMethod(o, "getEvents")), (std::vector<std::string>{"onClick", "onLoad"}));

    TJFunctionRef handler = NewFunction();
    handler->SetName("handler");
    o->SetMember("onLoad", TJValue::Function(handler.Get()), nullptr, false);
    // HasEventHandler answers true only while the engine is running, and only for an event with a
    // handler member.
    EXPECT_FALSE(o->HasEventHandler("onLoad")); // not running
    engine.Running = true;
    EXPECT_TRUE(o->HasEventHandler("onLoad"));
    EXPECT_FALSE(o->HasEventHandler("onClick"));
    EXPECT_FALSE(o->HasEventHandler(""));

    std::vector<std::string> calls;
    // The hook records each handler's text and whether self was o, then answers 1.
    engine.OnCall = [&](const TJValue& h, TJValueList*, TJValue& result, TJObject* self) {
        calls.push_back(ValueToString(h) + (self == o ? " on o" : " elsewhere"));
        result.SetInteger(1);
    };
    TJValue result;
    // Without a prefix, CallEvent calls the member handler with o as self. With a prefix it calls
    // the variable named prefix plus event, and skips a missing one quietly. An unprefixed event
    // with no handler throws.
    o->CallEvent("", "onLoad", result, nullptr);
    EXPECT_EQ(result.IntValue(), 1);
    engine.Variables.push_back({"form_onLoad", TJValue::String("code")});
    o->CallEvent("form_", "onLoad", result, nullptr);
    o->CallEvent("form_", "onMissing", result, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"function handler on o", "code on o"}));
    EXPECT_THROW(o->CallEvent("", "onClick", result, nullptr), EJThrow); // EKeyError: no handler

    // Errors inside handlers are reported while running, passed on otherwise.
    engine.OnCall = [](const TJValue&, TJValueList*, TJValue&, TJObject*) { RaiseScriptError("EThrow", ""); };
    // While running, the handler's error goes to the engine's report and CallEvent returns; when
    // not running, the error propagates.
    o->CallEvent("", "onLoad", result, nullptr);
    EXPECT_EQ(engine.Reported, std::vector<std::string>{"EThrow"});
    engine.Running = false;
    EXPECT_THROW(o->CallEvent("", "onLoad", result, nullptr), EJThrow);
}

// A host class written the way every library class is.
class TCounter : public TJObject
{
public:
    // Setting the script class name in the constructor makes the objects print as [object
    // Counter].
    explicit TCounter(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Counter"); }
    // The count comes from the first argument, or 100 when none is given.
    void Construct(TJValueList* args) override { m_Count = ArgInt(args, 0, 100); }
    const TJMethodTable* MethodTable() const override
    {
        // The static table chains to TJObject's table, so a Counter keeps the built-in methods
        // too.
        static const TJMethodTable table(kMethods, TJObject::MethodTable());
        return &table;
    }
    // RegisterMembers sets the constant members, and ClearMembers runs it again, which restores
    // LIMIT.
    void RegisterMembers() override { SetMemberDirect("LIMIT", TJValue::Integer(1000)); }
    void M_add(TJValueList* args, TJValue& result)
    {
        // Adds the first argument, or 1 when none is given.
        m_Count += ArgInt(args, 0, 1);
        result.SetObject(this); // methods without a natural result return their object
    }
    void M_get(TJValueList*, TJValue& result) { result.SetInteger(m_Count); }
    static constexpr TJMethodEntry<TCounter> kMethods[] = {
        {"add", &TCounter::M_add},
        {"get", &TCounter::M_get},
    };
    // A field rather than a member, so clearing members leaves it as it is.
    int32_t m_Count = 0;
};

TEST_F(ObjectTest, HostClassConventionAndRegistry)
{
    TJObjectFactory& factory = *engine.Factory();
    factory.RegisterClass("Counter", ClassOf<TJObject>(), true);
    // The later registration replaces both the class and the global-instance flag.
    factory.RegisterClass("Counter", ClassOf<TCounter>(), false); // the second registration wins
    EXPECT_EQ(factory.GetClass("Counter"), ClassOf<TCounter>());
    EXPECT_FALSE(factory.MakesGlobalInstance("Counter"));
    EXPECT_TRUE(factory.MakesGlobalInstance("Object"));
    EXPECT_FALSE(factory.HasClass("counter")); // class names are case-sensitive
    EXPECT_EQ(factory.ClassNames().size(), 5u);

    TJValueList args;
    args.AddInteger(5);
    // 5 from the argument plus 2 from add gives 7.
    TJObject* c = factory.CreateObject("Counter", &args);
    EXPECT_EQ(c->ScriptClassName(), "Counter");
    EXPECT_EQ(CallMethod(c, "add", {TJValue::Integer(2)}).ObjectValue(), c);
    EXPECT_EQ(CallMethod(c, "get").IntValue(), 7);
    TJValue limit;
    c->GetMember("LIMIT", false, limit, nullptr);
    EXPECT_EQ(limit.IntValue(), 1000);
    EXPECT_EQ(ValueToString(TJValue::Object(c)), "[object Counter]");
    EXPECT_EQ(NewObject<TCounter>(&engine)->m_Count, 100);

    // Clearing an object brings back its methods and constant members, not its data.
    c->SetMember("note", TJValue::String("x"), nullptr, false);
    c->SetMember("LIMIT", TJValue::Integer(1), nullptr, false);
    // ClearMembers drops note, restores LIMIT to 1000 and leaves m_Count at 7.
    c->ClearMembers();
    EXPECT_FALSE(c->HasKey("note"));
    c->GetMember("LIMIT", false, limit, nullptr);
    EXPECT_EQ(limit.IntValue(), 1000);
    EXPECT_EQ(CallMethod(c, "get").IntValue(), 7);

    // A method value taken from the object works while the object lives.
    TJValue add;
    c->GetMember("add", false, add, nullptr);
    EXPECT_TRUE(IsFunctionOfNative(add));
    // Destroy clears the owner of method values taken from the object.
    c->Destroy();
    EXPECT_EQ(add.Func()->GetOwner(), nullptr);
}

TEST_F(ObjectTest, FunctionAssignAndOwners)
{
    TJObject* owner = engine.Make();
    TJFunctionRef f = NewFunction();
    f->SetName("f");
    f->SetOwner(owner);
    auto* closure = new TJLocalSymbolTable(nullptr);
    closure->Define("captured", TJValue::Integer(1));
    f->SetClosureTable(closure);

    TJFunctionRef g = NewFunction();
    auto* own = new TJLocalSymbolTable(nullptr);
    own->Define("captured", TJValue::Integer(2));
    g->SetClosureTable(own);
    // Assign copies name and owner, but g already holds a closure table, so captured stays 2.
    g->Assign(f.Get());
    EXPECT_EQ(g->GetName(), "f");
    EXPECT_EQ(g->GetOwner(), owner);
    TJValue v;
    ASSERT_TRUE(g->GetClosureTable()->GetVariableByName("captured", v));
    EXPECT_EQ(v.IntValue(), 2); // held already, not imported

    TJFunctionRef h = NewFunction();
    // A function without a closure table takes f's, so captured reads 1.
    h->Assign(f.Get());
    ASSERT_NE(h->GetClosureTable(), nullptr);
    ASSERT_TRUE(h->GetClosureTable()->GetVariableByName("captured", v));
    EXPECT_EQ(v.IntValue(), 1);

    f->GetDynaDeclare().ArgTypes = "ii";
    f->GetActiveXMethod().DispId = 7;
    TJFunctionRef k = NewFunction();
    // Assign also copies the declaration and method records; a new function's DispId starts at 0.
    k->Assign(f.Get());
    EXPECT_EQ(k->GetDynaDeclare().ArgTypes, "ii");
    EXPECT_EQ(k->GetActiveXMethod().DispId, 7);
    EXPECT_EQ(NewFunction()->GetActiveXMethod().DispId, 0);

    // Destroying the owner clears it in f and in every copy made by Assign.
    owner->Destroy();
    EXPECT_EQ(f->GetOwner(), nullptr);
    EXPECT_EQ(k->GetOwner(), nullptr);
    EXPECT_EQ(g->GetOwner(), nullptr);
    EXPECT_EQ(h->GetOwner(), nullptr);
}

} // namespace
