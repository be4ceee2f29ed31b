// member_table_test.cpp - object members in shapes: the same answers and key order as the counted hash table, shared
// layouts, the move to a private table, and lifetimes through the owner's links.
#include <gtest/gtest.h>

#include <random>

#include "core/jhash.h"
#include "core/member_table.h"
#include "test_classes.h"

namespace {

class MemberTableTest : public ::testing::Test
{
protected:
    TCoreTestEngine engine;

    // A plain object whose members start empty (its built-in methods are bound lazily, never here).
    TJMemberTable& Members(TJObject* o) { return o->Members(); }

    static std::vector<std::string> HashKeys(const TJHash& table)
    {
        std::vector<std::string> list;
        table.KeysByKind(list, 0, 0);
        return list;
    }
};

// Random operations on an object's members and on a member-sized hash table must give the same keys in the same
// order and the same values, through the move to a private table (past kShapeLimit keys) and back (clearing).
TEST_F(MemberTableTest, AgreesWithTheHashTable)
{
    std::vector<std::string> pool = {"a", "A", "b", "_", "_x", "1", "10", "k", "K", "v", "x", "y", "left",
                                     "right", "id", "depth", "Left", "\x82\xa0", "\x82\xa0" "a", ""};
    for (int i = 0; i < 40; ++i)
        pool.push_back("key" + std::to_string(i));
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        TJObject* o = engine.Make();
        TJObject* child = engine.Make();
        TJHash keep(kVariableBuckets);
        keep.SetValue("child", TJValue::Object(child));
        TJHash reference(kMemberBuckets);
        TJMemberTable& members = Members(o);
        int steps = 20 + static_cast<int>(random() % 200);
        for (int step = 0; step < steps; ++step) {
            const std::string& key = pool[random() % (round % 2 ? pool.size() : 20)];
            unsigned op = random() % 10;
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + " op " +
                         std::to_string(op) + " key " + key);
            if (op < 5) {
                TJValue v = op == 4 ? TJValue::Object(child)
                            : op == 3 ? TJValue::String("s" + key)
                                      : TJValue::Integer(static_cast<int32_t>(step));
                members.SetValue(key, v);
                reference.SetValue(key, v);
            } else if (op < 7) {
                EXPECT_EQ(members.Remove(key), reference.Remove(key));
            } else if (op == 7 && step % 5 == 0) {
                members.ClearByKind(KindBit(vtInteger), 0);
                reference.ClearByKind(KindBit(vtInteger), 0);
            } else if (op == 8 && step % 23 == 0) {
                members.Clear();
                reference.Clear();
            }
            ASSERT_EQ(members.Keys(), HashKeys(reference));
            ASSERT_EQ(members.Count(), reference.Count());
            for (const std::string& k : HashKeys(reference)) {
                TJValue a, b;
                ASSERT_TRUE(members.GetValue(k, a));
                reference.GetValue(k, b);
                ASSERT_EQ(a.Kind(), b.Kind());
                ASSERT_EQ(ValueToString(a), ValueToString(b));
            }
        }
        // The child is held once per member naming it, here and in the reference.
        reference.Clear();
        members.Clear();
        EXPECT_EQ(child->RefCount(), 1);
    }
}

TEST_F(MemberTableTest, ObjectsBuiltAlikeShareTheirLayoutAndPlaces)
{
    TJObject* a = engine.Make();
    TJObject* b = engine.Make();
    TJObject* c = engine.Make();
    for (TJObject* o : {a, b})
        for (const char* k : {"x", "y", "z"})
            Members(o).SetValue(k, TJValue::String(k + std::string("-") + std::to_string(o == a)));
    for (const char* k : {"z", "y", "x"}) // the same keys, another history
        Members(c).SetValue(k, TJValue::Integer(1));
    EXPECT_EQ(Members(a).Layout(), Members(b).Layout());
    EXPECT_NE(Members(a).Layout(), Members(c).Layout());
    EXPECT_EQ(Members(a).Keys(), Members(c).Keys()); // the order follows from the keys alone

    // A place found in one object finds the key in another; a wrong place falls back to the search.
    uint32_t place = 0, index = 0;
    THashKey y("y", false);
    TJValue* in_a = Members(a).FindNear(y, place, index);
    ASSERT_NE(in_a, nullptr);
    EXPECT_EQ(place, TJMemberTable::kShapedPlace);
    EXPECT_EQ(ValueToString(*Members(b).FindNear(y, place, index)), "y-0");
    EXPECT_EQ(ValueToString(*Members(b).SlotValue(index)), "y-0");
    EXPECT_EQ(ValueToString(*Members(c).FindNear(y, place, index)), "1");
    index = 99;
    EXPECT_EQ(ValueToString(*Members(a).FindNear(THashKey("z", false), place, index)), "z-1");

    // Removing a key makes a new layout; the values stay with their keys.
    uint64_t before = Members(b).Layout();
    EXPECT_TRUE(Members(b).Remove("x"));
    EXPECT_NE(Members(b).Layout(), before);
    EXPECT_EQ(Members(b).Keys(), (std::vector<std::string>{"y", "z"}));
    TJValue v;
    EXPECT_TRUE(Members(b).GetValue("z", v));
    EXPECT_EQ(ValueToString(v), "z-0");
}

TEST_F(MemberTableTest, MembersLetGoOfAnObjectDestroyedByForce)
{
    TJObject* big = engine.Make();
    TJObject* small = engine.Make();
    TJObject* doomed = engine.Make();
    for (uint32_t i = 0; i <= TJMemberTable::kShapeLimit; ++i) // past the limit: a private table
        Members(big).SetValue("m" + std::to_string(i), TJValue::Object(doomed));
    Members(small).SetValue("d", TJValue::Object(doomed));
    Members(small).SetValue("self", TJValue::Object(small));
    EXPECT_FALSE(Members(big).IsShaped());
    EXPECT_TRUE(Members(small).IsShaped());
    EXPECT_EQ(doomed->RefCount(), static_cast<int32_t>(TJMemberTable::kShapeLimit) + 2);

    doomed->Destroy();
    TJValue v;
    EXPECT_TRUE(Members(big).GetValue("m0", v));
    EXPECT_TRUE(v.IsUndefined());
    EXPECT_TRUE(Members(small).GetValue("d", v));
    EXPECT_TRUE(v.IsUndefined());
    EXPECT_EQ(Members(small).Count(), 2u);

    // Clearing a private table goes back to shapes.
    Members(big).Clear();
    EXPECT_TRUE(Members(big).IsShaped());
    Members(big).SetValue("again", TJValue::Integer(1));
    EXPECT_EQ(Members(big).Keys(), std::vector<std::string>{"again"});
}

} // namespace
