// member_table.h - the members of a script object: a shared shape and the object's own values.
//
// Most objects of a program come in a few layouts: every `{k: i, v: j}` literal, every object a constructor
// fills with `this.x` and `this.y`. A shape (TJShape) is one such layout, shared by all objects that have it: the
// keys in table order, each with its hash and the slot that holds its value. An object then keeps only a pointer to
// its shape and an array of values, one per key, in the order the keys were added. Adding a key moves the object to
// the shape that has the same keys plus that one: shapes form a tree from the empty shape, each child made once and
// found again by every object that adds the same key in the same state.
//
// What scripts see does not depend on this: the key order is the order of the case-sensitive member hash table
// (bucket by hash modulo kMemberBuckets, each bucket in collation order), which follows from the key set alone.
//
// A shape's stamp (Layout) is unique in the process and never reused, so a place found in one object, the stamp and
// the slot, is good for every object of that shape: the evaluator's member reads on many objects of one layout
// hit without a search. An object with very many keys (a dictionary built by a script) moves to a private hash
// table instead, where shapes would cost more than they save; it stays there until it is cleared.
//
// Values keep objects alive as every engine table does (see jhash.h): storing an object counts it and links its
// owner to it for free notification; replacing or removing the value releases it after the table has finished
// changing. The owner forwards the notification that a stored object is being destroyed (ObjectFreed).
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/jhash.h"

// One layout of member keys, shared and counted by the objects (and child shapes) that have it.
class TJShape
{
public:
    struct TKey {
        std::string Text;
        uint32_t Hash;
        uint32_t Slot; // where objects of this shape keep the key's value
    };

    // The empty shape of the calling thread (shapes are not shared between threads; neither are engines).
    static TJShape* Empty();

    void AddRef() { ++m_Refs; }
    void Release()
    {
        if (--m_Refs == 0)
            Destroy();
    }

    uint64_t Layout() const { return m_Layout; }
    uint32_t Count() const { return static_cast<uint32_t>(m_Keys.size()); }
    // The keys in table order.
    const std::vector<TKey>& Keys() const { return m_Keys; }
    // The key whose value is in that slot.
    const TKey& KeyOfSlot(uint32_t slot) const { return m_Keys[m_SlotKeys[slot]]; }
    // The slot of the key, or -1.
    int32_t SlotOf(const THashKey& key) const
    {
        if (!(m_Present & PresenceBit(key.Hash)))
            return -1;
        for (const TKey& k : m_Keys)
            if (Same(k, key.Hash, key.Text))
                return static_cast<int32_t>(k.Slot);
        return -1;
    }
    // The shape of these keys plus the new one (which must not be here), its slot the next free one. The caller
    // receives a reference.
    TJShape* With(const THashKey& key);

    // A shape a site of the program (an object literal) builds every time it runs, remembered for the site by
    // the calling thread: a few hundred sites at a time, each counting its shape while it is remembered. The site
    // checks that the shape is the one it remembered (by its stamp); another site at the same place may have
    // taken the entry, and a site may have been freed and its place reused.
    static TJShape* Remembered(const void* site)
    {
        const TSiteEntry& entry = tSites[SiteIndex(site)];
        return entry.Site == site ? entry.Shape : nullptr;
    }
    static void Remember(const void* site, TJShape* shape);
    // Lets every shape the calling thread remembers go (the thread's end does it).
    static void ForgetSites();

    static uint64_t PresenceBit(uint32_t hash) { return uint64_t(1) << (hash & 63); }
    // Whether a key is the text (names are short: a loop beats a library call).
    static bool Same(const TKey& key, uint32_t hash, std::string_view text)
    {
        if (key.Hash != hash || key.Text.size() != text.size())
            return false;
        for (size_t i = 0; i < text.size(); ++i)
            if (key.Text[i] != text[i])
                return false;
        return true;
    }

private:
    TJShape() = default;
    ~TJShape() = default;
    TJShape(const TJShape&) = delete;
    TJShape& operator=(const TJShape&) = delete;
    void Destroy();
    TJShape* FindChild(const THashKey& key) const;

    struct TSiteEntry {
        const void* Site;
        TJShape* Shape; // counted
    };
    static constexpr size_t kSiteEntries = 512;
    static size_t SiteIndex(const void* site)
    {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(site) >> 4) * 0x9E3779B1u >> 7) & (kSiteEntries - 1);
    }
    static thread_local constinit TSiteEntry tSites[kSiteEntries];
    void ForgetChild(TJShape* child);

    int32_t m_Refs = 1;
    uint64_t m_Layout = 0;
    uint64_t m_Present = 0;             // PresenceBit of every key
    TJShape* m_Parent = nullptr;        // counted; null for the empty shape
    std::vector<TKey> m_Keys;           // table order
    std::vector<uint32_t> m_SlotKeys;   // slot -> index in m_Keys
    std::vector<TJShape*> m_Children;   // not counted: a child leaves this list when it goes
    // The child FindChild found last, tried first: objects made one after another mostly add the same keys.
    mutable TJShape* m_LastChild = nullptr;
    // Beside the list once a shape has many children (objects used as maps of varied single keys, say).
    std::unique_ptr<std::unordered_multimap<uint32_t, TJShape*>> m_ChildIndex;
};

class TJMemberTable
{
public:
    // The owner links itself to the objects stored here and passes their end on to ObjectFreed.
    explicit TJMemberTable(TJNotify* owner) : m_Owner(owner), m_Shape(TJShape::Empty()) { m_Shape->AddRef(); }
    TJMemberTable(const TJMemberTable&) = delete;
    TJMemberTable& operator=(const TJMemberTable&) = delete;
    ~TJMemberTable();

    // Past this many keys an object keeps its members in a hash table of its own.
    static constexpr uint32_t kShapeLimit = 32;

    size_t Count() const { return m_Shape ? m_Shape->Count() : m_Dict->Count(); }
    // A stamp that changes whenever a key is added or removed. While the table has a shape, the stamp is the
    // shape's: a slot found under it holds the same key in every table of that stamp (SlotValue).
    uint64_t Layout() const { return m_Shape ? m_Shape->Layout() : m_Dict->Layout(); }
    bool IsShaped() const { return m_Shape != nullptr; }
    // The slot of a key in a shaped table, or -1 (always -1 in a private hash table).
    int32_t SlotOf(const THashKey& key) const { return m_Shape ? m_Shape->SlotOf(key) : -1; }
    // The shape of a shaped table.
    TJShape* Shape() const { return m_Shape; }
    // Gives an empty shaped table that shape at once, every value vtUndefined: the caller is about to store the
    // values slot by slot (StoreAt on SlotValue), while Layout stays the shape's.
    void StartShape(TJShape* shape);
    // The value in a slot of a shaped table (a slot a search gave under the current stamp).
    TJValue* SlotValue(uint32_t slot) { return m_Slots + slot; }

    THashKey MakeKey(std::string_view key) const { return THashKey(key, false); }
    bool HasKey(std::string_view key) const { return HasKey(MakeKey(key)); }
    bool HasKey(const THashKey& key) const { return m_Shape ? m_Shape->SlotOf(key) >= 0 : m_Dict->HasKey(key); }

    // The stored value, or null. The pointer stays valid until the table next changes.
    TJValue* Find(std::string_view key) { return Find(MakeKey(key)); }
    TJValue* Find(const THashKey& key)
    {
        if (!m_Shape)
            return m_Dict->Find(key);
        int32_t slot = m_Shape->SlotOf(key);
        return slot >= 0 ? m_Slots + slot : nullptr;
    }
    const TJValue* Find(std::string_view key) const { return const_cast<TJMemberTable*>(this)->Find(key); }
    const TJValue* Find(const THashKey& key) const { return const_cast<TJMemberTable*>(this)->Find(key); }
    // Find, trying first the place where the key was found before (in this or another table); gives the place.
    // In a shaped table the place is (kShapedPlace, slot).
    TJValue* FindNear(const THashKey& key, uint32_t& place, uint32_t& index);
    static constexpr uint32_t kShapedPlace = UINT32_MAX - 1;

    // A copy of the stored value, or vtUndefined and false.
    bool GetValue(std::string_view key, TJValue& value) const { return GetValue(MakeKey(key), value); }
    bool GetValue(const THashKey& key, TJValue& value) const;
    // Inserts or replaces.
    void SetValue(std::string_view key, const TJValue& value) { SetValue(MakeKey(key), value); }
    void SetValue(const THashKey& key, const TJValue& value);
    // SetValue for a value this table holds (a pointer Find gave, the layout unchanged since).
    void StoreAt(TJValue* slot, const TJValue& value)
    {
        if (!value.IsObject() && !slot->IsObject())
            *slot = value; // no counts change
        else
            StoreObjectAt(slot, value);
    }
    bool Remove(std::string_view key) { return Remove(MakeKey(key)); }
    bool Remove(const THashKey& key);
    // Removes every item, the last key first.
    void Clear();
    // As TJHash::ClearByKind and KeysByKind.
    void ClearByKind(TJValueTypeSet include, TJValueTypeSet exclude);
    void KeysByKind(std::vector<std::string>& list, TJValueTypeSet include, TJValueTypeSet exclude) const;
    // The keys in table order.
    std::vector<std::string> Keys() const;

    // A stored object is being destroyed: every value naming it becomes vtUndefined.
    void ObjectFreed(TJNotify* freed);

private:
    void Hold(const TJValue& value);
    void ReleaseValue(TJValue& value);
    void StoreObjectAt(TJValue* slot, const TJValue& value);
    // Keeps the keys the filter selects not (or all but the named one), in a shape built again; the removed
    // values are released after the table has changed, the last key first.
    template <class Drop>
    void RemoveWhere(Drop&& drop);
    void MoveToDictionary();
    static uint32_t CapacityFor(uint32_t count) { return count <= 2 ? 2 : std::bit_ceil(count); }
    static TJValue* AllocateSlots(uint32_t capacity);
    static void FreeSlots(TJValue* slots, uint32_t capacity);

    TJNotify* m_Owner;
    TJShape* m_Shape;          // counted; null once the members live in m_Dict
    union {
        TJValue* m_Slots = nullptr; // with a shape: CapacityFor(count) values, the first count of them live
        TJHash* m_Dict;
    };
};
