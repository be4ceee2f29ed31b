// strings_object.cpp - the script class "Strings": line methods, text properties, subscripts, files.
#include "host/strings_object.h"

#include "core/args.h"
#include "core/errors.h"
#include "core/value_list.h"
#include "platform/codepage.h"
#include "platform/whole_file.h"

namespace {

// The error kind and fixed texts of this class.
constexpr const char* kStringsError = "EStringsError";
constexpr const char* kNullText = "strings is null";
constexpr const char* kAddStringsText = "addStrings error";
constexpr const char* kDeleteText = "delete error";
constexpr const char* kInsertText = "insert error";
constexpr const char* kLoadText = "loadFromFile error";
constexpr const char* kSaveText = "saveToFile error";

// The line break ToString looks for in the list's text; each one found is replaced by the caller's
// separator.
constexpr std::string_view kLineBreak = "\r\n";

// Never returns, so a caller can raise and carry on below without an else branch.
[[noreturn]] void RaiseStringsError(const char* message) { RaiseScriptError(kStringsError, message); }

// Script names for the methods every Strings view has. StringList's table chains to this one, so
// "sort" is the only name it adds.
constexpr TJMethodEntry<TJBaseStringsObject> kStringsMethods[] = {
    {"add", &TJBaseStringsObject::M_add},
    {"addStrings", &TJBaseStringsObject::M_addStrings},
    {"assign", &TJBaseStringsObject::M_assign},
    {"clear", &TJBaseStringsObject::M_clear},
    {"delete", &TJBaseStringsObject::M_delete},
    {"indexOf", &TJBaseStringsObject::M_indexOf},
    {"insert", &TJBaseStringsObject::M_insert},
    {"loadFromFile", &TJBaseStringsObject::M_loadFromFile},
    {"saveToFile", &TJBaseStringsObject::M_saveToFile},
};

constexpr TJMethodEntry<TJStringsObject> kStringListMethods[] = {
    {"sort", &TJStringsObject::M_sort},
};

// "length" and "count" both read GetCount and neither can be written. "text" and "commaText" read
// and write through Lines(), so on a detached view all four raise.
constexpr TJPropertyEntry kStringsProperties[] = {
    StringProperty<&TJBaseStringsObject::GetText, &TJBaseStringsObject::SetText>("text"),
    StringProperty<&TJBaseStringsObject::GetCommaText, &TJBaseStringsObject::SetCommaText>("commaText"),
    IntProperty<&TJBaseStringsObject::GetCount>("length"),
    IntProperty<&TJBaseStringsObject::GetCount>("count"),
};

constexpr TJPropertyEntry kStringListProperties[] = {
    BoolProperty<&TJStringsObject::GetSorted, &TJStringsObject::SetSorted>("sorted"),
};

} // namespace

// ---- TJBaseStringsObject ----

TJBaseStringsObject::TJBaseStringsObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Strings"); }

// Every list operation goes through here, so a detached view raises "strings is null" before
// anything is read or changed.
TLineList& TJBaseStringsObject::Lines() const
{
    if (!m_Lines)
        RaiseStringsError(kNullText);
    return *m_Lines;
}

const TJMethodTable* TJBaseStringsObject::MethodTable() const
{
    // Built once, on the first call. A name not found here falls through to TJObject's table.
    static const TJMethodTable table(kStringsMethods, TJObject::MethodTable(), TJMethodTable::kDirectCalls);
    return &table;
}

const TJPropertyTable* TJBaseStringsObject::PublishedProperties() const
{
    static const TJPropertyTable table(kStringsProperties, TJObject::PublishedProperties());
    return &table;
}

void TJBaseStringsObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    if (!subscript) {
        TJObject::GetMember(name, subscript, value, extra);
        return;
    }
    // Lines() runs before the key is parsed. On a detached view even a non-integer subscript such
    // as sl["add"] raises "strings is null" instead of reaching the member lookup below.
    TLineList& lines = Lines();
    int32_t index;
    // A key whose text is not an integer is looked up as an ordinary member, so sl["length"] reads
    // the same as sl.length.
    if (!ParseIntegerText(name, index)) {
        TJObject::GetMember(name, subscript, value, extra);
        return;
    }
    // Negative keys do not count from the end: sl[-1] raises EIndexError with the text "-1".
    if (index < 0 || index >= lines.Count())
        RaiseScriptError(ErrorKind::kIndexError, std::string(name));
    value.SetString(lines.Get(index));
}

void TJBaseStringsObject::SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript)
{
    if (!subscript) {
        TJObject::SetMember(name, value, extra, subscript);
        return;
    }
    TLineList& lines = Lines();
    int32_t index;
    if (!ParseIntegerText(name, index)) {
        TJObject::SetMember(name, value, extra, subscript);
        return;
    }
    // A sorted list refuses every indexed write, even one inside the list.
    if (index < 0 || index >= lines.Count() || lines.IsSorted())
        RaiseScriptError(ErrorKind::kIndexError, std::string(name));
    lines.Put(index, ValueToString(value));
}

std::string TJBaseStringsObject::ToString(const TJValue* arg)
{
    std::string text = Lines().Text();
    if (!arg)
        return text;
    std::string separator = ValueToString(*arg);
    std::string out;
    out.reserve(text.size());
    // Each CR LF becomes the separator. For example, "a\r\nb\r\n" with "," appends "a,", then
    // "b,", then the empty rest, giving "a,b,".
    size_t at = 0;
    for (;;) {
        size_t next = text.find(kLineBreak, at);
        if (next == std::string::npos)
            break;
        out.append(text, at, next - at);
        out += separator;
        at = next + kLineBreak.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

// Unlike a subscript, this checks no range; the index goes to Get exactly as given.
void TJBaseStringsObject::GetItem(int32_t index, TJValue& value) { value.SetString(Lines().Get(index)); }

// ---- Script methods ----

void TJBaseStringsObject::M_add(TJValueList* args, TJValue& result)
{
    TLineList& lines = Lines();
    int32_t count = ArgCount(args);
    // With no arguments, one empty line is added and the result is its index.
    if (count == 0) {
        result.SetInteger(lines.Add(std::string_view()));
        return;
    }
    // Each argument becomes one line. The result is the index Add returned for the last of them.
    int32_t index = -1;
    for (int32_t i = 0; i < count; ++i)
        index = lines.Add(ValueToString((*args)[i]));
    result.SetInteger(index);
}

bool TJBaseStringsObject::CollectLines(TJValueList* args, std::vector<std::string>& lines)
{
    // The first argument alone decides the form. If it is not an object, every argument becomes a
    // line. If it is an object, only that object is copied and any later arguments are ignored.
    const TJValue& first = (*args)[0];
    TJObject* object = first.ObjectValue();
    if (!object) {
        for (int32_t i = 0; i < args->Count(); ++i)
            lines.push_back(ValueToString((*args)[i]));
        return true;
    }
    // Another Strings view or list is copied line by line; a detached source raises through its
    // Lines().
    if (auto* strings = dynamic_cast<TJBaseStringsObject*>(object)) {
        TLineList& source = strings->Lines();
        int32_t count = source.Count();
        lines.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            lines.push_back(source.Get(i));
        return true;
    }
    // Any other object must be array-like. Items 0 to GetLength()-1 are read through GetItem, and
    // each one's string form becomes a line.
    if (!object->IsArrayClass())
        return false;
    int32_t count = object->GetLength();
    TJValue item;
    for (int32_t i = 0; i < count; ++i) {
        object->GetItem(i, item);
        lines.push_back(ValueToString(item));
    }
    return true;
}

void TJBaseStringsObject::M_addStrings(TJValueList* args, TJValue& result)
{
    TLineList& lines = Lines();
    std::vector<std::string> added;
    // Every new line is collected before the list changes, so an unusable argument leaves the list
    // as it was.
    if (ArgCount(args) == 0 || !CollectLines(args, added))
        RaiseStringsError(kAddStringsText);
    TLineListUpdate update(lines);
    for (const std::string& line : added)
        lines.Add(line);
    result.SetObject(this);
}

void TJBaseStringsObject::M_assign(TJValueList* args, TJValue& result)
{
    TLineList& lines = Lines();
    TLineListUpdate update(lines);
    // With no arguments the list is still emptied before the error is raised.
    if (ArgCount(args) == 0) {
        lines.Clear();
        RaiseStringsError(kAddStringsText);
    }
    // The new lines are read before the old ones go, so that a list assigned from itself (or from another view
    // onto the same lines) keeps them.
    std::vector<std::string> added;
    bool ok = CollectLines(args, added);
    // The list is cleared even when collecting failed, so an unusable object argument leaves the
    // list empty before the error.
    lines.Clear();
    if (!ok)
        RaiseStringsError(kAddStringsText);
    for (const std::string& line : added)
        lines.Add(line);
    result.SetObject(this);
}

void TJBaseStringsObject::M_clear(TJValueList*, TJValue& result)
{
    Lines().Clear();
    result.SetObject(this);
}

void TJBaseStringsObject::M_delete(TJValueList* args, TJValue& result)
{
    TLineList& lines = Lines();
    if (ArgCount(args) == 0)
        RaiseStringsError(kDeleteText);
    // The index goes to Delete as given; Delete decides what an out-of-range index does.
    lines.Delete(ArgInt(args, 0));
    result.SetObject(this);
}

void TJBaseStringsObject::M_indexOf(TJValueList* args, TJValue& result)
{
    TLineList& lines = Lines();
    // With no argument the result is -1 and no search is made.
    result.SetInteger(ArgCount(args) == 0 ? -1 : lines.IndexOf(ArgString(args, 0)));
}

void TJBaseStringsObject::M_insert(TJValueList* args, TJValue& result)
{
    TLineList& lines = Lines();
    // Both the position and the text are required.
    if (ArgCount(args) < 2)
        RaiseStringsError(kInsertText);
    lines.Insert(ArgInt(args, 0), ArgString(args, 1));
    result.SetObject(this);
}

void TJBaseStringsObject::M_loadFromFile(TJValueList* args, TJValue& result)
{
    TLineList& lines = Lines();
    std::string content;
    // Only the file name is converted from CP932 to UTF-8 for the OS; the content is handed to
    // SetText unchanged.
    if (ArgCount(args) == 0 || !ReadWholeFile(Cp932ToUtf8(ArgString(args, 0)), content))
        RaiseStringsError(kLoadText);
    lines.SetText(content);
    result.SetObject(this);
}

void TJBaseStringsObject::M_saveToFile(TJValueList* args, TJValue& result)
{
    TLineList& lines = Lines();
    // Writes the list's Text(), with the line breaks Text() produces.
    if (ArgCount(args) == 0 || !WriteWholeFile(Cp932ToUtf8(ArgString(args, 0)), lines.Text()))
        RaiseStringsError(kSaveText);
    result.SetObject(this);
}

// ---- TJStringsObject ----

TJStringsObject::TJStringsObject(TJBaseEngine* engine) : TJBaseStringsObject(engine)
{
    SetScriptClassName("StringList");
    // The list views its own lines from construction on, so it only becomes detached if Detach is
    // called.
    SetLines(&m_OwnLines);
}

void TJStringsObject::Construct(TJValueList* args)
{
    // The argument is used only when it is string-like; with any other argument the list starts
    // empty.
    if (HasArg(args, 0) && IsStringLike((*args)[0]))
        m_OwnLines.SetText(ValueToString((*args)[0]));
}

const TJMethodTable* TJStringsObject::MethodTable() const
{
    static const TJMethodTable table(kStringListMethods, TJBaseStringsObject::MethodTable(), TJMethodTable::kDirectCalls);
    return &table;
}

const TJPropertyTable* TJStringsObject::PublishedProperties() const
{
    static const TJPropertyTable table(kStringListProperties, TJBaseStringsObject::PublishedProperties());
    return &table;
}

bool TJStringsObject::GetSorted() const { return m_OwnLines.IsSorted(); }

void TJStringsObject::SetSorted(bool sorted) { m_OwnLines.SetSorted(sorted); }

void TJStringsObject::M_sort(TJValueList*, TJValue& result)
{
    // Sorts the owned lines directly, not through the Lines() view.
    m_OwnLines.Sort();
    result.SetObject(this);
}
