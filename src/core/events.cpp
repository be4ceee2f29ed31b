// events.cpp - firing a script event from host code.
#include "core/events.h"

#include <string>

#include "core/base_engine.h"
#include "core/object.h"

// Looks the handler up as a member of the object when prefix is empty, or as the running script's
// variable prefix + name otherwise. It gives false when there is no engine, no running script or
// no name, or when the handler is neither a function nor a string. Otherwise CallEvent runs it,
// writing into the caller's result or into a discarded local, and the answer is true.
bool FireEvent(TJObject& object, std::string_view prefix, std::string_view name, TJValueList* args, TJValue* result)
{
    TJBaseEngine* engine = object.Engine();
    if (!engine || !engine->IsRunning() || name.empty())
        return false;
    TJValue handler;
    bool found = prefix.empty() ? object.GetValue(name, handler, nullptr)
                                : engine->GetVariable(std::string(prefix).append(name), handler);
    if (!found || !(handler.Func() || handler.IsString()))
        return false;
    TJValue ignored;
    object.CallEvent(prefix, name, result ? *result : ignored, args);
    return true;
}
