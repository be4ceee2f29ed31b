// hash_table.h - the fixed-size hash tables under every name table of the engine.
//
// The key order of these tables is visible to scripts (member listings, for-in over objects), so the hash
// function, the bucket count and the order inside a bucket are part of the language, not details:
//   - hash: start at 0; for each byte of the key (lower-cased first in a case-insensitive table) rotate the 32-bit
//     value left by 2 and xor the byte; the bucket is the hash modulo the bucket count ("abc" hashes to 0x7FB);
//   - the bucket count is fixed at construction and never changes;
//   - each bucket keeps its keys sorted by the user collation (CollateKeys), and Keys() lists bucket 0 first.
// Every item keeps its key's hash, so lookups compare hashes before bytes and a caller that looks the same name up
// many times can hash it once (THashKey).
//
// Storage. Most tables are small (an object's few members, a call's few variables), and an array of buckets costs
// far more than the items: a table of up to kFlatLimit items keeps them in one list, already in table order
// (bucket, then collation), and spreads them into buckets only when it outgrows that. Which storage a table has
// is never visible in its order or its answers.
//
// Values are owned by the table. Whenever an item is released (replaced, removed, cleared) the table finishes
// changing itself first and only then lets the value go, so code that runs while a value is released (an object
// being destroyed, say) always finds the table in a consistent state.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"

// Compares two keys by the user collation: case-insensitively first (symbols, "_" among them, before digits,
// digits before letters, other bytes after letters), a tie broken at the first difference of case, lower case
// first. With ignore_case the tie-break is skipped, so keys differing only in case are equal. The trail byte of a
// CP932 double-byte character is never case-folded. Gives <0, 0 or >0.
int CollateKeys(std::string_view a, std::string_view b, bool ignore_case);

// The table hash of a key.
uint32_t HashKeyText(std::string_view key, bool ignore_case);

// A key with its hash computed once.
struct THashKey {
    THashKey(std::string_view text, bool ignore_case) : Text(text), Hash(HashKeyText(text, ignore_case)) {}
    // A key whose hash the caller computed before (and kept with the name).
    static THashKey WithHash(std::string_view text, uint32_t hash) { return THashKey(text, hash, 0); }
    std::string_view Text;
    uint32_t Hash;

private:
    THashKey(std::string_view text, uint32_t hash, int) : Text(text), Hash(hash) {}
};

// Stamps that tell a table's layouts apart (see THashTable::Layout); never the same twice in a process.
uint64_t NextHashLayout();

// The bucket counts the engine uses.
constexpr int kMemberBuckets = 23;
constexpr int kPrototypeBuckets = 23;
constexpr int kVariableBuckets = 31;
constexpr int kClassBuckets = 53;
constexpr int kFunctionTableBuckets = 53;

inline constexpr const char* kMissingKeyMessage = "dont has key";

template <class T>
class THashTable
{
public:
    struct TItem {
        std::string Key;
        uint32_t Hash;
        T Value;
    };
    // Called with every released value, after the table has finished changing, and the context it was set with.
    using TFreeItem = void (*)(void* context, T& value);

    explicit THashTable(uint32_t bucket_count, bool ignore_case = false)
        : m_BucketCount(bucket_count ? bucket_count : 1),
          m_BucketDivisor(~uint64_t(0) / m_BucketCount + 1),
          m_IgnoreCase(ignore_case)
    {
    }
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;
    ~THashTable() { Clear(); }

    uint32_t BucketCount() const { return m_BucketCount; }
    bool IgnoreCase() const { return m_IgnoreCase; }
    size_t Count() const { return m_Count; }
    bool RaiseOnMissing = false;
    void SetOnFreeItem(TFreeItem handler, void* context = nullptr)
    {
        m_OnFreeItem = handler;
        m_FreeContext = context;
    }

    THashKey MakeKey(std::string_view key) const { return THashKey(key, m_IgnoreCase); }

    // Which arrangement of items the table has: a new stamp whenever an item is added or removed (or storage
    // moves), the same one while values are only replaced. While it is unchanged, a pointer that Find gave still
    // points at the same key's value, so a caller may keep the pointer with the stamp and skip the search.
    uint64_t Layout() const { return m_Layout; }

    bool HasKey(std::string_view key) const { return Locate(MakeKey(key)).second; }
    bool HasKey(const THashKey& key) const { return Locate(key).second; }

    // The stored value, or null (raising EHashTableError when RaiseOnMissing). The pointer stays valid until the
    // table next changes.
    T* Find(std::string_view key) { return Find(MakeKey(key)); }
    T* Find(const THashKey& key)
    {
        auto [index, found] = Locate(key);
        if (!found) {
            if (RaiseOnMissing)
                throw EHashTableError(kMissingKeyMessage);
            return nullptr;
        }
        return &ListOf(key.Hash)[index].Value;
    }
    // Find, trying first the place (bucket, index) where the key was found in this or a table built the same way
    // (objects of one class, calls of one function), and giving the place where it is found.
    T* FindNear(const THashKey& key, uint32_t& bucket, uint32_t& index)
    {
        const TBucket* list = nullptr;
        if (IsFlat())
            list = bucket == kFlatPlace ? &m_Flat : nullptr;
        else if (bucket < m_BucketCount)
            list = &m_Buckets[bucket];
        if (list && index < list->size()) {
            const TItem& item = (*list)[index];
            if (item.Hash == key.Hash && KeysEqual(item.Key, key.Text))
                return const_cast<T*>(&item.Value); // a key is stored once, so this is the one
        }
        auto [at, found] = Locate(key);
        if (!found) {
            if (RaiseOnMissing)
                throw EHashTableError(kMissingKeyMessage);
            return nullptr;
        }
        bucket = IsFlat() ? kFlatPlace : BucketOf(key.Hash);
        index = static_cast<uint32_t>(at);
        return &ListOf(key.Hash)[at].Value;
    }
    const T* Find(std::string_view key) const { return const_cast<THashTable*>(this)->Find(key); }
    const T* Find(const THashKey& key) const { return const_cast<THashTable*>(this)->Find(key); }

    // Inserts or replaces. A replaced item keeps its position and takes the new spelling of the key.
    void Set(std::string_view key, T value) { Set(MakeKey(key), std::move(value)); }
    void Set(const THashKey& key, T value)
    {
        uint32_t b = BucketOf(key.Hash);
        if (IsFlat()) {
            auto [index, found] = Locate(key);
            if (found) {
                Replace(m_Flat[index], key, value);
                return;
            }
            if (m_Flat.size() < kFlatLimit || m_BucketCount == 1) {
                m_Flat.insert(m_Flat.begin() + static_cast<std::ptrdiff_t>(FlatPosition(key, b)),
                              TItem{std::string(key.Text), key.Hash, std::move(value)});
                Added(key, b);
                return;
            }
            SpreadIntoBuckets();
        }
        TBucket& bucket = m_Buckets[b];
        auto [index, found] = LocateIn(bucket, key);
        if (found) {
            Replace(bucket[index], key, value);
            return;
        }
        bucket.insert(bucket.begin() + static_cast<std::ptrdiff_t>(index),
                      TItem{std::string(key.Text), key.Hash, std::move(value)});
        Added(key, b);
    }

    bool Remove(std::string_view key) { return Remove(MakeKey(key)); }
    bool Remove(const THashKey& key)
    {
        auto [index, found] = Locate(key);
        if (!found)
            return false;
        uint32_t b = IsFlat() ? kFlatPlace : BucketOf(key.Hash);
        T old = std::move(ListOf(key.Hash)[index].Value);
        EraseAt(b, index);
        Release(old);
        return true;
    }

    // Removes every item, the last key first.
    void Clear()
    {
        if (m_Count == 0 && !m_Buckets && m_Flat.capacity() == 0) {
            if (m_Keys)
                m_Keys->clear();
            m_KeysDirty = false;
            return;
        }
        // A released value may run code that changes this table again (an object's end), hence the outer loop.
        while (m_Count > 0) {
            if (IsFlat()) {
                T old = std::move(m_Flat.back().Value);
                EraseAt(kFlatPlace, m_Flat.size() - 1);
                Release(old);
                continue;
            }
            for (uint32_t b = m_BucketCount; b-- > 0;) {
                while (m_Buckets && !m_Buckets[b].empty()) {
                    T old = std::move(m_Buckets[b].back().Value);
                    EraseAt(b, m_Buckets[b].size() - 1);
                    Release(old);
                }
            }
        }
        m_Buckets.reset();
        TBucket().swap(m_Flat);
        m_Layout = NextHashLayout();
        m_Present = 0;
        m_Occupied = 0;
        if (m_Keys)
            m_Keys->clear();
        m_KeysDirty = false;
    }

    // Clear for a table about to be filled again with keys like the ones it held: the items go in the same order,
    // but the buckets keep their memory.
    void ClearKeepingStorage()
    {
        while (m_Count > 0 && IsFlat()) {
            T old = std::move(m_Flat.back().Value);
            m_Flat.pop_back();
            m_Layout = NextHashLayout();
            --m_Count;
            m_KeysDirty = true;
            Release(old);
        }
        while (m_Count > 0) {
            // Down from the last bucket, as a full walk would go, but only over buckets that have held items.
            for (uint32_t top = m_BucketCount; m_Count > 0 && top > 0;) {
                uint32_t b = top - 1;
                if (m_BucketCount <= kTrackedBuckets) {
                    uint64_t below = m_Occupied & (top >= kTrackedBuckets ? ~0ull : (1ull << top) - 1);
                    if (!below)
                        break;
                    b = static_cast<uint32_t>(63 - std::countl_zero(below));
                }
                while (m_Buckets && !m_Buckets[b].empty()) {
                    T old = std::move(m_Buckets[b].back().Value);
                    m_Buckets[b].pop_back();
                    m_Layout = NextHashLayout();
                    --m_Count;
                    m_KeysDirty = true;
                    Release(old);
                }
                top = b;
            }
        }
        m_Occupied = 0;
        m_Present = 0;
        if (m_Keys)
            m_Keys->clear();
        m_KeysDirty = false;
    }

    // The keys in table order: bucket 0 first, each bucket in collation order.
    const std::vector<std::string>& Keys() const
    {
        if (!m_Keys)
            m_Keys = std::make_unique<std::vector<std::string>>();
        if (m_KeysDirty) {
            m_Keys->clear();
            m_Keys->reserve(m_Count);
            ForEach([this](const TItem& item) { m_Keys->push_back(item.Key); });
            m_KeysDirty = false;
        }
        return *m_Keys;
    }

    // The keys joined by CR LF, trailing white space removed.
    std::string KeysText() const
    {
        std::string text;
        for (const std::string& k : Keys()) {
            text += k;
            text += "\r\n";
        }
        while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
            text.pop_back();
        return text;
    }

    // Visits every item in table order. The visitor must not change the table.
    template <class F>
    void ForEach(F&& visit) const
    {
        if (IsFlat()) {
            for (const TItem& item : m_Flat)
                visit(item);
            return;
        }
        for (uint32_t b = 0; b < m_BucketCount; ++b)
            for (const TItem& item : m_Buckets[b])
                visit(item);
    }
    template <class F>
    void ForEachMutable(F&& visit)
    {
        if (IsFlat()) {
            for (TItem& item : m_Flat)
                visit(item);
            return;
        }
        for (uint32_t b = 0; b < m_BucketCount; ++b)
            for (TItem& item : m_Buckets[b])
                visit(item);
    }

    // True when the bucket of the key holds an item (for tests of bucket release).
    bool BucketInUse(uint32_t index) const
    {
        if (IsFlat())
            return std::any_of(m_Flat.begin(), m_Flat.end(),
                               [&](const TItem& item) { return BucketOf(item.Hash) == index; });
        return index < m_BucketCount && m_Buckets[index].capacity() != 0;
    }
    // Whether the items are still kept in one list (for tests of the storage change).
    bool IsFlat() const { return !m_Buckets; }
    static constexpr size_t kFlatLimit = 8;

private:
    using TBucket = std::vector<TItem>;
    // The place FindNear gives for an item of the flat list.
    static constexpr uint32_t kFlatPlace = UINT32_MAX;

    TBucket& ListOf(uint32_t hash) { return IsFlat() ? m_Flat : m_Buckets[BucketOf(hash)]; }
    const TBucket& ListOf(uint32_t hash) const { return IsFlat() ? m_Flat : m_Buckets[BucketOf(hash)]; }

    // Where a new key goes in the flat list: after every item of a lower bucket and every item of its own bucket
    // that collates before it.
    size_t FlatPosition(const THashKey& key, uint32_t b) const
    {
        size_t i = 0;
        while (i < m_Flat.size()) {
            uint32_t ib = BucketOf(m_Flat[i].Hash);
            if (ib > b || (ib == b && CollateKeys(m_Flat[i].Key, key.Text, m_IgnoreCase) > 0))
                break;
            ++i;
        }
        return i;
    }

    // Moves the flat list into buckets; the list is in table order, so appending keeps each bucket's order.
    void SpreadIntoBuckets()
    {
        auto buckets = std::make_unique<TBucket[]>(m_BucketCount);
        for (TItem& item : m_Flat) {
            uint32_t b = BucketOf(item.Hash);
            buckets[b].push_back(std::move(item));
            if (b < kTrackedBuckets)
                m_Occupied |= 1ull << b;
        }
        TBucket().swap(m_Flat);
        m_Buckets = std::move(buckets);
        m_Layout = NextHashLayout();
    }

    void Replace(TItem& item, const THashKey& key, T& value)
    {
        if (item.Key != key.Text) {
            item.Key.assign(key.Text);
            m_KeysDirty = true;
        }
        std::swap(item.Value, value);
        Release(value); // now the old value
    }

    void Added(const THashKey& key, uint32_t b)
    {
        m_Present |= PresenceBit(key.Hash);
        m_Layout = NextHashLayout();
        if (b < kTrackedBuckets && !IsFlat())
            m_Occupied |= 1ull << b;
        ++m_Count;
        m_KeysDirty = true;
    }

    // The index of the key in its bucket, or the insertion position, and whether it is there.
    // Keys that collate equal have equal hashes, so a pass over a bucket that finds no item with the key's hash
    // proves the key absent; only an insertion needs the position, which takes the collation.
    std::pair<size_t, bool> Locate(const THashKey& key) const
    {
        if (!(m_Present & PresenceBit(key.Hash)))
            return {0, false};
        return LocateIn(ListOf(key.Hash), key, false);
    }

    std::pair<size_t, bool> LocateIn(const TBucket& bucket, const THashKey& key, bool need_position = true) const
    {
        // Buckets up to this size are passed comparing hashes, which is cheaper than collating for a search.
        constexpr size_t kLinearLimit = 64;
        if (bucket.size() <= kLinearLimit) {
            for (size_t i = 0; i < bucket.size(); ++i) {
                const TItem& item = bucket[i];
                if (item.Hash == key.Hash && KeysEqual(item.Key, key.Text))
                    return {i, true};
            }
            if (!need_position)
                return {0, false};
        }
        size_t lo = 0, hi = bucket.size();
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            int c = CollateKeys(bucket[mid].Key, key.Text, m_IgnoreCase);
            if (c == 0)
                return {mid, true};
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return {lo, false};
    }

    static uint64_t PresenceBit(uint32_t hash) { return uint64_t(1) << (hash & 63); }

    // hash % bucket count, by multiplication (the bucket count is not known to the compiler).
    uint32_t BucketOf(uint32_t hash) const
    {
        uint64_t low = m_BucketDivisor * hash;
        return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * m_BucketCount) >> 64);
    }

    bool KeysEqual(std::string_view a, std::string_view b) const
    {
        if (!m_IgnoreCase) {
            // Names are short: a loop beats a library call.
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i] != b[i])
                    return false;
            return true;
        }
        return a.size() == b.size() && CollateKeys(a, b, true) == 0;
    }

    void EraseAt(uint32_t b, size_t index)
    {
        TBucket& bucket = b == kFlatPlace ? m_Flat : m_Buckets[b];
        bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(index));
        m_Layout = NextHashLayout();
        if (bucket.empty())
            TBucket().swap(bucket); // an emptied bucket gives its memory back
        --m_Count;
        m_KeysDirty = true;
    }

    void Release(T& value)
    {
        if (m_OnFreeItem)
            m_OnFreeItem(m_FreeContext, value);
    }

    TBucket m_Flat;                       // the items while the table is flat, in table order
    std::unique_ptr<TBucket[]> m_Buckets; // made when the flat list outgrows kFlatLimit
    // Of the first kTrackedBuckets buckets, those that have held an item since the table was last emptied: a table
    // emptied for reuse visits only these.
    static constexpr uint32_t kTrackedBuckets = 64;
    uint64_t m_Occupied = 0;
    uint64_t m_Layout = 0;
    // One bit per hash value modulo 64 of the keys added since the table was last empty: a key whose bit is clear
    // is not there, which most failed searches learn without visiting a bucket.
    uint64_t m_Present = 0;
    uint32_t m_BucketCount;
    uint64_t m_BucketDivisor; // 2^64 / bucket count, rounded up
    bool m_IgnoreCase;
    size_t m_Count = 0;
    TFreeItem m_OnFreeItem = nullptr;
    void* m_FreeContext = nullptr;
    mutable std::unique_ptr<std::vector<std::string>> m_Keys; // the listing Keys() gave, made on first use
    mutable bool m_KeysDirty = false;
};

// The typed tables of the family.
class TStringHashTable : public THashTable<std::string>
{
public:
    using THashTable::THashTable;
    // A copy has the bucket count, the case rule and the items of the original, so it lists them in the same
    // order. Assignment keeps the table's own bucket count and case rule (fixed at construction) and takes the items.
    TStringHashTable(const TStringHashTable& other) : THashTable(other.BucketCount(), other.IgnoreCase())
    {
        RaiseOnMissing = other.RaiseOnMissing;
        CopyItems(other);
    }
    TStringHashTable& operator=(const TStringHashTable& other)
    {
        if (this != &other) {
            Clear();
            CopyItems(other);
        }
        return *this;
    }
    // An absent key gives "" (or raises when RaiseOnMissing).
    std::string GetString(std::string_view key) const
    {
        const std::string* s = Find(key);
        return s ? *s : std::string();
    }
    void SetString(std::string_view key, std::string value) { Set(key, std::move(value)); }

private:
    void CopyItems(const TStringHashTable& other)
    {
        other.ForEach([this](const TItem& item) { Set(item.Key, item.Value); });
    }
};

class TIntegerHashTable : public THashTable<int32_t>
{
public:
    using THashTable::THashTable;
    int32_t GetInteger(std::string_view key) const
    {
        const int32_t* i = Find(key);
        return i ? *i : 0;
    }
    void SetInteger(std::string_view key, int32_t value) { Set(key, value); }
};

// Owns its objects when OwnsObjects is set (the default); otherwise only points at them.
template <class T>
class TObjectHashTable : public THashTable<T*>
{
public:
    explicit TObjectHashTable(uint32_t bucket_count, bool ignore_case = false)
        : THashTable<T*>(bucket_count, ignore_case)
    {
        this->SetOnFreeItem(
            [](void* context, T*& object) {
                if (static_cast<TObjectHashTable*>(context)->OwnsObjects)
                    delete object;
                object = nullptr;
            },
            this);
    }
    ~TObjectHashTable() { this->Clear(); }
    bool OwnsObjects = true;
    T* GetObject(std::string_view key) const
    {
        T* const* p = this->Find(key);
        return p ? *p : nullptr;
    }
    void SetObject(std::string_view key, T* object) { this->Set(key, object); }
};

using TPointerHashTable = THashTable<void*>;
