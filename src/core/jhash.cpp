// jhash.cpp - the counted value table.
#include "core/jhash.h"

#include "core/object.h"

TJHash::TJHash(uint32_t bucket_count, bool ignore_case)
    : THashTable<TJValue>(bucket_count, ignore_case), m_Notifier(this, &TJHash::ObjectFreed)
{
    // Items the base table frees pass through ReleaseValue with this table as the context, so the
    // destructor's Clear drops the count of every stored object.
    SetOnFreeItem([](void* context, TJValue& value) { static_cast<TJHash*>(context)->ReleaseValue(value); }, this);
}

TJHash::~TJHash() { Clear(); }

void TJHash::ReleaseValue(TJValue& value)
{
    if (TJObject* o = value.ObjectValue()) {
        // The value is emptied before the count drops, so if DecRef destroys the object, the table
        // no longer names it.
        value.SetUndefined();
        if (m_LinkObjects)
            m_Notifier.UnlinkFreeNotification(o);
        o->DecRef();
    }
}

void TJHash::ObjectFreed(TJNotify* freed)
{
    ForEachMutable([freed](TItem& item) {
        // Only the value goes: the key stays, mapped to vtUndefined, and no count is released
        // because the object is already ending.
        if (TJObject* o = item.Value.ObjectValue(); o && static_cast<TJNotify*>(o) == freed)
            item.Value.SetUndefined();
    });
}

bool TJHash::GetValue(std::string_view key, TJValue& value) const { return GetValue(MakeKey(key), value); }

bool TJHash::GetValue(const THashKey& key, TJValue& value) const
{
    if (const TJValue* v = Find(key)) {
        value = *v;
        return true;
    }
    value.SetUndefined();
    return false;
}

void TJHash::SetValue(const THashKey& key, const TJValue& value)
{
    if (TJObject* o = value.ObjectValue()) {
        if (m_LinkObjects)
            m_Notifier.LinkFreeNotification(o);
        o->IncRef();
    }
    Set(key, value);
}

void TJHash::StoreObjectAt(TJValue* slot, const TJValue& value)
{
    if (TJObject* o = value.ObjectValue()) {
        if (m_LinkObjects)
            m_Notifier.LinkFreeNotification(o);
        o->IncRef();
    }
    // The old value is moved out first, so when its release destroys an object, the slot already
    // holds the new value.
    TJValue old = std::move(*slot);
    *slot = value;
    ReleaseValue(old); // after the table has changed, as every release
}

void TJHash::ClearByKind(TJValueTypeSet include, TJValueTypeSet exclude)
{
    if (!include && !exclude) {
        Clear();
        return;
    }
    std::vector<std::string> doomed;
    KeysByKind(doomed, include, exclude);
    // Collecting the keys first keeps removals out of the walk over the table; walking them
    // backwards removes the last key first.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        Remove(*it);
}

void TJHash::KeysByKind(std::vector<std::string>& list, TJValueTypeSet include, TJValueTypeSet exclude) const
{
    list.clear();
    ForEach([&](const TItem& item) {
        if (KindSelected(item.Value.Kind(), include, exclude))
            list.push_back(item.Key);
    });
}
