// widgets.h - windows behind a toolkit-neutral interface, and the loader that brings the toolkit in on first use.
//
// Everything the system shows in a window goes through one TWidgetBackend: the standard dialogs (message boxes, the
// one-line prompt, the text-area and check-list forms, the file and folder dialogs) and the primitives the script
// GUI layer builds on (forms and controls addressed by id, properties by name, events, modal display, timers, one
// turn of the message pump). Only the backend knows the toolkit; the rest of the system, the script classes
// included, sees ids, names and plain values.
//
// The backend lives in a shared library of its own (libqv_qt.so, built from src/platform/qt/) that TWidgetLoader
// opens the first time a window is asked for, and only when a window system is there to show it: a program that
// never shows a window, and the start-up of every program, never pays for loading the toolkit. Without a display,
// or when the library cannot be loaded, the loader answers null and callers fall back to the terminal (see
// TWindowedDialogs in dialogs.h).
//
// Text. Every string crossing this interface is UTF-8; the engine's CP932 is converted by the callers (the
// windowed dialogs, the GUI bridge), so the backend library needs nothing of the engine.
//
// Threads and ownership. One backend per process, used from the thread that loaded it (the toolkit's GUI thread).
// The loader owns the backend; widget ids stay valid until DestroyWidget or the end of their parent; destroying a
// form destroys its controls. Nothing thrown ever crosses the library boundary: failures are return values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/dialogs.h"

// The version of this interface; the library refuses to make a backend for any other.
constexpr int kWidgetInterfaceVersion = 1;
// The library's one export: extern "C" TWidgetBackend* QvCreateWidgetBackend(int interface_version).
constexpr char kWidgetFactorySymbol[] = "QvCreateWidgetBackend";
constexpr char kWidgetLibraryName[] = "libqv_qt.so";

// ---- Standard dialogs ----

// One button of a message box: its caption and the code it answers.
struct TWidgetButton {
    std::string Caption;
    int32_t Result = 0;
};

// A message box: the buttons in display order, which one Enter chooses, and what closing the box without a
// choice (Esc, the window's close box) answers. Icon is the style's icon bits: 0x10 stop, 0x20 question, 0x30
// exclamation, 0x40 information, 0 none.
struct TMessageBoxRequest {
    std::string Caption;
    std::string Text;
    int32_t Icon = 0;
    std::vector<TWidgetButton> Buttons;
    size_t DefaultIndex = 0;
    int32_t CloseResult = 0;
};

// The check-list form's contents, in and out: the items with their ticks and the selected item (-1 none).
struct TCheckListRequest {
    std::string Caption;
    std::string Label;
    std::vector<std::string> Items;
    std::vector<bool> Checked;  // one per item
    int32_t Index = -1;
};

// A file or folder dialog. FileName is the preset file name, or for a folder dialog the folder to preselect.
struct TFileDialogRequest {
    TFileDialogKind Kind = TFileDialogKind::fdOpen;
    std::string Title;
    std::string FileName;
};

// ---- Windows for the GUI layer ----

// A widget, 0 for none.
using TWidgetId = uint64_t;
// A timer, 0 for none.
using TTimerId = uint64_t;

// A property value: nothing, a flag, an integer, a number, a text or a list of lines.
using TWidgetValue = std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<std::string>>;

// What an event carries. Name is the event's name as the handler was installed; the other fields are filled where
// the event has them. The events so far: "Click" (buttons, check boxes), "Change" (edits, memos, lists, check
// boxes) and "Close" (forms); keyboard and mouse events come with the controls that need them.
struct TWidgetEvent {
    std::string Name;
    TWidgetId Sender = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Key = 0;        // virtual-key code of key events
    int32_t Button = 0;     // 0 left, 1 right, 2 middle
    int32_t Shift = 0;      // bits: 1 Shift, 2 Alt, 4 Ctrl
    std::string Text;       // the character typed, the text dropped
};
using TWidgetEventHandler = std::function<void(const TWidgetEvent& event)>;

class TWidgetBackend
{
public:
    virtual ~TWidgetBackend() = default;

    // ---- Standard dialogs: each is modal, blocks until closed, and is gone when the call returns ----

    // The code of the button chosen, or request.CloseResult when closed without a choice.
    virtual int32_t MessageBox(const TMessageBoxRequest& request) = 0;
    // The one-line prompt: value holds the preset text and, when the user confirmed, the text entered.
    virtual bool Prompt(const std::string& caption, const std::string& label, std::string& value) = 0;
    // The text-area form: value (lines separated by CR LF) fills the memo; on OK value is the memo's text as the
    // memo holds it, its line breaks as CR LF.
    virtual bool TextArea(const std::string& caption, const std::string& label, std::string& value) = 0;
    // The check-list form. On OK the ticks are taken over into request.Checked and the result is true; on Cancel
    // they stay. Either way request.Index becomes the item selected at closing.
    virtual bool CheckList(TCheckListRequest& request) = 0;
    // A file or folder dialog: the chosen paths (one, or several for fdOpenMany); false when cancelled.
    virtual bool FileDialog(const TFileDialogRequest& request, std::vector<std::string>& paths) = 0;

    // ---- Forms and controls ----

    // A new widget of a kind ("Form", "Label", "Edit", "Memo", "Button", "CheckBox", "ListBox", "CheckListBox",
    // "Panel") on the parent (0: a top-level form). 0 for an unknown kind or a control without a parent.
    virtual TWidgetId CreateWidget(const std::string& kind, TWidgetId parent) = 0;
    // Destroys the widget and its children; an unknown id does nothing.
    virtual void DestroyWidget(TWidgetId widget) = 0;
    // Properties by name, case-insensitive: "Left", "Top", "Width", "Height", "ClientWidth", "ClientHeight",
    // "Caption", "Text", "Lines", "Items", "Checked", "ItemIndex", "Visible", "Enabled", "Default", "Cancel",
    // "ModalResult", "FontName", "FontHeight". False when the widget has no such property or the value has the
    // wrong type.
    virtual bool SetProperty(TWidgetId widget, const std::string& name, const TWidgetValue& value) = 0;
    virtual bool GetProperty(TWidgetId widget, const std::string& name, TWidgetValue& value) = 0;
    // Installs (or, with an empty handler, removes) the handler of one event of the widget.
    virtual void SetEventHandler(TWidgetId widget, const std::string& event, TWidgetEventHandler handler) = 0;
    // The form that owns every dialog and modal form from now on (centred on it); 0 for none.
    virtual void SetMainForm(TWidgetId form) = 0;
    // Shows a form modally and gives its modal result once it closes: the "ModalResult" of the button that closed
    // it, or 2 (cancel) when it was closed otherwise.
    virtual int32_t ShowModal(TWidgetId form) = 0;
    // Ends the form's modal display with that result.
    virtual void EndModal(TWidgetId form, int32_t result) = 0;

    // ---- Time and the message pump ----

    // Calls the handler every ms milliseconds from the message pump until stopped.
    virtual TTimerId StartTimer(int32_t ms, std::function<void()> handler) = 0;
    virtual void StopTimer(TTimerId timer) = 0;
    // Handles the pending window-system events once, without waiting; false when the application is quitting.
    virtual bool ProcessEvents() = 0;
};

// True when a window can be shown: a display (DISPLAY or WAYLAND_DISPLAY) or an explicit toolkit platform
// (QT_QPA_PLATFORM, such as "offscreen").
bool WindowSystemAvailable();

// Opens the backend library on first use and keeps the backend for the rest of its life.
//
// The library is looked for at the path given to the constructor; without one, at the path in the environment
// variable QV_WIDGETS_LIBRARY; without that, next to the executable and then where the build put it. When none
// loads, one line on standard error says so (once) and Backend() answers null from then on.
class TWidgetLoader
{
public:
    explicit TWidgetLoader(std::string library_path = std::string());
    ~TWidgetLoader();
    TWidgetLoader(const TWidgetLoader&) = delete;
    TWidgetLoader& operator=(const TWidgetLoader&) = delete;

    // The backend, loading it now if this is the first window; null without a window system or library.
    TWidgetBackend* Backend();
    // The backend if it was loaded already, without loading it: what a message pump asks.
    TWidgetBackend* Loaded() const { return m_Backend.get(); }

private:
    std::string m_LibraryPath;
    bool m_Tried = false;
    std::unique_ptr<TWidgetBackend> m_Backend;
};
