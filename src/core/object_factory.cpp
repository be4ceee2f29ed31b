// object_factory.cpp - classes, prototypes and the object list.
#include "core/object_factory.h"

#include <algorithm>

#include "core/errors.h"
#include "core/object.h"
#include "core/value_list.h"

// Keeps one engine's class registry, its list of registered objects and its prototype table.
// Objects join the list through ObjectCreated (the new-object handler runs first, then AddObject).
// The slot recorded in each object lets ObjectGone null its entry without a search, and the list
// is compacted now and then. Prototypes are made on first request, and a script may replace one,
// refused when that would form a cycle. Clear empties the prototypes, then destroys every listed
// object whatever its count.
TJObjectFactory::TJObjectFactory(TJBaseEngine* engine) : m_Engine(engine) {}

// Objects still in the list are destroyed here, even if something still counts them.
TJObjectFactory::~TJObjectFactory() { Clear(); }

void TJObjectFactory::RegisterClass(std::string_view name, const TJClass* cls, bool global_instance)
{
    m_Classes.Set(name, TRegisteredClass{cls, global_instance});
}

bool TJObjectFactory::HasClass(std::string_view name) const { return m_Classes.HasKey(name); }

const TJClass* TJObjectFactory::GetClass(std::string_view name) const
{
    const TRegisteredClass* entry = m_Classes.Find(name);
    return entry ? entry->Class : nullptr;
}

bool TJObjectFactory::MakesGlobalInstance(std::string_view name) const
{
    const TRegisteredClass* entry = m_Classes.Find(name);
    return entry && entry->GlobalInstance;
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
    // An object already in this factory's list keeps its one slot when it is added again.
    if (object->OwningFactory() == this)
        return;
    object->SetFactorySlot(this, m_Objects.size());
    m_Objects.push_back(object);
}

bool TJObjectFactory::HasObject(const TJObject* object) const
{
    // A search, so it is safe to ask about an object that is gone.
    return object && std::find(m_Objects.begin(), m_Objects.end(), object) != m_Objects.end();
}

void TJObjectFactory::ObjectGone(TJObject* object)
{
    size_t slot = object->FactorySlot();
    // The recorded slot must still hold this object; an object absent from this list, or already
    // nulled, changes nothing.
    if (slot >= m_Objects.size() || m_Objects[slot] != object)
        return;
    m_Objects[slot] = nullptr;
    ++m_Gone;
    constexpr size_t kCompactAfter = 64;
    // Compaction needs at least 64 gone slots making up half the list: with 200 slots, 100 gone
    // compacts, 99 does not. It never runs during Clear, whose walk by index depends on slots
    // staying put.
    if (m_Clearing || m_Gone < kCompactAfter || m_Gone * 2 < m_Objects.size())
        return;
    size_t kept = 0;
    for (TJObject* o : m_Objects) {
        if (!o)
            continue;
        // Survivors learn their new slots, so later ObjectGone calls still find them directly.
        o->SetFactorySlot(this, kept);
        m_Objects[kept++] = o;
    }
    m_Objects.resize(kept);
    m_Gone = 0;
}

TJPrototypeObject* TJObjectFactory::FindPrototype(std::string_view class_name) const
{
    const TJValue* v = m_Prototypes.Find(class_name);
    // An entry that is not an object counts as no prototype.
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

TJObject* TJObjectFactory::GetPrototype(const THashKey& class_key)
{
    const TJValue* v = m_Prototypes.Find(class_key);
    // When the hashed lookup finds nothing, the text path makes the prototype.
    if (!v || !v->IsObject())
        return GetPrototype(class_key.Text);
    auto* proto = static_cast<TJPrototypeObject*>(v->ObjectValue());
    return proto->Replacement() ? proto->Replacement() : proto;
}

bool TJObjectFactory::SetPrototype(std::string_view class_name, TJObject* object)
{
    // Walk from the object through the replacements of its class, its replacement's class, ...
    constexpr int kMaxChain = 1024;
    TJObject* current = object;
    // Example: giving class A an object of class B, whose replacement prototype is of class A,
    // reaches A and returns false. A chain still unfinished after 1024 steps is refused too.
    for (int step = 0; current && step < kMaxChain; ++step) {
        if (current->ScriptClassName() == class_name)
            return false;
        TJPrototypeObject* proto = FindPrototype(current->ScriptClassName());
        current = proto ? proto->Replacement() : nullptr;
    }
    if (current)
        return false;
    // GetPrototype makes sure the prototype exists, so FindPrototype cannot give null.
    GetPrototype(class_name);
    FindPrototype(class_name)->SetReplacement(object);
    return true;
}

void TJObjectFactory::Clear()
{
    m_Prototypes.Clear();
    m_Clearing = true;
    // Objects made while clearing (by a destructor) join the end and are destroyed too.
    for (size_t i = 0; i < m_Objects.size(); ++i) {
        // The size is read again on each pass, so objects that destructors create are reached too.
        if (TJObject* object = m_Objects[i])
            object->Destroy();
    }
    m_Objects.clear();
    m_Gone = 0;
    m_Clearing = false;
}
