// test_classes.h - a String stand-in and a host class with properties, and the engine of the core tests.
#pragma once

#include <string>

#include "core/args.h"
#include "core/object.h"
#include "core/scope.h"
#include "fakes/test_engine.h"

// A string-like class, for the value rules that look into objects.
class TTestString : public TJObject
{
public:
    // Gives the object the String class name and both string traits, which the value rules check.
    explicit TTestString(TJBaseEngine* engine) : TJObject(engine)
    {
        SetScriptClassName("String");
        AddTraits(kTraitString | kTraitStringLike);
    }
    // The text is the first constructor argument, converted by ArgString.
    void Construct(TJValueList* args) override { Text = ArgString(args, 0); }
    std::string ToString(const TJValue*) override { return Text; }
    // Number conversion goes through a string value holding Text, so it follows the same rules as
    // a plain string.
    double ToNumber() override { return ValueToNumber(TJValue::String(Text)); }
    std::string Text;
};

// Each TJEnumNames pairs a names array with its count, and that count must match the array's
// length, here 3.
inline constexpr const char* kAlignNames[] = {"alNone", "alTop", "alBottom"};
inline constexpr TJEnumNames kAlignEnum = {kAlignNames, 3};
inline constexpr const char* kStyleNames[] = {"fsBold", "fsItalic", "fsUnderline"};
inline constexpr TJEnumNames kStyleEnum = {kStyleNames, 3};

// A host class with one property of each kind.
class TWidget : public TJObject
{
public:
    explicit TWidget(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Widget"); }

    int32_t GetWidth() const { return m_Width; }
    void SetWidth(int32_t w) { m_Width = w; }
    // count has only a getter and always reports 3.
    int32_t GetCount() const { return 3; }
    bool GetVisible() const { return m_Visible; }
    void SetVisible(bool v) { m_Visible = v; }
    int32_t GetAlign() const { return m_Align; }
    void SetAlign(int32_t a) { m_Align = a; }
    uint32_t GetStyle() const { return m_Style; }
    void SetStyle(uint32_t s) { m_Style = s; }
    double GetRatio() const { return m_Ratio; }
    void SetRatio(double r) { m_Ratio = r; }
    std::string GetCaption() const { return m_Caption; }
    void SetCaption(const std::string& c) { m_Caption = c; }
    TJObject* GetOwner() const { return m_Owner; }
    void SetOwner(TJObject* o) { m_Owner = o; }
    int64_t GetBig() const { return m_Big; }
    void SetBig(int64_t b) { m_Big = b; }
    // Fills the value with an event whose two parts are null and reports success.
    bool GetOnClick(TJValue& v) const
    {
        v.SetEvent(nullptr, nullptr);
        return true;
    }

    // One entry per property kind; entries given only a getter have no setter.
    static constexpr TJPropertyEntry kProperties[] = {
        IntProperty<&TWidget::GetWidth, &TWidget::SetWidth>("Width"),
        IntProperty<&TWidget::GetCount>("count"),
        BoolProperty<&TWidget::GetVisible, &TWidget::SetVisible>("Visible"),
        EnumProperty<kAlignEnum, &TWidget::GetAlign, &TWidget::SetAlign>("Align"),
        SetProperty<kStyleEnum, &TWidget::GetStyle, &TWidget::SetStyle>("Style"),
        FloatProperty<&TWidget::GetRatio, &TWidget::SetRatio>("ratio"),
        StringProperty<&TWidget::GetCaption, &TWidget::SetCaption>("Caption"),
        ObjectProperty<&TWidget::GetOwner, &TWidget::SetOwner>("Owner"),
        Int64Property<&TWidget::GetBig, &TWidget::SetBig>("Big"),
        ValueProperty<&TWidget::GetOnClick>("OnClick", TJPropType::Method),
    };
    const TJPropertyTable* PublishedProperties() const override
    {
        // The table is built on the first call and shared by every TWidget afterwards; the base
        // class's table is passed as its second argument.
        static const TJPropertyTable table(kProperties, TJObject::PublishedProperties());
        return &table;
    }

    // These starting values (Width 10, Visible true, Ratio 0.5) are what a test reads before any
    // set.
    int32_t m_Width = 10;
    bool m_Visible = true;
    int32_t m_Align = 0;
    uint32_t m_Style = 0;
    double m_Ratio = 0.5;
    std::string m_Caption;
    TJObject* m_Owner = nullptr;
    int64_t m_Big = 0;
};

// The engine of the core tests: plain objects, the Array and String stand-ins and the Widget host class.
class TCoreTestEngine : public TTestEngine
{
public:
    // Registers the four classes by script name; only Object gets the extra true flag.
    TCoreTestEngine()
        : TTestEngine({{"Object", ClassOf<TJObject>(), true},
                       {"Array", ClassOf<TTestArray>()},
                       {"String", ClassOf<TTestString>()},
                       {"Widget", ClassOf<TWidget>()}})
    {
    }
};
