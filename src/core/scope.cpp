// scope.cpp - variable lookup and assignment along the scope chain.
#include "core/scope.h"

#include "core/errors.h"
#include "core/object.h"

// ---- TJLocalSymbolTable ----

TJLocalSymbolTable::TJLocalSymbolTable(TJLocalSymbolTable* parent) : m_Parent(parent) {}

// The qualified call runs this class's Clear, which pops children and releases the scope object,
// temporaries and variables; SetParent(nullptr) then drops any free-notification link to the
// parent.
TJLocalSymbolTable::~TJLocalSymbolTable()
{
    TJLocalSymbolTable::Clear();
    SetParent(nullptr);
}

// Clears a freed scope object or parent along with its linked flag, so SetScopeObject and
// SetParent never unlink an object that is gone.
void TJLocalSymbolTable::HandleFreed(TJNotify* freed)
{
    if (m_ScopeObject && static_cast<TJNotify*>(m_ScopeObject) == freed) {
        m_ScopeObject = nullptr;
        m_ScopeObjectLinked = false;
    }
    if (m_Parent && static_cast<TJNotify*>(m_Parent) == freed) {
        m_Parent = nullptr;
        m_ParentLinked = false;
    }
}

// The old parent is unlinked only if it was linked. A table given its parent here has
// m_ParentLinked set, so PopLocal never keeps it as a spare.
void TJLocalSymbolTable::SetParent(TJLocalSymbolTable* parent)
{
    if (m_ParentLinked && m_Parent)
        UnlinkFreeNotification(m_Parent);
    m_Parent = parent;
    m_ParentLinked = parent != nullptr;
    m_Pushed = false;
    if (parent)
        LinkFreeNotification(parent);
}

namespace {
// IsPendingInstance compares only this byte's address, so any address unlike real event codes
// serves as the tag.
char g_PendingInstanceTag; // the marker's code address: unique, never a function
} // namespace

// The const_cast only fits the pointer into the event data; ResolvePendingInstance reads it back
// as const.
TJValue PendingInstanceValue(const TJPendingInstance* pending)
{
    TJValue value;
    value.SetEvent(&g_PendingInstanceTag, const_cast<TJPendingInstance*>(pending));
    return value;
}

bool IsPendingInstance(const TJValue& value)
{
    return value.IsEvent() && value.EventCode() == &g_PendingInstanceTag;
}

// If construction raises EJRuntimeError, the name is removed and false returned. Otherwise the
// instance is stored only if the same marker still holds the slot; if the constructor stored
// something else there, that value stays and true is still returned.
bool ResolvePendingInstance(TJHash& table, const THashKey& key, const TJValue& marker)
{
    const auto* pending = static_cast<const TJPendingInstance*>(marker.EventData());
    TJObject* instance;
    try {
        instance = pending->Class->Create(pending->Engine, true, nullptr);
    } catch (const EJRuntimeError&) {
        table.Remove(key);
        return false;
    }
    // The constructor may have changed the table: the marker is looked up again.
    TJValue* slot = table.Find(key);
    if (slot && IsPendingInstance(*slot) && slot->EventData() == marker.EventData())
        table.StoreAt(slot, TJValue::Object(instance));
    return true;
}

// ---- TJSlotFrame ----

int TJSlotFrame::Find(const THashKey& key) const
{
    // The scan stops at the first name equal in hash and exact text; a name that is present but
    // unbound gives -1, so callers fall back to the variables table.
    const std::vector<THashKey>& names = *Names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].Hash == key.Hash && names[i].Text == key.Text)
            return IsBound(static_cast<int>(i)) ? static_cast<int>(i) : -1;
    return -1;
}

// The new object is counted before the old one is released, so storing the object a slot already
// holds never lets its count reach zero in between; old is made undefined before DecRef so it no
// longer refers to the object.
void TJSlotFrame::StoreObject(TJValue& slot, const TJValue& value)
{
    if (TJObject* o = value.ObjectValue())
        o->IncRef();
    TJValue old = value;
    old.Swap(slot);
    if (TJObject* o = old.ObjectValue()) {
        old.SetUndefined();
        o->DecRef();
    }
}

// Moves each value out, last slot first, dropping object counts; Bound = 0 leaves every slot
// unbound.
void TJSlotFrame::Release()
{
    for (size_t i = Names->size(); i > 0; --i) {
        TJValue old = std::move(Values[i - 1]);
        if (TJObject* o = old.ObjectValue()) {
            old.SetUndefined();
            o->DecRef();
        }
    }
    Bound = 0;
}

// Blocks are kept after use: if block next already exists it is reused, and a new one is allocated
// only when next equals the block count.
TJValue* TJSlotStack::PushInNextBlock(size_t count)
{
    // The block in use is full (or there is none yet): the next one, made on first need.
    size_t next = m_Blocks.empty() ? 0 : m_Block + 1;
    if (next == m_Blocks.size())
        m_Blocks.push_back(std::make_unique<TJValue[]>(kBlockValues));
    m_Block = next;
    m_Used = count;
    return m_Blocks[m_Block].get();
}

// The lookup order is the slot frame, then the variables table, then the scope object.
bool TJLocalSymbolTable::GetOwnVariable(const THashKey& key, TJValue& value)
{
    if (m_SlotFrame) [[unlikely]] {
        if (int index = m_SlotFrame->Find(key); index >= 0) {
            value = m_SlotFrame->Values[index];
            return true;
        }
    }
    if (const TJValue* v = m_Variables.Find(key)) {
        if (IsPendingInstance(*v)) [[unlikely]] {
            // The marker is copied because resolving may rewrite the table, and v is looked up
            // again because the old pointer may be stale; a failed construction or a missing entry
            // falls through to the scope object.
            TJValue marker = *v;
            if (!ResolvePendingInstance(m_Variables, key, marker) || !(v = m_Variables.Find(key)))
                return GetOwnScopeVariable(key, value);
        }
        value = *v;
        return true;
    }
    return GetOwnScopeVariable(key, value);
}

// An object with kTraitActiveX is asked directly and a raised error counts as absent; other
// objects are read only if HasKeyHashed finds the key.
bool TJLocalSymbolTable::GetOwnScopeVariable(const THashKey& key, TJValue& value)
{
    std::string_view name = key.Text;
    if (TJObject* scope = m_ScopeObject) {
        if (scope->HasTrait(kTraitActiveX)) {
            // An automation object answers names its server knows; a failed lookup means "not here".
            try {
                scope->GetMember(name, false, value, nullptr);
                return true;
            } catch (const EJRuntimeError&) {
                value.SetUndefined();
                return false;
            }
        }
        if (scope->HasKeyHashed(key)) {
            scope->GetMember(name, false, value, nullptr);
            return true;
        }
    }
    return false;
}

// Only names that already exist are written; false lets SetVariable go on to the parent and lets
// Assign define the name. Objects with kTraitActiveX get no direct path here: they are written
// only if HasKeyHashed finds the key.
bool TJLocalSymbolTable::SetOwnVariable(const THashKey& key, const TJValue& value)
{
    std::string_view name = key.Text;
    if (m_SlotFrame) [[unlikely]] {
        if (int index = m_SlotFrame->Find(key); index >= 0) {
            m_SlotFrame->Store(index, value);
            return true;
        }
    }
    if (m_Variables.HasKey(key)) {
        m_Variables.SetValue(key, value);
        return true;
    }
    if (m_ScopeObject && m_ScopeObject->HasKeyHashed(key)) {
        m_ScopeObject->SetMember(name, value, nullptr, false);
        return true;
    }
    return false;
}

// Walks the chain recursively, each table passing itself as the requester; a miss at the top
// leaves value undefined.
bool TJLocalSymbolTable::GetVariable(TJLocalSymbolTable*, const THashKey& key, TJValue& value)
{
    if (GetOwnVariable(key, value))
        return true;
    if (m_Parent)
        return m_Parent->GetVariable(this, key, value);
    value.SetUndefined();
    return false;
}

// Returns false when no table on the chain holds the name; nothing is defined here.
bool TJLocalSymbolTable::SetVariable(TJLocalSymbolTable*, const THashKey& key, const TJValue& value)
{
    if (SetOwnVariable(key, value))
        return true;
    return m_Parent && m_Parent->SetVariable(this, key, value);
}

// Children are popped first, each releasing what it holds; the slot frame is only detached, and
// Clear does not call its Release.
void TJLocalSymbolTable::Clear()
{
    while (!m_Children.empty())
        PopLocal();
    m_Spares.clear();
    SetScopeObject(nullptr);
    m_Temporaries.Clear();
    m_Variables.Clear();
    m_SlotFrame = nullptr;
}

// Names already present here are skipped, so this table's values win, then the bound slots, then
// the table's entries; keys are rebuilt with this table's case rule.
void TJLocalSymbolTable::ImportFrom(const TJLocalSymbolTable& other)
{
    if (&other == this)
        return;
    // A call's slots shadow its table, so they come first.
    if (const TJSlotFrame* frame = other.m_SlotFrame) {
        for (size_t i = 0; i < frame->Names->size(); ++i) {
            if (!frame->IsBound(static_cast<int>(i)))
                continue;
            THashKey key((*frame->Names)[i].Text, m_Variables.IgnoreCase());
            if (!m_Variables.HasKey(key))
                m_Variables.SetValue(key, frame->Values[i]);
        }
    }
    other.m_Variables.ForEach([this](const TJHash::TItem& item) {
        THashKey key(item.Key, m_Variables.IgnoreCase());
        if (!m_Variables.HasKey(key))
            m_Variables.SetValue(key, item.Value);
    });
}

// Unlike Clear, keeps the spares and the variables table's storage for the table's next use.
void TJLocalSymbolTable::ClearForReuse()
{
    while (!m_Children.empty())
        PopLocal();
    SetScopeObject(nullptr);
    m_Temporaries.Clear();
    m_Variables.ClearKeepingStorage();
    m_SlotFrame = nullptr;
}

namespace {
// Gives back the count a pushed table held its scope object by: an object nobody held before the push (a new
// object under construction, say) loses the count without being destroyed, as TJObjectRef's kRestore ending does.
void ReleaseScopeObject(TJObject* object, bool was_held)
{
    // A new object at count 0 is raised to 1 by the push; at the pop, with was_held false and
    // count 1, it loses the count without being destroyed, while a count of 2 takes an ordinary
    // DecRef.
    if (was_held || object->RefCount() > 1)
        object->DecRef();
    else
        object->DropCountQuietly();
}
} // namespace

// On this path the scope object is counted but never linked, so m_ScopeObjectLinked stays false
// and PopLocal can take its fast path; a spare already has this table as its unlinked parent.
TJLocalSymbolTable* TJLocalSymbolTable::PushLocal(const TJLocalSymbolTable* closure, TJObject* scope_object)
{
    // The usual call: a spare table (empty, linked to nothing) and no closure.
    if (!m_Spares.empty() && !closure) {
        TJLocalSymbolTable* table = m_Spares.back().get();
        m_Children.push_back(std::move(m_Spares.back()));
        m_Spares.pop_back();
        table->m_Pushed = true;
        if (scope_object && !scope_object->IsPermanent()) {
            table->m_ScopeObjectWasHeld = scope_object->RefCount() > 0;
            scope_object->IncRef();
            table->m_ScopeObjectCounted = true;
        }
        table->m_ScopeObject = scope_object; // a permanent object needs neither count nor link
        return table;
    }
    // A closure, or an empty spares list, takes this path: the closure's variables are imported
    // and HoldScopeObject counts the scope object.
    std::unique_ptr<TJLocalSymbolTable> child;
    if (!m_Spares.empty()) {
        child = std::move(m_Spares.back());
        m_Spares.pop_back();
    } else {
        child = std::make_unique<TJLocalSymbolTable>(this);
        // A pushed table is popped (and emptied) before anything it holds can be destroyed by force.
        child->m_Variables.CountObjectsOnly();
        child->m_Temporaries.CountObjectsOnly();
    }
    child->m_Pushed = true;
    TJLocalSymbolTable* table = child.get();
    m_Children.push_back(std::move(child));
    if (closure)
        table->ImportFrom(*closure);
    table->HoldScopeObject(scope_object);
    return table;
}

// SetScopeObject(nullptr) first releases and unlinks any earlier object; the new one is then
// stored directly, so it is held by its count and not by a link.
void TJLocalSymbolTable::HoldScopeObject(TJObject* object)
{
    if (!object || object->IsPermanent()) {
        SetScopeObject(object);
        return;
    }
    SetScopeObject(nullptr);
    m_ScopeObjectWasHeld = object->RefCount() > 0;
    object->IncRef();
    m_ScopeObject = object;
    m_ScopeObjectCounted = true;
}

void TJLocalSymbolTable::PopLocal()
{
    if (m_Children.empty())
        return;
    // A popped table is destroyed instead of kept once 64 spares are stored.
    constexpr size_t kMaxSpares = 64;
    // The usual call's table holds nothing to release: back to the spares as it is.
    if (TJLocalSymbolTable* last = m_Children.back().get();
        last->m_Children.empty() && last->m_Variables.Count() == 0 && last->m_Temporaries.Count() == 0 &&
        !last->m_ScopeObjectLinked && last->LinkCount() == 0 && m_Spares.size() < kMaxSpares &&
        last->m_Parent == this && !last->m_ParentLinked) {
        // The `this` it counted is released last, when the table is a spare again: its end may run code.
        TJObject* counted = last->m_ScopeObjectCounted ? last->m_ScopeObject : nullptr;
        bool was_held = last->m_ScopeObjectWasHeld;
        last->m_ScopeObject = nullptr;
        last->m_ScopeObjectCounted = false;
        last->m_SlotFrame = nullptr;
        m_Spares.push_back(std::move(m_Children.back()));
        m_Children.pop_back();
        if (counted)
            ReleaseScopeObject(counted, was_held);
        return;
    }
    // Out of the list first: releasing the child's variables may run code that looks at this table.
    std::unique_ptr<TJLocalSymbolTable> child = std::move(m_Children.back());
    m_Children.pop_back();
    // Emptied in the order destruction would empty it; kept when nothing else is linked to it.
    child->ClearForReuse();
    // Only a table still parented to this one without a link, and with no links to it, is kept;
    // any other is destroyed, and its destructor runs Clear.
    if (m_Spares.size() < kMaxSpares && child->LinkCount() == 0 && child->m_Parent == this && !child->m_ParentLinked)
        m_Spares.push_back(std::move(child));
    else
        child.reset();
}

// Always writes this table's own variables, replacing any value of that name and ignoring the slot
// frame and the parents.
void TJLocalSymbolTable::Define(std::string_view name, const TJValue& value) { m_Variables.SetValue(name, value); }

// If the function table (or this one) already has the name, its value is kept unchanged.
void TJLocalSymbolTable::DefineInFunction(std::string_view name, const TJValue& value)
{
    TJLocalSymbolTable* table = NearestFunctionTable();
    if (!table)
        table = this;
    THashKey key = table->m_Variables.MakeKey(name);
    if (!table->m_Variables.HasKey(key))
        table->m_Variables.SetValue(key, value);
}

// Unlike DefineInFunction, this overwrites an existing global of the same name.
void TJLocalSymbolTable::DefineGlobal(std::string_view name, const TJValue& value)
{
    TJLocalSymbolTable* table = NearestGlobalTable();
    (table ? table : this)->Define(name, value);
}

// A variable of that name anywhere on the chain is updated first; kind matters only when none
// exists. With x defined in the parent and kind dkLocal, the parent's x changes and nothing local
// is made. Kinds other than dkLocal and dkFunction define a global.
void TJLocalSymbolTable::Assign(std::string_view name, const TJValue& value, TJDeclKind kind)
{
    if (SetVariable(this, name, value))
        return;
    switch (kind) {
    case dkLocal:
        Define(name, value);
        break;
    case dkFunction:
        DefineInFunction(name, value);
        break;
    default:
        DefineGlobal(name, value);
        break;
    }
}

// The first table at or above this one that is a function table, or null.
TJFunctionSymbolTable* TJLocalSymbolTable::NearestFunctionTable()
{
    for (TJLocalSymbolTable* t = this; t; t = t->m_Parent)
        if (t->IsFunctionTable())
            return static_cast<TJFunctionSymbolTable*>(t);
    return nullptr;
}

// The first table at or above this one that is a global table, or null.
TJGlobalSymbolTable* TJLocalSymbolTable::NearestGlobalTable()
{
    for (TJLocalSymbolTable* t = this; t; t = t->m_Parent)
        if (t->IsGlobalTable())
            return static_cast<TJGlobalSymbolTable*>(t);
    return nullptr;
}

// The scope object of the nearest table that has one, or null.
TJObject* TJLocalSymbolTable::FindScopeObject() const
{
    for (const TJLocalSymbolTable* t = this; t; t = t->m_Parent)
        if (t->m_ScopeObject)
            return t->m_ScopeObject;
    return nullptr;
}

// Setting the current object again does nothing, so a counted object is never released by mistake.
// The new object is linked before the old one is unlinked; this never counts the new object, which
// only HoldScopeObject and PushLocal do.
void TJLocalSymbolTable::SetScopeObject(TJObject* object)
{
    if (object == m_ScopeObject)
        return;
    if (m_ScopeObjectCounted) {
        TJObject* old = m_ScopeObject;
        m_ScopeObject = nullptr;
        m_ScopeObjectCounted = false;
        ReleaseScopeObject(old, m_ScopeObjectWasHeld);
    }
    // Every call of a function called without an object has the Global object as its scope object; it outlives
    // the tables, so it needs no link.
    bool link = object && !object->IsPermanent();
    if (link)
        LinkFreeNotification(object);
    if (m_ScopeObject && m_ScopeObjectLinked)
        UnlinkFreeNotification(m_ScopeObject);
    m_ScopeObject = object;
    m_ScopeObjectLinked = link;
}

// Null is ignored; counted is passed on to the temporaries table, which is emptied when this table
// is cleared or popped.
void TJLocalSymbolTable::AddTemporary(TJObject* object, bool counted)
{
    if (object)
        m_Temporaries.AddObject(object, counted);
}

// ---- TJFunctionSymbolTable ----

bool TJFunctionSymbolTable::GetVariable(TJLocalSymbolTable* requester, const THashKey& key, TJValue& value)
{
    // The running call of this function first. Its own chain leads back here, so only its own scope is asked.
    if (!IsOwnChild(requester)) {
        // A call parented elsewhere is searched along its whole chain, then this table's chain; a
        // call parented here is asked only for its own variables.
        TJLocalSymbolTable* call = NewestChild();
        if (call) {
            if (call->Parent() != this)
                return call->GetVariable(this, key, value) || TJLocalSymbolTable::GetVariable(requester, key, value);
            if (call->GetOwnVariable(key, value))
                return true;
        }
    }
    return TJLocalSymbolTable::GetVariable(requester, key, value);
}

bool TJFunctionSymbolTable::SetVariable(TJLocalSymbolTable* requester, const THashKey& key, const TJValue& value)
{
    // The newest call's own variables take the write before this table's chain, as in GetVariable.
    if (!IsOwnChild(requester)) {
        TJLocalSymbolTable* call = NewestChild();
        if (call) {
            if (call->Parent() != this)
                return call->SetVariable(this, key, value) || TJLocalSymbolTable::SetVariable(requester, key, value);
            if (call->SetOwnVariable(key, value))
                return true;
        }
    }
    return TJLocalSymbolTable::SetVariable(requester, key, value);
}

// ---- TJRootSymbolTable ----

TJRootSymbolTable::TJRootSymbolTable() : TJGlobalSymbolTable(nullptr) {}

// This class's Clear also drops the namespaces and the function tables.
TJRootSymbolTable::~TJRootSymbolTable() { TJRootSymbolTable::Clear(); }

// Function tables are keyed by the address of their syntax node.
TJFunctionSymbolTable* TJRootSymbolTable::FindFunctionTable(const void* node) const
{
    auto it = m_FunctionTables.find(node);
    return it == m_FunctionTables.end() ? nullptr : it->second.get();
}

// One table per node, made on first request; it gets a parent only if the enclosing node's table
// already exists, so an inner function asked for before its outer one stays without a parent.
TJFunctionSymbolTable* TJRootSymbolTable::FunctionTableFor(const void* node, const void* enclosing_node)
{
    if (TJFunctionSymbolTable* table = FindFunctionTable(node))
        return table;
    auto table = std::make_unique<TJFunctionSymbolTable>(nullptr);
    if (TJFunctionSymbolTable* parent = FindFunctionTable(enclosing_node))
        table->SetParent(parent);
    TJFunctionSymbolTable* result = table.get();
    m_FunctionTables.emplace(node, std::move(table));
    return result;
}

// A node's existing global table is reused; otherwise a new global table, parented to the root, is
// stored under the node. A name stays mapped to the first table registered under it.
TJGlobalSymbolTable* TJRootSymbolTable::CreateNamespace(std::string_view name, const void* node)
{
    TJGlobalSymbolTable* table = nullptr;
    if (TJFunctionSymbolTable* existing = FindFunctionTable(node); existing && existing->IsGlobalTable()) {
        table = static_cast<TJGlobalSymbolTable*>(existing); // the same namespace node started again
    } else {
        auto made = std::make_unique<TJGlobalSymbolTable>(nullptr);
        made->SetParent(this);
        table = made.get();
        m_FunctionTables[node] = std::move(made);
    }
    if (!m_Namespaces.HasKey(name))
        m_Namespaces.Set(name, table);
    return table;
}

// An unknown name raises kNameError; HasNamespace tests without raising.
TJGlobalSymbolTable* TJRootSymbolTable::FindNamespace(std::string_view name) const
{
    TJGlobalSymbolTable* const* table = m_Namespaces.Find(name);
    if (!table)
        RaiseScriptError(ErrorKind::kNameError, "namespace not found: " + std::string(name));
    return *table;
}

bool TJRootSymbolTable::HasNamespace(std::string_view name) const { return m_Namespaces.HasKey(name); }

// The function tables are moved out first, so m_FunctionTables is already empty while those tables
// are destroyed.
void TJRootSymbolTable::Clear()
{
    TJGlobalSymbolTable::Clear();
    m_Namespaces.Clear();
    auto tables = std::move(m_FunctionTables);
    m_FunctionTables.clear();
    tables.clear();
}
