// enumerator_object.cpp - Enumerator over automation collections.
#include "com/enumerator_object.h"

#include "automation/conversions.h"
#include "com/activex_object.h"
#include "core/args.h"
#include "core/errors.h"

namespace {

// The error kind and message that Construct raises when it gets no argument or when its argument
// yields no enumerator.
constexpr const char* kEnumeratorError = "EEnumeratorError";
constexpr const char* kCreateError = "Enumerator.Create Error";

constexpr TJMethodEntry<TJEnumeratorObject> kEnumeratorMethods[] = {
    {"atEnd", &TJEnumeratorObject::M_atEnd},
    {"item", &TJEnumeratorObject::M_item},
    {"moveFirst", &TJEnumeratorObject::M_moveFirst},
    {"moveNext", &TJEnumeratorObject::M_moveNext},
};

} // namespace

// The dispatch is taken from an ActiveXObject, or else from a raw dispatch value that is an
// automation unknown. It is then asked for the enumeration member as a property read with no
// arguments. The result is null when there is no dispatch or the read fails.
TJRef<IEnumVariant> OpenCollection(const TJValue& collection)
{
    IAutoDispatch* dispatch = nullptr;
    if (auto* object = dynamic_cast<TJActiveXObject*>(collection.ObjectValue()))
        dispatch = object->Dispatch();
    else if (IAutoUnknown* unknown = AsAutoUnknown(collection.DispatchValue()))
        dispatch = unknown->AsDispatch();
    if (!dispatch)
        return nullptr;
    TDispParams none;
    TVariant answer;
    if (Failed(dispatch->Invoke(kDispIdNewEnum, kDispatchPropertyGet, none, &answer, nullptr)))
        return nullptr;
    // The answer must hold an object, and that object must give the enumerator interface;
    // otherwise the result is null.
    IAutoUnknown* object = answer.Object();
    return object ? object->AsEnumVariant() : nullptr;
}

TJEnumeratorObject::TJEnumeratorObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("Enumerator");
}

const TJMethodTable* TJEnumeratorObject::MethodTable() const
{
    static const TJMethodTable table(kEnumeratorMethods, TJObject::MethodTable());
    return &table;
}

void TJEnumeratorObject::Construct(TJValueList* args)
{
    // A missing argument and an argument that is no collection raise the same error; arguments
    // after the first are ignored.
    if (!HasArg(args, 0) || !Open((*args)[0]))
        RaiseScriptError(kEnumeratorError, kCreateError);
}

bool TJEnumeratorObject::Open(const TJValue& collection)
{
    m_Enum = OpenCollection(collection);
    if (!m_Enum)
        return false;
    // The first item is read at once, so atEnd and item are already correct before the first
    // moveNext; an empty collection starts at its end.
    MoveNext();
    return true;
}

void TJEnumeratorObject::MoveNext()
{
    std::vector<TVariant> items;
    // Any result other than exactly ok counts as the end, and so does an empty batch. The current
    // item is then reset to an empty variant, so item past the end converts that empty variant.
    if (!m_Enum || m_Enum->Next(1, items) != HR::kOk || items.empty()) {
        m_AtEnd = true;
        m_Current = TVariant();
        return;
    }
    m_AtEnd = false;
    m_Current = items[0];
}

TJValue TJEnumeratorObject::Item() { return VariantToValue(m_Current, Engine()); }

void TJEnumeratorObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    // A subscript read with an empty name, the default member, gives the current item; every other
    // read goes to the method table.
    if (subscript && name.empty()) {
        value = Item();
        return;
    }
    TJObject::GetMember(name, subscript, value, extra);
}

void TJEnumeratorObject::M_atEnd(TJValueList*, TJValue& result) { result.SetBool(m_AtEnd); }

void TJEnumeratorObject::M_item(TJValueList*, TJValue& result) { result = Item(); }

void TJEnumeratorObject::M_moveNext(TJValueList*, TJValue& result)
{
    MoveNext();
    // The result is the enumerator itself, so a script can write e.moveNext().atEnd().
    result.SetObject(this);
}

void TJEnumeratorObject::M_moveFirst(TJValueList*, TJValue& result)
{
    // Without an enumerator the reset is skipped and MoveNext marks the end; the result of Reset
    // is not checked.
    if (m_Enum)
        m_Enum->Reset();
    MoveNext();
    result.SetObject(this);
}
