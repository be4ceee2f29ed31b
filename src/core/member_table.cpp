// member_table.cpp - shapes and the shaped member table.
#include "core/member_table.h"

#include <algorithm>
#include <new>

#include "core/block_pool.h"
#include "core/object.h"

// ---- TJShape ----

namespace {

uint32_t MemberBucketOf(uint32_t hash) { return hash % kMemberBuckets; }

// Whether key a comes before key b in the member table's order.
bool KeyBefore(const TJShape::TKey& a, uint32_t b_hash, std::string_view b_text)
{
    // Keys compare by bucket first and by case-sensitive collation only within one bucket: a key
    // in bucket 2 comes before one in bucket 5, whatever their text.
    uint32_t ab = MemberBucketOf(a.Hash);
    uint32_t bb = MemberBucketOf(b_hash);
    if (ab != bb)
        return ab < bb;
    return CollateKeys(a.Text, b_text, false) < 0;
}

// Past this many children a shape indexes them by hash.
constexpr size_t kChildListLimit = 16;

} // namespace

TJShape* TJShape::Empty()
{
    // Held by the thread while it runs; objects and child shapes hold it too, so it ends with the last of them.
    struct THolder {
        TJShape* Shape = nullptr;
        ~THolder()
        {
            if (Shape)
                Shape->Release();
            Shape = nullptr;
        }
    };
    // The first call on a thread makes the shape with the holder's count of one; the holder drops
    // that count at thread end, and the shape is freed only once the objects and child shapes
    // counting it are gone too.
    thread_local THolder holder;
    if (!holder.Shape) {
        holder.Shape = new TJShape();
        holder.Shape->m_Layout = NextHashLayout();
    }
    return holder.Shape;
}

TJShape* TJShape::FindChild(const THashKey& key) const
{
    // A child differs from its parent by exactly one key, the one in its last slot, so comparing
    // that key alone tells which child adds a given key.
    auto matches = [&](const TJShape* child) {
        return Same(child->KeyOfSlot(child->Count() - 1), key.Hash, key.Text);
    };
    if (m_LastChild && matches(m_LastChild))
        return m_LastChild;
    // Once the index exists, the list is not searched: the multimap narrows the children to those
    // of the same hash, and Same rejects collisions.
    if (m_ChildIndex) {
        auto [first, last] = m_ChildIndex->equal_range(key.Hash);
        for (auto it = first; it != last; ++it)
            if (matches(it->second))
                return m_LastChild = it->second;
        return nullptr;
    }
    for (TJShape* child : m_Children)
        if (matches(child))
            return m_LastChild = child;
    return nullptr;
}

TJShape* TJShape::With(const THashKey& key)
{
    // An existing child is shared; the caller gets its own count, just as a new shape starts with
    // a count of one.
    if (TJShape* child = FindChild(key)) {
        child->AddRef();
        return child;
    }
    auto* child = new TJShape();
    child->m_Layout = NextHashLayout();
    // Presence bits build up from the parent, so SlotOf can reject a key whose bit is clear
    // without scanning the keys.
    child->m_Present = m_Present | PresenceBit(key.Hash);
    child->m_Parent = this;
    // The child counts its parent, which keeps the chain back to the empty shape alive while any
    // descendant lives; parents do not count their children.
    AddRef();
    // The new key takes the next slot, so values stay in the order the keys were added, while
    // m_Keys is kept in table order.
    uint32_t slot = Count();
    child->m_Keys.reserve(m_Keys.size() + 1);
    size_t position = 0;
    // Finds the first key that does not come before the new one; for example, parent keys in
    // buckets 1 and 4 and a new key in bucket 2 give position 1.
    while (position < m_Keys.size() && KeyBefore(m_Keys[position], key.Hash, key.Text))
        ++position;
    child->m_Keys.insert(child->m_Keys.end(), m_Keys.begin(), m_Keys.begin() + static_cast<std::ptrdiff_t>(position));
    child->m_Keys.push_back(TKey{std::string(key.Text), key.Hash, slot});
    child->m_Keys.insert(child->m_Keys.end(), m_Keys.begin() + static_cast<std::ptrdiff_t>(position), m_Keys.end());
    // The slot-to-position map is rebuilt whole, because inserting the key shifts the table
    // position of every key after it.
    child->m_SlotKeys.resize(slot + 1);
    for (uint32_t i = 0; i < child->m_Keys.size(); ++i)
        child->m_SlotKeys[child->m_Keys[i].Slot] = i;
    m_Children.push_back(child);
    if (m_ChildIndex)
        m_ChildIndex->emplace(key.Hash, child);
    else if (m_Children.size() > kChildListLimit) {
        m_ChildIndex = std::make_unique<std::unordered_multimap<uint32_t, TJShape*>>();
        for (TJShape* c : m_Children)
            m_ChildIndex->emplace(c->KeyOfSlot(c->Count() - 1).Hash, c);
    }
    return child;
}

void TJShape::ForgetChild(TJShape* child)
{
    if (m_LastChild == child)
        m_LastChild = nullptr;
    // Removal swaps with the last child and pops, since the order of the list carries no meaning.
    auto it = std::find(m_Children.begin(), m_Children.end(), child);
    if (it != m_Children.end()) {
        *it = m_Children.back();
        m_Children.pop_back();
    }
    if (m_ChildIndex) {
        // A child is indexed under the hash of its last key, the same hash used when it was
        // inserted.
        auto [first, last] = m_ChildIndex->equal_range(child->KeyOfSlot(child->Count() - 1).Hash);
        for (auto i = first; i != last; ++i) {
            if (i->second == child) {
                m_ChildIndex->erase(i);
                break;
            }
        }
    }
}

void TJShape::Destroy()
{
    // A chain of shapes ends one by one, without recursion.
    TJShape* shape = this;
    while (shape) {
        TJShape* parent = shape->m_Parent;
        if (parent)
            parent->ForgetChild(shape);
        delete shape;
        // Each freed shape drops its parent's count, and a parent reaching zero is freed in the
        // next round, so a long chain never deepens the stack.
        shape = parent && --parent->m_Refs == 0 ? parent : nullptr;
    }
}

// Zero-initialised at compile time, so a lookup before any Remember finds no site.
thread_local constinit TJShape::TSiteEntry TJShape::tSites[TJShape::kSiteEntries] = {};

namespace {
// Lets the remembered shapes go when the thread ends.
struct TSiteRelease {
    bool Armed = false;
    ~TSiteRelease()
    {
        // Armed only by Remember, so a thread that never remembers a shape skips the walk at exit.
        if (Armed)
            TJShape::ForgetSites();
    }
};
thread_local TSiteRelease tSiteRelease;
} // namespace

void TJShape::ForgetSites()
{
    for (TSiteEntry& entry : tSites) {
        if (TJShape* shape = entry.Shape) {
            entry = {nullptr, nullptr};
            shape->Release();
        }
    }
}

void TJShape::Remember(const void* site, TJShape* shape)
{
    tSiteRelease.Armed = true;
    // A site whose index falls on an occupied entry replaces it; Remembered then returns null for
    // the site it displaced.
    TSiteEntry& entry = tSites[SiteIndex(site)];
    // The new shape is counted before the old one is released, so remembering the shape the entry
    // already holds does not free it.
    shape->AddRef();
    TJShape* old = entry.Shape;
    entry = {site, shape};
    if (old)
        old->Release();
}

// ---- TJMemberTable ----

// Value arrays come from the thread's block pool; an array of a table with count keys holds CapacityFor(count).
TJValue* TJMemberTable::AllocateSlots(uint32_t capacity)
{
    // The pool gives raw storage: callers construct each TJValue with placement new and destroy
    // each one before FreeSlots, which must be given the same capacity.
    return static_cast<TJValue*>(TJBlockPool::ThreadAllocate(sizeof(TJValue) * capacity));
}

void TJMemberTable::FreeSlots(TJValue* slots, uint32_t capacity)
{
    if (slots)
        TJBlockPool::ThreadFree(slots, sizeof(TJValue) * capacity);
}

TJMemberTable::~TJMemberTable()
{
    if (m_Shape) {
        // Values that name no object go without releases to run, in any order: the usual end of a small object.
        uint32_t count = m_Shape->Count();
        uint32_t i = 0;
        // If no slot holds an object, nothing needs unlinking or releasing, so the values are
        // destroyed in slot order and the array is freed directly.
        while (i < count && !m_Slots[i].ObjectValue())
            ++i;
        if (i == count) {
            for (i = 0; i < count; ++i)
                m_Slots[i].~TJValue();
            FreeSlots(m_Slots, CapacityFor(count));
            m_Shape->Release();
            return;
        }
    }
    Clear();
    // After Clear, a dictionary table has normally returned to the empty shape, so its count is
    // released here; m_Dict is deleted only when releases filled the dictionary again.
    if (m_Shape) {
        FreeSlots(m_Slots, CapacityFor(0)); // null after Clear
        m_Shape->Release();
    } else {
        delete m_Dict;
    }
}

void TJMemberTable::Hold(const TJValue& value)
{
    if (TJObject* o = value.ObjectValue()) {
        // An object stored among its own members is counted but not linked to itself for free
        // notification.
        if (static_cast<TJNotify*>(o) != m_Owner)
            m_Owner->LinkFreeNotification(o);
        o->IncRef();
    }
}

void TJMemberTable::ReleaseValue(TJValue& value)
{
    if (TJObject* o = value.ObjectValue()) {
        value.SetUndefined();
        if (static_cast<TJNotify*>(o) != m_Owner)
            m_Owner->UnlinkFreeNotification(o);
        o->DecRef();
    }
}

void TJMemberTable::ObjectFreed(TJNotify* freed)
{
    if (!m_Shape)
        return; // the dictionary hears for itself
    for (uint32_t i = 0, n = m_Shape->Count(); i < n; ++i)
        if (TJObject* o = m_Slots[i].ObjectValue(); o && static_cast<TJNotify*>(o) == freed)
            m_Slots[i].SetUndefined();
}

TJValue* TJMemberTable::FindNear(const THashKey& key, uint32_t& place, uint32_t& index)
{
    if (!m_Shape)
        return m_Dict->FindNear(key, place, index);
    // A remembered place is used only after the key in that slot matches, so a place from a table
    // of another shape is harmless; an index of 3 in a two-key table falls through to the full
    // search.
    if (place == kShapedPlace && index < m_Shape->Count()) {
        if (TJShape::Same(m_Shape->KeyOfSlot(index), key.Hash, key.Text))
            return m_Slots + index;
    }
    int32_t slot = m_Shape->SlotOf(key);
    // On a miss, place and index are left as they were.
    if (slot < 0)
        return nullptr;
    place = kShapedPlace;
    index = static_cast<uint32_t>(slot);
    return m_Slots + slot;
}

bool TJMemberTable::GetValue(const THashKey& key, TJValue& value) const
{
    if (const TJValue* v = Find(key)) {
        value = *v;
        return true;
    }
    value.SetUndefined();
    return false;
}

void TJMemberTable::SetValue(const THashKey& key, const TJValue& value)
{
    if (!m_Shape) {
        m_Dict->SetValue(key, value);
        return;
    }
    int32_t found = m_Shape->SlotOf(key);
    if (found >= 0) {
        // An existing key is stored in place, and the shape does not change.
        StoreAt(m_Slots + found, value);
        return;
    }
    uint32_t count = m_Shape->Count();
    // With kShapeLimit keys already present, a new key moves every member to a private TJHash; the
    // table stays there until a Clear empties it.
    if (count >= kShapeLimit) {
        MoveToDictionary();
        m_Dict->SetValue(key, value);
        return;
    }
    // The new value is counted before the shape or array changes, in the same order StoreObjectAt
    // uses.
    Hold(value);
    TJShape* next = m_Shape->With(key);
    // The array grows when the count passes its capacity: 4 keys fill capacity 4, so a fifth needs
    // CapacityFor(5) = 8 and the four values move over. A count of 0 always allocates, because an
    // empty table owns no array.
    if (count == 0 || count + 1 > CapacityFor(count)) {
        TJValue* grown = AllocateSlots(CapacityFor(count + 1));
        for (uint32_t i = 0; i < count; ++i) {
            new (grown + i) TJValue(std::move(m_Slots[i]));
            m_Slots[i].~TJValue();
        }
        FreeSlots(m_Slots, CapacityFor(count));
        m_Slots = grown;
    }
    // The new value goes into slot count, the slot With gave the new key.
    new (m_Slots + count) TJValue(value);
    TJShape* old = m_Shape;
    m_Shape = next;
    // The new shape came counted from With, so only the old shape's count is dropped.
    old->Release();
}

void TJMemberTable::StartShape(TJShape* shape)
{
    uint32_t count = shape->Count();
    TJValue* slots = count ? AllocateSlots(CapacityFor(count)) : nullptr;
    for (uint32_t i = 0; i < count; ++i)
        new (slots + i) TJValue();
    FreeSlots(m_Slots, CapacityFor(0)); // an empty table has none
    m_Slots = slots;
    // The table takes its own count on the shape; the caller keeps whatever count it had.
    shape->AddRef();
    TJShape* old = m_Shape;
    m_Shape = shape;
    old->Release();
}

void TJMemberTable::StoreObjectAt(TJValue* slot, const TJValue& value)
{
    Hold(value);
    TJValue old = std::move(*slot);
    *slot = value;
    ReleaseValue(old); // after the table has changed, as every release
}

template <class Drop>
void TJMemberTable::RemoveWhere(Drop&& drop)
{
    // The kept keys go into the new shape in the order they were added, so their values keep their relative places.
    uint32_t count = m_Shape->Count();
    // The kept keys are replayed from the empty shape in slot order, so the table can land on a
    // shape the tree already has, and the kept values fill slots 0 to kept_count - 1 in order.
    TJShape* shape = TJShape::Empty();
    shape->AddRef();
    TJValue* kept = nullptr;
    uint32_t kept_count = 0;
    std::vector<std::pair<uint32_t, TJValue>> removed; // (position in table order, value)
    for (uint32_t slot = 0; slot < count; ++slot) {
        const TJShape::TKey& key = m_Shape->KeyOfSlot(slot);
        if (drop(key, m_Slots[slot])) {
            uint32_t position = 0;
            // The dropped key's table position is found by its address in m_Keys; it is used to
            // order the releases later.
            while (&m_Shape->Keys()[position] != &key)
                ++position;
            // The dropped value is moved out and released only at the end, after the table is
            // consistent again.
            removed.emplace_back(position, std::move(m_Slots[slot]));
            continue;
        }
        TJShape* next = shape->With(THashKey::WithHash(key.Text, key.Hash));
        // With gave a counted child, so the previous step's count is dropped; only the final shape
        // keeps the count taken at the start.
        shape->Release();
        shape = next;
        // The array is allocated only for the first kept value; if every key is dropped, kept
        // stays null and the table ends with no array, as an empty table has.
        if (!kept)
            kept = AllocateSlots(CapacityFor(count));
        new (kept + kept_count++) TJValue(std::move(m_Slots[slot]));
    }
    for (uint32_t i = 0; i < count; ++i)
        m_Slots[i].~TJValue();
    FreeSlots(m_Slots, CapacityFor(count));
    // For example, keeping 5 of 9 keys in capacity 16 gives CapacityFor(5) = 8, so the values move
    // into an 8-slot array; keeping 3 of 4 stays at capacity 4.
    if (kept && CapacityFor(kept_count) != CapacityFor(count)) {
        // The array keeps the size of its count.
        TJValue* fitted = AllocateSlots(CapacityFor(kept_count));
        for (uint32_t i = 0; i < kept_count; ++i) {
            new (fitted + i) TJValue(std::move(kept[i]));
            kept[i].~TJValue();
        }
        FreeSlots(kept, CapacityFor(count));
        kept = fitted;
    }
    m_Slots = kept;
    TJShape* old = m_Shape;
    m_Shape = shape;
    old->Release();
    // Releasing by descending table position lets the last key go first, as Clear does.
    std::sort(removed.begin(), removed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& item : removed)
        ReleaseValue(item.second);
}

bool TJMemberTable::Remove(const THashKey& key)
{
    if (!m_Shape)
        return m_Dict->Remove(key);
    int32_t slot = m_Shape->SlotOf(key);
    if (slot < 0)
        return false;
    // The filter matches, by address, the one key at that slot of the current shape.
    RemoveWhere([slot, this](const TJShape::TKey& k, const TJValue&) { return &k == &m_Shape->KeyOfSlot(slot); });
    return true;
}

void TJMemberTable::Clear()
{
    // A dictionary table returns to shapes only when its own Clear leaves it empty; if releases
    // added members back, it stays a dictionary.
    if (!m_Shape) {
        m_Dict->Clear();
        if (m_Dict->Count() == 0) { // cleared for good: back to the shapes
            delete m_Dict;
            m_Shape = TJShape::Empty();
            m_Shape->AddRef();
            m_Slots = nullptr;
        }
        return;
    }
    // The table is empty before any value goes, the last key first; a released value may run code that adds
    // members again (an object's end), hence the loop.
    while (m_Shape->Count() != 0) {
        // Each round detaches the shape and the array and installs the empty shape before any
        // release, so members a release adds land in the fresh table and are cleared in the next
        // round.
        TJShape* shape = m_Shape;
        TJValue* slots = m_Slots;
        m_Shape = TJShape::Empty();
        m_Shape->AddRef();
        m_Slots = nullptr;
        const std::vector<TJShape::TKey>& keys = shape->Keys();
        for (size_t i = keys.size(); i-- > 0;) {
            // Keys are walked in reverse table order, and each value is reached through its key's
            // slot.
            TJValue& value = slots[keys[i].Slot];
            ReleaseValue(value);
            value.~TJValue();
        }
        FreeSlots(slots, CapacityFor(static_cast<uint32_t>(keys.size())));
        shape->Release();
    }
}

void TJMemberTable::ClearByKind(TJValueTypeSet include, TJValueTypeSet exclude)
{
    if (!include && !exclude) {
        Clear();
        return;
    }
    if (!m_Shape) {
        m_Dict->ClearByKind(include, exclude);
        return;
    }
    // The filter drops a value by its kind; with include holding only one kind's bit, just the
    // values of that kind go.
    RemoveWhere([&](const TJShape::TKey&, const TJValue& v) { return KindSelected(v.Kind(), include, exclude); });
}

void TJMemberTable::KeysByKind(std::vector<std::string>& list, TJValueTypeSet include, TJValueTypeSet exclude) const
{
    if (!m_Shape) {
        m_Dict->KeysByKind(list, include, exclude);
        return;
    }
    list.clear();
    // Walks the keys in table order and reads each value through its key's slot.
    for (const TJShape::TKey& key : m_Shape->Keys())
        if (KindSelected(m_Slots[key.Slot].Kind(), include, exclude))
            list.push_back(key.Text);
}

std::vector<std::string> TJMemberTable::Keys() const
{
    std::vector<std::string> list;
    // Both filters empty select every kind.
    KeysByKind(list, 0, 0);
    return list;
}

void TJMemberTable::MoveToDictionary()
{
    auto* dict = new TJHash(kMemberBuckets);
    uint32_t count = m_Shape->Count();
    for (const TJShape::TKey& key : m_Shape->Keys())
        dict->SetValue(THashKey::WithHash(key.Text, key.Hash), m_Slots[key.Slot]);
    TJValue* slots = m_Slots;
    // The switch from slots to dictionary happens before any release, so code a release runs sees
    // the dictionary.
    m_Shape->Release();
    m_Shape = nullptr;
    m_Dict = dict;
    // The dictionary holds every value now: this table's own counts and links go.
    for (uint32_t i = 0; i < count; ++i) {
        // Drops this table's count and the owner's link; the dictionary's own counts keep the
        // objects alive.
        ReleaseValue(slots[i]);
        slots[i].~TJValue();
    }
    FreeSlots(slots, CapacityFor(count));
}
