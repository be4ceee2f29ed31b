// base_engine.cpp - the default operations of the engine's abstract face.
#include "core/base_engine.h"

#include "core/errors.h"
#include "core/object.h"
#include "core/object_factory.h"

TJObject* TJBaseEngine::MakeObject(std::string_view class_name, TJValueList* args)
{
    TJObjectFactory* factory = Factory();
    if (!factory)
        RaiseScriptError(ErrorKind::kNameError, "create object error " + std::string(class_name));
    return factory->CreateObject(class_name, args);
}

void TJBaseEngine::RegisterClass(std::string_view name, const TJClass* cls)
{
    if (TJObjectFactory* factory = Factory())
        factory->RegisterClass(name, cls);
}
