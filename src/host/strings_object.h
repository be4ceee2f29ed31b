// strings_object.h - the script class "Strings": an ordered list of text lines, owned or viewed.
//
// Two classes share one behaviour. TJBaseStringsObject works on a TLineList it does not own: a view that the host
// library hands to scripts onto lines living elsewhere (a control's items, a memo's lines). Its creator sets the
// list with SetLines when it makes the view and clears it with Detach when the lines go away, and hears of the
// view's own end through free notification (TJNotify) if it outlives it. A detached view stays a usable object,
// but every list operation on it (methods, properties, subscripts, enumeration, conversion to text) raises
// EStringsError "strings is null". TJStringsObject, the class scripts create with "new Strings", owns a TStringList
// for its whole life and adds sorting ("sort", "sorted").
//
// Subscripts. sl[k] with a key whose text is an integer reads or replaces line k; an index outside the list, or
// any write to a sorted list, raises EIndexError with the key text. Any other key is an ordinary member ("add",
// "length"), a missing one raising EKeyError. Lines are CP932 byte strings; nothing here converts them, except
// file names on their way to the OS (UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/object.h"
#include "host/line_list.h"

class TJBaseStringsObject : public TJObject
{
public:
    explicit TJBaseStringsObject(TJBaseEngine* engine);

    // The lines this object works on, not owned; null detaches it.
    void SetLines(TLineList* lines) { m_Lines = lines; }
    void Detach() { m_Lines = nullptr; }
    bool IsDetached() const { return m_Lines == nullptr; }
    // The list, or EStringsError "strings is null" when detached.
    TLineList& Lines() const;

    // ---- Properties ----
    std::string GetText() const { return Lines().Text(); }
    void SetText(const std::string& text) { Lines().SetText(text); }
    std::string GetCommaText() const { return Lines().CommaText(); }
    void SetCommaText(const std::string& text) { Lines().SetCommaText(text); }
    int32_t GetCount() const { return Lines().Count(); }

    // ---- Object behaviour ----
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra) override;
    void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript) override;
    // The text, every CR LF replaced by the argument's string form when one is given.
    std::string ToString(const TJValue* arg) override;
    bool IsArrayClass() const override { return true; }
    int32_t GetLength() override { return GetCount(); }
    void GetItem(int32_t index, TJValue& value) override;

    // ---- Script methods ----
    void M_add(TJValueList* args, TJValue& result);
    void M_addStrings(TJValueList* args, TJValue& result);
    void M_assign(TJValueList* args, TJValue& result);
    void M_clear(TJValueList* args, TJValue& result);
    void M_delete(TJValueList* args, TJValue& result);
    void M_indexOf(TJValueList* args, TJValue& result);
    void M_insert(TJValueList* args, TJValue& result);
    void M_loadFromFile(TJValueList* args, TJValue& result);
    void M_saveToFile(TJValueList* args, TJValue& result);

private:
    // What addStrings appends for its arguments, collected before anything changes; false when the first argument
    // is an object that is neither a line list nor array-like. Raises when it is a detached view.
    bool CollectLines(TJValueList* args, std::vector<std::string>& lines);

    TLineList* m_Lines = nullptr;
};

class TJStringsObject : public TJBaseStringsObject
{
public:
    explicit TJStringsObject(TJBaseEngine* engine);

    TStringList& OwnLines() { return m_OwnLines; }

    bool GetSorted() const;
    void SetSorted(bool sorted);

    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;

    void M_sort(TJValueList* args, TJValue& result);

private:
    TStringList m_OwnLines;
};
