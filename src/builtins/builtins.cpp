// builtins.cpp - registration of the core built-in classes with an engine.
#include "builtins/builtins.h"

#include "builtins/array_object.h"
#include "builtins/global_object.h"
#include "builtins/number_object.h"
#include "builtins/regexp_object.h"
#include "builtins/string_object.h"
#include "core/base_engine.h"
#include "core/object.h"

void RegisterCoreClasses(TJBaseEngine& engine)
{
    // ORDER: Object, Global, Array, String, Number, Boolean, RegExp, Math, Date.
    engine.RegisterClass("Object", ClassOf<TJObject>());
    engine.RegisterClass("Global", ClassOf<TJGlobalObject>());
    engine.RegisterClass("Array", ClassOf<TJArrayObject>());
    engine.RegisterClass("String", ClassOf<TJStringObject>());
    engine.RegisterClass("Number", ClassOf<TJNumberObject>());
    engine.RegisterClass("Boolean", ClassOf<TJBooleanObject>());
    engine.RegisterClass("RegExp", ClassOf<TJRegExpObject>());
    engine.RegisterClass("Math", ClassOf<TJMathObject>());
}
