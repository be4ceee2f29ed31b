// test_engine.h - TTestEngine, the engine double of the unit tests, and the small stand-ins the tests share.
//
// Objects need an engine: to make objects by class name, to find prototypes, to look variables up and to call
// script handlers. A test makes a TTestEngine with the classes it needs (the real ones, or stand-ins such as
// TTestArray) and plays the rest of the engine from C++:
//   Running       what IsRunning answers (event handlers are called only while a script runs);
//   Variables     the current scope, for GetVariable;
//   ScriptFunction  a function value whose calls run a C++ callback, as if the script had defined it;
//   OnCall        answers every other handler call (a function value or a string of code);
//   Calls         counts the handler calls, Reported records the error types of reported event errors.
// A handler call nobody answers gives undefined. The engine owns its factory and clears it when destroyed, so the
// objects a test registered die with the engine.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object.h"
#include "core/object_factory.h"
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
    void Construct(TJValueList* args) override
    {
        if (args)
            Items.AssignFrom(*args);
    }
    bool IsArrayClass() const override { return true; }
    int32_t GetLength() override { return Items.Count(); }
    void GetItem(int32_t index, TJValue& value) override { Items.GetItem(index, value); }
    std::vector<std::string> Strings() const
    {
        std::vector<std::string> out;
        for (const TJValue& v : Items.Items())
            out.push_back(ValueToString(v));
        return out;
    }
    TJValueList Items;
};

// Counts the instances of a class alive, to see destruction.
template <class Base>
class TTracked : public Base
{
public:
    explicit TTracked(TJBaseEngine* engine) : Base(engine) { ++Live(); }
    ~TTracked() override { --Live(); }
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
    // A class the engine's factory knows, under its script name.
    struct TTestClass {
        const char* name;
        const TJClass* cls;
        bool global_instance = false;
    };
    // The body of a script function: its arguments and its this object in, its result out.
    using TScript = std::function<TJValue(TJValueList* args, TJObject* this_object)>;
    using TCallHook = std::function<void(const TJValue& handler, TJValueList* args, TJValue& result,
                                         TJObject* this_object)>;

    explicit TTestEngine(std::initializer_list<TTestClass> classes);
    ~TTestEngine() override;
    TTestEngine(const TTestEngine&) = delete;
    TTestEngine& operator=(const TTestEngine&) = delete;

    TJObjectFactory* Factory() override { return &m_Factory; }
    bool IsRunning() const override { return Running; }
    bool GetVariable(std::string_view name, TJValue& value) override;
    void CallValue(const TJValue& handler, TJValueList* args, TJValue& result, TJObject* this_object) override;
    void ReportEventError(const EJRuntimeError& error) override { Reported.push_back(error.ErrorType); }

    // A new registered object of class T.
    template <class T = TJObject>
    T* Make(TJValueList* args = nullptr)
    {
        return NewObject<T>(this, true, args);
    }

    // A value of kind script function whose calls run `body`; the engine keeps the function.
    TJValue ScriptFunction(TScript body);

    bool Running = false;
    std::vector<std::pair<std::string, TJValue>> Variables;
    TCallHook OnCall;
    int Calls = 0;
    std::vector<std::string> Reported;

private:
    TJObjectFactory m_Factory{this};
    std::vector<TJFunctionRef> m_Functions;
    std::map<IJFunction*, TScript> m_Scripts;
};

// The items of an array result as texts; {"<not an array>"} when the value is not a TTestArray.
inline std::vector<std::string> ArrayStrings(const TJValue& v)
{
    auto* array = dynamic_cast<TTestArray*>(v.ObjectValue());
    return array ? array->Strings() : std::vector<std::string>{"<not an array>"};
}

// Calls a method the way a script does: reads the member, calls its native handler.
inline TJValue CallMethod(TJObject* object, std::string_view name, std::initializer_list<TJValue> args = {})
{
    TJValue f;
    object->GetMember(name, false, f, nullptr);
    TJValueList list;
    for (const TJValue& a : args)
        list.Add(a);
    TJValue result;
    f.Func()->InvokeNative(&list, result);
    return result;
}
