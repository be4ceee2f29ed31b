// test_engine.cpp - TTestEngine, the engine double of the unit tests.
#include "fakes/test_engine.h"

TTestEngine::TTestEngine(std::initializer_list<TTestClass> classes)
{
    for (const TTestClass& c : classes)
        m_Factory.RegisterClass(c.name, c.cls, c.global_instance);
}

TTestEngine::~TTestEngine()
{
    // Clearing in the body destroys the registered objects while the kept functions and scripts
    // still exist; the factory, declared first, would otherwise be destroyed after them.
    m_Factory.Clear();
}

bool TTestEngine::GetVariable(std::string_view name, TJValue& value)
{
    // A linear scan; with duplicate names the first pair wins.
    for (auto& [n, v] : Variables)
        if (n == name) {
            value = v;
            return true;
        }
    return false;
}

void TTestEngine::CallValue(const TJValue& handler, TJValueList* args, TJValue& result, TJObject* this_object)
{
    ++Calls;
    result.SetUndefined();
    // Functions made by ScriptFunction take precedence over OnCall; every call is counted and
    // starts from undefined.
    auto script = m_Scripts.find(handler.Func());
    if (script != m_Scripts.end())
        result = script->second(args, this_object);
    else if (OnCall)
        OnCall(handler, args, result, this_object);
}

TJValue TTestEngine::ScriptFunction(TScript body)
{
    TJFunctionRef f = NewFunction();
    // Keeping the reference holds the function alive, so its pointer stays a valid key of
    // m_Scripts.
    m_Functions.push_back(f);
    m_Scripts[f.Get()] = std::move(body);
    TJValue v;
    v.SetFunction(f.Get());
    return v;
}
