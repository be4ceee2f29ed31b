// point_rect.h - the value objects "Point" and "Rect" that the window bindings hand to scripts.
//
// Neither class is registered with the factory: the bindings make them (a control's position, a cursor point) and
// scripts read and change them. A TJRect keeps its corners as two TJPoint objects that it owns (one count each,
// made without the factory, dropped when the rectangle goes): topLeft and bottomRight hand out those very
// objects, so changing the point changes the rectangle, and a point a script kept stays valid after its
// rectangle is gone.
//
// The texts. "point" reads "{x:3,y:-4}" and "rect" "{left:1,top:2,right:3,bottom:4}". Writing them removes every
// space, then looks (ignoring letter case) for "{x:" digits ",y:" digits "}" (or the four names of a rectangle)
// anywhere in the text; on a match the numbers are stored, otherwise nothing changes. Digits are 0-9 only, so no
// negative number can be written this way; a number too large for 32 bits is no match either.
#pragma once

#include <cstdint>
#include <string>

#include "core/object.h"

// The host's rectangle record: what a window binding gives and takes.
struct TRectRecord {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

class TJPoint : public TJObject
{
public:
    explicit TJPoint(TJBaseEngine* engine);

    const TJPropertyTable* PublishedProperties() const override;
    std::string ToString(const TJValue*) override { return GetPoint(); }

    int32_t GetX() const { return m_X; }
    void SetX(int32_t x) { m_X = x; }
    int32_t GetY() const { return m_Y; }
    void SetY(int32_t y) { m_Y = y; }
    std::string GetPoint() const;
    void SetPoint(const std::string& text);

private:
    int32_t m_X = 0;
    int32_t m_Y = 0;
};

class TJRect : public TJObject
{
public:
    explicit TJRect(TJBaseEngine* engine);
    ~TJRect() override;

    const TJPropertyTable* PublishedProperties() const override;
    std::string ToString(const TJValue*) override { return GetRect(); }

    int32_t GetLeft() const { return m_TopLeft->GetX(); }
    void SetLeft(int32_t v) { m_TopLeft->SetX(v); }
    int32_t GetTop() const { return m_TopLeft->GetY(); }
    void SetTop(int32_t v) { m_TopLeft->SetY(v); }
    int32_t GetRight() const { return m_BottomRight->GetX(); }
    void SetRight(int32_t v) { m_BottomRight->SetX(v); }
    int32_t GetBottom() const { return m_BottomRight->GetY(); }
    void SetBottom(int32_t v) { m_BottomRight->SetY(v); }
    std::string GetRect() const;
    void SetRect(const std::string& text);
    bool GetTopLeft(TJValue& value);
    bool SetTopLeft(const TJValue& value);
    bool GetBottomRight(TJValue& value);
    bool SetBottomRight(const TJValue& value);

    // The hooks of the window bindings.
    TRectRecord ToRecord() const { return {GetLeft(), GetTop(), GetRight(), GetBottom()}; }
    void FromRecord(const TRectRecord& record);

private:
    // Copies the members "x" and "y" of an object into the corner (EKeyError when one is missing).
    static bool CopyCorner(TJPoint* corner, const TJValue& value);

    TJPoint* m_TopLeft;
    TJPoint* m_BottomRight;
};
