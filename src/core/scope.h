// scope.h - the symbol tables: the lexical chain through which names are found and assigned.
//
// A table holds the variables of one scope (a counted TJHash), optionally a scope object whose members count as
// variables of the scope (the this of a call, the object of a with statement, the Global object of a namespace),
// the local tables pushed on it (owned, newest first) and the temporaries of the statement running in it.
//
//   TJLocalSymbolTable      a call's or a with statement's scope, pushed on another table;
//   TJFunctionSymbolTable   the scope of one function declaration, found by its declaration node (so scoping is
//                           lexical); a name is looked up first in its newest pushed table, the running call;
//   TJGlobalSymbolTable     the scope of a namespace, where undeclared names are defined;
//   TJRootSymbolTable       one per engine: owns every function and namespace table.
//
// A table is linked to its scope object and to a parent it does not own for free notification, and forgets them
// when they are destroyed first. Pushed tables are owned by their parent and always die before it; they hold their
// scope object by a count instead, so it lives while they do (the engine pops every pushed table before its object
// factory destroys the objects that are left).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/jhash.h"
#include "core/notify.h"
#include "core/value.h"
#include "core/value_list.h"

class TJObject;
class TJFunctionSymbolTable;
class TJBaseEngine;
class TJClass;
class TJGlobalSymbolTable;
class TJStatement;

// How Assign defines a name that no scope holds.
enum TJDeclKind : uint8_t {
    dkGlobal = 0,   // in the nearest namespace table
    dkLocal = 1,    // in this table
    dkFunction = 2, // in the nearest function table, unless it holds the name already
};

// A global instance not made yet. A namespace start binds the name of every class registered with a global
// instance to a marker value (kind vtEvent, see PendingInstanceValue) instead of building the object; the first
// read of the name through a symbol table builds it (register flag, no arguments) and stores it in place. A class
// whose constructor fails without arguments has no global instance: its name then leaves the table. Writing the
// name first simply replaces the marker, and the instance is never built. So a namespace starts as fast with a
// hundred host classes as with ten, while scripts see every name bound from the start.
struct TJPendingInstance {
    const TJClass* Class;
    TJBaseEngine* Engine;
};
// The marker of a pending instance; the record must outlive every table that holds it (the engine keeps them
// until it clears its namespaces).
TJValue PendingInstanceValue(const TJPendingInstance* pending);
bool IsPendingInstance(const TJValue& value);
// Builds the instance a marker stands for and stores it under the key; false when its constructor raised a script
// error, the key then removed. A marker that is no longer there when the constructor returns is left alone.
bool ResolvePendingInstance(TJHash& table, const THashKey& key, const TJValue& marker);

// The variables of one call of a function prepared for slot access: the parameters and the names the body
// declares (var, for-in var, catch), each at a fixed index that the body's identifier nodes carry. A slot is bound
// once its name is: a parameter from the start, a declared name when its declaration first runs; an unbound slot is
// not a variable of the call, so its name falls through to the rest of the scope chain as if the call did not hold
// it. The call's table refers to its frame, so name lookups that come through the table (from nested functions,
// event handlers, the host) see the same variables.
struct TJSlotFrame {
    static constexpr int kMaxSlots = 64;
    TJValue* Values = nullptr;               // one per name, undefined at first; objects counted, not linked
    uint64_t Bound = 0;                      // bit i: slot i is bound
    const std::vector<THashKey>* Names = nullptr; // the name of each slot

    bool IsBound(int index) const { return (Bound >> index) & 1u; }
    // The bound slot of a name, or -1.
    int Find(const THashKey& key) const;
    // Binds a slot (if it was not) and stores the value.
    void Store(int index, const TJValue& value)
    {
        TJValue& slot = Values[index];
        if (!value.IsObject() && !slot.IsObject())
            slot = value; // no counts change
        else
            StoreObject(slot, value);
        Bound |= uint64_t{1} << index;
    }
    // Empties every slot, the last first, each out of its slot before its object is released.
    void Release();

private:
    static void StoreObject(TJValue& slot, const TJValue& value);
};

// The slots of the running calls: blocks of values that never move, handed out and taken back last-in first-out.
// Every value above the top is undefined.
class TJSlotStack
{
public:
    struct TMark {
        size_t Block;
        size_t Used;
    };
    TJSlotStack() = default;
    TJSlotStack(const TJSlotStack&) = delete;
    TJSlotStack& operator=(const TJSlotStack&) = delete;

    // Room for count undefined values (count <= TJSlotFrame::kMaxSlots); `mark` receives what Pop restores.
    TJValue* Push(size_t count, TMark& mark)
    {
        mark = TMark{m_Block, m_Used};
        if (m_Block < m_Blocks.size() && m_Used + count <= kBlockValues) {
            TJValue* values = m_Blocks[m_Block].get() + m_Used;
            m_Used += count;
            return values;
        }
        return PushInNextBlock(count);
    }
    // Gives back what the Push that gave `mark` took; its values must be undefined again.
    void Pop(const TMark& mark)
    {
        m_Block = mark.Block;
        m_Used = mark.Used;
    }

private:
    static constexpr size_t kBlockValues = 1024; // 16 KiB: the first block is all most programs touch
    TJValue* PushInNextBlock(size_t count);
    std::vector<std::unique_ptr<TJValue[]>> m_Blocks;
    size_t m_Block = 0; // the block in use (none while there are no blocks)
    size_t m_Used = 0;  // values taken in it
};

class TJLocalSymbolTable : public TJNotify
{
public:
    explicit TJLocalSymbolTable(TJLocalSymbolTable* parent = nullptr);
    ~TJLocalSymbolTable() override;

    // Replaces a variable of the scope chain; false when no scope holds the name. The key's hash is computed
    // once (variable tables are case-sensitive), so a caller may keep it with the name it looks up often.
    virtual bool SetVariable(TJLocalSymbolTable* requester, const THashKey& key, const TJValue& value);
    // Finds a name along the scope chain.
    virtual bool GetVariable(TJLocalSymbolTable* requester, const THashKey& key, TJValue& value);
    bool SetVariable(TJLocalSymbolTable* requester, std::string_view name, const TJValue& value)
    {
        return SetVariable(requester, THashKey(name, false), value);
    }
    bool GetVariable(TJLocalSymbolTable* requester, std::string_view name, TJValue& value)
    {
        return GetVariable(requester, THashKey(name, false), value);
    }
    // Frees the children, drops the scope object, releases the temporaries, removes every variable.
    virtual void Clear();
    // Copies every variable of other that this table does not hold.
    void ImportFrom(const TJLocalSymbolTable& other);
    // A new child table, now the newest, with the closure's variables and the scope object.
    TJLocalSymbolTable* PushLocal(const TJLocalSymbolTable* closure, TJObject* scope_object);
    // Destroys the newest child table.
    void PopLocal();

    bool GetVariableByName(std::string_view name, TJValue& value) { return GetVariable(this, name, value); }
    void Define(std::string_view name, const TJValue& value);
    void DefineInFunction(std::string_view name, const TJValue& value);
    void DefineGlobal(std::string_view name, const TJValue& value);
    void Assign(std::string_view name, const TJValue& value, TJDeclKind kind);

    TJFunctionSymbolTable* NearestFunctionTable();
    TJGlobalSymbolTable* NearestGlobalTable();
    TJObject* FindScopeObject() const;
    TJObject* ScopeObject() const { return m_ScopeObject; }
    void SetScopeObject(TJObject* object);

    TJLocalSymbolTable* Parent() const { return m_Parent; }
    // Sets a parent this table does not belong to; the two are linked so either may die first.
    void SetParent(TJLocalSymbolTable* parent);
    TJLocalSymbolTable* NewestChild() const { return m_Children.empty() ? nullptr : m_Children.back().get(); }
    size_t ChildCount() const { return m_Children.size(); }
    // Pushed on its parent (a call's or a with statement's table).
    bool IsPushed() const { return m_Pushed; }

    void AddTemporary(TJObject* object, bool counted);
    void ClearTemporaries() { m_Temporaries.Clear(); }
    const TJValueList& Temporaries() const { return m_Temporaries; }

    // The slot frame of the call this table stands for, or null. The frame must outlive the table's use as a call
    // table (ClearForReuse forgets it).
    void SetSlotFrame(TJSlotFrame* frame) { m_SlotFrame = frame; }

    TJHash& Variables() { return m_Variables; }
    const TJHash& Variables() const { return m_Variables; }

    virtual bool IsFunctionTable() const { return false; }
    virtual bool IsGlobalTable() const { return false; }

    // The table's own variables and scope object, without the parent.
    bool GetOwnVariable(const THashKey& key, TJValue& value);
    bool SetOwnVariable(const THashKey& key, const TJValue& value);

protected:
    void HandleFreed(TJNotify* freed) override;
    // What GetOwnVariable finds past the variables: a name of the scope object.
    bool GetOwnScopeVariable(const THashKey& key, TJValue& value);
    bool IsOwnChild(const TJLocalSymbolTable* table) const { return table && table->m_Parent == this && table->m_Pushed; }

private:
    // Clear, keeping the variable table's memory for the table's next use as a pushed child.
    void ClearForReuse();

    TJLocalSymbolTable* m_Parent = nullptr;
    bool m_ParentLinked = false;
    bool m_Pushed = false; // owned by the parent as a pushed child
    TJHash m_Variables{kVariableBuckets};
    TJObject* m_ScopeObject = nullptr;
    bool m_ScopeObjectLinked = false; // permanent objects are not linked
    // A pushed table holds its scope object by a count instead of a link (cheaper, and the object of a call lives
    // as long as the call); m_ScopeObjectWasHeld says whether anybody held it before, as TJObjectRef's kRestore ending does.
    bool m_ScopeObjectCounted = false;
    bool m_ScopeObjectWasHeld = false;
    void HoldScopeObject(TJObject* object);
    std::vector<std::unique_ptr<TJLocalSymbolTable>> m_Children; // newest last
    // Popped children kept for the next push: a call pushes and pops one table, and recursion many. A spare is
    // empty and linked to nothing.
    std::vector<std::unique_ptr<TJLocalSymbolTable>> m_Spares;
    TJValueList m_Temporaries;
    TJSlotFrame* m_SlotFrame = nullptr;
};

class TJFunctionSymbolTable : public TJLocalSymbolTable
{
public:
    using TJLocalSymbolTable::TJLocalSymbolTable;
    using TJLocalSymbolTable::GetVariable;
    using TJLocalSymbolTable::SetVariable;
    bool SetVariable(TJLocalSymbolTable* requester, const THashKey& key, const TJValue& value) override;
    bool GetVariable(TJLocalSymbolTable* requester, const THashKey& key, TJValue& value) override;
    bool IsFunctionTable() const override { return true; }
};

class TJGlobalSymbolTable : public TJFunctionSymbolTable
{
public:
    using TJFunctionSymbolTable::TJFunctionSymbolTable;
    bool IsGlobalTable() const override { return true; }
};

class TJRootSymbolTable : public TJGlobalSymbolTable
{
public:
    TJRootSymbolTable();
    ~TJRootSymbolTable() override;

    // The table of a declaration, made on first request with the enclosing declaration's table as parent.
    TJFunctionSymbolTable* FunctionTableFor(const void* node, const void* enclosing_node);
    // The table registered for a node, or null.
    TJFunctionSymbolTable* FindFunctionTable(const void* node) const;
    // A new namespace table under the root; an existing name keeps its first table.
    TJGlobalSymbolTable* CreateNamespace(std::string_view name, const void* node);
    // The namespace's table; ENameError "namespace not found: " + name when there is none.
    TJGlobalSymbolTable* FindNamespace(std::string_view name) const;
    bool HasNamespace(std::string_view name) const;

    void Clear() override;

private:
    std::unordered_map<const void*, std::unique_ptr<TJFunctionSymbolTable>> m_FunctionTables;
    THashTable<TJGlobalSymbolTable*> m_Namespaces{kFunctionTableBuckets, true};
};
