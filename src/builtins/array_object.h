// array_object.h - TJArrayObject, the script class "Array": the engine's list type.
//
// An Array keeps its items in one TJValueList, index 0 first. The list counts every object item (IncRef when an
// item is stored, DecRef when it is dropped) and hears about objects destroyed elsewhere, whose items then read
// as undefined; the array itself never holds a pointer outside that list. Array literals, the arguments of every
// call, member listings and many host results are Arrays, so creating one and reaching its items must stay cheap:
// FromList and Append are the evaluator's entries, and ReadIndex/WriteIndex let it subscript with an integer
// without building a key text.
//
// Subscripts. a[k] with a key whose text is an integer (the integer text rule of the value conversions: blanks,
// a sign, decimal digits or a hexadecimal prefix) reaches an item; any other key, and every dot access, is an
// ordinary member. Reading or writing an index at or beyond the count first grows the array to index + 1 items
// (the new ones undefined); a negative index raises EIndexError with the key text. Every way of adding items (subscripts,
// "length", push, concat, splice, ...) is bounded by the engine's MaxArrayItems, beyond which the operation is
// refused the same way instead of exhausting memory.
//
// Methods are bound on first use, as on every object (TJObject::MethodTable): every call makes an arguments Array,
// and binding two dozen native methods for each would cost more than most calls.
//
// Lifetime inside methods. Dropping an item may release the last reference to an object that (directly or through
// others) is the only holder of the array itself. Methods that drop items and give the array as their result keep
// it alive across the operation; items taken out and handed to the caller (pop, shift) pass on without being
// destroyed, so the caller's temporaries become their owner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/object.h"
#include "core/value_list.h"

class TJArrayObject : public TJObject
{
public:
    // The largest count this array may reach: the engine's MaxArrayItems.
    int32_t MaxItems() const;
    // Raises EIndexError, naming the first index past the limit, when `more` items do not fit beside `count`.
    void CheckRoom(int64_t count, int64_t more) const;

    explicit TJArrayObject(TJBaseEngine* engine);

    // ---- Entries for the evaluator and host classes ----
    // A new empty Array, registered with the engine's factory (count 0: the caller's holder keeps it).
    static TJArrayObject* New(TJBaseEngine* engine);
    // A new Array holding a copy of every value of the list, in order (an array literal, an arguments array).
    // Unlike the script constructor, a single integer is an item, not a length.
    static TJArrayObject* FromList(TJBaseEngine* engine, const TJValueList& items);

    TJValueList& Items() { return m_Items; }
    const TJValueList& Items() const { return m_Items; }
    int32_t Count() const { return m_Items.Count(); }
    // Appends a copy; gives the new item's index.
    int32_t Append(const TJValue& value) { return m_Items.Add(value); }

    // The subscript rules for an integer index: the array grows to index + 1 items when needed; a negative index
    // (or one at or beyond MaxItems) raises EIndexError with the index as its text.
    void ReadIndex(int32_t index, TJValue& value)
    {
        if (static_cast<uint32_t>(index) < static_cast<uint32_t>(m_Items.Count()))
            value = m_Items.Items()[static_cast<size_t>(index)];
        else
            ReadIndex(index, value, std::string_view());
    }
    void WriteIndex(int32_t index, const TJValue& value)
    {
        if (!m_Items.SetPlainItem(index, value))
            WriteIndex(index, value, std::string_view());
    }

    // The items' texts joined by separator; null and undefined items give empty fields. An array met again while
    // it is being joined (it contains itself) gives an empty text there.
    std::string Join(std::string_view separator);

    // The "length" property: the count, and SetCount (growing appends undefined, shrinking drops from the end).
    void SetLength(int32_t length);

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void ClearMembers() override;
    void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra) override;
    void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript) override;
    std::string ToString(const TJValue* arg) override;
    void ValueOf(TJValue& value) override;
    bool IsArrayClass() const override { return true; }
    int32_t GetLength() override { return m_Items.Count(); }
    // Item index; an index outside the list raises the platform's list-index error.
    void GetItem(int32_t index, TJValue& value) override;

    // ---- Script methods ----
    void M_add(TJValueList* args, TJValue& result);
    void M_push(TJValueList* args, TJValue& result);
    void M_pop(TJValueList* args, TJValue& result);
    void M_shift(TJValueList* args, TJValue& result);
    void M_unshift(TJValueList* args, TJValue& result);
    void M_clear(TJValueList* args, TJValue& result);
    void M_delete(TJValueList* args, TJValue& result);
    void M_assign(TJValueList* args, TJValue& result);
    void M_concat(TJValueList* args, TJValue& result);
    void M_join(TJValueList* args, TJValue& result);
    void M_reverse(TJValueList* args, TJValue& result);
    void M_slice(TJValueList* args, TJValue& result);
    void M_splice(TJValueList* args, TJValue& result);
    void M_sort(TJValueList* args, TJValue& result);
    void M_toString(TJValueList* args, TJValue& result);

private:
    void ReadIndex(int32_t index, TJValue& value, std::string_view key);
    void WriteIndex(int32_t index, const TJValue& value, std::string_view key);
    void GrowFor(int32_t index, std::string_view key);
    void SortItems(const TJValue* compare_function);

    TJValueList m_Items;
    bool m_Joining = false;
};
