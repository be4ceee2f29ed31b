// base_engine.cpp - the default operations of the engine's abstract face.
#include "core/base_engine.h"

#include "core/errors.h"
#include "core/object.h"
#include "core/object_factory.h"
#include "core/object_ref.h"
#include "core/value_list.h"

TJObject* TJBaseEngine::MakeObject(std::string_view class_name, TJValueList* args)
{
    TJObjectFactory* factory = Factory();
    // Creating an object without a factory raises a name error that names the class. Registering a
    // class without a factory is skipped silently.
    if (!factory)
        RaiseScriptError(ErrorKind::kNameError, "create object error " + std::string(class_name));
    return factory->CreateObject(class_name, args);
}

void TJBaseEngine::RegisterClass(std::string_view name, const TJClass* cls, bool global_instance)
{
    if (TJObjectFactory* factory = Factory())
        factory->RegisterClass(name, cls, global_instance);
}

TJObject* TJBaseEngine::NewArray(const TJValueList* items, bool register_in_factory)
{
    TJObjectFactory* factory = Factory();
    const TJClass* cls = factory ? factory->GetClass("Array") : nullptr;
    // The result is null when there is no factory or no Array class is registered.
    if (!cls)
        return nullptr;
    // The constructor takes the items, except a lone integer, which it would take for a length: that one is
    // stored by index.
    bool lone_integer = items && items->Count() == 1 && (*items)[0].IsInteger();
    // For items [5], the constructor gets no list, and element "0" is then set to 5. This gives a
    // one-element array rather than an array of length 5. Lists of any other size, or holding a
    // non-integer, pass straight to the constructor.
    TJObject* array = cls->Create(this, register_in_factory, lone_integer ? nullptr : const_cast<TJValueList*>(items));
    if (lone_integer) {
        // The reference holds the new array while SetMember runs on it.
        TJObjectRef keep(array, TJObjectRef::kHandToCaller);
        array->SetMember("0", (*items)[0], nullptr, true);
    }
    return array;
}

const char* TJBaseEngine::WrapperClassName(TJValueType kind)
{
    // Integers and doubles both map to Number, and a dispatch value maps to ActiveXObject; any
    // other kind has no wrapper.
    switch (kind) {
    case vtString:
        return "String";
    case vtRegExp:
        return "RegExp";
    case vtInteger:
    case vtDouble:
        return "Number";
    case vtBool:
        return "Boolean";
    case vtDispatch:
        return "ActiveXObject";
    default:
        return nullptr;
    }
}

TJObject* TJBaseEngine::WrapPrimitive(const TJValue& value)
{
    // An object value is returned as it is. Otherwise a wrapper is created with the value as its
    // only argument and registered in the factory. The result is null when the kind has no wrapper
    // class or that class is not registered.
    if (TJObject* o = value.ObjectValue())
        return o;
    const char* class_name = WrapperClassName(value.Kind());
    TJObjectFactory* factory = Factory();
    const TJClass* cls = class_name && factory ? factory->GetClass(class_name) : nullptr;
    if (!cls)
        return nullptr;
    TJValueList args;
    args.Add(value);
    return cls->Create(this, true, &args);
}
