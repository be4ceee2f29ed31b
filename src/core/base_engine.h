// base_engine.h - TJBaseEngine, the face of the engine that the object model and the host library see.
//
// Objects reach the engine only through this interface: to make objects by class name, to find the prototypes
// and classes of the object factory, to look a variable up in the current scope, and to call a script handler.
// The evaluator implements it; tests implement the few operations they need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/host_services.h"
#include "core/value.h"

class EJRuntimeError;
class TJClass;
class TJObject;
class TJObjectFactory;
class TJValueList;

class TJBaseEngine
{
public:
    virtual ~TJBaseEngine() = default;

    // Object creation by name, as the new operator does it. The default makes an object of a registered class
    // (raising ENameError "create object error " + name for an unknown one); the evaluator adds script
    // constructors and keeps the result as a temporary of the current scope.
    virtual TJObject* MakeObject(std::string_view class_name, TJValueList* args);
    // ---- Objects of the core classes, made through the classes registered under their names ----
    // A new Array holding a copy of every value in order (a single integer is an item, never a length), made with
    // the register flag unless told otherwise; null when no "Array" class is registered.
    TJObject* NewArray(const TJValueList* items = nullptr, bool register_in_factory = true);
    // The object form of a primitive value: a new String, RegExp, Number, Boolean or ActiveXObject wrapping it (see
    // WrapperClassName); the object of an object value; null for the other kinds or without the class.
    TJObject* WrapPrimitive(const TJValue& value);
    // The class that wraps a primitive value of this kind; null for kinds that have none.
    static const char* WrapperClassName(TJValueType kind);

    // Enters or replaces a script class in the factory; global_instance: every namespace binds an instance of it
    // under its name (see class_table.h for the tables every folder registers its classes with).
    virtual void RegisterClass(std::string_view name, const TJClass* cls, bool global_instance = false);
    // The name of the running script's file; empty when there is none.
    virtual std::string ScriptFileName() const { return std::string(); }
    // Finds an importable library file; false when there is none.
    virtual bool FindLibraryFile(std::string_view name, std::string& path)
    {
        (void)name;
        (void)path;
        return false;
    }

    // The engine's object factory; null for an engine that has none.
    virtual TJObjectFactory* Factory() = 0;
    // True while a script runs.
    virtual bool IsRunning() const { return false; }
    // Looks a variable up in the current scope.
    virtual bool GetVariable(std::string_view name, TJValue& value)
    {
        (void)name;
        value.SetUndefined();
        return false;
    }
    // Calls a handler value (a function, or a string compiled as an expression) with this_object as this.
    virtual void CallValue(const TJValue& handler, TJValueList* args, TJValue& result, TJObject* this_object)
    {
        (void)handler;
        (void)args;
        (void)this_object;
        result.SetUndefined();
    }
    // Reports a script error raised inside an event handler while a script runs.
    virtual void ReportEventError(const EJRuntimeError& error) { (void)error; }
    // Makes a new, uncounted object a temporary of the running statement, as the results of calls are, so that it
    // is released at the statement's end unless something stored it. Nothing happens while no script runs.
    virtual void KeepAsTemporary(TJObject* object) { (void)object; }

    // What the host library needs of the outside world. The engine's own set until a host gives one of its own,
    // which must outlive the engine's use of it.
    THostServices& Services() const { return *m_Services; }
    void SetServices(THostServices* services) { m_Services = services ? services : &m_OwnServices; }

    // The most items one Array may hold; growing past it raises EIndexError. The default keeps one array's values
    // under 512 MiB (2^25 items of 16 bytes); a host may raise it, or lower it for scripts it does not trust.
    static constexpr int32_t kDefaultMaxArrayItems = 1 << 25;
    int32_t MaxArrayItems() const { return m_MaxArrayItems; }
    void SetMaxArrayItems(int32_t count) { m_MaxArrayItems = count < 0 ? 0 : count; }

private:
    int32_t m_MaxArrayItems = kDefaultMaxArrayItems;
    THostServices m_OwnServices;
    THostServices* m_Services = &m_OwnServices;
};
