// register_builtins.cpp - registration of the core built-in classes with an engine.
#include "builtins/register_builtins.h"

#include "builtins/array_object.h"
#include "builtins/date_object.h"
#include "builtins/global_object.h"
#include "builtins/json_object.h"
#include "builtins/number_object.h"
#include "builtins/regexp_object.h"
#include "builtins/string_object.h"
#include "core/base_engine.h"
#include "core/class_table.h"
#include "core/object.h"

void RegisterCoreClasses(TJBaseEngine& engine)
{
    // ORDER: Object, Global, Array, String, Number, Boolean, RegExp, Math, Date; then JSON.
    static const TJClassEntry kCoreClasses[] = {
        {"Object", ClassOf<TJObject>(), true},         {"Global", ClassOf<TJGlobalObject>(), true},
        {"Array", ClassOf<TJArrayObject>(), true},     {"String", ClassOf<TJStringObject>(), true},
        {"Number", ClassOf<TJNumberObject>(), true},   {"Boolean", ClassOf<TJBooleanObject>(), true},
        {"RegExp", ClassOf<TJRegExpObject>(), true},   {"Math", ClassOf<TJMathObject>(), true},
        {"Date", ClassOf<TJDateObject>(), true},       {"JSON", ClassOf<TJJSONObject>(), true},
    };
    RegisterClassTable(engine, kCoreClasses);
}
