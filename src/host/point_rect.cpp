// point_rect.cpp - the value objects "Point" and "Rect".
#include "host/point_rect.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/errors.h"

namespace {

constexpr TJPropertyEntry kPointProperties[] = {
    IntProperty<&TJPoint::GetX, &TJPoint::SetX>("x"),
    IntProperty<&TJPoint::GetY, &TJPoint::SetY>("y"),
    StringProperty<&TJPoint::GetPoint, &TJPoint::SetPoint>("point"),
};

// topLeft and bottomRight are class-typed, so they are read and written as whole TJValue objects
// through the getter and setter pairs rather than as numbers.
constexpr TJPropertyEntry kRectProperties[] = {
    IntProperty<&TJRect::GetLeft, &TJRect::SetLeft>("left"),
    IntProperty<&TJRect::GetTop, &TJRect::SetTop>("top"),
    IntProperty<&TJRect::GetRight, &TJRect::SetRight>("right"),
    IntProperty<&TJRect::GetBottom, &TJRect::SetBottom>("bottom"),
    StringProperty<&TJRect::GetRect, &TJRect::SetRect>("rect"),
    ValueProperty<&TJRect::GetTopLeft, &TJRect::SetTopLeft>("topLeft", TJPropType::Class),
    ValueProperty<&TJRect::GetBottomRight, &TJRect::SetBottomRight>("bottomRight", TJPropType::Class),
};

// Folds ASCII letters only; every other byte compares as it is.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Matches "{" name1 ":" digits "," name2 ":" digits ... "}" at text[pos] (names lower case, text compared without
// case); the numbers go to numbers.
bool MatchAt(std::string_view text, size_t pos, std::initializer_list<std::string_view> names,
             std::vector<int32_t>& numbers)
{
    numbers.clear();
    // The first name must follow "{", and each later one must follow ",".
    char opener = '{';
    for (std::string_view name : names) {
        if (pos >= text.size() || text[pos] != opener)
            return false;
        ++pos;
        opener = ',';
        for (char c : name) {
            if (pos >= text.size() || Lower(text[pos]) != c)
                return false;
            ++pos;
        }
        if (pos >= text.size() || text[pos] != ':')
            return false;
        ++pos;
        size_t start = pos;
        int64_t value = 0;
        // Only digits are read, so "-4" or "+4" fails here with no digit consumed.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            // Checked after each digit, so the 64-bit sum never overflows: "2147483647" passes and
            // "2147483648" fails.
            if (value > INT32_MAX)
                return false;
            ++pos;
        }
        if (pos == start)
            return false;
        numbers.push_back(static_cast<int32_t>(value));
    }
    // Anything after the closing "}" is ignored.
    return pos < text.size() && text[pos] == '}';
}

// Searches the text, spaces removed, for the pattern; true with the numbers on the first match.
bool FindNumbers(const std::string& text, std::initializer_list<std::string_view> names,
                 std::vector<int32_t>& numbers)
{
    // Only the space character is removed; a tab between the parts still prevents a match.
    std::string packed;
    for (char c : text)
        if (c != ' ')
            packed += c;
    // Each "{" is tried in turn: in "a{b}{x:1,y:2}" the first fails and the second yields 1 and 2.
    for (size_t pos = packed.find('{'); pos != std::string::npos; pos = packed.find('{', pos + 1))
        if (MatchAt(packed, pos, names, numbers))
            return true;
    return false;
}

TJPoint* NewCorner(TJBaseEngine* engine)
{
    // This is the count the rectangle holds on the corner; ~TJRect gives it back.
    auto* point = NewObject<TJPoint>(engine, false);
    point->IncRef();
    return point;
}

} // namespace

// ---- TJPoint ----

TJPoint::TJPoint(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Point"); }

const TJPropertyTable* TJPoint::PublishedProperties() const
{
    static const TJPropertyTable table(kPointProperties, TJObject::PublishedProperties());
    return &table;
}

std::string TJPoint::GetPoint() const
{
    char text[64];
    // 64 bytes hold the longest form: two 11-character numbers plus 9 fixed characters.
    std::snprintf(text, sizeof text, "{x:%d,y:%d}", m_X, m_Y);
    return text;
}

void TJPoint::SetPoint(const std::string& text)
{
    std::vector<int32_t> numbers;
    // Without a match both coordinates stay as they were.
    if (!FindNumbers(text, {"x", "y"}, numbers))
        return;
    m_X = numbers[0];
    m_Y = numbers[1];
}

// ---- TJRect ----

TJRect::TJRect(TJBaseEngine* engine)
    : TJObject(engine), m_TopLeft(NewCorner(engine)), m_BottomRight(NewCorner(engine))
{
    SetScriptClassName("Rect");
}

TJRect::~TJRect()
{
    // Only the rectangle's own counts are dropped; a corner still held elsewhere outlives the
    // rectangle.
    m_TopLeft->DecRef();
    m_BottomRight->DecRef();
}

const TJPropertyTable* TJRect::PublishedProperties() const
{
    static const TJPropertyTable table(kRectProperties, TJObject::PublishedProperties());
    return &table;
}

std::string TJRect::GetRect() const
{
    // Four 11-character numbers plus 30 fixed characters fit in 128 bytes.
    char text[128];
    std::snprintf(text, sizeof text, "{left:%d,top:%d,right:%d,bottom:%d}", GetLeft(), GetTop(), GetRight(),
                  GetBottom());
    return text;
}

void TJRect::SetRect(const std::string& text)
{
    std::vector<int32_t> numbers;
    if (!FindNumbers(text, {"left", "top", "right", "bottom"}, numbers))
        return;
    // The four numbers go through the corner setters, so they change the same TJPoint objects a
    // script may already hold.
    FromRecord({numbers[0], numbers[1], numbers[2], numbers[3]});
}

void TJRect::FromRecord(const TRectRecord& record)
{
    SetLeft(record.Left);
    SetTop(record.Top);
    SetRight(record.Right);
    SetBottom(record.Bottom);
}

bool TJRect::GetTopLeft(TJValue& value)
{
    // Hands out the corner object itself, not a copy: setting its x moves the rectangle's left
    // edge.
    value.SetObject(m_TopLeft);
    return true;
}

bool TJRect::GetBottomRight(TJValue& value)
{
    value.SetObject(m_BottomRight);
    return true;
}

bool TJRect::CopyCorner(TJPoint* corner, const TJValue& value)
{
    TJObject* source = value.ObjectValue();
    // A value that is not an object is refused, and the corner is left untouched.
    if (!source)
        return false;
    // Both members are read before either is stored, so a missing "y" leaves the corner as it was.
    TJValue x;
    TJValue y;
    source->GetMember("x", true, x, nullptr);
    source->GetMember("y", true, y, nullptr);
    // Each member is converted with ValueToInt32, whatever type it held.
    corner->SetX(ValueToInt32(x));
    corner->SetY(ValueToInt32(y));
    return true;
}

// Copies into the existing corner, so a script that kept the old topLeft point sees the new
// numbers.
bool TJRect::SetTopLeft(const TJValue& value) { return CopyCorner(m_TopLeft, value); }

bool TJRect::SetBottomRight(const TJValue& value) { return CopyCorner(m_BottomRight, value); }
