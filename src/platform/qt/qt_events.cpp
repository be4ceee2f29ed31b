// qt_events.cpp - the input event filter and the conversions of keys, buttons and shift states.
#include "platform/qt/qt_events.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/qt/qt_values.h"

namespace {

// The property that marks an object whose filter is installed.
constexpr char kFiltered[] = "qvFiltered";

// Both Object and Sender are the handle itself; Arguments stays empty for the caller to fill.
TWidgetEvent EventOf(TWidgetHandle handle, const char* name)
{
    TWidgetEvent event;
    event.Object = handle;
    event.Sender = handle;
    event.Name = name;
    return event;
}

// Any button other than right or middle reports as "mbLeft", including extra buttons and NoButton.
const char* ButtonName(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return "mbRight";
    case Qt::MiddleButton:
        return "mbMiddle";
    default:
        return "mbLeft";
    }
}

// One filter object serves every filtered object. On each event it asks the backend for that
// object's input bits, fires the matching event to the sink and decides whether Qt still delivers
// the event. m_Replaying lets a key event the filter sends itself pass through unreported.
class TQtInputFilter : public QObject
{
public:
    explicit TQtInputFilter(TQtBackend& backend) : m_Backend(backend) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // InputEventsOf gives 0 both for an object with no input events bound and for one the
        // backend does not know, so either way the event passes untouched.
        uint32_t bits = m_Backend.InputEventsOf(watched);
        if (bits == 0 || m_Replaying)
            return false;
        TWidgetHandle handle = m_Backend.HandleOf(watched);
        // Apart from paint and the key handling, every branch returns false, so the control still
        // gets the event and the handler only observes it.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            return Mouse(handle, bits, static_cast<QMouseEvent*>(event), watched);
        case QEvent::MouseButtonDblClick:
            if (bits & kInputDblClick)
                Simple(handle, "OnDblClick");
            return false;
        case QEvent::MouseMove:
            if (bits & kInputMouseMove) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                TWidgetEvent e = EventOf(handle, "OnMouseMove");
                // The arguments are the shift state (modifiers plus the buttons held), then x and
                // y in the widget's own coordinates.
                e.Arguments = {{ShiftText(mouse->modifiers(), mouse->buttons())},
                               {int64_t{mouse->pos().x()}},
                               {int64_t{mouse->pos().y()}}};
                m_Backend.Fire(e);
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return Key(handle, bits, static_cast<QKeyEvent*>(event), watched);
        case QEvent::FocusIn:
            if (bits & kInputEnter)
                Simple(handle, "OnEnter");
            return false;
        case QEvent::FocusOut:
            if (bits & kInputExit)
                Simple(handle, "OnExit");
            return false;
        case QEvent::Resize:
            if (bits & kInputResize)
                Simple(handle, "OnResize");
            return false;
        case QEvent::Show:
            if (bits & kInputShow)
                Simple(handle, "OnShow");
            return false;
        case QEvent::Hide:
            if (bits & kInputHide)
                Simple(handle, "OnHide");
            return false;
        case QEvent::Paint:
            if (bits & kInputPaint) {
                // The control paints itself first; the handler paints over it.
                watched->removeEventFilter(this);
                // Without the filter removed, the nested paint event would come back into this
                // filter and recurse. Returning true afterwards keeps Qt from painting the control
                // a second time over the handler's drawing.
                QCoreApplication::sendEvent(watched, event);
                watched->installEventFilter(this);
                Simple(handle, "OnPaint");
                return true;
            }
            return false;
        case QEvent::WindowActivate:
            if (bits & kInputActivate)
                Simple(handle, "OnActivate");
            return false;
        case QEvent::WindowDeactivate:
            if (bits & kInputDeactivate)
                Simple(handle, "OnDeactivate");
            return false;
        default:
            return false;
        }
    }

private:
    void Simple(TWidgetHandle handle, const char* name)
    {
        TWidgetEvent event = EventOf(handle, name);
        m_Backend.Fire(event);
    }

    bool Mouse(TWidgetHandle handle, uint32_t bits, QMouseEvent* mouse, QObject* watched)
    {
        // Press or release picks both the bit tested and the event name. Double clicks arrive as
        // their own event type and never reach here.
        const bool down = mouse->type() == QEvent::MouseButtonPress;
        if (bits & (down ? kInputMouseDown : kInputMouseUp)) {
            TWidgetEvent e = EventOf(handle, down ? "OnMouseDown" : "OnMouseUp");
            // On a press, buttons() already holds the pressed button; on a release it no longer
            // does. OR-ing in button() names it in both cases, so a left release with Shift gives
            // "ssShift,ssLeft".
            e.Arguments = {{std::string(ButtonName(mouse->button()))},
                           {ShiftText(mouse->modifiers(), mouse->buttons() | mouse->button())},
                           {int64_t{mouse->pos().x()}},
                           {int64_t{mouse->pos().y()}}};
            // Fire gives false when the sink asked to unwind or the handler destroyed the object;
            // no OnClick follows then.
            if (!m_Backend.Fire(e))
                return false;
        }
        // A click: the left button released over the control it was pressed on.
        if (!down && (bits & kInputClick) && mouse->button() == Qt::LeftButton) {
            // A left press at (5,5) released at (200,5) on a 100-pixel-wide control gives no
            // click. Objects that are not widgets never click.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->rect().contains(mouse->pos()))
                Simple(handle, "OnClick");
        }
        return false;
    }

    bool Key(TWidgetHandle handle, uint32_t bits, QKeyEvent* key, QObject* watched)
    {
        const bool down = key->type() == QEvent::KeyPress;
        // Keys with no virtual-key code skip OnKeyDown and OnKeyUp but can still produce
        // OnKeyPress below.
        const int code = VirtualKeyOf(key->key());
        if ((bits & (down ? kInputKeyDown : kInputKeyUp)) && code != 0) {
            TWidgetEvent e = EventOf(handle, down ? "OnKeyDown" : "OnKeyUp");
            // The code goes in with its second field true and is read back from e.Arguments[0]
            // after the sink returns. A handler that sets it to 0 stops the key from reaching the
            // control.
            e.Arguments = {{int64_t{code}, true}, {ShiftText(key->modifiers())}};
            // When Fire fails, because of an unwind or a destroyed object, the key is swallowed
            // rather than delivered.
            if (!m_Backend.Fire(e))
                return true;
            int64_t after = 0;
            if (IntOf(e.Arguments[0].Value, after) && after == 0)
                return true;  // the handler took the key
        }
        // Only a press that produces text continues. Releases and keys such as Shift, which give
        // no text, end here and pass on.
        if (!down || !(bits & kInputKeyPress) || key->text().isEmpty())
            return false;
        // The typed character: codes up to 255 (Latin-1) are given and can be changed; 0 swallows it.
        const QChar typed = key->text().at(0);
        if (typed.unicode() > 0xFF)
            return false;
        TWidgetEvent e = EventOf(handle, "OnKeyPress");
        e.Arguments = {{int64_t{typed.unicode()}, true}};
        if (!m_Backend.Fire(e))
            return true;
        // If the handler leaves a value that is not an integer, IntOf fails and the original key
        // goes on unchanged.
        int64_t after = typed.unicode();
        if (!IntOf(e.Arguments[0].Value, after))
            return false;
        // Only the low byte counts: a handler writing 0x141 gives 0x41.
        after &= 0xFF;
        if (after == 0)
            return true;
        if (after == typed.unicode())
            return false;
        // The replacement is a KeyPress with key code 0, the original modifiers and the new
        // character as its only text. For example, 'a' (0x61) changed to 0x41 makes the control
        // receive 'A'. The original event is swallowed.
        QKeyEvent replaced(QEvent::KeyPress, 0, key->modifiers(), QString(QChar(static_cast<ushort>(after))));
        m_Replaying = true;
        QCoreApplication::sendEvent(watched, &replaced);
        m_Replaying = false;
        return true;
    }

    TQtBackend& m_Backend;
    bool m_Replaying = false;
};

TQtInputFilter* FilterOf(TQtBackend& backend)
{
    // The filter is built with the backend of the first call and reused for every later call.
    static TQtInputFilter* filter = nullptr;  // one backend per process, which lives to its end
    if (!filter)
        filter = new TQtInputFilter(backend);
    return filter;
}

} // namespace

void FireSimple(TQtBackend& backend, TWidgetHandle handle, const char* event)
{
    TWidgetEvent e = EventOf(handle, event);
    backend.Fire(e);
}

void BindInput(TQtBackend& backend, QObject* object, TWidgetHandle handle, uint32_t bit, bool connect)
{
    // For an unknown handle, InputEvents gives a shared zero slot, so the bit change is not kept.
    // Once bits reach 0, the filter stays installed but passes everything, because eventFilter
    // returns at once.
    uint32_t& bits = backend.InputEvents(handle);
    bits = connect ? bits | bit : bits & ~bit;
    // The kFiltered property keeps the filter from being installed twice on the same object across
    // several BindInput calls.
    if (bits != 0 && !object->property(kFiltered).toBool()) {
        object->setProperty(kFiltered, true);
        object->installEventFilter(FilterOf(backend));
    }
}

int VirtualKeyOf(int key)
{
    // Letters and digits are returned unchanged, for example Qt::Key_A stays 0x41.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;  // the same codes
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    static const struct {
        int Qt;
        int Vk;
    } kKeys[] = {
        {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},     {Qt::Key_Backtab, 0x09},  {Qt::Key_Return, 0x0D},
        {Qt::Key_Enter, 0x0D},     {Qt::Key_Shift, 0x10},   {Qt::Key_Control, 0x11},  {Qt::Key_Alt, 0x12},
        {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, 0x1B},  {Qt::Key_Space, 0x20},
        {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},     {Qt::Key_Home, 0x24},
        {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},   {Qt::Key_Down, 0x28},
        {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, 0x2E},   {Qt::Key_Menu, 0x5D},    {Qt::Key_NumLock, 0x90},
        {Qt::Key_ScrollLock, 0x91}, {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Plus, 0xBB},  {Qt::Key_Comma, 0xBC},
        {Qt::Key_Minus, 0xBD},     {Qt::Key_Period, 0xBE},   {Qt::Key_Slash, 0xBF},   {Qt::Key_BracketLeft, 0xDB},
        {Qt::Key_Backslash, 0xDC}, {Qt::Key_BracketRight, 0xDD},
    };
    // This is a linear search where the first match wins. Tab and Backtab share a code, as do
    // Return and Enter; unlisted keys give 0.
    for (const auto& k : kKeys)
        if (k.Qt == key)
            return k.Vk;
    return 0;
}

std::string ShiftText(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    // Names are comma-joined in a fixed order: shift, alt, ctrl, then the left, right and middle
    // buttons. Ctrl+Shift with the left button gives "ssShift,ssCtrl,ssLeft", and nothing held
    // gives an empty string.
    std::string text;
    auto add = [&](bool on, const char* name) {
        if (!on)
            return;
        if (!text.empty())
            text += ',';
        text += name;
    };
    add(modifiers & Qt::ShiftModifier, "ssShift");
    add(modifiers & Qt::AltModifier, "ssAlt");
    add(modifiers & Qt::ControlModifier, "ssCtrl");
    add(buttons & Qt::LeftButton, "ssLeft");
    add(buttons & Qt::RightButton, "ssRight");
    add(buttons & Qt::MiddleButton, "ssMiddle");
    return text;
}
