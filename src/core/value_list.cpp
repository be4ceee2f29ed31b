// value_list.cpp - the owned value list.
#include "core/value_list.h"

#include "core/errors.h"
#include "core/object.h"

// The notifier is tied to this list and to ObjectFreed, which it calls back when an object linked
// through it dies.
TJValueList::TJValueList() : m_Notifier(this, &TJValueList::ObjectFreed) {}

// Clear drops every item, so each object the list still counts gets its DecRef and its link undone
// before the members go.
TJValueList::~TJValueList() { Clear(); }

void TJValueList::CheckIndex(int32_t index) const
{
    if (index < 0 || index >= Count())
        throw EListIndexError(index);
}

// Links the object unless CountObjectsOnly was called, and raises its count only when counted is
// true; with false the list takes over a count the producer already raised. Non-object values need
// nothing.
void TJValueList::Hold(const TJValue& value, bool counted)
{
    if (TJObject* o = value.ObjectValue()) {
        if (m_LinkObjects)
            m_Notifier.LinkFreeNotification(o);
        if (counted)
            o->IncRef();
    }
}

// Undoes Hold for an object item: the value is made undefined first, so it no longer names the
// object when DecRef may free it; then the link is cut and the count lowered. Non-object values
// are left as they are.
void TJValueList::Drop(TJValue& value)
{
    if (TJObject* o = value.ObjectValue()) {
        value.SetUndefined();
        if (m_LinkObjects)
            m_Notifier.UnlinkFreeNotification(o);
        o->DecRef();
    }
}

// Every item naming the dying object, duplicates included, becomes undefined with no DecRef, since
// the object is already going.
void TJValueList::ObjectFreed(TJNotify* freed)
{
    for (TJValue& v : m_Items)
        if (TJObject* o = v.ObjectValue(); o && static_cast<TJNotify*>(o) == freed)
            v.SetUndefined();
}

void TJValueList::Insert(int32_t index, const TJValue& value)
{
    // Unlike CheckIndex, Count itself is accepted: inserting at 3 into a three-item list appends.
    if (index < 0 || index > Count())
        throw EListIndexError(index);
    Hold(value, true);
    if (m_Items.size() == m_Items.capacity())
        GrowByHalf();
    m_Items.insert(m_Items.begin() + index, value);
}

void TJValueList::GetItem(int32_t index, TJValue& value) const
{
    CheckIndex(index);
    value = m_Items[static_cast<size_t>(index)];
}

TJValue TJValueList::GetItem(int32_t index) const
{
    CheckIndex(index);
    return m_Items[static_cast<size_t>(index)];
}

const TJValue& TJValueList::operator[](int32_t index) const
{
    CheckIndex(index);
    return m_Items[static_cast<size_t>(index)];
}

void TJValueList::SetItem(int32_t index, const TJValue& value)
{
    CheckIndex(index);
    // The new value is held before the old one is dropped: when the slot already names the same
    // object, its count rises before it falls and never touches zero in between.
    Hold(value, true);
    // The copy is swapped into the slot, leaving the previous item in old for Drop.
    TJValue old = value;
    old.Swap(m_Items[static_cast<size_t>(index)]);
    Drop(old);
}

void TJValueList::Swap(int32_t a, int32_t b)
{
    CheckIndex(a);
    CheckIndex(b);
    m_Items[static_cast<size_t>(a)].Swap(m_Items[static_cast<size_t>(b)]);
}

void TJValueList::Delete(int32_t index)
{
    CheckIndex(index);
    // Moved out before the erase, so Drop runs only once the item is gone from the list.
    TJValue old = std::move(m_Items[static_cast<size_t>(index)]);
    m_Items.erase(m_Items.begin() + index);
    Drop(old);
}

TJValue TJValueList::Extract(int32_t index)
{
    CheckIndex(index);
    TJValue old = std::move(m_Items[static_cast<size_t>(index)]);
    m_Items.erase(m_Items.begin() + index);
    // No DecRef here: the count travels with the returned value.
    if (TJObject* o = old.ObjectValue(); o && m_LinkObjects)
        m_Notifier.UnlinkFreeNotification(o);
    return old;
}

void TJValueList::Clear()
{
    // The last item first, each out of the list before its object is released.
    while (!m_Items.empty()) {
        if (!m_Items.back().IsObject()) {
            m_Items.pop_back(); // nothing linked or counted to let go
            continue;
        }
        TJValue old = std::move(m_Items.back());
        m_Items.pop_back();
        Drop(old);
    }
}

void TJValueList::SetCount(int32_t count)
{
    // A negative count empties the list, as 0 does.
    if (count < 0)
        count = 0;
    if (Count() < count) {
        // One more at a time (an array filled by index) grows by half, as appending does.
        if (static_cast<size_t>(count) > m_Items.capacity() && static_cast<size_t>(count) - m_Items.size() == 1)
            GrowByHalf();
        m_Items.resize(static_cast<size_t>(count)); // undefined values: nothing to hold
        return;
    }
    // Shrinking drops items from the back, each out of the list before its object is released, as
    // Clear does.
    while (Count() > count) {
        TJValue old = std::move(m_Items.back());
        m_Items.pop_back();
        Drop(old);
    }
}

void TJValueList::AssignFrom(const TJValueList& other)
{
    if (&other == this)
        return;
    // Each item is added counted, so this list holds a count of its own on every object, apart
    // from the counts other holds.
    Clear();
    for (const TJValue& v : other.m_Items)
        Add(v, true);
}

void TJValueList::Sort(const TCompare& compare)
{
    // The sort works on a copy, so a comparator that changes the list cannot upset it; the order is written back
    // only when the list still holds the same objects in the same places (the counts and links stay right).
    size_t n = m_Items.size();
    if (n < 2)
        return;
    // items is the copy being sorted; work is the merge buffer, one slot per item.
    std::vector<TJValue> items = m_Items;
    std::vector<TJValue> work(n);
    std::function<void(size_t, size_t)> sort = [&](size_t lo, size_t hi) {
        if (hi - lo < 2)
            return;
        size_t mid = lo + (hi - lo) / 2;
        sort(lo, mid);
        sort(mid, hi);
        size_t i = lo, j = mid, k = lo;
        while (i < mid && j < hi) {
            // Only a strictly smaller right item goes first; on a tie the left one stays ahead,
            // which keeps the sort stable: comparing by number, [2a, 1, 2b] becomes [1, 2a, 2b].
            if (compare(items[j], items[i]) < 0)
                work[k++] = items[j++];
            else
                work[k++] = items[i++];
        }
        while (i < mid)
            work[k++] = items[i++];
        while (j < hi)
            work[k++] = items[j++];
        // Swapping moves each merged value back into items without raising or lowering any
        // string's count.
        for (size_t t = lo; t < hi; ++t)
            items[t].Swap(work[t]);
    };
    // Taken before compare can run, so any change the comparator makes to the list shows up below.
    std::vector<TJValue> before = m_Items;
    sort(0, n);
    if (m_Items.size() != n)
        return;
    for (size_t t = 0; t < n; ++t)
        if (m_Items[t].Kind() != before[t].Kind() || m_Items[t].ObjectValue() != before[t].ObjectValue())
            return;
    // The sorted copy replaces the storage; it names the same objects, so the counts and links the
    // list keeps still match.
    m_Items.swap(items);
}
