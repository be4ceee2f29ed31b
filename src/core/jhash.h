// jhash.h - TJHash, the table of values under object members and scope variables.
//
// A TJHash is a THashTable of TJValue records that also keeps objects alive: storing a vtObject value links the
// table to the object for free notification and counts the object (IncRef); replacing or removing the value
// unlinks it and releases the count (DecRef), which may destroy the object. The new object is counted before the
// old one is released, so storing an object under the key that already holds it keeps it alive. When an object
// is destroyed while the table still names it (the factory destroys survivors whatever their count), every entry
// that refers to it becomes vtUndefined; the keys stay.
#pragma once

#include "core/hash_table.h"
#include "core/notify.h"
#include "core/value.h"

class TJHash : public THashTable<TJValue>
{
public:
    explicit TJHash(uint32_t bucket_count, bool ignore_case = false);
    ~TJHash();

    // A copy of the stored value, or vtUndefined and false.
    bool GetValue(std::string_view key, TJValue& value) const;
    bool GetValue(const THashKey& key, TJValue& value) const;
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

    // Removes items by kind: both sets empty removes everything; a non-empty include removes the kinds in it;
    // otherwise every kind not in exclude goes. Keys are visited from the last to the first.
    void ClearByKind(TJValueTypeSet include, TJValueTypeSet exclude);
    // Appends to list the keys, in key order, whose kind is in include (when not empty) or not in exclude.
    void KeysByKind(std::vector<std::string>& list, TJValueTypeSet include, TJValueTypeSet exclude) const;

    TJNotify& Notifier() { return m_Notifier; }

    // For a holder that is always emptied before its objects could be destroyed by force (the tables of running
    // calls, argument lists): objects are only counted, not linked, which saves two link updates per object.
    // Only while empty.
    void CountObjectsOnly() { m_LinkObjects = false; }

private:
    void ObjectFreed(TJNotify* freed);
    void ReleaseValue(TJValue& value);
    void StoreObjectAt(TJValue* slot, const TJValue& value);

    TJNotifier<TJHash> m_Notifier;
    bool m_LinkObjects = true;
};

// Whether a value's kind passes an include/exclude filter.
inline bool KindSelected(TJValueType kind, TJValueTypeSet include, TJValueTypeSet exclude)
{
    return include ? (include & KindBit(kind)) != 0 : (exclude & KindBit(kind)) == 0;
}
