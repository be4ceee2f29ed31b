// object.h - TJObject, the base of every script object, and the host-class convention.
//
// Ownership and lifetime. An object is reference counted, but the count is held by the places that store it
// (member and variable tables, value lists, the scope's temporaries, the factory's prototype table), never by
// TJValue copies. A new object starts at count 0, owned only by the factory's object list (when it was made with
// the register flag); the first holder raises the count, and the object is destroyed the moment its count falls
// to 0. Objects that survive (cycles, objects nobody stored) are destroyed when the factory is cleared, whatever
// their count. Destruction first tells every linked holder (TJNotify), so each one replaces its references by
// vtUndefined before anything of the object is torn down; a function bound to the object loses its owner.
//
// Construction is two-phase, because virtual calls do not reach derived classes from a C++ constructor:
//   1. the C++ constructor (engine) sets fields and the script class name; the count is 1 so that links made
//      while the object is being built cannot destroy it;
//   2. FinishCreate (register flag, arguments) arms the class's method table and calls RegisterMembers, registers the object
//      with the factory (which fires the new-object callback), calls Construct with the script's constructor
//      arguments, and sets the count to 0. If any step throws, the object is destroyed and the error passes on.
// NewObject<T> and TJClass::Create do both phases.
//
// The host-class convention. A script class derives from TJObject (or another script class) and:
//   - has a constructor taking the engine, calling the base first and then SetScriptClassName;
//   - overrides Construct to read its constructor arguments;
//   - overrides MethodTable to give one constant TJMethodTable of its methods, chained to its base class's table
//     (or to none, when it leaves the built-in methods out); the methods are bound on first use;
//   - overrides RegisterMembers to store constant data members with SetMemberDirect;
//   - lists its script properties in a TJPropertyTable (properties.h), returned by PublishedProperties;
//   - overrides ToString, ToNumber, ToBool, ToChar and ValueOf where it has a primitive meaning, IsArrayClass,
//     GetLength and GetItem when it is array-like;
//   - overrides GetValue, SetValue, GetMember and SetMember only to add access paths, calling the base otherwise;
//   - has a row in its folder's class table (class_table.h): script name, ClassOf<T>(), and whether every
//     namespace gets a global instance of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_pool.h"
#include "core/jhash.h"
#include "core/member_table.h"
#include "core/notify.h"
#include "core/properties.h"
#include "core/value.h"

class TJBaseEngine;
class TJFunctionImpl;
class TJObjectFactory;
class TJValueList;

// What built-in class an object belongs to, for the tests of the value rules (IsStringLike, IsNumeric, ...).
enum TJObjectTrait : uint32_t {
    kTraitString = 1u << 0,
    kTraitStringBuffer = 1u << 1,
    kTraitStringLike = 1u << 2, // String and StringBuffer
    kTraitNumber = 1u << 3,
    kTraitRegExp = 1u << 4,
    kTraitActiveX = 1u << 5,
    kTraitDate = 1u << 6,
    kTraitComponentWrapper = 1u << 7,
    kTraitArray = 1u << 8,
    kTraitPrototype = 1u << 9,
    kTraitPlain = 1u << 10, // exactly TJObject: a script object of no host class
    kTraitDirectCalls = 1u << 11, // its class's method table allows direct calls (TJMethodTable::AllowsDirectCalls)
};

// A native method: handler (arguments, result) of the object it is bound to. The argument list may be null or
// shorter than expected; the handler leaves the result vtUndefined when it has nothing to give.
using TJNativeHandler = void (TJObject::*)(TJValueList* args, TJValue& result);

template <class C>
struct TJMethodEntry {
    const char* Name;
    void (C::*Handler)(TJValueList* args, TJValue& result);
};

// One native method of a class's table.
struct TJNativeMethod {
    std::string_view Name;
    TJNativeHandler Handler;
};

// A class's script methods: its own constant table, sorted once for the search, chained to the table of its base
// class, which is searched after it (a name the class lists again hides the base's). Objects bind a method the
// first time its name is looked up (see TJObject::MethodTable); every class, the base included, has exactly one
// such table, a static of the class:
//     const TJMethodTable* TJStringsObject::MethodTable() const
//     {
//         static const TJMethodTable table(kStringsMethods, TJObject::MethodTable());
//         return &table;
//     }
class TJMethodTable
{
public:
    // How call sites may reach the methods (see AllowsDirectCalls).
    enum TCalls : uint8_t { kBoundCalls, kDirectCalls };

    template <class C, size_t N>
    TJMethodTable(const TJMethodEntry<C> (&entries)[N], const TJMethodTable* base, TCalls calls = kBoundCalls)
        : m_Base(base), m_Mask(base ? base->m_Mask : 0), m_Calls(calls)
    {
        m_Methods.reserve(N);
        for (const TJMethodEntry<C>& entry : entries) {
            m_Methods.push_back(TJNativeMethod{entry.Name, static_cast<TJNativeHandler>(entry.Handler)});
            m_Mask |= MaskBit(entry.Name);
        }
        Sort();
    }
    TJMethodTable(const TJMethodTable&) = delete;
    TJMethodTable& operator=(const TJMethodTable&) = delete;

    // The method of that exact name, the class's own before its base's; null when there is none.
    const TJNativeMethod* Find(std::string_view name) const
    {
        return (m_Mask & MaskBit(name)) ? Search(name) : nullptr;
    }
    // Whether the evaluator may call a method of this table straight from a call site, without binding it, on an
    // object whose unbound methods come from this table while the name is neither a published property nor an
    // own member. A class says so when it answers dot reads of its method names the base way (published property,
    // own member, method of the table), and no class derived from it shares the table and answers otherwise.
    bool AllowsDirectCalls() const { return m_Calls == kDirectCalls; }
    // Every method once, as Find would give it.
    template <class F>
    void ForEach(F&& visit) const
    {
        for (const TJMethodTable* table = this; table; table = table->m_Base)
            for (const TJNativeMethod& method : table->m_Methods)
                if (table == this || Find(method.Name) == &method)
                    visit(method);
    }

private:
    // Most names looked up are not methods (members read through the prototype, say): a bit per name, from its
    // length and last character, turns most of them away before any search.
    static uint64_t MaskBit(std::string_view name)
    {
        unsigned last = name.empty() ? 0 : static_cast<unsigned char>(name.back());
        return uint64_t{1} << ((name.size() * 7 + last) & 63);
    }
    const TJNativeMethod* Search(std::string_view name) const;
    void Sort();
    std::vector<TJNativeMethod> m_Methods; // sorted by name
    const TJMethodTable* m_Base;
    uint64_t m_Mask; // MaskBit of every name of the chain
    TCalls m_Calls;
};

class TJObject : public TJNotify
{
public:
    explicit TJObject(TJBaseEngine* engine);
    ~TJObject() override;
    // Object records, of every class, come from the thread's block pool: scripts make and drop them in numbers.
    static void* operator new(size_t size) { return TJBlockPool::ThreadAllocate(size); }
    static void operator delete(void* block, size_t size) { TJBlockPool::ThreadFree(block, size); }

    // ---- Lifetime ----
    void FinishCreate(bool register_in_factory, TJValueList* args);
    int32_t IncRef() { return ++m_RefCount; }
    int32_t DecRef()
    {
        int32_t count = --m_RefCount;
        if (count <= 0)
            Destroy();
        return count;
    }
    int32_t RefCount() const { return m_RefCount; }
    // Lowers the count without destroying the object (undoing a count that only guarded an operation).
    void DropCountQuietly() { --m_RefCount; }
    // Destroys the object now, whatever its count (the factory's clear; the engine's own objects).
    void Destroy();
    bool IsDying() const { return m_Dying; }
    // An object of the engine's own that outlives every table and run (the Global object, say): holders that
    // only need to hear of its end may skip linking to it.
    void MarkPermanent() { m_Permanent = true; }
    bool IsPermanent() const { return m_Permanent; }

    TJBaseEngine* Engine() const { return m_Engine; }
    const std::string& ScriptClassName() const { return m_ClassName->Text; }
    void SetScriptClassName(std::string_view name) { m_ClassName = InternClassName(THashKey(name, false)); }
    // The same, with the name's case-sensitive hash already known.
    void SetScriptClassName(const THashKey& key) { m_ClassName = InternClassName(key); }
    // The class name as a key of the case-sensitive prototype table, its hash computed when the name was set.
    THashKey ClassNameKey() const { return THashKey::WithHash(m_ClassName->Text, m_ClassName->Hash); }
    // The same for every object of one script class name, different between names.
    const void* ClassIdentity() const { return m_ClassName; }
    bool HasTrait(uint32_t trait) const { return (m_Traits & trait) != 0; }
    bool IsPlain() const { return HasTrait(kTraitPlain); }

    // ---- The class's hooks ----
    virtual void Construct(TJValueList* args);
    // The class's script methods. They become members one by one, the first time their name is looked up (before
    // the prototype, exactly where a member bound at creation would be found); operations that list or remove
    // members bind all of them first, so scripts see the same members, in the same order, as if they had been
    // bound at creation. Clearing the members arms the table again.
    virtual const TJMethodTable* MethodTable() const;
    virtual void RegisterMembers();
    // Published property (any case), then own member (exact case), then the class's prototype.
    virtual bool GetValue(std::string_view name, TJValue& value, TJValueList* extra);
    // Published property, then an existing own member; false when neither applies.
    virtual bool SetValue(std::string_view name, const TJValue& value, TJValueList* extra);
    // What GetValue finds after the own members: the member of the class's prototype, the name already hashed.
    // The engine's reads of plain script objects use it directly.
    bool GetPrototypeValue(const THashKey& key, TJValue& value);
    virtual void ClearMembers();
    virtual bool HasKey(std::string_view name);
    // HasKey with the name already hashed for the case-sensitive member table. A class that answers HasKey its
    // own way is asked by name; one that keeps the base lookup overrides this to use the hash.
    virtual bool HasKeyHashed(const THashKey& key);
    virtual bool RemoveKey(std::string_view name);
    // GetValue, raising EKeyError (subscript) or ENameError (dot) with the name when nothing is found.
    virtual void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra);
    // A subscript by an integer key, answered without the key's text: true with the value GetMember would give
    // for the key's text; false (the default) sends the subscript the text way.
    virtual bool GetIndexed(int32_t /*index*/, TJValue& /*value*/) { return false; }
    // SetValue, or else a new (or replaced) member.
    virtual void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript);
    virtual std::string ToString(const TJValue* arg);
    virtual void ValueOf(TJValue& value);
    virtual double ToNumber();
    virtual bool ToBool();
    virtual uint8_t ToChar();
    virtual bool SameObject(TJObject* other);
    virtual void GetPropertyNames(std::vector<std::string>& list);
    // The names GetPropertyNames gives, in its order, each as a string value: what a for-in loop walks. The base
    // converts GetPropertyNames; a class that keeps its names as shared strings hands those out instead.
    virtual void GetPropertyKeys(std::vector<TJValue>& keys);
    virtual void GetMethodNames(std::vector<std::string>& list);
    virtual void GetEventNames(std::vector<std::string>& list);
    virtual bool IsArrayClass() const { return false; }
    virtual int32_t GetLength();
    virtual void GetItem(int32_t index, TJValue& value);
    // The class's published properties; the base class has none.
    virtual const TJPropertyTable* PublishedProperties() const;

    // ---- Operations for host classes and the engine ----
    // Binds a native method as a member now.
    void RegisterMethod(std::string_view name, TJNativeHandler handler);
    // Binds the method of the class's table named by the key, if it is not bound yet and nothing has taken its
    // name; gives its value. The engine's fast member reads call it before going to the prototype.
    bool BindTableMethod(const THashKey& key, TJValue& value);
    // Whether the class's table has a method of that name not bound yet (and nothing has taken the name).
    bool HasUnboundMethod(std::string_view name) const { return m_LazyMethods && FindLazyMethod(name); }
    // The class's table while some of its methods are not bound yet (those not among the members are still to
    // come from it); null once all are bound or the methods are gone.
    const TJMethodTable* LazyMethods() const { return m_LazyMethods; }
    void SetMemberDirect(std::string_view name, const TJValue& value);
    void RegisterEventName(std::string_view name);
    void ClearAllMembers();
    void ClearDataMembers();
    void ClearMembersByKind(TJValueTypeSet include, TJValueTypeSet exclude);
    // Appends the member names selected by kind, then the published names.
    void GetKeyNames(std::vector<std::string>& list, TJValueTypeSet include, TJValueTypeSet exclude);
    bool IsPublishedName(std::string_view name) const;
    const std::vector<std::string>& PublishedNames() const;
    bool HasEventHandler(std::string_view name);
    // Calls the handler prefix + name (a variable of the current scope) or, without a prefix, the member name,
    // with this object as this. Host code fires events through FireEvent (events.h), which looks first.
    void CallEvent(std::string_view prefix, std::string_view name, TJValue& result, TJValueList* args);

    TJMemberTable& Members() { return m_Members; }
    const TJMemberTable& Members() const { return m_Members; }

    // The factory whose object list holds this object, and the object's place in it (kept by the factory).
    TJObjectFactory* OwningFactory() const { return m_Factory; }
    size_t FactorySlot() const { return m_FactorySlot; }
    void SetFactorySlot(TJObjectFactory* factory, size_t slot)
    {
        m_Factory = factory;
        m_FactorySlot = static_cast<uint32_t>(slot);
    }

protected:
    // Members naming an object that is being destroyed let it go; a class that overrides this calls it.
    void HandleFreed(TJNotify* freed) override;
    void AddTraits(uint32_t traits) { m_Traits = static_cast<uint16_t>(m_Traits | traits); }
    // Binds every method of the class's table not bound yet.
    void BindAllMethods();
    // Binds the methods of a table now, as members that clearing removes for good (a class whose methods exist
    // only once it is constructed).
    void BindMethodsNow(const TJMethodTable& table);
    // A new Array of the names (null without an engine or an Array class).
    TJObject* MakeNameArray(const std::vector<std::string>& names);

public:
    // The built-in methods.
    void M_hasKey(TJValueList* args, TJValue& result);
    void M_removeKey(TJValueList* args, TJValue& result);
    void M_toString(TJValueList* args, TJValue& result);
    void M_getKeys(TJValueList* args, TJValue& result);
    void M_getProperties(TJValueList* args, TJValue& result);
    void M_getMethods(TJValueList* args, TJValue& result);
    void M_valueOf(TJValueList* args, TJValue& result);
    void M_getEvents(TJValueList* args, TJValue& result);

private:
    int32_t m_RefCount = 1;
    uint32_t m_FactorySlot = 0;
    uint16_t m_Traits = 0;
    bool m_Dying = false;
    bool m_Permanent = false;
    TJBaseEngine* m_Engine;
    // A class name with its case-sensitive hash, shared by every object of the class: names are few and kept for
    // the life of the process.
    struct TJClassName {
        std::string Text;
        uint32_t Hash;
    };
    static const TJClassName* InternClassName(const THashKey& key);
    static const TJClassName* ObjectClassName(); // the name every object starts with
    const TJClassName* m_ClassName;
    TJMemberTable m_Members{this};
    // What only some objects have, made on first need: most objects never bind a method or name an event.
    struct TExtras {
        std::vector<std::string> EventNames;         // sorted case-insensitively, no duplicates
        std::vector<TJFunctionImpl*> BoundMethods;   // counted: the methods RegisterMethod made for this object
    };
    std::unique_ptr<TExtras> m_Extras;
    TExtras& Extras()
    {
        if (!m_Extras)
            m_Extras = std::make_unique<TExtras>();
        return *m_Extras;
    }
    TJObjectFactory* m_Factory = nullptr;

    const TJMethodTable* m_LazyMethods = nullptr; // the class's table while some of it is not bound; null once all are
    const TJNativeMethod* FindLazyMethod(std::string_view name) const;
    bool BindLazyMethod(std::string_view name);

    void LeaveFactory();

    void ForgetBoundMethods();
    void PruneBoundMethods();
};

// The prototype of one script class name: an object whose members every object of that class reads when it has
// none of its own. A script may assign another object as the class's prototype; it is kept as the replacement.
class TJPrototypeObject : public TJObject
{
public:
    explicit TJPrototypeObject(TJBaseEngine* engine);
    ~TJPrototypeObject() override;

    const TJMethodTable* MethodTable() const override { return nullptr; }
    void GetPropertyNames(std::vector<std::string>& list) override;

    TJObject* Replacement() const { return m_Replacement; }
    // A count that moves whenever any class's prototype may have become another object (a prototype made or
    // destroyed, a replacement set or gone), for the evaluator's remembered prototype members.
    static uint64_t Changes() { return s_Changes; }
    // Counts and links the new replacement, then unlinks and releases the old one; null removes it.
    void SetReplacement(TJObject* object);

protected:
    void HandleFreed(TJNotify* freed) override;

private:
    TJObject* m_Replacement = nullptr;
    static inline thread_local uint64_t s_Changes = 0;
};

// ---- Script classes ----

// A host class as the factory knows it: it makes instances and answers the class-level questions.
class TJClass
{
public:
    virtual ~TJClass() = default;
    virtual TJObject* Create(TJBaseEngine* engine, bool register_in_factory, TJValueList* args) const = 0;
};

// Both construction phases of a T (whose constructor takes the engine).
template <class T>
T* NewObject(TJBaseEngine* engine, bool register_in_factory = true, TJValueList* args = nullptr)
{
    T* object = new T(engine);
    object->FinishCreate(register_in_factory, args);
    return object;
}

template <class T>
class TJClassOf final : public TJClass
{
public:
    TJObject* Create(TJBaseEngine* engine, bool register_in_factory, TJValueList* args) const override
    {
        return NewObject<T>(engine, register_in_factory, args);
    }
};

// The class descriptor of T, one per program.
template <class T>
const TJClass* ClassOf()
{
    static const TJClassOf<T> cls;
    return &cls;
}
