// builtins.cpp - registration of the core built-in classes with an engine.
#include "builtins/builtins.h"

#include "builtins/global_object.h"
#include "core/base_engine.h"
#include "core/object.h"

void RegisterCoreClasses(TJBaseEngine& engine)
{
    // ORDER: Object, Global, Array, String, Number, Boolean, RegExp, Math, Date.
    engine.RegisterClass("Object", ClassOf<TJObject>());
    engine.RegisterClass("Global", ClassOf<TJGlobalObject>());
}
