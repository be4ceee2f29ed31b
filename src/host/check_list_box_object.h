// check_list_box_object.h - TJCheckListBox, the script class "CheckListBox": a list of items with a tick each,
// shown to the user in the check-list form.
//
// Ownership. The object owns its item lines and the script object "items" that views them (a Strings view, made
// without the factory's register flag and held with one count). When the check list box goes, the view is
// detached and its count released: a script that kept the view holds a usable object whose list operations fail
// with "strings is null".
//
// Invariant: there is one tick per item. Every change of the item list, through "items" or otherwise, resizes the
// ticks to the new count; ticks at existing positions stay, new ones are false. execute takes the ticks over from
// the form only when the user confirms, and always the selected item.
#pragma once

#include <cstdint>
#include <vector>

#include "core/object.h"
#include "host/line_list.h"

class TJBaseStringsObject;

class TJCheckListBox : public TJObject
{
public:
    explicit TJCheckListBox(TJBaseEngine* engine);
    ~TJCheckListBox() override;

    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;

    TJObject* GetItems() const;
    int32_t GetCount() const { return m_Lines.Count(); }
    int32_t GetIndex() const { return m_Index; }

    // ---- Script methods ----
    void M_execute(TJValueList* args, TJValue& result);
    void M_getChecked(TJValueList* args, TJValue& result);
    void M_setChecked(TJValueList* args, TJValue& result);

private:
    // The item lines: a plain list that keeps the ticks at its count after every change.
    class TCheckedLines : public TLineList
    {
    public:
        explicit TCheckedLines(std::vector<bool>& checked) : m_Checked(checked) {}

        int32_t Count() const override { return m_Lines.Count(); }
        std::string Get(int32_t index) const override { return m_Lines.Get(index); }
        void Put(int32_t index, std::string_view line) override { m_Lines.Put(index, line); }
        void Insert(int32_t index, std::string_view line) override;
        void Delete(int32_t index) override;
        void Clear() override;

    private:
        void Fit() { m_Checked.resize(static_cast<size_t>(m_Lines.Count()), false); }

        TStringList m_Lines;
        std::vector<bool>& m_Checked;
    };

    std::vector<bool> m_Checked;
    TCheckedLines m_Lines{m_Checked};
    TJBaseStringsObject* m_Items = nullptr;  // one count held
    int32_t m_Index = -1;
};
