// array_object.cpp - the script class "Array": items, subscripts, "length" and the list methods.
#include "builtins/array_object.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

#include "core/object_ref.h"
#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/function.h"

namespace {

// Fixed texts of this class's errors.
constexpr const char* kAssignError = "array assign error";
// Raised as a type error by "sort" when its argument is not a script function, or when the array
// has no engine to call one with.
constexpr const char* kSortFunctionError = "sort compare function error";

// The separator of "join" without argument, of "toString" and of the string conversion.
constexpr std::string_view kDefaultSeparator = ",";

// The end "slice" uses when it gets no second argument: the copy loop then meets the count first
// and stops there.
constexpr int32_t kNoEnd = INT32_MAX;

// The script methods of an Array, after which come those of every object; bound on first use.
constexpr TJMethodEntry<TJArrayObject> kArrayMethods[] = {
    {"add", &TJArrayObject::M_add},
    {"assign", &TJArrayObject::M_assign},
    {"clear", &TJArrayObject::M_clear},
    {"concat", &TJArrayObject::M_concat},
    {"delete", &TJArrayObject::M_delete},
    {"join", &TJArrayObject::M_join},
    {"pop", &TJArrayObject::M_pop},
    {"push", &TJArrayObject::M_push},
    {"reverse", &TJArrayObject::M_reverse},
    {"shift", &TJArrayObject::M_shift},
    {"slice", &TJArrayObject::M_slice},
    {"sort", &TJArrayObject::M_sort},
    {"splice", &TJArrayObject::M_splice},
    {"toString", &TJArrayObject::M_toString},
    {"unshift", &TJArrayObject::M_unshift},
};

// "length" reads through GetLength and writes through SetLength, so assigning it grows or shrinks
// the item list within MaxItems.
constexpr TJPropertyEntry kArrayProperties[] = {
    IntProperty<&TJArrayObject::GetLength, &TJArrayObject::SetLength>("length"),
};

// Callers pass the subscript's key text when there is one, otherwise the index or limit as digits,
// or an empty text.
[[noreturn]] void RaiseIndexError(const std::string& key) { RaiseScriptError(ErrorKind::kIndexError, key); }

// Appends the items of an array-like object, or the value itself, to the items of `target`.
void AppendSpread(const TJArrayObject& target, TJValueList& items, const TJValue& value)
{
    // A value that is not an object, or an object of a non-array class, becomes a single item.
    TJObject* source = value.ObjectValue();
    if (!source || !source->IsArrayClass()) {
        target.CheckRoom(items.Count(), 1);
        items.Add(value);
        return;
    }
    // Room is checked for every item of the source before any is copied: with 3 items already
    // gathered, a 5-item source and a limit of 7, 3 + 5 = 8 > 7 raises and nothing is added.
    int32_t count = source->GetLength();
    target.CheckRoom(items.Count(), count);
    TJValue item;
    for (int32_t i = 0; i < count; ++i) {
        // One value is reused for every item; GetItem overwrites it each time before it is copied
        // into the list.
        source->GetItem(i, item);
        items.Add(item);
    }
}

} // namespace

TJArrayObject::TJArrayObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("Array");
    AddTraits(kTraitArray);
}

TJArrayObject* TJArrayObject::New(TJBaseEngine* engine) { return NewObject<TJArrayObject>(engine, true, nullptr); }

TJArrayObject* TJArrayObject::FromList(TJBaseEngine* engine, const TJValueList& items)
{
    TJArrayObject* array = New(engine);
    // The limit is checked before any value is copied, so an oversized list raises with the new
    // array still empty.
    array->CheckRoom(0, items.Count());
    array->m_Items.AssignFrom(items);
    return array;
}

int32_t TJArrayObject::MaxItems() const
{
    // Without an engine the default limit of TJBaseEngine applies.
    return Engine() ? Engine()->MaxArrayItems() : TJBaseEngine::kDefaultMaxArrayItems;
}

void TJArrayObject::CheckRoom(int64_t count, int64_t more) const
{
    // The sum is taken in 64 bits, so a count near INT32_MAX plus a few more cannot wrap below the
    // limit; the error text names the limit, not the index.
    if (count + more > MaxItems())
        RaiseIndexError(std::to_string(MaxItems()));
}

// ---- Object behaviour ----

void TJArrayObject::Construct(TJValueList* args)
{
    // A lone integer argument is a length, giving that many undefined items; any other single
    // argument becomes the only item.
    if (ArgCount(args) == 1 && (*args)[0].IsInteger()) {
        SetLength((*args)[0].IntValue());
        return;
    }
    // Without an argument list the array stays empty; otherwise every argument becomes an item, in
    // order, after the limit check.
    if (args) {
        CheckRoom(0, args->Count());
        m_Items.AssignFrom(*args);
    }
}

// ---- Lazily bound methods ----

const TJMethodTable* TJArrayObject::MethodTable() const
{
    // Built once, on the first call, and chained to TJObject's table, so the array methods are
    // found first and then those of every object.
    static const TJMethodTable table(kArrayMethods, TJObject::MethodTable(), TJMethodTable::kDirectCalls);
    return &table;
}

const TJPropertyTable* TJArrayObject::PublishedProperties() const
{
    // Built once and chained the same way, so "length" is found before the properties common to
    // every object.
    static const TJPropertyTable table(kArrayProperties, TJObject::PublishedProperties());
    return &table;
}

void TJArrayObject::ClearMembers()
{
    // Dropping items may release the last holder of this array, and TJObject::ClearMembers still
    // runs on it afterwards, so a reference is held across both steps.
    TJObjectRef keep(this, TJObjectRef::kHandToCaller);
    m_Items.Clear();
    TJObject::ClearMembers();
}

void TJArrayObject::SetLength(int32_t length)
{
    // Allowed range is 0 to MaxItems inclusive; the error text is the requested length.
    if (length < 0 || length > MaxItems())
        RaiseIndexError(std::to_string(length));
    // Only shrinking drops items, which may release the last holder of this array, so only this
    // branch keeps a reference while the count changes.
    if (length < m_Items.Count()) {
        TJObjectRef keep(this, TJObjectRef::kHandToCaller);
        m_Items.SetCount(length);
    } else {
        m_Items.SetCount(length);
    }
}

void TJArrayObject::GetItem(int32_t index, TJValue& value) { m_Items.GetItem(index, value); }

// The string conversion is the join with ",", the same text as "join()" and "toString".
std::string TJArrayObject::ToString(const TJValue*) { return Join(kDefaultSeparator); }

void TJArrayObject::ValueOf(TJValue& value) { value.SetString(Join(kDefaultSeparator)); }

std::string TJArrayObject::Join(std::string_view separator)
{
    // An array that contains itself, directly or through other arrays, is met again while it is
    // joining; the inner call gives an empty field instead of recursing without end, so a = [1]
    // with a.add(a) joins as "1,".
    if (m_Joining)
        return std::string();
    m_Joining = true;
    // The flag is cleared on every exit, also when ValueToString raises, so a failed join does not
    // leave later joins of this array empty.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{m_Joining};
    std::string out;
    const auto& items = m_Items.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += separator;
        const TJValue& item = items[i];
        switch (item.Kind()) {
        // Null and undefined add nothing, leaving an empty field between separators: [1, null, 2]
        // gives "1,,2".
        case vtNull:
        case vtUndefined:
            break;
        // String items are appended as they are; other kinds go through ValueToString.
        case vtString:
            out += item.Text();
            break;
        default:
            out += ValueToString(item);
            break;
        }
    }
    return out;
}

// ---- Subscripts ----

void TJArrayObject::GrowFor(int32_t index, std::string_view key)
{
    if (index < m_Items.Count())
        return;
    // The limit counts items, so the highest index that can be reached is MaxItems - 1.
    if (index < 0 || index >= MaxItems())
        RaiseIndexError(key.empty() ? std::to_string(index) : std::string(key));
    // The items between the old count and the index are undefined: with 2 items, index 5 gives a
    // count of 6.
    m_Items.SetCount(index + 1);
}

void TJArrayObject::ReadIndex(int32_t index, TJValue& value, std::string_view key)
{
    // GrowFor returns at once for any index below the count, negative ones included, so the
    // negative test has to come first.
    if (index < 0)
        RaiseIndexError(key.empty() ? std::to_string(index) : std::string(key));
    // Reading at or beyond the count grows the array as writing does, following the subscript
    // rules.
    GrowFor(index, key);
    m_Items.GetItem(index, value);
}

void TJArrayObject::WriteIndex(int32_t index, const TJValue& value, std::string_view key)
{
    if (index < 0)
        RaiseIndexError(key.empty() ? std::to_string(index) : std::string(key));
    // A write exactly one past the end is a plain append and takes no growth step.
    if (index == m_Items.Count() && index < MaxItems()) {
        m_Items.Add(value);
        return;
    }
    // Any other index grows the array to index + 1 items first, then its item is replaced.
    GrowFor(index, key);
    // Nothing may touch the array after the old item is released: it may have been the array's last holder.
    m_Items.SetItem(index, value);
}

void TJArrayObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    int32_t index;
    // Only a subscript whose key text parses as an integer reaches an item; a dot access or any
    // other key goes to the ordinary members.
    if (subscript && ParseIntegerText(name, index)) {
        ReadIndex(index, value, name);
        return;
    }
    TJObject::GetMember(name, subscript, value, extra);
}

void TJArrayObject::SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript)
{
    int32_t index;
    // Same split as GetMember: integer subscripts write items, everything else writes ordinary
    // members.
    if (subscript && ParseIntegerText(name, index)) {
        WriteIndex(index, value, name);
        return;
    }
    TJObject::SetMember(name, value, extra, subscript);
}

// ---- Script methods ----

void TJArrayObject::M_add(TJValueList* args, TJValue& result)
{
    int32_t n = ArgCount(args);
    // With no arguments nothing is added and the result is left untouched.
    if (n == 0)
        return;
    // Room is checked for every argument first, so either all of them are appended or none is.
    CheckRoom(m_Items.Count(), n);
    for (int32_t i = 0; i < n; ++i)
        m_Items.Add((*args)[i]);
    // The result is the index of the last item added: adding two items to three gives 4.
    result.SetInteger(m_Items.Count() - 1);
}

void TJArrayObject::M_push(TJValueList* args, TJValue& result)
{
    int32_t n = ArgCount(args);
    // Unlike "add", an empty call still gives a result: the unchanged count.
    CheckRoom(m_Items.Count(), n);
    for (int32_t i = 0; i < n; ++i)
        m_Items.Add((*args)[i]);
    // The result is the new count: pushing two items onto three gives 5.
    result.SetInteger(m_Items.Count());
}

void TJArrayObject::M_pop(TJValueList*, TJValue& result)
{
    // On an empty array the result is left untouched.
    if (m_Items.Count() == 0)
        return;
    // The item is taken out of the list, and HandToCaller passes its object on without destroying
    // it, so the result becomes its owner.
    result = m_Items.Extract(m_Items.Count() - 1);
    HandToCaller(result.ObjectValue());
}

void TJArrayObject::M_shift(TJValueList*, TJValue& result)
{
    if (m_Items.Count() == 0)
        return;
    result = m_Items.Extract(0);
    HandToCaller(result.ObjectValue());
}

void TJArrayObject::M_unshift(TJValueList* args, TJValue& result)
{
    int32_t n = ArgCount(args);
    CheckRoom(m_Items.Count(), n);
    // Putting argument i at position i keeps the arguments in their order at the front: unshift(a,
    // b) on [c] gives [a, b, c]; the result is the array, not the count.
    for (int32_t i = 0; i < n; ++i)
        m_Items.Insert(i, (*args)[i]);
    result.SetObject(this);
}

void TJArrayObject::M_clear(TJValueList*, TJValue& result)
{
    TJObjectRef keep(this, TJObjectRef::kHandToCaller);
    ClearMembers();
    result.SetObject(this);
}

void TJArrayObject::M_delete(TJValueList* args, TJValue& result)
{
    TJObjectRef keep(this, TJObjectRef::kHandToCaller);
    // Without an argument nothing is removed; an index outside the list raises with an empty text.
    if (HasArg(args, 0)) {
        int32_t index = ValueToInt32((*args)[0]);
        if (index < 0 || index >= m_Items.Count())
            RaiseIndexError("");
        m_Items.Delete(index);
    }
    result.SetObject(this);
}

void TJArrayObject::M_assign(TJValueList* args, TJValue& result)
{
    // A missing or non-array-like argument is a type error, raised before anything changes.
    if (!HasArg(args, 0) || !IsArrayLike((*args)[0]))
        RaiseScriptError(ErrorKind::kTypeError, kAssignError);
    TJObjectRef keep(this, TJObjectRef::kHandToCaller);
    // The source's items are read (and their objects counted) before anything is cleared, so assigning an array
    // to itself, or an array that only this one holds, keeps its items.
    TJValueList incoming;
    AppendSpread(*this, incoming, (*args)[0]);
    // TJArrayObject::ClearMembers also runs TJObject::ClearMembers, so the array's ordinary
    // members are dropped along with its items.
    ClearMembers();
    m_Items.AssignFrom(incoming);
    result.SetObject(this);
}

void TJArrayObject::M_concat(TJValueList* args, TJValue& result)
{
    int32_t n = ArgCount(args);
    // With no arguments no array is created and the result is left untouched.
    if (n == 0)
        return;
    TJArrayObject* joined = New(Engine());
    result.SetObject(joined);
    joined->m_Items.AssignFrom(m_Items);
    // Array-like arguments are spread item by item, other values added as one item: [1].concat([2,
    // 3], 4) gives [1, 2, 3, 4].
    for (int32_t i = 0; i < n; ++i)
        AppendSpread(*joined, joined->m_Items, (*args)[i]);
}

void TJArrayObject::M_join(TJValueList* args, TJValue& result)
{
    // The separator is the argument's text; without one, "," is used.
    if (HasArg(args, 0))
        result.SetString(Join(ValueToString((*args)[0])));
    else
        result.SetString(Join(kDefaultSeparator));
}

void TJArrayObject::M_reverse(TJValueList*, TJValue& result)
{
    // The ends are swapped toward the middle; with 0 or 1 items, j <= i and nothing moves.
    int32_t i = 0, j = m_Items.Count() - 1;
    // Items change places inside the list: no object is released on the way, whoever else holds it.
    while (i < j)
        m_Items.Swap(i++, j--);
    result.SetObject(this);
}

void TJArrayObject::M_slice(TJValueList* args, TJValue& result)
{
    int32_t count = m_Items.Count();
    // start defaults to 0 and end to kNoEnd; negative values count once from the end: with 5
    // items, slice(-2) starts at 3 and copies items 3 and 4.
    int32_t start = ArgInt(args, 0, 0);
    int32_t end = ArgInt(args, 1, kNoEnd);
    if (start < 0)
        start += count;
    if (end < 0)
        end += count;
    TJArrayObject* part = New(Engine());
    result.SetObject(part);
    // The copy stops at the first index outside the list, so a start still negative after adding
    // the count gives an empty result: with 2 items, slice(-5) copies nothing.
    for (int32_t i = start; i < end; ++i) {
        if (i < 0 || i >= count)
            break;
        part->m_Items.Add(m_Items[i]);
    }
}

void TJArrayObject::M_splice(TJValueList* args, TJValue& result)
{
    int32_t n = ArgCount(args);
    // With fewer than two arguments nothing changes and the result is left untouched.
    if (n < 2)
        return;
    int32_t start = ValueToInt32((*args)[0]);
    int32_t remove = ValueToInt32((*args)[1]);
    // A negative start counts once from the end: with 5 items, -2 becomes 3.
    if (start < 0)
        start += m_Items.Count();
    TJObjectRef keep(this, TJObjectRef::kHandToCaller);
    TJArrayObject* removed = New(Engine());
    result.SetObject(removed);
    if (remove > 0) {
        // Items last down to start leave this array for the front of the result; an index outside the list
        // stops the move with EIndexError (the items moved before it stay moved).
        int64_t last = static_cast<int64_t>(start) + remove - 1;
        // A range reaching past the end raises before any item moves.
        if (last >= m_Items.Count())
            RaiseIndexError("");
        // With 5 items, splice(-7, 4) gives start -2 and last 1, so items 0 and 1 move to the
        // result.
        int32_t first = start < 0 ? 0 : start;
        if (last >= first) {
            for (int32_t i = first; i <= last; ++i)
                removed->m_Items.Add(m_Items[i]);
            // Deleting from the highest index down keeps the lower indices to delete in place.
            for (int32_t i = static_cast<int32_t>(last); i >= first; --i)
                m_Items.Delete(i);
        }
        if (start < 0)
            RaiseIndexError("");
    }
    // The values to insert go in from start, in argument order: splice(1, 0, x, y) on [a, b] gives
    // [a, x, y, b].
    CheckRoom(m_Items.Count(), n - 2);
    for (int32_t i = 2; i < n; ++i) {
        int32_t at = start + (i - 2);
        // An insertion point may equal the count, which appends; anything outside 0 to count
        // raises.
        if (at < 0 || at > m_Items.Count())
            RaiseIndexError("");
        m_Items.Insert(at, (*args)[i]);
    }
}

void TJArrayObject::M_sort(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0)) {
        const TJValue& compare = (*args)[0];
        // The comparator must be a script function, and the array needs an engine to call it;
        // otherwise it is a type error.
        if (!IsScriptFunction(compare) || !Engine())
            RaiseScriptError(ErrorKind::kTypeError, kSortFunctionError);
        TJValue function = compare;
        SortItems(&function);
    } else {
        SortItems(nullptr);
    }
    result.SetObject(this);
}

void TJArrayObject::SortItems(const TJValue* compare_function)
{
    // With fewer than two items no comparison is made, so the comparator is never called.
    if (m_Items.Count() < 2)
        return;
    if (!compare_function) {
        // Without a comparator, the difference of the two items' Int32 values is the comparison; a
        // subtraction that overflows, such as INT32_MIN minus 1, raises EOverflowError.
        m_Items.Sort([](const TJValue& a, const TJValue& b) {
            int32_t difference;
            if (__builtin_sub_overflow(ValueToInt32(a), ValueToInt32(b), &difference))
                throw EOverflowError();
            return difference;
        });
        return;
    }
    // The comparator is script code: it may change or drop this array and its items. The array and every item's
    // object stay alive until the sort is over; the list keeps the new order only if the items are still the
    // same ones.
    TJObjectRef keep(this, TJObjectRef::kHandToCaller);
    // The copy counts every item's object, so objects the comparator drops from the array stay
    // alive until SortItems returns.
    TJValueList snapshot;
    snapshot.AssignFrom(m_Items);
    // Two argument slots, overwritten with the pair being compared on each call.
    TJValueList compare_args;
    compare_args.Add(TJValue::Null());
    compare_args.Add(TJValue::Null());
    TJBaseEngine* engine = Engine();
    TJValue outcome;
    m_Items.Sort([&](const TJValue& a, const TJValue& b) {
        compare_args.SetItem(0, a);
        compare_args.SetItem(1, b);
        // Reset for each call, so a comparator that returns nothing gives undefined, which
        // ValueToInt32 then converts.
        outcome.SetUndefined();
        engine->CallValue(*compare_function, &compare_args, outcome, this);
        return ValueToInt32(outcome);
    });
}

// The same text as the string conversion.
void TJArrayObject::M_toString(TJValueList*, TJValue& result) { result.SetString(Join(kDefaultSeparator)); }
