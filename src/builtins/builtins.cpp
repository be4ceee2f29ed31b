// builtins.cpp - registration of the core built-in classes with an engine.
#include "builtins/builtins.h"

#include "core/base_engine.h"
#include "core/object.h"

void RegisterCoreClasses(TJBaseEngine& engine)
{
    static const TJClassOf<TJObject> kObjectClass;
    engine.RegisterClass("Object", &kObjectClass);
}
