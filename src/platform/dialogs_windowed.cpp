// dialogs_windowed.cpp - TDialogs in windows of the widget backend, on the fallback layer while there are none.
#include "platform/dialogs.h"

#include "platform/codepage.h"
#include "platform/widgets.h"

namespace {

// Keeps only the icon bits 0x10 to 0x40. Buttons and the default go to the backend as separate
// fields.
constexpr int32_t kIconMask = 0xF0;

// Bytes that have no CP932 character reach the window as U+FFFD.
std::string ToWindow(const std::string& cp932)
{
    return Cp932ToUtf8(cp932);
}

// What the user typed in a window, as an engine string.
std::string FromWindow(const std::string& utf8)
{
    // Characters that CP932 cannot hold come back as "?".
    return Utf8ToCp932(utf8);
}

}  // namespace

// The loader is asked on every call, so dialogs move to windows once it has a backend. The
// fallback gets the engine strings unconverted, as it converts at its own edge.
bool TWindowedDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    TWidgetBackend* backend = m_Loader.Backend();
    if (!backend)
        return m_Fallback.InputQuery(caption, prompt, value);
    std::string text = ToWindow(value);
    // Only the copy is edited, so on cancel `value` keeps its initial text.
    if (!backend->Prompt(ToWindow(caption), ToWindow(prompt), text))
        return false;
    value = FromWindow(text);
    return true;
}

bool TWindowedDialogs::TextArea(const std::string& caption, const std::string& prompt, std::string& value)
{
    TWidgetBackend* backend = m_Loader.Backend();
    if (!backend)
        return m_Fallback.TextArea(caption, prompt, value);
    std::string text = ToWindow(value);
    // As in InputQuery, a cancel leaves `value` as it was.
    if (!backend->TextArea(ToWindow(caption), ToWindow(prompt), text))
        return false;
    value = FromWindow(text);
    return true;
}

int32_t TWindowedDialogs::MessageBox(const std::string& caption, const std::string& text, int32_t style)
{
    TWidgetBackend* backend = m_Loader.Backend();
    if (!backend)
        return m_Fallback.MessageBox(caption, text, style);
    TMessageBoxRequest request;
    request.Caption = ToWindow(caption);
    request.Text = ToWindow(text);
    request.Icon = style & kIconMask;
    // The captions are ASCII constants and go to the backend unconverted.
    for (const TMessageButton& button : MessageButtons(style))
        request.Buttons.push_back({button.caption, button.result});
    request.DefaultIndex = MessageDefaultIndex(style);
    // Lets the backend answer a window closed without a choice by the same rule as the terminal.
    request.CloseResult = MessageCloseResult(style);
    return backend->MessageBox(request);
}

bool TWindowedDialogs::CheckList(const std::string& caption, const std::string& label,
                                 const std::vector<std::string>& items, std::vector<bool>& checked, int32_t& index)
{
    TWidgetBackend* backend = m_Loader.Backend();
    if (!backend)
        return m_Fallback.CheckList(caption, label, items, checked, index);
    TCheckListRequest request;
    request.Caption = ToWindow(caption);
    request.Label = ToWindow(label);
    for (const std::string& item : items)
        request.Items.push_back(ToWindow(item));
    request.Checked = checked;
    // Pads or trims to one tick per item: three items with one tick become [tick, off, off].
    request.Checked.resize(items.size(), false);
    request.Index = index;
    bool confirmed = backend->CheckList(request);
    // Copied back even on cancel, since the interface updates `index` either way.
    index = request.Index;
    if (confirmed) {
        checked = std::move(request.Checked);
        // Sized again in case the backend returned a different number of ticks.
        checked.resize(items.size(), false);
    }
    return confirmed;
}

bool TWindowedDialogs::FileDialog(TFileDialogKind kind, const std::string& title, const std::string& file_name,
                                  std::vector<std::string>& paths)
{
    TWidgetBackend* backend = m_Loader.Backend();
    if (!backend)
        return m_Fallback.FileDialog(kind, title, file_name, paths);
    paths.clear();
    std::vector<std::string> chosen;
    // An empty choice counts as a cancel even when the backend reports success, so `paths` stays
    // empty.
    if (!backend->FileDialog({kind, ToWindow(title), ToWindow(file_name)}, chosen) || chosen.empty())
        return false;
    for (const std::string& path : chosen)
        paths.push_back(FromWindow(path));
    return true;
}
