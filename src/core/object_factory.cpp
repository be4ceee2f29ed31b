// object_factory.cpp - classes, prototypes and the object list.
#include "core/object_factory.h"

#include <algorithm>

#include "core/errors.h"
#include "core/object.h"
#include "core/value_list.h"

TJObjectFactory::TJObjectFactory(TJBaseEngine* engine) : m_Engine(engine) {}

TJObjectFactory::~TJObjectFactory() { Clear(); }

void TJObjectFactory::RegisterClass(std::string_view name, const TJClass* cls) { m_Classes.Set(name, cls); }

bool TJObjectFactory::HasClass(std::string_view name) const { return m_Classes.HasKey(name); }

const TJClass* TJObjectFactory::GetClass(std::string_view name) const
{
    const TJClass* const* cls = m_Classes.Find(name);
    return cls ? *cls : nullptr;
}

TJObject* TJObjectFactory::CreateObject(std::string_view class_name, TJValueList* args)
{
    const TJClass* cls = GetClass(class_name);
    if (!cls)
        RaiseScriptError(ErrorKind::kNameError, "create object error " + std::string(class_name));
    return cls->Create(m_Engine, true, args);
}

void TJObjectFactory::ObjectCreated(TJObject* object)
{
    if (NewObjectHandler)
        NewObjectHandler(*this, object);
    AddObject(object);
}

void TJObjectFactory::AddObject(TJObject* object)
{
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), object);
    if (it != m_Objects.end() && *it == object)
        return;
    m_Objects.insert(it, object);
    LinkFreeNotification(object);
}

bool TJObjectFactory::HasObject(const TJObject* object) const
{
    return std::binary_search(m_Objects.begin(), m_Objects.end(), object);
}

void TJObjectFactory::HandleFreed(TJNotify* freed)
{
    // Only objects link to the factory.
    TJObject* object = static_cast<TJObject*>(freed);
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), object);
    if (it != m_Objects.end() && *it == object)
        m_Objects.erase(it);
}

TJPrototypeObject* TJObjectFactory::FindPrototype(std::string_view class_name) const
{
    const TJValue* v = m_Prototypes.Find(class_name);
    if (!v || !v->IsObject())
        return nullptr;
    return static_cast<TJPrototypeObject*>(v->ObjectValue());
}

TJObject* TJObjectFactory::GetPrototype(std::string_view class_name)
{
    TJPrototypeObject* proto = FindPrototype(class_name);
    if (!proto) {
        proto = NewObject<TJPrototypeObject>(m_Engine, true, nullptr);
        m_Prototypes.SetValue(class_name, TJValue::Object(proto));
    }
    return proto->Replacement() ? proto->Replacement() : proto;
}

bool TJObjectFactory::SetPrototype(std::string_view class_name, TJObject* object)
{
    // Walk from the object through the replacements of its class, its replacement's class, ...
    constexpr int kMaxChain = 1024;
    TJObject* current = object;
    for (int step = 0; current && step < kMaxChain; ++step) {
        if (current->ScriptClassName() == class_name)
            return false;
        TJPrototypeObject* proto = FindPrototype(current->ScriptClassName());
        current = proto ? proto->Replacement() : nullptr;
    }
    if (current)
        return false;
    GetPrototype(class_name);
    FindPrototype(class_name)->SetReplacement(object);
    return true;
}

void TJObjectFactory::Clear()
{
    m_Prototypes.Clear();
    while (!m_Objects.empty()) {
        TJObject* object = m_Objects.back();
        m_Objects.pop_back();
        UnlinkFreeNotification(object);
        object->Destroy();
    }
}
