// widgets.h - windows behind a toolkit-neutral interface, and the loader that brings the toolkit in on first use.
//
// Everything the system shows in a window goes through one TWidgetBackend: the standard dialogs (message boxes, the
// one-line prompt, the text-area and check-list forms, the file and folder dialogs) and the platform objects that
// scripts build windows from (forms, controls, timers, actions, ...). Only the backend knows the toolkit; the rest
// of the system, the GUI bridge included, sees handles, class and member names, and plain values.
//
// The object protocol. Platform objects are named by the classes of the platform's component library ("TForm",
// "TButton", "TTimer", ...), each with a base class up to "TPersistent", and reached through handles. A class
// describes itself (TWidgetClassInfo): its published properties with their types, its events ("OnClick") and its
// methods ("SetFocus"), its own and its bases'. Every object is then used by name: Get and Set a property, Call a
// method, Connect an event. So a new control is a row in the backend's catalogue and a wrapper class in the bridge,
// never a new operation here. Names of classes and members are matched in any letter case. Objects the toolkit
// has no object for (list items, tree nodes, status panels) get handles of their own all the same.
//
// Handles. Create gives a new handle; an object reached otherwise (a property's value, an owned component, the
// sender of an event) is given a handle the first time it crosses, and keeps it while it lives. A handle is never
// used again for another object. When an object goes (Destroy, its parent or owner going, the user closing a form
// that frees itself), the destroyed sink hears of every handle of it and its children, before anything of them is
// torn down; operations on the handle answer kNoObject from then on.
//
// Owners and parents are separate, as in the component library: the owner of a component destroys it and lists it
// among its components (the "Components" and "ComponentCount" rows); the parent of a control shows it inside
// itself (the "Parent" row). A control without a parent exists but is never shown.
//
// Events. The backend calls the one event sink for every connected event, from the toolkit's event dispatch (so
// during ProcessEvents, a modal Call such as "ShowModal", or any call that makes the toolkit dispatch). The event's
// arguments come as values; those marked by-reference are read back after the sink returns and applied, so a
// handler can change them (a key that becomes 0 is not typed, a close action replaced). The sink never throws: the
// bridge keeps what a script handler raised and answers kUnwind, upon which the backend ends every modal display
// and nested loop it runs so that the backend call returns soon; the bridge raises it again there.
//
// Text. Every string crossing this interface is UTF-8; the engine's CP932 is converted by the callers (the
// windowed dialogs, the GUI bridge), so the backend library needs nothing of the engine.
//
// The library. The backend lives in a shared library of its own (libqv_qt.so, built from src/platform/qt/) that
// TWidgetLoader opens the first time a window is asked for, and only when a window system is there to show it: a
// program that never shows a window, and the start-up of every program, never pays for loading the toolkit.
// Without a display, or when the library cannot be loaded, the loader answers null (and says why) and callers fall
// back to the terminal (see TWindowedDialogs in dialogs.h) or raise their error.
//
// Threads and ownership. One backend per process, used from the thread that loaded it (the toolkit's GUI thread).
// The loader owns the backend. Nothing thrown ever crosses the library boundary: failures are return values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dialogs.h"

// The version of this interface; the library refuses to make a backend for any other.
constexpr int kWidgetInterfaceVersion = 2;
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

// ---- Platform objects ----

// A platform object, 0 for none.
using TWidgetHandle = uint64_t;

// A platform object as a value (a property holding a font, an owner, an event's sender); Handle 0 is nil.
struct TWidgetObject {
    TWidgetHandle Handle = 0;
    bool operator==(const TWidgetObject&) const = default;
};
struct TWidgetPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TWidgetPoint&) const = default;
};
struct TWidgetRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TWidgetRect&) const = default;
};

// A value: nothing, a flag, an integer, a number, a text, a list of lines, an object, a point or a rectangle.
// Enumerations cross as the text of their value's name ("alClient"), sets as their names joined by ","
// ("fsBold,fsItalic"; "" for none).
using TWidgetValue = std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<std::string>,
                                  TWidgetObject, TWidgetPoint, TWidgetRect>;

// The type of a property, for the bridge's conversions and the form descriptions.
enum class TWidgetType : uint8_t { kBool, kInteger, kFloat, kString, kLines, kObject, kPoint, kRect, kEnum, kSet };

struct TWidgetProperty {
    std::string Name;
    TWidgetType Type = TWidgetType::kInteger;
    bool Readable = true;
    bool Writable = true;
    // Recorded in a form description: a plain value of the object's own (not a view of another object's state).
    bool Stored = false;
};

// A class of platform objects: its properties, events and methods, its base's included (a name the class lists
// again replaces the base's), each list in the order of the catalogue.
struct TWidgetClassInfo {
    std::string Name;
    std::string Base;  // empty for the root, "TPersistent"
    std::vector<TWidgetProperty> Properties;
    std::vector<std::string> Events;
    std::vector<std::string> Methods;

    // The property or event of that name, in any case (inline: the library and the program both use them).
    const TWidgetProperty* FindProperty(std::string_view name) const
    {
        for (const TWidgetProperty& property : Properties)
            if (SameName(property.Name, name))
                return &property;
        return nullptr;
    }
    bool HasEvent(std::string_view name) const
    {
        for (const std::string& event : Events)
            if (SameName(event, name))
                return true;
        return false;
    }

private:
    static bool SameName(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
            char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
            if (x != y)
                return false;
        }
        return true;
    }
};

// What an operation on an object answered.
enum class TWidgetStatus : uint8_t {
    kOk,
    kNoObject,  // the handle names no living object
    kNoMember,  // the object's class has no such property, method or event (or a read-only property was written)
    kBadValue,  // the value or an argument has the wrong type or lies outside what the member takes
    kFailed,    // the platform refused; LastError says why
};

// One argument of an event.
struct TWidgetArgument {
    TWidgetValue Value;
    bool ByReference = false;  // the sink's changes are applied after it returns
};

// An event as the sink receives it. Object is the object whose event was connected; Sender the object the
// platform names as the sender (usually the same, 0 for none). Name is the event's name as the catalogue spells it.
struct TWidgetEvent {
    TWidgetHandle Object = 0;
    TWidgetHandle Sender = 0;
    std::string_view Name;
    std::vector<TWidgetArgument> Arguments;
};

// What the sink asks of the backend after an event: go on, or unwind every modal display and nested loop.
enum class TWidgetFlow : uint8_t { kContinue, kUnwind };

using TWidgetEventSink = std::function<TWidgetFlow(TWidgetEvent& event)>;
using TWidgetDestroyedSink = std::function<void(TWidgetHandle handle)>;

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

    // ---- Classes ----

    // The class of that name, or null; the answer stays valid as long as the backend.
    virtual const TWidgetClassInfo* DescribeClass(std::string_view class_name) = 0;
    // The class of a living object, or null.
    virtual const TWidgetClassInfo* Describe(TWidgetHandle object) = 0;

    // ---- Objects ----

    // A new object of a creatable class, owned by owner (0: none; the caller destroys it). 0 for a class that is
    // unknown or cannot be created, or an owner that is not living.
    virtual TWidgetHandle Create(std::string_view class_name, TWidgetHandle owner) = 0;
    // Destroys the object, its owned components and its child controls; the destroyed sink hears of each before
    // this returns. An unknown handle does nothing. Safe from inside the object's own event.
    virtual void Destroy(TWidgetHandle object) = 0;
    virtual TWidgetStatus Get(TWidgetHandle object, std::string_view property, TWidgetValue& value) = 0;
    virtual TWidgetStatus Set(TWidgetHandle object, std::string_view property, const TWidgetValue& value) = 0;
    // Calls a method; result is nothing for a method without one.
    virtual TWidgetStatus Call(TWidgetHandle object, std::string_view method, std::span<const TWidgetValue> args,
                               TWidgetValue& result) = 0;
    // The message of the last kFailed.
    virtual std::string LastError() const = 0;

    // ---- Events ----

    // Connects (or disconnects) one event of the object to the sink; kNoMember for an event the class lacks.
    virtual TWidgetStatus Connect(TWidgetHandle object, std::string_view event, bool connected) = 0;
    virtual void SetEventSink(TWidgetEventSink sink) = 0;
    virtual void SetDestroyedSink(TWidgetDestroyedSink sink) = 0;

    // ---- The application ----

    // The form that owns every dialog and modal form from now on (centred on it); 0 for none.
    virtual void SetMainForm(TWidgetHandle form) = 0;
    // Handles the pending window-system events, waiting at most max_wait_ms for one to arrive when none is
    // pending (0: no wait); input that arrives during the wait is handled at once. False when the application is
    // quitting.
    virtual bool ProcessEvents(int32_t max_wait_ms) = 0;
};

// True when a window can be shown: a display (DISPLAY or WAYLAND_DISPLAY) or an explicit toolkit platform
// (QT_QPA_PLATFORM, such as "offscreen").
bool WindowSystemAvailable();

// Opens the backend library on first use and keeps the backend for the rest of its life.
//
// The library is looked for at the path given to the constructor; without one, at the path in the environment
// variable QV_WIDGETS_LIBRARY; without that, next to the executable and then where the build put it. When none
// loads, one line on standard error says so (once) and Backend() answers null from then on; Failure() tells why.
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
    // Why Backend() answered null: no window system (naming the display variables), or the library's trouble.
    const std::string& Failure() const { return m_Failure; }

    // The backend has one event sink and one destroyed sink; the loader holds them and passes every event and
    // notice on to each listener (the GUI bridge of each engine, lofter's window), which ignore the handles that
    // are not theirs. The backend unwinds when any listener asks it to. Listen gives an id for Unlisten (never 0).
    int Listen(TWidgetEventSink events, TWidgetDestroyedSink destroyed);
    void Unlisten(int id);

private:
    struct TListener {
        int Id;
        TWidgetEventSink Events;
        TWidgetDestroyedSink Destroyed;
    };
    TWidgetFlow Dispatch(TWidgetEvent& event);
    void Destroyed(TWidgetHandle handle);

    std::string m_LibraryPath;
    bool m_Tried = false;
    std::string m_Failure;
    std::vector<TListener> m_Listeners;
    int m_NextListener = 1;
    std::unique_ptr<TWidgetBackend> m_Backend;
};
