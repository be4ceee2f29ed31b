// test_engine.h - a minimal engine, an Array stand-in and a host class with properties, for the core tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object.h"
#include "core/object_factory.h"
#include "core/scope.h"
#include "core/value_list.h"

// Just enough of an Array: its constructor arguments become its items.
class TTestArray : public TJObject
{
public:
    explicit TTestArray(TJBaseEngine* engine) : TJObject(engine)
    {
        SetScriptClassName("Array");
        AddTraits(kTraitArray);
    }
    // Null arguments leave the array empty; otherwise every argument is copied into Items.
    void Construct(TJValueList* args) override
    {
        if (args)
            Items.AssignFrom(*args);
    }
    bool IsArrayClass() const override { return true; }
    // Length and item reads are answered by Items.
    int32_t GetLength() override { return Items.Count(); }
    void GetItem(int32_t index, TJValue& value) override { Items.GetItem(index, value); }
    // Converts each item with ValueToString, in list order.
    std::vector<std::string> Strings() const
    {
        std::vector<std::string> out;
        for (const TJValue& v : Items.Items())
            out.push_back(ValueToString(v));
        return out;
    }
    TJValueList Items;
};

// A string-like class, for the value rules that look into objects.
class TTestString : public TJObject
{
public:
    explicit TTestString(TJBaseEngine* engine) : TJObject(engine)
    {
        SetScriptClassName("String");
        AddTraits(kTraitString | kTraitStringLike);
    }
    // Takes its text from the first constructor argument.
    void Construct(TJValueList* args) override { Text = ArgString(args, 0); }
    std::string ToString(const TJValue*) override { return Text; }
    // Converts through a string value holding Text, so the string rules for numbers apply.
    double ToNumber() override { return ValueToNumber(TJValue::String(Text)); }
    std::string Text;
};

// The count 3 in each TJEnumNames must match the length of its names array.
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
    // A fixed 3 with no setter, so count is read-only.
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
        // Built once on the first call, with the base class's table passed as its second argument.
        static const TJPropertyTable table(kProperties, TJObject::PublishedProperties());
        return &table;
    }

    int32_t m_Width = 10;
    bool m_Visible = true;
    int32_t m_Align = 0;
    uint32_t m_Style = 0;
    double m_Ratio = 0.5;
    std::string m_Caption;
    TJObject* m_Owner = nullptr;
    int64_t m_Big = 0;
};

// Counts the instances of a class alive, to see destruction.
template <class Base>
class TTracked : public Base
{
public:
    // The constructor and destructor keep the counter in step with live instances, so a test sees
    // destruction as a drop in Live().
    explicit TTracked(TJBaseEngine* engine) : Base(engine) { ++Live(); }
    ~TTracked() override { --Live(); }
    // The function-local static gives each instantiation of TTracked its own counter; the
    // reference return lets tests reset it to 0.
    static int& Live()
    {
        static int live = 0;
        return live;
    }
};
using TTrackedObject = TTracked<TJObject>;

class TTestEngine : public TJBaseEngine
{
public:
    TTestEngine()
    {
        // m_Factory is built with this before the constructor body runs, so the classes can be
        // registered here.
        m_Factory.RegisterClass("Object", ClassOf<TJObject>(), true);
        m_Factory.RegisterClass("Array", ClassOf<TTestArray>());
        m_Factory.RegisterClass("String", ClassOf<TTestString>());
        m_Factory.RegisterClass("Widget", ClassOf<TWidget>());
    }
    // Clears the factory in the destructor body while the rest of the engine is still alive,
    // before m_Factory's own destructor runs.
    ~TTestEngine() override { m_Factory.Clear(); }

    TJObjectFactory* Factory() override { return &m_Factory; }
    bool IsRunning() const override { return Running; }
    // Linear search in insertion order: with duplicate names the first pair wins, and an unknown
    // name leaves value untouched.
    bool GetVariable(std::string_view name, TJValue& value) override
    {
        for (auto& [n, v] : Variables)
            if (n == name) {
                value = v;
                return true;
            }
        return false;
    }
    // Forwards to OnCall when a test has set it; otherwise result is left as it came in.
    void CallValue(const TJValue& handler, TJValueList* args, TJValue& result, TJObject* this_object) override
    {
        if (OnCall)
            OnCall(handler, args, result, this_object);
    }
    // Only the error type is recorded, so tests compare type names.
    void ReportEventError(const EJRuntimeError& error) override { Reported.push_back(error.ErrorType); }

    template <class T = TJObject>
    T* Make(TJValueList* args = nullptr)
    {
        // Creates the object through NewObject with the true flag and forwards the optional
        // constructor arguments.
        return NewObject<T>(this, true, args);
    }

    // Public so tests can set what IsRunning and GetVariable report and read what calls and errors
    // were seen.
    bool Running = false;
    std::vector<std::pair<std::string, TJValue>> Variables;
    std::function<void(const TJValue&, TJValueList*, TJValue&, TJObject*)> OnCall;
    std::vector<std::string> Reported;

private:
    TJObjectFactory m_Factory{this};
};

// The keys of an Array result of a listing method.
inline std::vector<std::string> ArrayStrings(const TJValue& v)
{
    // A value that holds no TTestArray gives the single marker string instead of throwing.
    auto* array = dynamic_cast<TTestArray*>(v.ObjectValue());
    return array ? array->Strings() : std::vector<std::string>{"<not an array>"};
}

// Calls a member as a native method.
inline TJValue CallMethod(TJObject* object, std::string_view name, std::initializer_list<TJValue> args = {})
{
    // The member is read from the object and then called through Func() with no check, so it must
    // hold a native function.
    TJValue f;
    object->GetMember(name, false, f, nullptr);
    TJValueList list;
    // The arguments are copied into a value list in the given order before the call.
    for (const TJValue& a : args)
        list.Add(a);
    TJValue result;
    f.Func()->InvokeNative(&list, result);
    return result;
}
