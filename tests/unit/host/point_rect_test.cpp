// point_rect_test.cpp - Point and Rect: the texts both ways, corners shared with the rectangle, corners written
// from any object, and the rectangle record of the window bindings.
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "fakes/test_engine.h"
#include "host/point_rect.h"

namespace {

// Reads a property as text through ValueToString, as a script's plain member access would.
std::string Get(TJObject* object, std::string_view name)
{
    TJValue value;
    object->GetMember(name, false, value, nullptr);
    return ValueToString(value);
}

// Writes a property as a member assignment, not a subscript.
void Set(TJObject* object, std::string_view name, const TJValue& value)
{
    object->SetMember(name, value, nullptr, false);
}

// Holds one point and one rectangle, each with a reference taken in SetUp and dropped in TearDown.
// Any test that replaces m_Rect must leave a referenced object behind for TearDown to release.
class PointRectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Point = engine.Make<TJPoint>();
        m_Point->IncRef();
        m_Rect = engine.Make<TJRect>();
        m_Rect->IncRef();
    }
    void TearDown() override
    {
        m_Point->DecRef();
        m_Rect->DecRef();
    }

    TTestEngine engine{};
    TJPoint* m_Point = nullptr;
    TJRect* m_Rect = nullptr;
};

TEST_F(PointRectTest, PointTextReadsAndWrites)
{
    Set(m_Point, "x", TJValue::Integer(3));
    Set(m_Point, "y", TJValue::Integer(-4));
    EXPECT_EQ(Get(m_Point, "point"), "{x:3,y:-4}");
    EXPECT_EQ(m_Point->ToString(nullptr), "{x:3,y:-4}");
    // The parser finds the pattern anywhere in the text, ignores case in the keys and drops
    // spaces. In "{y:1{x:2147483647,y:0}" the unclosed start is passed over, and the later match
    // sets x to INT32_MAX, which still fits in 32 bits.
    struct TCase {
        const char* text;
        const char* after; // the point text afterwards
    } cases[] = {
        {" { X : 5 , Y : 7 } ", "{x:5,y:7}"},
        {"junk{x:1,y:2}tail", "{x:1,y:2}"},
        {"{x:-5,y:7}", "{x:3,y:-4}"},         // no sign: nothing changes
        {"{x:5}", "{x:3,y:-4}"},
        {"{x:,y:7}", "{x:3,y:-4}"},
        {"{x:5,y:7", "{x:3,y:-4}"},
        {"{x:9999999999,y:1}", "{x:3,y:-4}"}, // too large for 32 bits: no match
        {"{y:1{x:2147483647,y:0}", "{x:2147483647,y:0}"},
        {"{x:1\t,y:2}", "{x:3,y:-4}"},        // only spaces are removed
    };
    // Each case starts again from 3 and -4, so a text that does not parse shows up as the
    // unchanged "{x:3,y:-4}".
    for (const TCase& c : cases) {
        m_Point->SetX(3);
        m_Point->SetY(-4);
        Set(m_Point, "point", TJValue::String(c.text));
        EXPECT_EQ(Get(m_Point, "point"), c.after) << c.text;
    }
}

TEST_F(PointRectTest, RectTextReadsAndWrites)
{
    // The record lists left, top, right and bottom in that order, as the text below shows.
    m_Rect->FromRecord({1, -2, 3, 4});
    EXPECT_EQ(Get(m_Rect, "rect"), "{left:1,top:-2,right:3,bottom:4}");
    Set(m_Rect, "rect", TJValue::String("{ LEFT:10, Top:20 ,right:30,bottom:40 }"));
    EXPECT_EQ(m_Rect->ToString(nullptr), "{left:10,top:20,right:30,bottom:40}");
    // A missing bottom rejects the whole text, so all four edges keep 10, 20, 30 and 40.
    Set(m_Rect, "rect", TJValue::String("{left:1,top:2,right:3}"));
    EXPECT_EQ(Get(m_Rect, "rect"), "{left:10,top:20,right:30,bottom:40}");
    TRectRecord record = m_Rect->ToRecord();
    EXPECT_EQ(record.Left, 10);
    EXPECT_EQ(record.Top, 20);
    EXPECT_EQ(record.Right, 30);
    EXPECT_EQ(record.Bottom, 40);
}

TEST_F(PointRectTest, CornersAreTheRectanglesOwnPoints)
{
    TJValue corner;
    m_Rect->GetMember("topLeft", false, corner, nullptr);
    auto* top_left = dynamic_cast<TJPoint*>(corner.ObjectValue());
    ASSERT_NE(top_left, nullptr);
    // Takes an extra reference, as a script variable would, so the point can outlive the
    // rectangle.
    top_left->IncRef(); // a script variable holding it
    Set(top_left, "x", TJValue::Integer(7));
    EXPECT_EQ(Get(m_Rect, "left"), "7");
    Set(m_Rect, "top", TJValue::Integer(8));
    EXPECT_EQ(Get(top_left, "point"), "{x:7,y:8}");
    TJValue again;
    // The lowercase "topleft" returns the same object. Member names match without regard to case,
    // and the corner is not made anew on each read.
    m_Rect->GetMember("topleft", false, again, nullptr);
    EXPECT_EQ(again.ObjectValue(), top_left);
    TJValue bottom_right;
    m_Rect->GetMember("bottomRight", false, bottom_right, nullptr);
    EXPECT_NE(bottom_right.ObjectValue(), top_left);

    // The rectangle goes; the point the script kept stays valid.
    m_Rect->DecRef();
    // A fresh rectangle takes the place of the released one so that TearDown still has a reference
    // to drop.
    m_Rect = engine.Make<TJRect>();
    m_Rect->IncRef();
    EXPECT_EQ(Get(top_left, "point"), "{x:7,y:8}");
    top_left->DecRef();
}

TEST_F(PointRectTest, CornersAreWrittenFromAnyObject)
{
    // A plain object serves as the source. Its y is the string "2", which the corner write turns
    // into the number 2.
    TJObject* source = engine.Make<TJObject>();
    source->IncRef();
    Set(source, "x", TJValue::Integer(1));
    Set(source, "y", TJValue::String("2"));
    Set(m_Rect, "topLeft", TJValue::Object(source));
    // The fixture's point was never set, so right and bottom read 0.
    Set(m_Rect, "bottomRight", TJValue::Object(m_Point));
    EXPECT_EQ(Get(m_Rect, "rect"), "{left:1,top:2,right:0,bottom:0}");

    TJObject* half = engine.Make<TJObject>();
    half->IncRef();
    Set(half, "x", TJValue::Integer(5));
    try {
        // A source with x but no y raises EKeyError before either edge is written.
        Set(m_Rect, "topLeft", TJValue::Object(half));
        ADD_FAILURE() << "no error";
    } catch (const EJRuntimeError& e) {
        EXPECT_EQ(e.ErrorType, "EKeyError");
    }
    EXPECT_EQ(Get(m_Rect, "rect"), "{left:1,top:2,right:0,bottom:0}"); // a missing y changes nothing
    half->DecRef();
    source->DecRef();
}

} // namespace
