// qt_backend.h - TQtBackend, the window backend on Qt 5 Widgets.
//
// The library's one export makes it (qt_backend.cpp). It runs on the thread that loads it and uses the process's
// QApplication, creating one when there is none yet; that one stays until the process ends.
//
// Objects. Every platform object handed out has an entry in the handle table: the Qt object (a guarded pointer),
// its catalogue class (qt_catalogue.h), its owner and the components it owns, and the events connected to the
// sink. A Qt object met again is found through a second table keyed by the object. When a Qt object is destroyed,
// by Destroy, by its parent or owner going, or by Qt, the entries of it and of everything it owns are removed and
// the destroyed sink hears of each; Destroy does that before it deletes anything, so a handle never outlives its
// object and no event arrives for an object the bridge was told is gone.
//
// Events. Signal events are connected through a context object per connected event (deleting the context ends
// the connection); input events (keys, mouse, focus, resizing, closing) through one event filter that looks each
// event up in the object's connected set. The sink is called with the toolkit's dispatch on the stack, so
// destroying objects from inside it is deferred to the end of the dispatch (the handles go at once). When the sink
// answers kUnwind, every modal display and nested loop the backend runs is ended.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/widgets.h"

class QApplication;
class QDialog;
class QEventLoop;
struct TQtClass;

// The dynamic property by which an object the toolkit side makes for a control (the buttons of a radio group)
// names its catalogue class, so that it gets a handle when a script meets it.
constexpr char kClassProperty[] = "qvClass";

// Input events an object can have connected, one bit each (TQtBackend::InputEvents).
enum TQtInput : uint32_t {
    kInputMouseDown = 1u << 0,
    kInputMouseUp = 1u << 1,
    kInputMouseMove = 1u << 2,
    kInputClick = 1u << 3,
    kInputDblClick = 1u << 4,
    kInputKeyDown = 1u << 5,
    kInputKeyPress = 1u << 6,
    kInputKeyUp = 1u << 7,
    kInputEnter = 1u << 8,
    kInputExit = 1u << 9,
    kInputResize = 1u << 10,
    kInputShow = 1u << 11,
    kInputHide = 1u << 12,
    kInputPaint = 1u << 13,
    kInputActivate = 1u << 14,
    kInputDeactivate = 1u << 15,
};

class TQtBackend : public TWidgetBackend
{
public:
    TQtBackend();
    ~TQtBackend() override;

    int32_t MessageBox(const TMessageBoxRequest& request) override;
    bool Prompt(const std::string& caption, const std::string& label, std::string& value) override;
    bool TextArea(const std::string& caption, const std::string& label, std::string& value) override;
    bool CheckList(TCheckListRequest& request) override;
    bool FileDialog(const TFileDialogRequest& request, std::vector<std::string>& paths) override;

    const TWidgetClassInfo* DescribeClass(std::string_view class_name) override;
    const TWidgetClassInfo* Describe(TWidgetHandle object) override;
    TWidgetHandle Create(std::string_view class_name, TWidgetHandle owner) override;
    void Destroy(TWidgetHandle object) override;
    TWidgetStatus Get(TWidgetHandle object, std::string_view property, TWidgetValue& value) override;
    TWidgetStatus Set(TWidgetHandle object, std::string_view property, const TWidgetValue& value) override;
    TWidgetStatus Call(TWidgetHandle object, std::string_view method, std::span<const TWidgetValue> args,
                       TWidgetValue& result) override;
    std::string LastError() const override { return m_LastError; }
    TWidgetStatus Connect(TWidgetHandle object, std::string_view event, bool connected) override;
    void SetEventSink(TWidgetEventSink sink) override { m_EventSink = std::move(sink); }
    void SetDestroyedSink(TWidgetDestroyedSink sink) override { m_DestroyedSink = std::move(sink); }
    void SetMainForm(TWidgetHandle form) override;
    bool ProcessEvents(int32_t max_wait_ms) override;

    // ---- For the catalogue rows ----

    // The handle of a Qt object made by (or for) the backend, giving it one of the class named when it has none;
    // 0 for null. An object of no known class gets none.
    TWidgetHandle HandleOf(QObject* object, const char* class_name = nullptr);
    // The living object of a handle, or null.
    QObject* ObjectOf(TWidgetHandle handle) const;
    // The class of a living object's entry, or null.
    const TQtClass* ClassOfHandle(TWidgetHandle handle) const;
    // The owner's handle (0 none) and the owned components, in order.
    TWidgetHandle OwnerOf(TWidgetHandle handle) const;
    const std::vector<TWidgetHandle>* OwnedBy(TWidgetHandle handle) const;
    // Destroy, with the Qt objects deleted once the toolkit's current dispatch is over (from inside their own
    // event handling).
    void DestroyLater(TWidgetHandle handle);
    // Moves a component to another owner (0: none) at the end of its list, or to an index of its owner's list.
    void SetOwner(TWidgetHandle handle, TWidgetHandle owner);
    bool MoveOwned(TWidgetHandle handle, int index);
    // The hidden widget that holds controls without a parent, so that they never show as windows of their own.
    QWidget* Limbo();
    // Sends an event to the sink; false when the object went or the sink asked to unwind.
    bool Fire(TWidgetEvent& event);
    // Whether the event (by catalogue name) of the object's handle is connected.
    bool IsConnected(TWidgetHandle handle, std::string_view event) const;
    // The context object of a signal event's connection (deleting it ends the connection); null when none.
    QObject*& ContextSlot(TWidgetHandle handle, std::string_view event);
    // The input events connected for a handle (TQtInput bits), to change; and for an object, to read.
    uint32_t& InputEvents(TWidgetHandle handle);
    uint32_t InputEventsOf(QObject* object) const;
    // Records a failure's message for LastError.
    TWidgetStatus Fail(const std::string& message);
    // The owner of dialogs: the main form when there is one.
    QWidget* Owner() const { return m_MainForm.data(); }
    // Runs a nested modal loop for a dialog (a form's ShowModal); ended early when the sink unwinds.
    int RunModal(QDialog* dialog);
    // Whether an event is being dispatched to the sink now.
    bool Dispatching() const { return m_Dispatching > 0; }

private:
    struct TEntry {
        QPointer<QObject> Object;
        QObject* Raw = nullptr;  // the key of m_Handles, also once the object is being destroyed
        const TQtClass* Class = nullptr;
        uint32_t Inputs = 0;
        TWidgetHandle Owner = 0;
        std::vector<TWidgetHandle> Owned;
        std::vector<std::string> Connected;  // catalogue event names, lower case
        std::map<std::string, QObject*> Contexts;  // signal connections by event name (children of the object)
    };

    TWidgetHandle Register(QObject* object, const TQtClass* cls);
    // Removes the entries of the object, of everything it owns and of its children, telling the destroyed sink of
    // each; the owned objects are added to doomed, for the caller to delete.
    void Forget(TWidgetHandle handle, std::vector<QPointer<QObject>>& doomed);
    // The object went without Destroy (Qt deleted it): its entries go, and what it owned after it.
    void Forgotten(TWidgetHandle handle);
    void Unwind();
    void Remove(TWidgetHandle handle, bool later);

    TWidgetHandle m_NextHandle = 1;
    std::unordered_map<TWidgetHandle, TEntry> m_Entries;
    std::unordered_map<QObject*, TWidgetHandle> m_Handles;
    std::map<std::string, TWidgetClassInfo, std::less<>> m_Infos;
    TWidgetEventSink m_EventSink;
    TWidgetDestroyedSink m_DestroyedSink;
    std::string m_LastError;
    QPointer<QWidget> m_MainForm;
    QPointer<QWidget> m_Limbo;
    int m_Dispatching = 0;
    std::vector<QPointer<QDialog>> m_Modals;
    QPointer<QEventLoop> m_Wait;
};

// The standard dialogs, built by qt_forms.cpp. Owner may be null.
int32_t ShowMessageBox(QWidget* owner, const TMessageBoxRequest& request);
bool ShowPromptForm(QWidget* owner, const std::string& caption, const std::string& label, std::string& value);
bool ShowTextAreaForm(QWidget* owner, const std::string& caption, const std::string& label, std::string& value);
bool ShowCheckListForm(QWidget* owner, TCheckListRequest& request);
bool ShowFileDialog(QWidget* owner, const TFileDialogRequest& request, std::vector<std::string>& paths);
