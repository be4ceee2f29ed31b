// string_buffer_object.cpp - the script class "StringBuffer": construction, editing methods, subscripts.
#include "host/string_buffer_object.h"

#include <algorithm>

#include "core/args.h"
#include "core/errors.h"
#include "core/value_list.h"

namespace {

// The error kind and fixed texts of this class.
constexpr const char* kStringError = "EStringError";
// The texts used with RaiseStringError; the length text ends in a space so the number can follow
// it, as in "length error -3".
constexpr const char* kDeleteText = "delete error";
constexpr const char* kInsertText = "insert error";
constexpr const char* kReplaceText = "replace error";
constexpr const char* kLengthText = "length error ";

[[noreturn]] void RaiseStringError(const std::string& message) { RaiseScriptError(kStringError, message); }

constexpr TJMethodEntry<TJStringBufferObject> kStringBufferMethods[] = {
    {"append", &TJStringBufferObject::M_append},
    {"charCodeAt", &TJStringBufferObject::M_charCodeAt},
    {"delete", &TJStringBufferObject::M_delete},
    {"insert", &TJStringBufferObject::M_insert},
    {"replace", &TJStringBufferObject::M_replace},
    {"substring", &TJStringBufferObject::M_substring},
};

constexpr TJPropertyEntry kStringBufferProperties[] = {
    StringProperty<&TJStringBufferObject::GetText, &TJStringBufferObject::SetText>("text"),
    IntProperty<&TJStringBufferObject::GetTextLength, &TJStringBufferObject::SetTextLength>("length"),
};

} // namespace

TJStringBufferObject::TJStringBufferObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("StringBuffer");
    // Marks the object as a string buffer and as string-like; what those traits enable is decided
    // by code that tests them.
    AddTraits(kTraitStringBuffer | kTraitStringLike);
}

void TJStringBufferObject::Construct(TJValueList* args)
{
    // Without arguments the buffer starts empty.
    if (!HasArg(args, 0))
        return;
    const TJValue& first = (*args)[0];
    // Any first argument that is not an integer becomes the text through ValueToString; an integer
    // is taken as a length.
    if (!first.IsInteger()) {
        m_Text = ValueToString(first);
        return;
    }
    int32_t length = first.IntValue();
    if (length < 0)
        RaiseStringError(kLengthText + std::to_string(length));
    // The fill byte defaults to NUL, so a length-only construction with 3 gives three NUL bytes.
    char fill = HasArg(args, 1) ? static_cast<char>(ValueToByte((*args)[1])) : '\0';
    m_Text.assign(static_cast<size_t>(length), fill);
}

const TJMethodTable* TJStringBufferObject::MethodTable() const
{
    // Chained to the base class table, with the kDirectCalls flag passed to the table.
    static const TJMethodTable table(kStringBufferMethods, TJObject::MethodTable(), TJMethodTable::kDirectCalls);
    return &table;
}

const TJPropertyTable* TJStringBufferObject::PublishedProperties() const
{
    static const TJPropertyTable table(kStringBufferProperties, TJObject::PublishedProperties());
    return &table;
}

void TJStringBufferObject::SetTextLength(int32_t length)
{
    // Shrinking truncates the text; growing pads it with NUL bytes.
    if (length < 0)
        RaiseStringError(kLengthText + std::to_string(length));
    m_Text.resize(static_cast<size_t>(length), '\0');
}

// The text is converted as a string value would be, so a buffer holding "12" gives 12.
double TJStringBufferObject::ToNumber() { return ValueToNumber(TJValue::String(m_Text)); }

void TJStringBufferObject::GetItem(int32_t index, TJValue& value)
{
    // No counting from the end here, unlike subscripts: any index outside 0..size-1 raises
    // EListIndexError.
    if (index < 0 || static_cast<size_t>(index) >= m_Text.size())
        throw EListIndexError(index);
    value.SetString(std::string(1, m_Text[static_cast<size_t>(index)]));
}

// ---- Editing ----

void TJStringBufferObject::InsertAt(int64_t position, std::string_view text)
{
    int64_t size = static_cast<int64_t>(m_Text.size());
    // Out-of-range positions are clamped rather than refused: -5 inserts at the front, and
    // anything past the end appends.
    position = std::clamp<int64_t>(position, 0, size);
    m_Text.insert(static_cast<size_t>(position), text);
}

void TJStringBufferObject::DeleteRange(int64_t start, int64_t end)
{
    int64_t size = static_cast<int64_t>(m_Text.size());
    // A start outside the text or an empty range does nothing; an end past the text is cut to
    // size, so deleting from 1 to 100 on "hello" leaves "h".
    if (start < 0 || start >= size || end <= start)
        return;
    end = std::min(end, size);
    m_Text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// ---- Script methods ----

void TJStringBufferObject::M_append(TJValueList* args, TJValue& result)
{
    // Every argument is appended in order; with no arguments the text is unchanged.
    for (int32_t i = 0; i < ArgCount(args); ++i)
        m_Text += ValueToString((*args)[i]);
    result.SetObject(this);
}

void TJStringBufferObject::M_insert(TJValueList* args, TJValue& result)
{
    // insert needs both a position and a text, otherwise it raises EStringError with "insert
    // error".
    if (ArgCount(args) < 2)
        RaiseStringError(kInsertText);
    InsertAt(ArgInt(args, 0), ArgString(args, 1));
    result.SetObject(this);
}

void TJStringBufferObject::M_delete(TJValueList* args, TJValue& result)
{
    if (ArgCount(args) == 0)
        RaiseStringError(kDeleteText);
    int64_t start = ArgInt(args, 0);
    // Without an end, the deletion runs to the end of the text.
    int64_t end = HasArg(args, 1) ? ArgInt(args, 1) : static_cast<int64_t>(m_Text.size());
    DeleteRange(start, end);
    result.SetObject(this);
}

void TJStringBufferObject::M_replace(TJValueList* args, TJValue& result)
{
    if (ArgCount(args) < 3)
        RaiseStringError(kReplaceText);
    int64_t start = ArgInt(args, 0);
    int64_t end = ArgInt(args, 1);
    // Read before the text changes, then applied as a deletion followed by an insertion at start;
    // replace(-1, 2, "x") on "abc" deletes nothing, because start is out of range, and the clamped
    // insert gives "xabc".
    std::string text = ArgString(args, 2);
    DeleteRange(start, end);
    InsertAt(start, text);
    result.SetObject(this);
}

void TJStringBufferObject::M_substring(TJValueList* args, TJValue& result)
{
    // With no arguments the result is an empty string.
    if (ArgCount(args) == 0) {
        result.SetString(std::string());
        return;
    }
    int64_t size = static_cast<int64_t>(m_Text.size());
    int64_t start = ArgInt(args, 0);
    int64_t end = HasArg(args, 1) ? ArgInt(args, 1) : size;
    // The count is taken from the unclamped start: substring(-2, 3) on "hello" gives count 5,
    // start 0, so the result is "hello"; an end below the start gives "".
    int64_t count = end - start;
    start = std::clamp<int64_t>(start, 0, size);
    count = std::clamp<int64_t>(count, 0, size - start);
    result.SetString(m_Text.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

void TJStringBufferObject::M_charCodeAt(TJValueList* args, TJValue& result)
{
    // Without an argument the result is left as it was.
    if (ArgCount(args) == 0)
        return;
    int64_t position = ArgInt(args, 0);
    if (position < 0 || position >= static_cast<int64_t>(m_Text.size()))
        RaiseScriptError(ErrorKind::kIndexError, std::to_string(position + 1));
    // Read through unsigned char, so every byte gives a code from 0 to 255.
    result.SetInteger(static_cast<unsigned char>(m_Text[static_cast<size_t>(position)]));
}

// ---- Subscripts ----

size_t TJStringBufferObject::SubscriptPosition(std::string_view key) const
{
    int32_t parsed;
    if (!ParseIntegerText(key, parsed))
        RaiseScriptError(ErrorKind::kIndexError, std::string(key));
    int64_t size = static_cast<int64_t>(m_Text.size());
    // A negative subscript counts from the end: "-1" on "hello" gives position 4; the key text is
    // the error message on any failure.
    int64_t position = parsed < 0 ? parsed + size : parsed;
    if (position < 0 || position >= size)
        RaiseScriptError(ErrorKind::kIndexError, std::string(key));
    return static_cast<size_t>(position);
}

void TJStringBufferObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    // Names that are not subscripts go to the base class, which serves the properties and methods.
    if (!subscript) {
        TJObject::GetMember(name, subscript, value, extra);
        return;
    }
    value.SetString(std::string(1, m_Text[SubscriptPosition(name)]));
}

void TJStringBufferObject::SetMember(std::string_view name, const TJValue& value, TJValueList* extra,
                                     bool subscript)
{
    if (!subscript) {
        TJObject::SetMember(name, value, extra, subscript);
        return;
    }
    int32_t parsed;
    if (!ParseIntegerText(name, parsed))
        RaiseScriptError(ErrorKind::kIndexError, std::string(name));
    std::string text = ValueToString(value);
    // Assigning an empty string changes nothing.
    if (text.empty())
        return;
    // Only the first byte of the assigned text is stored, so assigning "xyz" puts "x" at that
    // position and the length stays the same.
    m_Text[SubscriptPosition(name)] = text[0];
}
