// value_list.h - TJValueList, the ordered list of values behind argument lists, Array storage and temporaries.
//
// The list owns its values. Object items are linked to the list for free notification, and usually counted:
// Add with counted=true (and every other insertion) calls the object's IncRef, while Delete, SetItem and Clear
// always call DecRef on the object they drop. Adding uncounted is for producers that already counted the object
// (a script function's result, a caught thrown object): the later delete then releases that producer's count.
// When an object dies while the list still names it, those items become vtUndefined and the count is unchanged.
//
// Indexes outside 0..Count-1 raise EListIndexError, a platform error; callers that expose indexes to scripts
// turn it into EIndexError themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/notify.h"
#include "core/value.h"

class TJValueList
{
public:
    TJValueList();
    TJValueList(const TJValueList&) = delete;
    TJValueList& operator=(const TJValueList&) = delete;
    ~TJValueList();

    int32_t Count() const { return static_cast<int32_t>(m_Items.size()); }

    // Appends a copy; gives the new index.
    int32_t Add(const TJValue& value, bool counted = true)
    {
        if (value.IsObject())
            Hold(value, counted);
        if (m_Items.size() == m_Items.capacity())
            GrowByHalf();
        m_Items.push_back(value);
        return Count() - 1;
    }
    // Appends a value the caller gives up (a string moves without a count going up and down).
    int32_t AddMoved(TJValue&& value)
    {
        if (value.IsObject())
            Hold(value, true);
        if (m_Items.size() == m_Items.capacity())
            GrowByHalf();
        m_Items.push_back(std::move(value));
        return Count() - 1;
    }
    int32_t AddBool(bool value) { return Add(TJValue::Bool(value)); }
    int32_t AddInteger(int32_t value) { return Add(TJValue::Integer(value)); }
    int32_t AddDouble(double value) { return Add(TJValue::Double(value)); }
    int32_t AddString(std::string value) { return Add(TJValue::String(std::move(value))); }
    int32_t AddObject(TJObject* object, bool counted = true) { return Add(TJValue::Object(object), counted); }
    // Index may equal Count (appending).
    void Insert(int32_t index, const TJValue& value);

    // A copy of item index.
    void GetItem(int32_t index, TJValue& value) const;
    TJValue GetItem(int32_t index) const;
    // Read-only access without a copy; valid until the list next changes.
    const TJValue& operator[](int32_t index) const;
    void SetItem(int32_t index, const TJValue& value);
    // SetItem for an item still undefined (one SetCount has just added): nothing to release, so nothing to swap.
    // Appends count undefined values (nothing to hold), for SetNewItem to fill.
    void AppendUndefined(int32_t count)
    {
        for (; count > 0; --count)
            m_Items.emplace_back();
    }
    void SetNewItem(int32_t index, TJValue&& value)
    {
        CheckIndex(index);
        if (value.IsObject())
            Hold(value, true);
        m_Items[static_cast<size_t>(index)] = std::move(value);
    }
    // SetItem where no count changes (an item inside the list, neither it nor the value an object); false, and
    // nothing done, otherwise.
    bool SetPlainItem(int32_t index, const TJValue& value)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Items.size()) || value.IsObject())
            return false;
        TJValue& item = m_Items[static_cast<size_t>(index)];
        if (item.IsObject())
            return false;
        item = value;
        return true;
    }
    // Exchanges two items. Both stay in the list, so no count or link changes.
    void Swap(int32_t a, int32_t b);
    void Delete(int32_t index);
    void Clear();
    void SetCount(int32_t count);
    void AssignFrom(const TJValueList& other);
    // Removes item index and gives its value; the count the list held for an object passes to the caller, who
    // must release it (DecRef) or hand it on.
    TJValue Extract(int32_t index);

    // Stable merge sort; compare gives <0 when a belongs before b. Errors thrown by compare leave the items in a
    // partly sorted order but every item still in the list.
    using TCompare = std::function<int(const TJValue& a, const TJValue& b)>;
    void Sort(const TCompare& compare);

    const std::vector<TJValue>& Items() const { return m_Items; }

    // For a holder that is always emptied before its objects could be destroyed by force (the tables of running
    // calls, argument lists): objects are only counted, not linked, which saves two link updates per object.
    // Only while empty.
    void CountObjectsOnly() { m_LinkObjects = false; }

private:
    // Lists grow by half their size, not by doubling: a long array wastes at most a third of its storage, and a
    // growing one holds at most 2.5 times its items while it moves.
    void GrowByHalf() { m_Items.reserve(m_Items.size() + m_Items.size() / 2 + 4); }
    void CheckIndex(int32_t index) const;
    void Hold(const TJValue& value, bool counted);
    void Drop(TJValue& value);
    void ObjectFreed(TJNotify* freed);

    std::vector<TJValue> m_Items;
    TJNotifier<TJValueList> m_Notifier;
    bool m_LinkObjects = true;
};
