// scope_test.cpp - value lists, and name lookup and assignment along the symbol-table chain.
#include <gtest/gtest.h>

#include "core/scope.h"
#include "test_classes.h"

namespace {

// Every TEST_F gets a fresh fixture, so each test starts with its own engine and an empty root
// table that holds the namespaces and function tables it creates.
class ScopeTest : public ::testing::Test
{
protected:
    TCoreTestEngine engine;
    TJRootSymbolTable root;

    // Looks the name up from the given table with GetVariableByName and returns -999 when nothing
    // is found, so absence can be checked with a plain integer compare; no test may store -999
    // itself.
    int32_t IntOf(TJLocalSymbolTable* table, const char* name)
    {
        TJValue v;
        if (!table->GetVariableByName(name, v))
            return -999;
        return ValueToInt32(v);
    }
};

// Stand-in declaration nodes: only their identities matter.
const int kMainNode = 0, kOuterNode = 0, kInnerNode = 0;

TEST_F(ScopeTest, ValueListCountsAndLinks)
{
    // Live() is one static counter shared by every test in the process, so it is reset before this
    // test counts instances.
    TTrackedObject::Live() = 0;
    TJValueList list;
    list.AddInteger(1);
    list.AddString("two");
    list.AddBool(true);
    // SetCount(0) drops the three items, and SetCount(5) then grows the list with undefined
    // values, which the loop checks.
    list.SetCount(0);
    EXPECT_EQ(list.Count(), 0);
    list.SetCount(5);
    ASSERT_EQ(list.Count(), 5);
    for (const TJValue& v : list.Items())
        EXPECT_TRUE(v.IsUndefined());
    // With five items, index 5 is one past the end, -1 is negative and 7 is past the end even for
    // Insert, so each call throws.
    EXPECT_THROW(list.GetItem(5), EListIndexError);
    EXPECT_THROW(list.Delete(-1), EListIndexError);
    EXPECT_THROW(list.Insert(7, TJValue()), EListIndexError);

    // An uncounted add that is deleted releases a count someone else took.
    TJObject* o = engine.Make<TTrackedObject>();
    // The two keys each take a counted reference, so the object starts this part at a count of 2.
    TJHash keeper(kVariableBuckets);
    keeper.SetValue("k", TJValue::Object(o));
    keeper.SetValue("k2", TJValue::Object(o));
    EXPECT_EQ(o->RefCount(), 2);
    list.AddObject(o, false);
    list.Delete(list.Count() - 1);
    EXPECT_EQ(o->RefCount(), 1);

    // Replacing an item with the object it holds keeps it alive.
    list.SetItem(0, TJValue::Object(o));
    // Setting the slot again to the object it already holds must not drop the count to zero in
    // between: keeper's 1 plus this slot's 1 gives 2.
    list.SetItem(0, TJValue::Object(o));
    EXPECT_EQ(o->RefCount(), 2);
    // Insert counts a new reference, so the count goes 2 → 3.
    list.Insert(0, TJValue::Object(o));
    EXPECT_EQ(o->RefCount(), 3);
    TJValueList copy;
    // Both items of list hold o, so the copy adds two counted references: 3 → 5.
    copy.AssignFrom(list);
    EXPECT_EQ(o->RefCount(), 5);
    // Clear drops two (5 → 3), Delete(0) one (→ 2) and overwriting the last slot with null one (→
    // 1), leaving only keeper's entry.
    copy.Clear();
    list.Delete(0);
    list.SetItem(0, TJValue::Null());
    EXPECT_EQ(o->RefCount(), 1);
    // One tracked instance is still alive, so o was never destroyed while its count went down.
    EXPECT_EQ(TTrackedObject::Live(), 1);

    // Destroying an object still named by a list leaves undefined in its place.
    TJValueList watchers;
    watchers.AddObject(o, false);
    watchers.AddInteger(3);
    watchers.AddObject(o, false);
    // The destroy happens while keeper still counts o; afterwards the list keeps its length of 3
    // and only the object slots read undefined.
    o->Destroy();
    EXPECT_EQ(watchers.Count(), 3);
    EXPECT_TRUE(watchers[0].IsUndefined());
    EXPECT_TRUE(watchers[2].IsUndefined());
    TJValue v;
    // The hash entry also reads undefined after the destroy.
    keeper.GetValue("k", v);
    EXPECT_TRUE(v.IsUndefined());
}

TEST_F(ScopeTest, ValueListSortIsStable)
{
    TJValueList list;
    const char* items[] = {"b1", "a1", "c1", "a2", "b2", "a3"};
    for (const char* s : items)
        list.AddString(s);
    // The comparator returns the difference of the first characters as an int: negative, zero or
    // positive.
    list.Sort([](const TJValue& a, const TJValue& b) { return a.Text()[0] - b.Text()[0]; });
    std::vector<std::string> sorted;
    for (const TJValue& v : list.Items())
        sorted.push_back(v.Text());
    // The three "a" strings were added at positions 1, 3 and 5 and compare equal, yet they keep
    // that order, so the sort is stable.
    EXPECT_EQ(sorted, (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "c1"}));

    // A comparator that empties the list leaves it as the comparator left it.
    list.Sort([&](const TJValue&, const TJValue&) {
        list.Clear();
        return 0;
    });
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ScopeTest, ScopeObjectsShowOwnKeysOnly)
{
    // The namespace is keyed both by its name and by the address of its declaration node.
    TJGlobalSymbolTable* global = root.CreateNamespace("__MAIN__", &kMainNode);
    TJObject* g = engine.Make();
    g->SetMember("fromGlobal", TJValue::Integer(7), nullptr, false);
    engine.Factory()->GetPrototype("Object")->SetMember("fromPrototype", TJValue::Integer(8), nullptr, false);
    global->SetScopeObject(g);
    EXPECT_EQ(IntOf(global, "fromGlobal"), 7);
    // fromPrototype is set on the Object prototype, not on g, so the lookup does not reach it
    // through g.
    EXPECT_EQ(IntOf(global, "fromPrototype"), -999);

    // Assigning a key of the scope object writes the member.
    global->Assign("fromGlobal", TJValue::Integer(9), dkGlobal);
    TJValue v;
    g->GetMember("fromGlobal", false, v, nullptr);
    EXPECT_EQ(v.IntValue(), 9);
    // The write went into g's member, not into the table's own variables.
    EXPECT_FALSE(global->Variables().HasKey("fromGlobal"));

    // The scope object goes away with its object.
    g->Destroy();
    // Destroying g unhooks it from the table, and lookups then fail.
    EXPECT_EQ(global->ScopeObject(), nullptr);
    EXPECT_EQ(IntOf(global, "fromGlobal"), -999);

    // An automation object answers through GetMember; a script error there means "not here".
    struct TAutomation : TJObject {
        // The ActiveX trait marks the object as automation; HasKey returning false means lookup
        // can only find Server by asking GetValue.
        explicit TAutomation(TJBaseEngine* e) : TJObject(e) { AddTraits(kTraitActiveX); }
        bool GetValue(std::string_view name, TJValue& value, TJValueList* extra) override
        {
            if (name == "Server") {
                value.SetInteger(42);
                return true;
            }
            // Names other than Server fall back to the plain object's own lookup.
            return TJObject::GetValue(name, value, extra);
        }
        bool HasKey(std::string_view) override { return false; }
    };
    // The local table takes no closure and uses the automation object as its scope object.
    TJLocalSymbolTable* with = global->PushLocal(nullptr, engine.Make<TAutomation>());
    EXPECT_EQ(IntOf(with, "Server"), 42);
    global->Define("other", TJValue::Integer(3));
    // other is not found on the automation object, so the lookup goes on to the namespace.
    EXPECT_EQ(IntOf(with, "other"), 3);
    // TAutomation sets no class name of its own, so the name expected here comes from TJObject.
    EXPECT_EQ(with->FindScopeObject()->ScriptClassName(), "Object");
    // Pops the local pushed above so the namespace is left as it was.
    global->PopLocal();
}

TEST_F(ScopeTest, FunctionTablesSeeTheNewestCall)
{
    TJGlobalSymbolTable* global = root.CreateNamespace("__MAIN__", &kMainNode);
    // The main node gets a function table with no parent node, so outer's table below can name it
    // as its parent.
    root.FunctionTableFor(&kMainNode, nullptr);
    TJFunctionSymbolTable* outer = root.FunctionTableFor(&kOuterNode, &kMainNode);
    TJFunctionSymbolTable* inner = root.FunctionTableFor(&kInnerNode, &kOuterNode);
    EXPECT_EQ(outer->Parent(), global);
    EXPECT_EQ(inner->Parent(), outer);
    // A node that already has a table gets the same table back, whatever parent is passed.
    EXPECT_EQ(root.FunctionTableFor(&kOuterNode, nullptr), outer);
    // NearestGlobalTable walks up through outer to the namespace.
    EXPECT_EQ(inner->NearestGlobalTable(), global);

    global->Define("g", TJValue::Integer(1));
    TJLocalSymbolTable* call1 = outer->PushLocal(nullptr, nullptr);
    call1->Define("n", TJValue::Integer(10));
    TJLocalSymbolTable* call2 = outer->PushLocal(nullptr, nullptr);
    call2->Define("n", TJValue::Integer(20));
    TJLocalSymbolTable* inner_call = inner->PushLocal(nullptr, nullptr);

    // A nested function sees the newest call of its enclosing function, and the namespace.
    EXPECT_EQ(IntOf(inner_call, "n"), 20);
    EXPECT_EQ(IntOf(inner_call, "g"), 1);
    // n already exists in call2, so the assignment writes there and the declaration kind is not
    // used; call1 keeps 10.
    inner_call->Assign("n", TJValue::Integer(21), dkGlobal);
    EXPECT_EQ(IntOf(call2, "n"), 21);
    EXPECT_EQ(IntOf(call1, "n"), 10);

    // Undeclared names: kind 0 goes to the namespace, kind 2 to the function table, kind 1 stays local.
    inner_call->Assign("made_global", TJValue::Integer(5), dkGlobal);
    EXPECT_TRUE(global->Variables().HasKey("made_global"));
    inner_call->Assign("made_static", TJValue::Integer(6), dkFunction);
    EXPECT_TRUE(inner->Variables().HasKey("made_static"));
    // made_static already exists in the function table, so this define leaves it at 6 instead of
    // 60.
    inner_call->DefineInFunction("made_static", TJValue::Integer(60));
    EXPECT_EQ(IntOf(inner, "made_static"), 6);
    inner_call->Assign("made_local", TJValue::Integer(7), dkLocal);
    EXPECT_TRUE(inner_call->Variables().HasKey("made_local"));

    inner->PopLocal();
    // Popping inner's call removes its locals with it.
    EXPECT_EQ(IntOf(inner, "made_local"), -999);
    outer->PopLocal();
    // After call2 is popped, call1 is the newest call of outer, so n reads 10.
    EXPECT_EQ(IntOf(inner, "n"), 10);
    outer->PopLocal();
    EXPECT_EQ(IntOf(inner, "n"), -999);
    // The popped calls no longer count as children of outer.
    EXPECT_EQ(outer->ChildCount(), 0u);
}

TEST_F(ScopeTest, ClosuresTemporariesAndNamespaces)
{
    TJGlobalSymbolTable* global = root.CreateNamespace("__MAIN__", &kMainNode);
    TJLocalSymbolTable closure;
    closure.Define("captured", TJValue::String("c"));
    TJObject* self = engine.Make();
    // The call table gets the closure for extra names and self as its scope object.
    TJLocalSymbolTable* call = global->PushLocal(&closure, self);
    TJValue v;
    ASSERT_TRUE(call->GetVariableByName("captured", v));
    EXPECT_EQ(v.Text(), "c");
    EXPECT_EQ(call->FindScopeObject(), self);

    TTrackedObject::Live() = 0;
    TJObject* temp = engine.Make<TTrackedObject>();
    // Passing true takes a count (0 → 1); clearing releases it, which destroys the object.
    call->AddTemporary(temp, true);
    EXPECT_EQ(temp->RefCount(), 1);
    call->ClearTemporaries();
    EXPECT_EQ(TTrackedObject::Live(), 0);

    TJObject* returned = engine.Make<TTrackedObject>();
    returned->IncRef(); // counted by its producer
    // Passing false adopts the count the producer already took, so clearing still brings it to
    // zero and destroys it.
    call->AddTemporary(returned, false);
    call->ClearTemporaries();
    EXPECT_EQ(TTrackedObject::Live(), 0);

    // The namespace lookup ignores case.
    EXPECT_EQ(root.FindNamespace("__main__"), global);
    // A second namespace of the same name gets its own table; the name keeps the first one.
    TJGlobalSymbolTable* second = root.CreateNamespace("__MAIN__", &kOuterNode);
    EXPECT_NE(second, global);
    EXPECT_EQ(second->Parent(), &root);
    EXPECT_EQ(root.FindNamespace("__MAIN__"), global);
    // The same node under another name returns the table made for it earlier.
    EXPECT_EQ(root.CreateNamespace("again", &kMainNode), global); // the same node started again
    // An unknown namespace throws a script error instead of returning null.
    try {
        root.FindNamespace("lib");
        ADD_FAILURE();
    } catch (const EJThrow& e) {
        EXPECT_EQ(e.ErrorType, "ENameError");
        EXPECT_EQ(e.Message, "namespace not found: lib");
    }

    // Clear removes both the namespaces and the function tables keyed by node.
    root.Clear();
    EXPECT_FALSE(root.HasNamespace("__MAIN__"));
    EXPECT_EQ(root.FindFunctionTable(&kMainNode), nullptr);
}

TEST_F(ScopeTest, ParentDestroyedFirst)
{
    // The parent is on the heap so it can be destroyed while the child still lives.
    auto parent = std::make_unique<TJFunctionSymbolTable>(nullptr);
    TJFunctionSymbolTable child(nullptr);
    child.SetParent(parent.get());
    parent->Define("p", TJValue::Integer(1));
    EXPECT_EQ(IntOf(&child, "p"), 1);
    // Destroying the parent clears the child's link, so lookups no longer reach p.
    parent.reset();
    EXPECT_EQ(child.Parent(), nullptr);
    EXPECT_EQ(IntOf(&child, "p"), -999);
}

} // namespace
