// check_list_box_object.cpp - the script class "CheckListBox".
#include "host/check_list_box_object.h"

#include <string>

#include "core/args.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "host/dialog_object.h"
#include "host/strings_object.h"
#include "platform/dialogs.h"

namespace {

constexpr const char* kGetCheckedIndexError = "CheckListBox.getChecked Index Error";
constexpr const char* kSetCheckedIndexError = "CheckListBox.setChecked Index Error";

constexpr TJMethodEntry<TJCheckListBox> kCheckListBoxMethods[] = {
    {"execute", &TJCheckListBox::M_execute},
    {"getChecked", &TJCheckListBox::M_getChecked},
    {"setChecked", &TJCheckListBox::M_setChecked},
};

// count and index have only getters, so a script can read them but not assign them; items is the
// Strings view made in the constructor.
constexpr TJPropertyEntry kCheckListBoxProperties[] = {
    ObjectProperty<&TJCheckListBox::GetItems>("items"),
    IntProperty<&TJCheckListBox::GetCount>("count"),
    IntProperty<&TJCheckListBox::GetIndex>("index"),
};

} // namespace

// Fit runs after each change so the ticks follow the new count; ticks stay with positions, not
// lines: ticks [true, false] plus an insert at 0 give [true, false, false].
void TJCheckListBox::TCheckedLines::Insert(int32_t index, std::string_view line)
{
    m_Lines.Insert(index, line);
    Fit();
}

void TJCheckListBox::TCheckedLines::Delete(int32_t index)
{
    m_Lines.Delete(index);
    Fit();
}

void TJCheckListBox::TCheckedLines::Clear()
{
    m_Lines.Clear();
    Fit();
}

TJCheckListBox::TJCheckListBox(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("CheckListBox");
    // The view is made unregistered and pointed at m_Lines, so edits through it go through
    // TCheckedLines and keep the ticks fitted; IncRef is the one count this object holds.
    m_Items = NewObject<TJBaseStringsObject>(engine, false);
    m_Items->SetLines(&m_Lines);
    m_Items->IncRef();
}

TJCheckListBox::~TJCheckListBox()
{
    // The member is cleared, then the view is detached from m_Lines before its count is released,
    // so a view a script still holds no longer reaches lines that are about to be destroyed.
    TJBaseStringsObject* items = m_Items;
    m_Items = nullptr;
    items->Detach();
    items->DecRef();
}

const TJMethodTable* TJCheckListBox::MethodTable() const
{
    static const TJMethodTable table(kCheckListBoxMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJCheckListBox::PublishedProperties() const
{
    static const TJPropertyTable table(kCheckListBoxProperties, TJObject::PublishedProperties());
    return &table;
}

TJObject* TJCheckListBox::GetItems() const
{
    return m_Items;
}

void TJCheckListBox::M_execute(TJValueList* args, TJValue& result)
{
    std::string caption = ArgString(args, 0);
    std::string text = ArgString(args, 1);
    int32_t index = ArgInt(args, 2, -1);
    std::vector<std::string> items;
    items.reserve(static_cast<size_t>(m_Lines.Count()));
    for (int32_t i = 0; i < m_Lines.Count(); ++i)
        items.push_back(m_Lines.Get(i));
    // An out-of-range preset selects nothing: with 3 items, 5 or -2 becomes -1.
    if (index < -1 || index >= m_Lines.Count())
        index = -1;

    // The form edits a copy, so a cancelled form leaves the stored ticks as they were.
    std::vector<bool> checked = m_Checked;
    bool confirmed = ServiceDialogs(Engine()).CheckList(caption, text, items, checked, index);
    // The list cannot change while the form is open, but the ticks are fitted to it all the same.
    if (confirmed) {
        checked.resize(m_Checked.size(), false);
        m_Checked = std::move(checked);
    }
    // The selection is stored whether or not the user confirmed, and any value outside the list
    // becomes -1 again.
    m_Index = index >= 0 && index < m_Lines.Count() ? index : -1;
    result.SetBool(confirmed);
}

void TJCheckListBox::M_getChecked(TJValueList* args, TJValue& result)
{
    // Without an argument the answer is false rather than an error.
    if (!HasArg(args, 0)) {
        result.SetBool(false);
        return;
    }
    int32_t i = ArgInt(args, 0);
    if (i < 0 || i >= m_Lines.Count())
        RaiseScriptError(ErrorKind::kIndexError, kGetCheckedIndexError);
    // m_Checked has one entry per line, so an index that passed the check above is valid here too.
    result.SetBool(m_Checked[static_cast<size_t>(i)]);
}

void TJCheckListBox::M_setChecked(TJValueList* args, TJValue& result)
{
    // The object is the result even when nothing changes, so calls can be chained; fewer than two
    // arguments change nothing.
    result.SetObject(this);
    if (ArgCount(args) < 2)
        return;
    int32_t i = ArgInt(args, 0);
    if (i < 0 || i >= m_Lines.Count())
        RaiseScriptError(ErrorKind::kIndexError, kSetCheckedIndexError);
    m_Checked[static_cast<size_t>(i)] = ValueToBool((*args)[1]);
}
