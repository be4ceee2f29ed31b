// register_native.cpp - registration of the native-call classes with an engine.
#include "native/register_native.h"

#include "core/base_engine.h"
#include "core/class_table.h"
#include "core/host_services.h"
#include "native/dyna_call.h"
#include "native/struct_object.h"

void RegisterNativeClasses(TJBaseEngine& engine)
{
    // One row per class, {script name, class, binds a global instance}, in registration order.
    static const TJClassEntry kNativeClasses[] = {
        {"DynaCall", ClassOf<TJDynaCallObject>(), true},
        {"Struct", ClassOf<TJStructObject>(), false},
    };
    RegisterClassTable(engine, kNativeClasses);
    engine.Services().CallDllFunction = CallDynaFunction;
}
