// object.cpp - the script object base, its built-in methods, and the prototype object.
#include "core/object_ref.h"
#include "core/object.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <typeinfo>

#include "core/base_engine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object_factory.h"
#include "core/value_list.h"

namespace {

// The built-in methods every object has. ORDER: registration order does not matter; the member table orders them.
constexpr TJMethodEntry<TJObject> kObjectMethods[] = {
    {"hasKey", &TJObject::M_hasKey},         {"hasOwnProperty", &TJObject::M_hasKey},
    {"removeKey", &TJObject::M_removeKey},   {"toString", &TJObject::M_toString},
    {"getKeys", &TJObject::M_getKeys},       {"getProperties", &TJObject::M_getProperties},
    {"getMethods", &TJObject::M_getMethods}, {"valueOf", &TJObject::M_valueOf},
    {"getEvents", &TJObject::M_getEvents},
};

// Replacement prototypes chain through their own classes; a chain this deep can only be a loop.
constexpr int kMaxPrototypeDepth = 64;
// Counts nested prototype lookups for all objects together. The TDepth guard in GetPrototypeValue
// raises and lowers it, and once it reaches kMaxPrototypeDepth every further lookup returns false.
int g_PrototypeDepth = 0;

// Copies the first argument into value. It returns false, leaving value untouched, when args is
// null or empty, so the built-in methods treat a missing argument as false or as no argument.
bool FirstArgument(TJValueList* args, TJValue& value)
{
    if (!args || args->Count() == 0)
        return false;
    value = (*args)[0];
    return true;
}

// The empty table that the base PublishedProperties returns, so callers never get null; GetValue
// and SetValue skip the published step through Empty().
const TJPropertyTable kNoProperties;

} // namespace

// ---- Lifetime ----

const TJObject::TJClassName* TJObject::InternClassName(const THashKey& key)
{
    // Most objects a thread makes in a row are of one class.
    thread_local const TJClassName* last = nullptr;
    // This check uses no lock: it compares hash and text against the name this thread interned
    // last.
    if (last && last->Hash == key.Hash && last->Text == key.Text)
        return last;
    static std::mutex lock;
    // The map is built once and never deleted here. Its keys are views into the Text of records
    // that are never freed either, so every interned pointer stays valid for the rest of the run.
    static auto* names = new std::unordered_map<std::string_view, const TJClassName*>();
    std::lock_guard<std::mutex> guard(lock);
    auto it = names->find(key.Text);
    if (it == names->end()) {
        // The record owns its copy of the text, and the map key views that copy, not the caller's
        // key.
        auto* name = new TJClassName{std::string(key.Text), key.Hash};
        it = names->emplace(name->Text, name).first;
    }
    last = it->second;
    return last;
}

const TJObject::TJClassName* TJObject::ObjectClassName()
{
    // Interned once: a host class's constructor then names its own class, which the per-thread last name
    // answers without a lookup.
    static const TJClassName* name = InternClassName(THashKey("Object", false));
    return name;
}

// Every object starts as class "Object"; a subclass renames itself afterwards, as
// TJPrototypeObject does with SetScriptClassName.
TJObject::TJObject(TJBaseEngine* engine) : m_Engine(engine), m_ClassName(ObjectClassName()) {}

TJObject::~TJObject()
{
    // This is set first, so a Destroy reached while holders handle the news returns at once
    // instead of deleting this object twice.
    m_Dying = true;
    // Holders hear about the end before the members go (Destroy has usually done this already).
    LeaveFactory();
    NotifyFreed();
    // Bound methods are cut loose only after holders have heard, so a handler can still reach them
    // during NotifyFreed.
    ForgetBoundMethods();
}

void TJObject::LeaveFactory()
{
    if (TJObjectFactory* factory = m_Factory) {
        // The pointer is cleared before ObjectGone, so the second call made by the destructor
        // after Destroy does nothing.
        m_Factory = nullptr;
        factory->ObjectGone(this);
    }
}

void TJObject::ForgetBoundMethods()
{
    if (!m_Extras)
        return;
    std::vector<TJFunctionImpl*> bound;
    // The list is taken out before the walk, so the object no longer lists a function while that
    // function is being forgotten and released.
    bound.swap(m_Extras->BoundMethods);
    for (TJFunctionImpl* f : bound) {
        f->ForgetObject(this);
        f->Release();
    }
}

void TJObject::PruneBoundMethods()
{
    // Methods nobody but this object names any more.
    if (!m_Extras)
        return;
    std::vector<TJFunctionImpl*>& bound = m_Extras->BoundMethods;
    auto dead = std::remove_if(bound.begin(), bound.end(), [](TJFunctionImpl* f) {
        // The object holds one reference of its own from RegisterMethod. A count above one means
        // something else, such as a script variable, still holds the function, so it stays.
        if (f->RefCount() > 1)
            return false;
        f->Release();
        return true;
    });
    bound.erase(dead, bound.end());
}

void TJObject::FinishCreate(bool register_in_factory, TJValueList* args)
{
    try {
        // The class's method table is kept for lazy binding: a method becomes a member only when
        // first looked up, by BindLazyMethod or BindAllMethods.
        m_LazyMethods = MethodTable();
        // Only an object whose dynamic type is exactly TJObject is plain; HasKeyHashed and the
        // prototype lookup rely on that trait.
        if (typeid(*this) == typeid(TJObject))
            AddTraits(kTraitPlain);
        else if (m_LazyMethods && m_LazyMethods->AllowsDirectCalls())
            AddTraits(kTraitDirectCalls);
        RegisterMembers();
        if (register_in_factory && m_Engine) {
            if (TJObjectFactory* factory = m_Engine->Factory())
                factory->ObjectCreated(this);
        }
        Construct(args);
    } catch (...) {
        // On any failure the object leaves the factory, notifies its holders and is deleted before
        // the exception goes on, so the caller must not touch it afterwards.
        Destroy();
        throw;
    }
    // The reference count is reset only when creation succeeds.
    m_RefCount = 0;
}

// Objects whose destruction was asked for while another destruction was running. Destroying one object can
// release others (its members), and those others more: doing that by recursion would let a long chain of
// objects exhaust the stack, so the outermost Destroy works through this queue instead.
std::vector<TJObject*> g_PendingDestruction;
// A global flag marking that a Destroy loop is running; nested calls see it and queue their object
// instead of recursing.
bool g_Destroying = false;

void TJObject::Destroy()
{
    if (m_Dying)
        return;
    m_Dying = true;
    if (g_Destroying) {
        // m_Dying is already set, so an object is queued at most once.
        g_PendingDestruction.push_back(this);
        return;
    }
    g_Destroying = true;
    TJObject* next = this;
    // For example, deleting A releases member B, and B's Destroy only queues B. After A is gone, B
    // is popped and torn down in the same loop, so the stack depth stays constant. The queue
    // empties last in, first out.
    for (;;) {
        next->LeaveFactory();
        next->NotifyFreed();
        next->ForgetBoundMethods();
        delete next;
        if (g_PendingDestruction.empty())
            break;
        next = g_PendingDestruction.back();
        g_PendingDestruction.pop_back();
    }
    g_Destroying = false;
}

// The member table drops every value that names the freed notifier.
void TJObject::HandleFreed(TJNotify* freed) { m_Members.ObjectFreed(freed); }

// ---- Hooks ----

void TJObject::Construct(TJValueList*) {}

const TJMethodTable* TJObject::MethodTable() const
{
    // Built once from kObjectMethods with no base table, and shared by every plain object.
    static const TJMethodTable table(kObjectMethods, nullptr);
    return &table;
}

const TJNativeMethod* TJMethodTable::Search(std::string_view name) const
{
    // Walks from the derived table to its bases, so a derived entry hides a base entry of the same
    // name. The binary search needs each table ordered by Sort.
    for (const TJMethodTable* table = this; table; table = table->m_Base) {
        auto it = std::lower_bound(table->m_Methods.begin(), table->m_Methods.end(), name,
                                   [](const TJNativeMethod& m, std::string_view n) { return m.Name < n; });
        if (it != table->m_Methods.end() && it->Name == name)
            return &*it;
    }
    return nullptr;
}

void TJMethodTable::Sort()
{
    // Orders entries by name, which the lower_bound in Search needs.
    std::sort(m_Methods.begin(), m_Methods.end(),
              [](const TJNativeMethod& a, const TJNativeMethod& b) { return a.Name < b.Name; });
}

void TJObject::RegisterMembers() {}

const TJPropertyTable* TJObject::PublishedProperties() const { return &kNoProperties; }

const std::vector<std::string>& TJObject::PublishedNames() const { return PublishedProperties()->Names(); }

bool TJObject::IsPublishedName(std::string_view name) const
{
    const TJPropertyEntry* e = PublishedProperties()->Find(name);
    // Published methods are not counted as keys, only published values.
    return e && e->Type != TJPropType::Method;
}

// Lookup order is a published getter, then the members, then a lazily bound method, then the class
// prototype. A getter that returns false lets the lookup fall through.
bool TJObject::GetValue(std::string_view name, TJValue& value, TJValueList*)
{
    const TJPropertyTable* props = PublishedProperties();
    if (!props->Empty()) {
        const TJPropertyEntry* e = props->Find(name);
        if (e && e->Get && e->Get(*this, value))
            return true;
    }
    THashKey key = m_Members.MakeKey(name);
    if (const TJValue* v = m_Members.Find(key)) {
        value = *v;
        return true;
    }
    if (m_LazyMethods && BindLazyMethod(name)) {
        // BindLazyMethod has just stored the member, so this Find is not null.
        value = *m_Members.Find(key);
        return true;
    }
    return GetPrototypeValue(key, value);
}

// ---- Methods bound on first use ----

const TJNativeMethod* TJObject::FindLazyMethod(std::string_view name) const
{
    const TJNativeMethod* method = m_LazyMethods->Find(name);
    // A member already stored under the name hides the table method, so a value the script
    // assigned is never replaced by binding.
    return method && !m_Members.HasKey(name) ? method : nullptr;
}

bool TJObject::BindTableMethod(const THashKey& key, TJValue& value)
{
    if (!m_LazyMethods || !BindLazyMethod(key.Text))
        return false;
    value = *m_Members.Find(key);
    return true;
}

bool TJObject::BindLazyMethod(std::string_view name)
{
    const TJNativeMethod* method = FindLazyMethod(name);
    if (!method)
        return false;
    RegisterMethod(name, method->Handler);
    return true;
}

void TJObject::BindAllMethods()
{
    const TJMethodTable* table = m_LazyMethods;
    if (!table)
        return;
    // The table is dropped before binding, so later lookups no longer consult it; RemoveKey
    // depends on this so a removed method cannot be bound again.
    m_LazyMethods = nullptr;
    table->ForEach([this](const TJNativeMethod& method) {
        if (!m_Members.HasKey(method.Name))
            RegisterMethod(method.Name, method.Handler);
    });
}

bool TJObject::GetPrototypeValue(const THashKey& key, TJValue& value)
{
    // The class's prototype. One whose class keeps the base lookup (a plain prototype object, or a plain object put
    // in its place) is searched with the key as it is; any other is asked by name.
    if (HasTrait(kTraitPrototype) || !m_Engine)
        return false;
    TJObjectFactory* factory = m_Engine->Factory();
    if (!factory || g_PrototypeDepth >= kMaxPrototypeDepth)
        return false;
    TJObject* proto = factory->GetPrototype(ClassNameKey());
    // An object that is its own class's prototype would otherwise search itself.
    if (!proto || proto == this)
        return false;
    ++g_PrototypeDepth;
    // Lowers the depth on every exit, including exceptions thrown by a replacement's GetValue.
    struct TDepth {
        ~TDepth() { --g_PrototypeDepth; }
    } depth;
    if (!proto->HasTrait(kTraitPrototype | kTraitPlain))
        return proto->GetValue(key.Text, value, nullptr);
    if (const TJValue* v = proto->m_Members.Find(key)) {
        value = *v;
        return true;
    }
    return proto->GetPrototypeValue(key, value);
}

bool TJObject::SetValue(std::string_view name, const TJValue& value, TJValueList*)
{
    const TJPropertyTable* props = PublishedProperties();
    if (!props->Empty()) {
        const TJPropertyEntry* e = props->Find(name);
        if (e && e->Set && e->Set(*this, value))
            return true;
    }
    THashKey key = m_Members.MakeKey(name);
    if (m_Members.HasKey(key)) {
        m_Members.SetValue(key, value);
        return true;
    }
    // A new name returns false, and SetMember then adds it as a member.
    return false;
}

void TJObject::ClearMembers()
{
    // Keeps this object alive while the cleared values are released, since one of them may hold
    // its last reference.
    TJObjectRef hold(this, TJObjectRef::kRestore);
    m_Members.Clear();
    PruneBoundMethods();
    // Restoring the table and rerunning RegisterMembers brings back the built-in methods, unlike
    // ClearAllMembers.
    m_LazyMethods = MethodTable();
    RegisterMembers();
}

bool TJObject::HasKey(std::string_view name)
{
    return IsPublishedName(name) || m_Members.HasKey(name) || (m_LazyMethods && FindLazyMethod(name));
}

bool TJObject::HasKeyHashed(const THashKey& key)
{
    // A plain object tests with the hash already computed; any other goes through HasKey with the
    // text.
    if (IsPlain())
        return IsPublishedName(key.Text) || m_Members.HasKey(key) || (m_LazyMethods && FindLazyMethod(key.Text));
    return HasKey(key.Text);
}

bool TJObject::RemoveKey(std::string_view name)
{
    // Binding everything first makes removing a method name final instead of letting lazy binding
    // restore it.
    BindAllMethods();
    return m_Members.Remove(name);
}

void TJObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    // A subscript lookup fails with a key error, a dotted name with a name error.
    if (!GetValue(name, value, extra))
        RaiseScriptError(subscript ? ErrorKind::kKeyError : ErrorKind::kNameError, std::string(name));
}

void TJObject::SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool)
{
    if (!SetValue(name, value, extra))
        m_Members.SetValue(name, value);
}

std::string TJObject::ToString(const TJValue*) { return "[object " + ScriptClassName() + "]"; }

void TJObject::ValueOf(TJValue& value) { value.SetObject(this); }

double TJObject::ToNumber() { return 0; }

bool TJObject::ToBool() { return true; }

uint8_t TJObject::ToChar() { return 0; }

bool TJObject::SameObject(TJObject* other) { return other == this; }

void TJObject::GetPropertyNames(std::vector<std::string>& list)
{
    std::vector<std::string> names;
    // Properties are the members that are not functions, plus the published names.
    m_Members.KeysByKind(names, 0, KindBit(vtFunction));
    list.insert(list.end(), names.begin(), names.end());
    const auto& published = PublishedNames();
    list.insert(list.end(), published.begin(), published.end());
}

void TJObject::GetPropertyKeys(std::vector<TJValue>& keys)
{
    std::vector<std::string> names;
    GetPropertyNames(names);
    keys.reserve(keys.size() + names.size());
    for (std::string& name : names)
        keys.push_back(TJValue::String(std::move(name)));
}

void TJObject::GetMethodNames(std::vector<std::string>& list)
{
    // Binding first lists methods that have not been looked up yet.
    BindAllMethods();
    std::vector<std::string> names;
    m_Members.KeysByKind(names, KindBit(vtFunction), 0);
    list.insert(list.end(), names.begin(), names.end());
    const auto& published = PublishedNames();
    list.insert(list.end(), published.begin(), published.end());
}

void TJObject::GetEventNames(std::vector<std::string>& list)
{
    if (m_Extras)
        list.insert(list.end(), m_Extras->EventNames.begin(), m_Extras->EventNames.end());
}

int32_t TJObject::GetLength() { return 0; }

void TJObject::GetItem(int32_t, TJValue& value) { value.SetUndefined(); }

// ---- Operations ----

void TJObject::RegisterMethod(std::string_view name, TJNativeHandler handler)
{
    auto* f = new TJFunctionImpl();
    // The object's list holds this reference until ForgetBoundMethods or PruneBoundMethods
    // releases it.
    f->AddRef(); // the object's own reference
    f->BindNative(name, handler, this);
    Extras().BoundMethods.push_back(f);
    TJValue v;
    v.SetFunction(f);
    m_Members.SetValue(name, v);
}

void TJObject::SetMemberDirect(std::string_view name, const TJValue& value) { m_Members.SetValue(name, value); }

void TJObject::RegisterEventName(std::string_view name)
{
    auto less = [](const std::string& a, std::string_view b) { return CollateKeys(a, b, true) < 0; };
    std::vector<std::string>& names = Extras().EventNames;
    auto it = std::lower_bound(names.begin(), names.end(), name, less);
    // Names stay sorted by CollateKeys, and a name comparing equal to one already present is not
    // added again.
    if (it != names.end() && CollateKeys(*it, name, true) == 0)
        return;
    names.insert(it, std::string(name));
}

void TJObject::BindMethodsNow(const TJMethodTable& table)
{
    // Unlike lazy binding, this overwrites any member already stored under a method's name.
    table.ForEach([this](const TJNativeMethod& method) { RegisterMethod(method.Name, method.Handler); });
}

void TJObject::ClearAllMembers()
{
    TJObjectRef hold(this, TJObjectRef::kRestore);
    // Without the table, cleared methods do not come back on lookup.
    m_LazyMethods = nullptr;
    m_Members.Clear();
    PruneBoundMethods();
}

void TJObject::ClearDataMembers()
{
    TJObjectRef hold(this, TJObjectRef::kRestore);
    m_Members.ClearByKind(0, KindBit(vtFunction));
}

void TJObject::ClearMembersByKind(TJValueTypeSet include, TJValueTypeSet exclude)
{
    TJObjectRef hold(this, TJObjectRef::kRestore);
    m_Members.ClearByKind(include, exclude);
}

void TJObject::GetKeyNames(std::vector<std::string>& list, TJValueTypeSet include, TJValueTypeSet exclude)
{
    std::vector<std::string> names;
    m_Members.KeysByKind(names, include, exclude);
    list.insert(list.end(), names.begin(), names.end());
    const auto& published = PublishedNames();
    list.insert(list.end(), published.begin(), published.end());
}

bool TJObject::HasEventHandler(std::string_view name)
{
    // Returns false without an engine, with the engine stopped, or for an empty name.
    if (!m_Engine || !m_Engine->IsRunning() || name.empty())
        return false;
    TJValue handler;
    return GetValue(name, handler, nullptr);
}

void TJObject::CallEvent(std::string_view prefix, std::string_view name, TJValue& result, TJValueList* args)
{
    result.SetUndefined();
    if (!m_Engine)
        return;
    TJValue handler;
    if (!prefix.empty()) {
        std::string variable(prefix);
        variable += name;
        // With a prefix the handler is the engine variable prefix+name; if it is absent, the
        // result stays undefined. Without a prefix a missing member raises a key error.
        if (!m_Engine->GetVariable(variable, handler))
            return;
    } else {
        GetMember(name, true, handler, nullptr);
    }
    TJObjectRef keep(this, TJObjectRef::kRestore); // the handler may drop this object's last holder
    try {
        m_Engine->CallValue(handler, args, result, this);
    } catch (const EJRuntimeError& e) {
        // While the engine runs, a handler's runtime error is reported and swallowed; once the
        // engine has stopped, it propagates.
        if (!m_Engine->IsRunning())
            throw;
        m_Engine->ReportEventError(e);
    }
}

TJObject* TJObject::MakeNameArray(const std::vector<std::string>& names)
{
    // With no engine, the built-in methods store a null array.
    if (!m_Engine)
        return nullptr;
    TJValueList items;
    for (const std::string& n : names)
        items.AddString(n);
    return m_Engine->NewArray(&items);
}

// ---- Built-in methods ----

void TJObject::M_hasKey(TJValueList* args, TJValue& result)
{
    TJValue name;
    result.SetBool(FirstArgument(args, name) && HasKey(ValueToString(name)));
}

void TJObject::M_removeKey(TJValueList* args, TJValue& result)
{
    TJValue name;
    result.SetBool(FirstArgument(args, name) && RemoveKey(ValueToString(name)));
}

void TJObject::M_toString(TJValueList* args, TJValue& result)
{
    TJValue arg;
    if (FirstArgument(args, arg))
        result.SetString(ToString(&arg));
    else
        result.SetString(ToString(nullptr));
}

void TJObject::M_getKeys(TJValueList*, TJValue& result)
{
    // Binds every method first so unused built-in methods are listed as keys too.
    BindAllMethods();
    std::vector<std::string> names;
    GetKeyNames(names, 0, 0);
    result.SetObject(MakeNameArray(names));
}

void TJObject::M_getProperties(TJValueList*, TJValue& result)
{
    std::vector<std::string> names;
    GetPropertyNames(names);
    result.SetObject(MakeNameArray(names));
}

void TJObject::M_getMethods(TJValueList*, TJValue& result)
{
    std::vector<std::string> names;
    GetMethodNames(names);
    result.SetObject(MakeNameArray(names));
}

void TJObject::M_valueOf(TJValueList*, TJValue& result) { ValueOf(result); }

void TJObject::M_getEvents(TJValueList*, TJValue& result)
{
    std::vector<std::string> names;
    GetEventNames(names);
    result.SetObject(MakeNameArray(names));
}

// ---- TJPrototypeObject ----

TJPrototypeObject::TJPrototypeObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("Prototype");
    AddTraits(kTraitPrototype);
    // s_Changes is bumped on every prototype construction, destruction and replacement change.
    ++s_Changes;
}

TJPrototypeObject::~TJPrototypeObject()
{
    SetReplacement(nullptr);
    ++s_Changes;
}

void TJPrototypeObject::GetPropertyNames(std::vector<std::string>& list) { GetKeyNames(list, 0, 0); }

void TJPrototypeObject::SetReplacement(TJObject* object)
{
    // The new replacement is linked and referenced before the old one is released, so setting the
    // same object again never drops its count to zero in between: the link count goes 1, 2, 1.
    if (object) {
        LinkFreeNotification(object);
        object->IncRef();
    }
    TJObject* old = m_Replacement;
    m_Replacement = object;
    ++s_Changes;
    if (old) {
        UnlinkFreeNotification(old);
        old->DecRef();
    }
}

void TJPrototypeObject::HandleFreed(TJNotify* freed)
{
    if (m_Replacement && static_cast<TJNotify*>(m_Replacement) == freed) {
        // The replacement is going away, so the pointer is cleared without DecRef. The base
        // handler then drops any member that names it.
        m_Replacement = nullptr;
        ++s_Changes;
    }
    TJObject::HandleFreed(freed);
}
