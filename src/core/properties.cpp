// properties.cpp - the published-property tables and their type conversions.
#include "core/properties.h"

#include <algorithm>

#include "core/hash_table.h"
#include "core/object.h"

// Builds m_Sorted as one name-ordered array of pointers into the given entries and into the base
// table's entries, so both must outlive this table.
TJPropertyTable::TJPropertyTable(std::span<const TJPropertyEntry> entries, const TJPropertyTable* base)
{
    // The same collation that Find's binary search uses, so insertion order and search order
    // agree.
    auto less = [](const TJPropertyEntry* a, const TJPropertyEntry* b) {
        return CollateKeys(a->Name, b->Name, true) < 0;
    };
    // Each entry is placed by binary search into the vector as it grows; when a class lists a name
    // twice, the later entry is dropped.
    for (const TJPropertyEntry& e : entries) {
        auto it = std::lower_bound(m_Sorted.begin(), m_Sorted.end(), &e, less);
        if (it != m_Sorted.end() && CollateKeys((*it)->Name, e.Name, true) == 0)
            continue; // the first entry of a name wins within one class
        m_Sorted.insert(it, &e);
    }
    // The base is merged after all own entries, so any base entry named like a derived one is
    // already found and skipped; the base's m_Sorted already holds its own bases.
    if (base) {
        for (const TJPropertyEntry* e : base->m_Sorted) {
            auto it = std::lower_bound(m_Sorted.begin(), m_Sorted.end(), e, less);
            if (it != m_Sorted.end() && CollateKeys((*it)->Name, e->Name, true) == 0)
                continue; // hidden by the derived class
            m_Sorted.insert(it, e);
        }
    }
    // Filled only after sorting is done, so m_Hashes[i] belongs to m_Sorted[i]; for the name
    // "length" (size 6), bit 6 is set in m_Lengths.
    for (const TJPropertyEntry* e : m_Sorted) {
        m_Hashes.push_back(HashKeyText(e->Name, true));
        m_Lengths |= LengthBit(std::string_view(e->Name).size());
    }
    // Method entries go to the event names and all other types to m_Names, both keeping the sorted
    // order.
    for (const TJPropertyEntry* e : m_Sorted)
        (e->Type == TJPropType::Method ? m_EventNames : m_Names).emplace_back(e->Name);
}

static bool NamesEqual(std::string_view a, std::string_view b);

const TJPropertyEntry* TJPropertyTable::Find(std::string_view name) const
{
    // Only names of the same length can match: most member names of a script object are not published ones,
    // and are turned away here without hashing.
    if (!(m_Lengths & LengthBit(name.size())))
        return nullptr;
    // Names equal in any case hash alike, so a pass over the hashes settles most searches, misses above all.
    constexpr size_t kLinearLimit = 64;
    // Tables of up to 64 entries are scanned by hash, with NamesEqual confirming a match; larger
    // ones use a binary search over the collation order.
    if (m_Sorted.size() <= kLinearLimit) {
        uint32_t hash = HashKeyText(name, true);
        for (size_t i = 0; i < m_Hashes.size(); ++i)
            if (m_Hashes[i] == hash && NamesEqual(m_Sorted[i]->Name, name))
                return m_Sorted[i];
        return nullptr;
    }
    size_t lo = 0, hi = m_Sorted.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        // A negative c means the entry sorts before the name, so the search moves to the upper
        // half.
        int c = CollateKeys(m_Sorted[mid]->Name, name, true);
        if (c == 0)
            return m_Sorted[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

static bool NamesEqual(std::string_view a, std::string_view b)
{
    // The sizes are compared first, so the collation runs only on names of equal length.
    return a.size() == b.size() && CollateKeys(a, b, true) == 0;
}

// An ordinal outside 0..Count-1 returns false and leaves value untouched; with kBoolEnum, ordinal
// 1 names "True" and sets a boolean true.
bool EnumToValue(const TJEnumNames& names, int32_t ordinal, TJValue& value)
{
    if (ordinal < 0 || ordinal >= names.Count)
        return false;
    std::string_view name = names.Names[ordinal];
    if (NamesEqual(name, "True") || NamesEqual(name, "False"))
        value.SetBool(NamesEqual(name, "True"));
    else
        value.SetString(std::string(name));
    return true;
}

// A numeric value is converted straight to an ordinal; any other value is converted to its text
// and matched against the names, first match first. With kBoolEnum, "true" gives 1 and "yes" gives
// false, so a setter writes nothing.
bool ValueToEnum(const TJEnumNames& names, const TJValue& value, int32_t& ordinal)
{
    if (IsNumeric(value)) {
        ordinal = ValueToInt32(value);
        return true;
    }
    std::string text = ValueToString(value);
    for (int32_t i = 0; i < names.Count; ++i) {
        if (NamesEqual(names.Names[i], text)) {
            ordinal = i;
            return true;
        }
    }
    return false;
}

// Only the first 32 names can have a bit. With names {"A","B","C"}, bits 5 (binary 101) gives
// "A,C", and 0 gives an empty string.
std::string SetToText(const TJEnumNames& names, uint32_t bits)
{
    std::string text;
    for (int32_t i = 0; i < names.Count && i < 32; ++i) {
        if (bits & (1u << i)) {
            if (!text.empty())
                text += ',';
            text += names.Names[i];
        }
    }
    return text;
}

// With names {"A","B","C"}, "[A, C]" skips "[", splits into "A" and " C]", and trims these to "A"
// and "C", giving 1|4 = 5; empty text gives 0.
uint32_t TextToSet(const TJEnumNames& names, std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '['))
        ++i;
    uint32_t bits = 0;
    while (i < text.size()) {
        size_t end = text.find(',', i);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view name = text.substr(i, end - i);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == ']'))
            name.remove_suffix(1);
        for (int32_t n = 0; n < names.Count && n < 32; ++n)
            if (NamesEqual(names.Names[n], name))
                bits |= 1u << n;
        // Steps past the comma; after the last name, end is the text's size, so i passes it and
        // the loop stops.
        i = end + 1;
    }
    return bits;
}

// For an object, each of the first 32 names is read as a member, and a missing or false member
// leaves its bit clear; numbers and booleans return false.
bool ValueToSet(const TJEnumNames& names, const TJValue& value, uint32_t& bits)
{
    if (IsStringLike(value)) {
        bits = TextToSet(names, ValueToString(value));
        return true;
    }
    if (TJObject* o = value.ObjectValue()) {
        bits = 0;
        for (int32_t n = 0; n < names.Count && n < 32; ++n) {
            TJValue member;
            if (o->GetValue(names.Names[n], member, nullptr) && ValueToBool(member))
                bits |= 1u << n;
        }
        return true;
    }
    return false;
}

// Null writes a null object and succeeds; any other value that is not an object returns false.
bool PropDetail::ObjectFromValue(const TJValue& value, TJObject*& object)
{
    if (value.IsNull()) {
        object = nullptr;
        return true;
    }
    if (TJObject* o = value.ObjectValue()) {
        object = o;
        return true;
    }
    return false;
}
