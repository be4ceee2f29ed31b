// qt_catalogue.cpp - the catalogue rows: the platform classes on Qt widgets, their properties, events and methods.
#include "platform/qt/qt_catalogue.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QScreen>

#include <algorithm>
#include <strings.h>
#include <unordered_map>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_events.h"
#include "platform/qt/qt_values.h"

namespace {

using enum TWidgetType;
using TArgs = std::span<const TWidgetValue>;

// Short names for the two statuses the rows return: kBad means the incoming value has the wrong
// kind or is out of range, and it is returned before anything is changed.
constexpr TWidgetStatus kOk = TWidgetStatus::kOk;
constexpr TWidgetStatus kBad = TWidgetStatus::kBadValue;

// The platform's modal results and close actions.
constexpr int kModalCancel = 2;
// The order of these names is their ordinal, and CloseRequested switches on it: 0 keeps the form
// open, 1 hides it, 2 frees it and 3 minimises it. Reordering the list changes what each name
// does.
const std::initializer_list<const char*> kCloseActions = {"caNone", "caHide", "caFree", "caMinimize"};

// Unchecked cast. Callers must already know the object is a widget; values coming from script
// arguments are tested with isWidgetType before reaching here.
QWidget* W(QObject* object) { return static_cast<QWidget*>(object); }

// ---- The Qt classes behind the platform classes that need more than Qt gives ----

// A form: a window that can be shown modally. Closing asks OnCloseQuery, then OnClose decides what becomes of
// it (hidden by default, freed, minimised, or left open). Esc presses the button marked Cancel.
class TQtForm : public QDialog
{
public:
    // With no parent the form is always a top-level window. The backend reference is used to turn
    // the form into a handle and to fire its close events.
    explicit TQtForm(TQtBackend& backend) : QDialog(nullptr), m_Backend(backend)
    {
        // Closing never deletes the form by itself. CloseRequested decides whether it is hidden,
        // minimised, kept open or handed to DestroyLater.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint);
        // Default size of a new form before any Width or Height is set.
        resize(320, 240);
    }

    // A QPointer, so it becomes null when the button is deleted. keyPressEvent and the Cancel
    // getter can then test it without touching a dead button.
    QPointer<QAbstractButton> CancelButton;
    // Zero means no result has been chosen yet. It is set by done, by buttons with a ModalResult,
    // and by the ModalResult property. ShowModal clears it before each run.
    int ModalResult = 0;

    // Runs the closing questions; true when the form may close (and was dealt with).
    bool CloseRequested()
    {
        // Asks the OnCloseQuery handler first (when connected), then OnClose. Returns true when
        // the close event may be accepted.
        TWidgetHandle handle = m_Backend.HandleOf(this);
        // OnCloseQuery is fired only when a handler is connected. Otherwise the form is treated as
        // allowed to close.
        if (m_Backend.IsConnected(handle, "OnCloseQuery")) {
            TWidgetEvent query;
            query.Object = query.Sender = handle;
            query.Name = "OnCloseQuery";
            // One argument starting at true. The handler's answer is read back from the same
            // argument after Fire returns.
            query.Arguments = {{true, true}};
            // A failed Fire can mean the handler destroyed the form. If the handle no longer maps
            // to an object, true is returned because there is nothing left to keep open; otherwise
            // the close is refused.
            if (!m_Backend.Fire(query))
                return m_Backend.ObjectOf(handle) == nullptr;
            bool can_close = true;
            // An answer that does not convert to a bool leaves can_close at true, so only an
            // explicit false stops the close.
            if (BoolOf(query.Arguments[0].Value, can_close) && !can_close)
                return false;
        }
        // Ordinal of "caHide" in kCloseActions. This is the action when no OnClose handler is
        // connected, or when the handler writes a name not in the list.
        int action = 1;  // caHide
        if (m_Backend.IsConnected(handle, "OnClose")) {
            TWidgetEvent close;
            close.Object = close.Sender = handle;
            close.Name = "OnClose";
            // The handler gets the action as a name and may replace it. EnumOrdinal turns it back
            // into an ordinal; an unknown name gives a negative ordinal and is ignored.
            close.Arguments = {{std::string("caHide"), true}};
            if (!m_Backend.Fire(close))
                return true;  // the form went, or the script ends
            int chosen = EnumOrdinal(close.Arguments[0].Value, kCloseActions);
            if (chosen >= 0)
                action = chosen;
        }
        // Acts on the chosen ordinal. For example, a handler that sets the argument to
        // "caMinimize" gives 3: the window is minimised and false is returned, so the close event
        // is ignored and the form stays alive.
        switch (action) {
        case 0:
            return false;
        case 2:
            // caFree hides the form now and hands its handle to DestroyLater instead of deleting
            // here, because closeEvent is still running on this object.
            hide();
            m_Backend.DestroyLater(handle);
            return true;
        case 3:
            showMinimized();
            return false;
        // Covers caHide and any other ordinal: accepting the close event hides the dialog, and
        // since WA_DeleteOnClose is off it is not deleted.
        default:
            return true;
        }
    }

protected:
    // Esc clicks the Cancel button only when one is set and enabled. The key is accepted in either
    // case, so QDialog's own Esc handling never runs.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (CancelButton && CancelButton->isEnabled())
                CancelButton->click();
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    // CloseRequested can run script handlers that destroy the form. The guard tells the code below
    // whether this object still exists.
    void closeEvent(QCloseEvent* event) override
    {
        QPointer<TQtForm> guard(this);
        if (!CloseRequested()) {
            event->ignore();
            return;
        }
        // If the form was destroyed during the questions, the event is left untouched.
        if (guard) {
            event->accept();
            // Ends a modal run (or a run the backend is dispatching) with the form's result, or
            // with kModalCancel when none was set. For example, pressing the title-bar close with
            // ModalResult 0 ends the run with 2.
            if (isModal() || m_Backend.Dispatching())
                QDialog::done(ModalResult ? ModalResult : kModalCancel);
        }
    }
    // Routes every reject, including QDialog's own, through close(), so OnCloseQuery and OnClose
    // are asked before the dialog ends.
    void reject() override { close(); }

public:
    // Stores the result before QDialog ends the run, so ShowModal can read it from ModalResult
    // even when the exec return value differs.
    void done(int result) override
    {
        ModalResult = result;
        QDialog::done(result);
    }

private:
    TQtBackend& m_Backend;
};

// A panel: a frame with bevels and its caption in the middle.
class TQtPanel : public QFrame
{
public:
    // A new panel starts as a raised panel frame. BevelOuter changes the frame style later.
    explicit TQtPanel(QWidget* parent) : QFrame(parent) { setFrameStyle(static_cast<int>(QFrame::Panel) | QFrame::Raised); }
    // Drawn by paintEvent rather than by QFrame, so whatever changes it must call update() to show
    // the new text.
    QString Caption;
    // Only the horizontal part is used; paintEvent always adds vertical centring.
    Qt::Alignment Alignment = Qt::AlignCenter;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Draws the frame first, then the caption inside contentsRect so it never covers the
        // bevel. An empty caption draws nothing extra.
        QFrame::paintEvent(event);
        if (Caption.isEmpty())
            return;
        QPainter painter(this);
        painter.drawText(contentsRect(), static_cast<int>(Alignment | Qt::AlignVCenter), Caption);
    }
};

// A radio group: a group box whose items are radio buttons laid out in columns.
class TQtRadioGroup : public QGroupBox
{
public:
    // The grid layout is parented to the group box, so it is deleted with it. Arrange places
    // buttons into it.
    explicit TQtRadioGroup(QWidget* parent) : QGroupBox(parent), m_Layout(new QGridLayout(this))
    {
        // With an exclusive group, checking one button unchecks the others. At most one item is
        // chosen.
        m_Group.setExclusive(true);
    }

    // Item texts, in the group's button order, which matches the ids handed out by SetItems.
    QStringList Items() const
    {
        QStringList items;
        for (QAbstractButton* button : m_Group.buttons())
            items.append(button->text());
        return items;
    }
    // Deletes every existing button, then creates one radio button per text. All selection is
    // lost, and the new buttons start unchecked.
    void SetItems(const QStringList& items)
    {
        for (QAbstractButton* button : m_Group.buttons()) {
            m_Group.removeButton(button);
            delete button;
        }
        for (const QString& text : items) {
            auto* button = new QRadioButton(text, this);
            // Marks the button with the platform class name under kClassProperty.
            button->setProperty(kClassProperty, "TRadioButton");
            // The id is the count before adding, so ids run 0, 1, 2 in item order and equal the
            // ItemIndex of each item.
            m_Group.addButton(button, m_Group.buttons().size());
            // toggled fires on both check and uncheck. Only the newly checked button calls
            // OnChosen, so moving the choice produces one call, not two.
            QObject::connect(button, &QAbstractButton::toggled, this, [this](bool on) {
                if (on && OnChosen)
                    OnChosen();
            });
        }
        Arrange();
    }
    // QButtonGroup gives -1 when no button is checked, which is the ItemIndex of a group with
    // nothing chosen.
    int ItemIndex() const { return m_Group.checkedId(); }
    // A valid index checks that button. Any other index, such as -1 or one past the end, clears
    // the choice.
    void SetItemIndex(int index)
    {
        if (QAbstractButton* button = m_Group.button(index)) {
            button->setChecked(true);
        } else if (QAbstractButton* checked = m_Group.checkedButton()) {
            // An exclusive group refuses to uncheck its checked button. Exclusivity is switched
            // off just long enough to uncheck it, then restored.
            m_Group.setExclusive(false);
            checked->setChecked(false);
            m_Group.setExclusive(true);
        }
    }
    // The Columns property clamps this to 1..16. Arrange also treats anything below 1 as 1.
    int Columns = 1;
    // Lays buttons out column by column. For example, 5 items in 2 columns give rows = (5+1)/2 =
    // 3: items 0–2 go down column 0 and items 3–4 down column 1.
    void Arrange()
    {
        const QList<QAbstractButton*> buttons = m_Group.buttons();
        const int columns = std::max(1, Columns);
        // Rounds up, so every item fits in rows × columns cells. With no buttons, rows is 0 and
        // the loop below does nothing.
        const int rows = (static_cast<int>(buttons.size()) + columns - 1) / columns;
        for (int i = 0; i < buttons.size(); ++i)
            m_Layout->addWidget(buttons[i], rows ? i % rows : 0, rows ? i / rows : 0);
    }
    // Set by the OnClick event binding and cleared when it is unbound. When empty, choices fire
    // nothing.
    std::function<void()> OnChosen;

private:
    // The grid layout, created with the group box as its parent; Arrange places every item button
    // into it.
    QGridLayout* m_Layout;
    // A plain member, not a child object. The buttons themselves are children of the group box.
    QButtonGroup m_Group;
};

// The font of a control, as an object of its own: writing a property changes the control's font.
class TQtFont : public QObject
{
public:
    // Parented to the control, so the font object is destroyed with it. Control is never
    // reassigned, so the pointer stays valid for the font's lifetime.
    explicit TQtFont(QWidget* control) : QObject(control), Control(control) {}
    QWidget* Control;
    // The font colour is read from the WindowText role. The Color setter writes WindowText, Text
    // and ButtonText together.
    QColor Color() const { return Control->palette().color(QPalette::WindowText); }
};

// ---- Shared conversions ----

// The platform's colour: $00BBGGRR.
int64_t ColorValue(const QColor& color)
{
    // Red goes in the low byte, green in the next, blue in the third. For example, QColor(255,
    // 128, 0) gives 255 | 128<<8 = 33023 (0x0080FF).
    return static_cast<int64_t>(color.red()) | static_cast<int64_t>(color.green()) << 8 |
           static_cast<int64_t>(color.blue()) << 16;
}

// Inverse of ColorValue. Bits above the third byte are ignored, so 0x0080FF gives red 255, green
// 128, blue 0.
QColor ColorOf(int64_t value)
{
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// Gives true for a nil reference (handle 0, object null) and for a live object. Gives false when
// the argument is missing, is not an object reference, or names a handle whose object is gone.
// Callers that need a real object must also test for null.
bool ObjectArg(TQtBackend& backend, TArgs args, size_t index, QObject*& object)
{
    object = nullptr;
    if (index >= args.size())
        return false;
    const auto* ref = std::get_if<TWidgetObject>(&args[index]);
    if (!ref)
        return false;
    object = backend.ObjectOf(ref->Handle);
    return ref->Handle == 0 || object != nullptr;
}

// False when the argument is missing or does not fit in 32 bits as Int32Of decides.
bool IntArg(TArgs args, size_t index, int& out)
{
    return index < args.size() && Int32Of(args[index], out);
}

// Only a point value is accepted; no other kind of argument is converted.
bool PointArg(TArgs args, size_t index, QPoint& out)
{
    const auto* point = index < args.size() ? std::get_if<TWidgetPoint>(&args[index]) : nullptr;
    if (!point)
        return false;
    out = QPoint(point->X, point->Y);
    return true;
}

// Whether a control wants to be seen: a window when shown, a control unless hidden on purpose.
bool WantsVisible(QWidget* widget)
{
    // A window counts as visible only while it is actually shown. A control counts as visible
    // unless it was explicitly hidden, so a control inside a hidden parent still reports true.
    if (widget->isWindow())
        return widget->isVisible();
    return !widget->isHidden() || !widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// ---- The text and selection of the three kinds of edit ----

QString EditText(QObject* object)
{
    // Covers the three edit kinds; any other object reads as empty text.
    if (auto* line = qobject_cast<QLineEdit*>(object))
        return line->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(object))
        return memo->toPlainText();
    if (auto* spin = qobject_cast<QSpinBox*>(object))
        return spin->text();
    return QString();
}

// For a spin edit the text goes through toInt, so text that is not a number sets the value to 0.
// Other objects are left unchanged.
void SetEditText(QObject* object, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(object))
        line->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(object))
        memo->setPlainText(text);
    else if (auto* spin = qobject_cast<QSpinBox*>(object))
        spin->setValue(text.toInt());
}

// A spin box exposes its inner line edit through findChild. That lets selection, clipboard and
// undo code treat spin edits like single-line edits.
QLineEdit* LineOf(QObject* object)
{
    if (auto* line = qobject_cast<QLineEdit*>(object))
        return line;
    if (auto* spin = qobject_cast<QSpinBox*>(object))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

// Selection start and length, in characters.
void Selection(QObject* object, int& start, int& length)
{
    // Without a selection, the start is the caret position and the length is 0.
    if (QLineEdit* line = LineOf(object)) {
        start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        length = line->selectedText().size();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) {
        // Uses the memo's cursor positions, which are character offsets in the whole document. An
        // empty selection gives length 0.
        QTextCursor cursor = memo->textCursor();
        start = cursor.selectionStart();
        length = cursor.selectionEnd() - cursor.selectionStart();
    } else {
        start = length = 0;
    }
}

// Clamps to the text before selecting. For example, "hello" with start 7 and length 2 gives start
// 5 and length 0. Other objects are ignored.
void Select(QObject* object, int start, int length)
{
    if (QLineEdit* line = LineOf(object)) {
        start = std::clamp(start, 0, static_cast<int>(line->text().size()));
        line->setSelection(start, std::clamp(length, 0, static_cast<int>(line->text().size()) - start));
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) {
        QTextCursor cursor = memo->textCursor();
        // characterCount includes the final paragraph separator, so the last valid cursor position
        // is one less.
        int end = memo->document()->characterCount() - 1;
        start = std::clamp(start, 0, end);
        cursor.setPosition(start);
        // The anchor stays at start and the end is clamped between start and the end of the text,
        // so a negative length collapses to a caret at start.
        cursor.setPosition(std::clamp(start + length, start, end), QTextCursor::KeepAnchor);
        memo->setTextCursor(cursor);
    }
}

// Runs the line-edit action for line and spin edits, or the member function for memos. Does
// nothing for anything else, and always reports success.
template <class F>
TWidgetStatus EditAction(QObject* object, F line_action, void (QPlainTextEdit::*memo_action)())
{
    if (QLineEdit* line = LineOf(object))
        line_action(line);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(object))
        (memo->*memo_action)();
    return kOk;
}

// ---- Row builders ----

// The name of an enumeration's ordinal; the first name for an ordinal outside the list.
std::string EnumName(std::initializer_list<const char*> names, int ordinal)
{
    // An out-of-range ordinal falls back to the first name. For example, ordinal 5 in
    // kWindowStates reads as "wsNormal".
    return ordinal >= 0 && ordinal < static_cast<int>(names.size()) ? names.begin()[ordinal] : *names.begin();
}

// Builds a capture-less getter. o is cast to Q without a check, so a row may only be listed under
// a class whose objects really are a Q. v receives the value, and the body ends by returning true.
#define QV_GET(Q, ...) [](TQtBackend & backend, QObject * o, TWidgetValue & v) -> bool { \
    [[maybe_unused]] auto* q = static_cast<Q*>(o); [[maybe_unused]] TQtBackend& b = backend; __VA_ARGS__; return true; }
// Builds a capture-less setter. The body may return kBad or b.Fail early; falling off its end
// reports kOk.
#define QV_SET(Q, ...) [](TQtBackend & backend, QObject * o, const TWidgetValue & v) -> TWidgetStatus { \
    [[maybe_unused]] auto* q = static_cast<Q*>(o); [[maybe_unused]] TQtBackend& b = backend; __VA_ARGS__; return kOk; }
// Builds a capture-less method. a holds the call's arguments and r receives its result; the status
// is kOk unless the body returns another.
#define QV_CALL(Q, ...) [](TQtBackend & backend, QObject * o, TArgs args, TWidgetValue & result) -> TWidgetStatus { \
    [[maybe_unused]] auto* q = static_cast<Q*>(o); [[maybe_unused]] TQtBackend& b = backend; \
    [[maybe_unused]] TArgs a = args; [[maybe_unused]] TWidgetValue& r = result; __VA_ARGS__; return kOk; }

// Typed rows: (Qt class, name, stored, getter expression, setter statements using x).
#define QV_BOOL(Q, name, stored, getter, ...) \
    {name, kBool, QV_GET(Q, v = static_cast<bool>(getter)), \
     QV_SET(Q, bool x = false; if (!BoolOf(v, x)) return kBad; __VA_ARGS__), stored}
// Each row passes its getter in parentheses so commas inside it do not split the macro arguments.
// The setter is the variadic tail, so it may contain commas freely. Values that Int32Of cannot fit
// in 32 bits are rejected with kBad.
#define QV_INT(Q, name, stored, getter, ...) \
    {name, kInteger, QV_GET(Q, v = static_cast<int64_t>(getter)), \
     QV_SET(Q, int x = 0; if (!Int32Of(v, x)) return kBad; __VA_ARGS__), stored}
// Text crosses as UTF-8. The setter receives the converted QString as x; a value that is not text
// is rejected with kBad.
#define QV_TEXT(Q, name, stored, getter, ...) \
    {name, kString, QV_GET(Q, v = ToUtf8(getter)), \
     QV_SET(Q, const std::string* t = TextOf(v); if (!t) return kBad; QString x = FromUtf8(*t); __VA_ARGS__), stored}
// The getter's ordinal is shown by name through EnumName. The setter turns a name back into its
// ordinal x, and an unknown name (ordinal below 0) is rejected with kBad.
#define QV_ENUM(Q, name, names, stored, getter, ...) \
    {name, kEnum, QV_GET(Q, v = EnumName(names, getter)), \
     QV_SET(Q, int x = EnumOrdinal(v, names); if (x < 0) return kBad; __VA_ARGS__), stored}
// A read-only row: it has no setter and is never stored.
#define QV_READ(Q, name, type, ...) {name, type, QV_GET(Q, __VA_ARGS__), nullptr, false}

// Binds a signal of Q to an event without arguments.
#define QV_SIGNAL(Q, name, signal) {name, [](TQtBackend& backend, QObject* object, TWidgetHandle handle, bool on) { \
    BindSignal(backend, object, handle, name, signal, [&backend, handle] { FireSimple(backend, handle, name); }, on); }}
// Binds an event to one of the backend's input bits through BindInput, with on choosing connect or
// disconnect.
#define QV_INPUT(name, bit) {name, [](TQtBackend& backend, QObject* object, TWidgetHandle handle, bool on) { \
    BindInput(backend, object, handle, bit, on); }}

// ---- TPersistent ----

const TQtMethodRow kPersistentMethods[] = {
    {"Assign", QV_CALL(QObject, {
        QObject* other = nullptr;
        if (!ObjectArg(b, a, 0, other) || !other)
            return kBad;
        TWidgetHandle self = b.HandleOf(o);
        TWidgetHandle from = b.HandleOf(other);
        const TQtClass* mine = b.ClassOfHandle(self);
        const TQtClass* theirs = b.ClassOfHandle(from);
        if (!mine || !theirs || !ClassInherits(theirs, mine->Name))
            return b.Fail(std::string("Cannot assign a ") + theirs->Name + " to a " + mine->Name);
        // What a description would record of the other object, written into this one.
        const TWidgetClassInfo* info = b.DescribeClass(mine->Name);
        for (const TWidgetProperty& p : info->Properties) {
            // The source was checked above to be of this class or a descendant, so each listed
            // property can be read from it. Unstored properties, object references and Name are
            // skipped, so the copy keeps its own name and no object is shared.
            if (!p.Stored || p.Type == kObject || strcasecmp(p.Name.c_str(), "Name") == 0)
                continue;
            // A property that fails to read is skipped. The Set status is ignored, so one rejected
            // value does not stop the rest from being copied.
            TWidgetValue value;
            if (b.Get(from, p.Name, value) == kOk)
                b.Set(self, p.Name, value);
        }
        r = TWidgetObject{self};
    })},
};

// ---- TComponent ----

const TQtPropertyRow kComponentProperties[] = {
    QV_TEXT(QObject, "Name", true, (q->objectName()), q->setObjectName(x)),
    QV_INT(QObject, "Tag", true, (q->property("qvTag").toInt()), q->setProperty("qvTag", x)),
    QV_READ(QObject, "ComponentCount", kInteger, {
        const auto* owned = b.OwnedBy(b.HandleOf(q));
        v = static_cast<int64_t>(owned ? owned->size() : 0);
    }),
    {"ComponentIndex", kInteger, QV_GET(QObject, {
        TWidgetHandle self = b.HandleOf(q);
        const auto* owned = b.OwnedBy(b.OwnerOf(self));
        auto at = owned ? std::find(owned->begin(), owned->end(), self) : std::vector<TWidgetHandle>::const_iterator();
        v = static_cast<int64_t>(owned ? at - owned->begin() : -1);
    }), QV_SET(QObject, {
        int x = 0;
        if (!Int32Of(v, x))
            return kBad;
        TWidgetHandle self = b.HandleOf(q);
        if (b.OwnerOf(self) != 0 && !b.MoveOwned(self, x))  // without an owner there is no list to move in
            return b.Fail("List index out of bounds (" + std::to_string(x) + ")");
    }), false},
    QV_READ(QObject, "Owner", kObject, v = TWidgetObject{b.OwnerOf(b.HandleOf(q))}),
};

// Both methods search only the components this object owns. An index outside 0..count-1 fails with
// the platform's list message, and a name with no match returns a nil object.
const TQtMethodRow kComponentMethods[] = {
    {"Components", QV_CALL(QObject, {
        int index = 0;
        if (!IntArg(a, 0, index))
            return kBad;
        const auto* owned = b.OwnedBy(b.HandleOf(q));
        if (!owned || index < 0 || index >= static_cast<int>(owned->size()))
            return b.Fail("List index out of bounds (" + std::to_string(index) + ")");
        r = TWidgetObject{(*owned)[static_cast<size_t>(index)]};
    })},
    {"FindComponent", QV_CALL(QObject, {
        const std::string* name = a.empty() ? nullptr : TextOf(a[0]);
        if (!name)
            return kBad;
        r = TWidgetObject{0};
        if (const auto* owned = b.OwnedBy(b.HandleOf(q)))
            for (TWidgetHandle h : *owned)
                if (QObject* c = b.ObjectOf(h); c && c->objectName().compare(FromUtf8(*name), Qt::CaseInsensitive) == 0) {
                    // Names match without regard to case. The first owned component with that name
                    // wins.
                    r = TWidgetObject{h};
                    break;
                }
    })},
};

// ---- TControl ----

template <int Part>
TWidgetStatus SetGeometryPart(TQtBackend&, QObject* o, const TWidgetValue& v)
{
    // Part 0 sets Left, 1 Top, 2 Width and 3 Height. A value that is not a 32-bit integer is
    // rejected.
    int x = 0;
    if (!Int32Of(v, x))
        return kBad;
    QWidget* w = W(o);
    QRect r = w->geometry();
    // Once a window has a native window handle, its position is taken from the frame, matching the
    // Left and Top getters. Before that, the plain geometry is used.
    if (w->isWindow() && w->windowHandle())
        r = QRect(w->frameGeometry().topLeft(), w->size());
    switch (Part) {
    case 0:
        // Setting Left keeps the current top, which for a window is the frame's top. QWidget::move
        // on a window also places the frame.
        w->move(x, w->isWindow() ? r.top() : w->y());
        return kOk;
    case 1:
        w->move(w->isWindow() ? r.left() : w->x(), x);
        return kOk;
    case 2:
        // Negative sizes become 0.
        w->resize(std::max(0, x), w->height());
        return kOk;
    default:
        w->resize(w->width(), std::max(0, x));
        return kOk;
    }
}

// With no parent, the control goes to the backend's Limbo widget instead of becoming a window of
// its own.
void SetParentOf(TQtBackend& b, QWidget* w, QWidget* parent)
{
    // Read before reparenting, because setParent hides the widget. Only a control that wanted to
    // be visible is shown again.
    const bool shown = WantsVisible(w);
    // Restored after setParent, so the control keeps its place and size in the new parent.
    const QRect geometry = w->geometry();
    w->setParent(parent ? parent : b.Limbo());
    w->setGeometry(geometry);
    // Windows are left as they are; only child controls are shown again.
    if (shown && !w->isWindow())
        w->show();
}

// For windows, Left and Top read the frame's corner, so getting and setting them agree on the same
// point. Width and Height are always the widget's own size.
const TQtPropertyRow kControlProperties[] = {
    {"Left", kInteger, QV_GET(QWidget, v = int64_t{q->isWindow() ? q->frameGeometry().left() : q->x()}),
     SetGeometryPart<0>, true},
    {"Top", kInteger, QV_GET(QWidget, v = int64_t{q->isWindow() ? q->frameGeometry().top() : q->y()}),
     SetGeometryPart<1>, true},
    {"Width", kInteger, QV_GET(QWidget, v = int64_t{q->width()}), SetGeometryPart<2>, true},
    {"Height", kInteger, QV_GET(QWidget, v = int64_t{q->height()}), SetGeometryPart<3>, true},
    QV_INT(QWidget, "ClientWidth", false, (q->contentsRect().width()), q->resize(x + q->width() - q->contentsRect().width(), q->height())),
    QV_INT(QWidget, "ClientHeight", false, (q->contentsRect().height()), q->resize(q->width(), x + q->height() - q->contentsRect().height())),
    QV_BOOL(QWidget, "Visible", true, (WantsVisible(q)), q->setVisible(x)),
    QV_BOOL(QWidget, "Enabled", true, (q->isEnabled()), q->setEnabled(x)),
    QV_TEXT(QWidget, "Hint", true, (q->toolTip()), q->setToolTip(x)),
    QV_BOOL(QWidget, "ShowHint", false, (q->property("qvShowHint").toBool()), q->setProperty("qvShowHint", x)),
    {"Color", kInteger, QV_GET(QWidget, v = ColorValue(q->palette().color(q->backgroundRole()))),
     QV_SET(QWidget, {
         int64_t x = 0;
         if (!IntOf(v, x))
             return kBad;
         QPalette p = q->palette();
         p.setColor(q->backgroundRole(), ColorOf(x));
         q->setPalette(p);
         q->setAutoFillBackground(true);
     }), true},
    QV_READ(QWidget, "Font", kObject, {
        // One font object per control, found again by its name (the class has no meta-object to be found by).
        QObject* font = q->findChild<QObject*>(QStringLiteral("qvFont"), Qt::FindDirectChildrenOnly);
        if (!font) {
            // Created on the first read and parented to the control, so later reads find this same
            // object by name and it dies with the control.
            font = new TQtFont(q);
            font->setObjectName(QStringLiteral("qvFont"));
        }
        v = TWidgetObject{b.HandleOf(font, "TFont")};
    }),
    {"Parent", kObject, QV_GET(QWidget, {
         QWidget* p = q->parentWidget();
         v = TWidgetObject{p && p != b.Limbo() ? b.HandleOf(p) : 0};
     }), QV_SET(QWidget, {
         const auto* ref = std::get_if<TWidgetObject>(&v);
         if (!ref)
             return kBad;
         QObject* parent = b.ObjectOf(ref->Handle);
         const TQtClass* cls = b.ClassOfHandle(ref->Handle);
         if (ref->Handle && (!parent || !cls || !ClassInherits(cls, "TWinControl")))
             return kBad;
         if (q->isWindow() && parent)
             return b.Fail("Control cannot have itself as parent");
         for (QObject* up = parent; up; up = up->parent())
             if (up == q)
                 return b.Fail("Control cannot have itself as parent");
         if (!q->isWindow())
             SetParentOf(b, q, static_cast<QWidget*>(parent));
     }), false},
};

// Invalidate only schedules a repaint, while Refresh, Repaint and Update repaint at once. Show
// also raises windows. HasParent treats Limbo as no parent. SetBounds turns negative sizes into 0.
const TQtMethodRow kControlMethods[] = {
    {"BringToFront", QV_CALL(QWidget, q->raise())},
    {"SendToBack", QV_CALL(QWidget, q->lower())},
    {"Hide", QV_CALL(QWidget, q->hide())},
    {"Show", QV_CALL(QWidget, { q->show(); if (q->isWindow()) q->raise(); })},
    {"Invalidate", QV_CALL(QWidget, q->update())},
    {"Refresh", QV_CALL(QWidget, q->repaint())},
    {"Repaint", QV_CALL(QWidget, q->repaint())},
    {"Update", QV_CALL(QWidget, q->repaint())},
    {"HasParent", QV_CALL(QWidget, r = q->parentWidget() != nullptr && q->parentWidget() != b.Limbo())},
    {"SetBounds", QV_CALL(QWidget, {
        int l = 0, t = 0, w = 0, h = 0;
        if (!IntArg(a, 0, l) || !IntArg(a, 1, t) || !IntArg(a, 2, w) || !IntArg(a, 3, h))
            return kBad;
        q->setGeometry(l, t, std::max(0, w), std::max(0, h));
    })},
    {"ClientToScreen", QV_CALL(QWidget, {
        QPoint p;
        if (!PointArg(a, 0, p))
            return kBad;
        QPoint s = q->mapToGlobal(p);
        r = TWidgetPoint{s.x(), s.y()};
    })},
    {"ScreenToClient", QV_CALL(QWidget, {
        QPoint p;
        if (!PointArg(a, 0, p))
            return kBad;
        QPoint c = q->mapFromGlobal(p);
        r = TWidgetPoint{c.x(), c.y()};
    })},
    // There are no window messages here: every message answers 0.
    {"Perform", QV_CALL(QWidget, r = int64_t{0})},
};

// Each event is bound to one input bit, which the backend's event handling turns into the event.
const TQtEventRow kControlEvents[] = {
    QV_INPUT("OnClick", kInputClick),
    QV_INPUT("OnDblClick", kInputDblClick),
    QV_INPUT("OnMouseDown", kInputMouseDown),
    QV_INPUT("OnMouseMove", kInputMouseMove),
    QV_INPUT("OnMouseUp", kInputMouseUp),
    QV_INPUT("OnResize", kInputResize),
};

// ---- TWinControl ----

// The child controls with handles (or that could have one), in stacking order.
QList<QWidget*> ChildControls(TQtBackend& b, QWidget* w)
{
    // Only direct children that are not windows and for which HandleOf gives a nonzero handle. The
    // order follows children(), which raise and lower rearrange.
    QList<QWidget*> controls;
    for (QObject* child : w->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow() && b.HandleOf(child))
            controls.append(static_cast<QWidget*>(child));
    return controls;
}

// TabStop true maps to StrongFocus (tab and click) and false to ClickFocus; the getter tests only
// the tab bit. Handle is nonzero only on the xcb platform once the native window exists.
const TQtPropertyRow kWinControlProperties[] = {
    QV_BOOL(QWidget, "TabStop", true, (q->focusPolicy() & Qt::TabFocus), q->setFocusPolicy(x ? Qt::StrongFocus : Qt::ClickFocus)),
    // The X window of a shown window; 0 where there is none (the offscreen platform, a control not shown yet).
    QV_READ(QWidget, "Handle", kInteger, {
        const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
        v = static_cast<int64_t>(x11 && q->testAttribute(Qt::WA_WState_Created) ? q->winId() : 0);
    }),
    QV_INT(QWidget, "ParentWindow", false, (q->property("qvParentWindow").toInt()), q->setProperty("qvParentWindow", x)),
    QV_READ(QWidget, "Showing", kBool, v = q->isVisible()),
    QV_READ(QWidget, "ControlCount", kInteger, v = static_cast<int64_t>(ChildControls(b, q).size())),
    QV_READ(QWidget, "VisibleDockClientCount", kInteger, v = int64_t{0}),
};

// ControlAtPos tests points in this control's coordinates against each child's geometry.
// FlipChildren mirrors x as width−x−w: a 50-wide child at 10 in a 200-wide area moves to 140.
// ScaleBy uses integer maths, so 15 scaled by 3/2 becomes 22, and a zero divisor fails.
const TQtMethodRow kWinControlMethods[] = {
    {"CanFocus", QV_CALL(QWidget, r = q->isEnabled() && q->focusPolicy() != Qt::NoFocus)},
    {"Focused", QV_CALL(QWidget, r = q->hasFocus())},
    {"HandleAllocated", QV_CALL(QWidget, r = q->testAttribute(Qt::WA_WState_Created))},
    {"SetFocus", QV_CALL(QWidget, {
        if (!q->isVisible() || !q->isEnabled())
            return b.Fail("Cannot focus a disabled or invisible window");
        q->setFocus(Qt::OtherFocusReason);
    })},
    {"ContainsControl", QV_CALL(QWidget, {
        QObject* other = nullptr;
        r = ObjectArg(b, a, 0, other) && other && other->isWidgetType() && q->isAncestorOf(W(other));
    })},
    {"ControlAtPos", QV_CALL(QWidget, {
        QPoint p;
        if (!PointArg(a, 0, p))
            return kBad;
        bool allow_disabled = a.size() > 1 && std::get_if<bool>(&a[1]) && std::get<bool>(a[1]);
        r = TWidgetObject{0};
        const QList<QWidget*> controls = ChildControls(b, q);
        for (auto it = controls.rbegin(); it != controls.rend(); ++it)
            if ((*it)->isVisible() && (*it)->geometry().contains(p) && (allow_disabled || (*it)->isEnabled())) {
                // Walks from the topmost child down, so the first hit is the one drawn on top.
                // Hidden children are always skipped; disabled ones are skipped unless the second
                // argument is true.
                r = TWidgetObject{b.HandleOf(*it)};
                break;
            }
    })},
    {"FindChildControl", QV_CALL(QWidget, {
        const std::string* name = a.empty() ? nullptr : TextOf(a[0]);
        if (!name)
            return kBad;
        r = TWidgetObject{0};
        for (QWidget* c : ChildControls(b, q))
            if (c->objectName().compare(FromUtf8(*name), Qt::CaseInsensitive) == 0) {
                // Only direct child controls are searched, by name without regard to case, and the
                // first match wins.
                r = TWidgetObject{b.HandleOf(c)};
                break;
            }
    })},
    {"Controls", QV_CALL(QWidget, {
        int index = 0;
        if (!IntArg(a, 0, index))
            return kBad;
        const QList<QWidget*> controls = ChildControls(b, q);
        if (index < 0 || index >= controls.size())
            return b.Fail("List index out of bounds (" + std::to_string(index) + ")");
        r = TWidgetObject{b.HandleOf(controls[index])};
    })},
    {"FlipChildren", QV_CALL(QWidget, {
        for (QWidget* c : ChildControls(b, q))
            c->move(q->contentsRect().width() - c->x() - c->width(), c->y());
    })},
    {"DisableAlign", QV_CALL(QWidget, )},
    {"EnableAlign", QV_CALL(QWidget, )},
    {"HandleNeeded", QV_CALL(QWidget, { if (q->isWindow()) q->winId(); })},
    {"Realign", QV_CALL(QWidget, )},
    {"ScaleBy", QV_CALL(QWidget, {
        int m = 0, d = 0;
        if (!IntArg(a, 0, m) || !IntArg(a, 1, d))
            return kBad;
        if (d == 0)
            return b.Fail("Division by zero");
        for (QWidget* c : ChildControls(b, q))
            c->setGeometry(c->x() * m / d, c->y() * m / d, c->width() * m / d, c->height() * m / d);
    })},
    // Moves the child controls by the distances given, as scrolling the contents does.
    {"ScrollBy", QV_CALL(QWidget, {
        int dx = 0, dy = 0;
        if (!IntArg(a, 0, dx) || !IntArg(a, 1, dy))
            return kBad;
        for (QWidget* c : ChildControls(b, q))
            c->move(c->x() + dx, c->y() + dy);
    })},
};

// Focus and key events for windowed controls, each bound through its input bit.
const TQtEventRow kWinControlEvents[] = {
    QV_INPUT("OnEnter", kInputEnter),
    QV_INPUT("OnExit", kInputExit),
    QV_INPUT("OnKeyDown", kInputKeyDown),
    QV_INPUT("OnKeyPress", kInputKeyPress),
    QV_INPUT("OnKeyUp", kInputKeyUp),
};

// ---- TForm ----

const std::initializer_list<const char*> kBorderStyles = {"bsNone", "bsSingle", "bsSizeable", "bsDialog",
                                                          "bsToolWindow", "bsSizeToolWin"};
// Ordinals 0..2 are what WindowStateOf returns and the WindowState setter acts on.
const std::initializer_list<const char*> kWindowStates = {"wsNormal", "wsMinimized", "wsMaximized"};
// Ordinals 4 and 5 centre on the screen, and 6 and 7 centre over b.Owner(). The others are stored
// without moving the form.
const std::initializer_list<const char*> kPositions = {"poDesigned", "poDefault", "poDefaultPosOnly",
                                                       "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter",
                                                       "poMainFormCenter", "poOwnerFormCenter"};

// The ordinal is stored so BorderStyle can be read back. 0 is frameless, 2 adds minimise and
// maximise buttons, 4 and 5 make tool windows, and 1 and 3 keep only the title and close button.
void ApplyBorderStyle(TQtForm* form, int style)
{
    form->setProperty("qvBorderStyle", style);
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style == 0)
        flags = Qt::Window | Qt::FramelessWindowHint;
    else if (style == 2)
        flags |= Qt::WindowMinMaxButtonsHint;
    else if (style == 4 || style == 5)
        flags = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    // setWindowFlags hides a visible window, so a form that was showing is shown again.
    const bool shown = form->isVisible();
    form->setWindowFlags(flags);
    if (shown)
        form->show();
}

// Minimised is tested before maximised, so a window that is both reads as minimised.
int WindowStateOf(QWidget* w)
{
    return w->isMinimized() ? 1 : w->isMaximized() ? 2 : 0;
}

// Centres on over's frame, otherwise on the screen's available area, otherwise on 1024×768. For
// example, a 320×240 form in the fallback area has centre (511, 383) and moves to (351, 263).
void CenterForm(QWidget* form, QWidget* over)
{
    QRect area = over ? over->frameGeometry()
                      : (form->screen() ? form->screen()->availableGeometry() : QRect(0, 0, 1024, 768));
    form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
}

// ClientWidth and ClientHeight replace TControl's rows and use the whole widget size. BorderStyle
// reads 2 until set, which matches the constructor's flags. Position is applied only when written.
// A nonzero ModalResult ends a modal form at once.
const TQtPropertyRow kFormProperties[] = {
    QV_TEXT(TQtForm, "Caption", true, (q->windowTitle()), q->setWindowTitle(x)),
    QV_INT(TQtForm, "ClientWidth", true, (q->width()), q->resize(x, q->height())),
    QV_INT(TQtForm, "ClientHeight", true, (q->height()), q->resize(q->width(), x)),
    QV_ENUM(TQtForm, "BorderStyle", kBorderStyles, true, (q->property("qvBorderStyle").isValid() ? q->property("qvBorderStyle").toInt() : 2), ApplyBorderStyle(q, x)),
    QV_ENUM(TQtForm, "Position", kPositions, true, (q->property("qvPosition").toInt()), {
        q->setProperty("qvPosition", x);
        if (x == 4 || x == 5)
            CenterForm(q, nullptr);
        else if (x == 6 || x == 7)
            CenterForm(q, b.Owner());
    }),
    QV_ENUM(TQtForm, "WindowState", kWindowStates, true, (WindowStateOf(q)), {
        Qt::WindowStates s = x == 1 ? Qt::WindowMinimized : x == 2 ? Qt::WindowMaximized : Qt::WindowNoState;
        q->setWindowState(s);
    }),
    QV_INT(TQtForm, "ModalResult", false, (q->ModalResult), {
        q->ModalResult = x;
        if (x != 0 && q->isModal())
            q->done(x);
    }),
    QV_BOOL(TQtForm, "KeyPreview", true, (q->property("qvKeyPreview").toBool()), q->setProperty("qvKeyPreview", x)),
    QV_READ(TQtForm, "Active", kBool, v = q->isActiveWindow()),
};

// ShowModal returns the form's ModalResult if the form survived and set one, otherwise RunModal's
// answer, otherwise 2. Closing with the title bar and no result set gives 2 through closeEvent.
// Release hides the form and hands it to DestroyLater.
const TQtMethodRow kFormMethods[] = {
    {"ShowModal", QV_CALL(TQtForm, {
        if (q->isVisible() && !q->isModal())
            return b.Fail("Cannot make a visible window modal");
        q->ModalResult = 0;
        QPointer<TQtForm> guard(q);
        int answer = b.RunModal(q);
        r = static_cast<int64_t>(guard && guard->ModalResult ? guard->ModalResult : answer ? answer : kModalCancel);
    })},
    {"Close", QV_CALL(TQtForm, q->close())},
    {"Release", QV_CALL(TQtForm, {
        q->hide();
        b.DestroyLater(b.HandleOf(q));
    })},
    {"CloseQuery", QV_CALL(TQtForm, {
        TWidgetHandle handle = b.HandleOf(q);
        bool can_close = true;
        if (b.IsConnected(handle, "OnCloseQuery")) {
            // CloseQuery fires only OnCloseQuery and never OnClose, so it closes nothing. The
            // result is true when no handler is connected, or when the answer does not convert to
            // a bool.
            TWidgetEvent query;
            query.Object = query.Sender = handle;
            query.Name = "OnCloseQuery";
            query.Arguments = {{true, true}};
            b.Fire(query);
            BoolOf(query.Arguments[0].Value, can_close);
        }
        r = can_close;
    })},
    {"FocusControl", QV_CALL(TQtForm, {
        QObject* control = nullptr;
        if (!ObjectArg(b, a, 0, control) || !control || !control->isWidgetType())
            return kBad;
        W(control)->setFocus(Qt::OtherFocusReason);
    })},
    {"SetFocusedControl", QV_CALL(TQtForm, {
        QObject* control = nullptr;
        if (!ObjectArg(b, a, 0, control) || !control || !control->isWidgetType())
            return kBad;
        W(control)->setFocus(Qt::OtherFocusReason);
        r = true;
    })},
    {"SendCancelMode", QV_CALL(TQtForm, {
        QObject* control = nullptr;
        if (!ObjectArg(b, a, 0, control))
            return kBad;
    })},
    // Printing, multiple-document arrangement: nothing here does them.
    {"Print", QV_CALL(TQtForm, )},
    {"ArrangeIcons", QV_CALL(TQtForm, )},
    {"Cascade", QV_CALL(TQtForm, )},
    {"Next", QV_CALL(TQtForm, )},
    {"Previous", QV_CALL(TQtForm, )},
    {"Tile", QV_CALL(TQtForm, )},
};

// Close and CloseQuery are asked by the form itself (TQtForm::closeEvent); connecting them only marks them.
void BindMark(TQtBackend&, QObject*, TWidgetHandle, bool) {}

// OnClose, OnCloseQuery and OnDestroy only mark the connection. The rest are bound through input
// bits.
const TQtEventRow kFormEvents[] = {
    {"OnClose", BindMark},
    {"OnCloseQuery", BindMark},
    QV_INPUT("OnShow", kInputShow),
    QV_INPUT("OnHide", kInputHide),
    QV_INPUT("OnPaint", kInputPaint),
    QV_INPUT("OnActivate", kInputActivate),
    QV_INPUT("OnDeactivate", kInputDeactivate),
    // The bridge hears of the form's end through the destroyed sink and calls the handler from there.
    {"OnDestroy", BindMark},
};

// ---- Edits ----

const TQtPropertyRow kCustomEditProperties[] = {
    QV_TEXT(QObject, "Text", true, (EditText(q)), SetEditText(q, x)),
    {"MaxLength", kInteger, QV_GET(QObject, v = int64_t{q->property("qvMaxLength").toInt()}), QV_SET(QObject, {
         int x = 0;
         if (!Int32Of(v, x) || x < 0)
             return kBad;
         if (QLineEdit* line = LineOf(q))
             line->setMaxLength(x == 0 ? 32767 : x);
         q->setProperty("qvMaxLength", x);
     }), true},
    {"ReadOnly", kBool, QV_GET(QObject, {
         QLineEdit* line = LineOf(q);
         auto* memo = qobject_cast<QPlainTextEdit*>(q);
         v = line ? line->isReadOnly() : memo && memo->isReadOnly();
     }), QV_SET(QObject, {
         bool x = false;
         if (!BoolOf(v, x))
             return kBad;
         if (QLineEdit* line = LineOf(q))
             line->setReadOnly(x);
         else if (auto* memo = qobject_cast<QPlainTextEdit*>(q))
             memo->setReadOnly(x);
     }), true},
    {"SelStart", kInteger, QV_GET(QObject, { int s, l; Selection(q, s, l); v = int64_t{s}; }),
     QV_SET(QObject, { int x = 0; if (!Int32Of(v, x)) return kBad; Select(q, x, 0); }), false},
    {"SelLength", kInteger, QV_GET(QObject, { int s, l; Selection(q, s, l); v = int64_t{l}; }),
     QV_SET(QObject, { int x = 0; if (!Int32Of(v, x)) return kBad; int s, l; Selection(q, s, l); Select(q, s, x); }),
     false},
    {"SelText", kString, QV_GET(QObject, {
         if (QLineEdit* line = LineOf(q))
             v = ToUtf8(line->selectedText());
         else if (auto* memo = qobject_cast<QPlainTextEdit*>(q))
             v = ToUtf8(memo->textCursor().selectedText().replace(QChar(0x2029), '\n'));
         else
             v = std::string();
     }), QV_SET(QObject, {
         const std::string* t = TextOf(v);
         if (!t)
             return kBad;
         if (QLineEdit* line = LineOf(q))
             line->insert(FromUtf8(*t));
         else if (auto* memo = qobject_cast<QPlainTextEdit*>(q))
             memo->insertPlainText(FromUtf8(*t));
     }), false},
    {"Modified", kBool, QV_GET(QObject, {
         QLineEdit* line = LineOf(q);
         auto* memo = qobject_cast<QPlainTextEdit*>(q);
         v = line ? line->isModified() : memo && memo->document()->isModified();
     }), QV_SET(QObject, {
         bool x = false;
         if (!BoolOf(v, x))
             return kBad;
         if (QLineEdit* line = LineOf(q))
             line->setModified(x);
         else if (auto* memo = qobject_cast<QPlainTextEdit*>(q))
             memo->document()->setModified(x);
     }), false},
    QV_READ(QObject, "CanUndo", kBool, {
        QLineEdit* line = LineOf(q);
        auto* memo = qobject_cast<QPlainTextEdit*>(q);
        v = line ? line->isUndoAvailable() : memo && memo->document()->isUndoAvailable();
    }),
};

// Each method runs on line edits, spin edits or memos as the object's kind decides. On any other
// object it does nothing and still succeeds.
const TQtMethodRow kCustomEditMethods[] = {
    {"Clear", QV_CALL(QObject, SetEditText(q, QString()))},
    {"ClearSelection", QV_CALL(QObject, EditAction(q, [](QLineEdit* l) { l->del(); }, &QPlainTextEdit::cut))},
    {"CopyToClipboard", QV_CALL(QObject, EditAction(q, [](QLineEdit* l) { l->copy(); }, &QPlainTextEdit::copy))},
    {"CutToClipboard", QV_CALL(QObject, EditAction(q, [](QLineEdit* l) { l->cut(); }, &QPlainTextEdit::cut))},
    {"PasteFromClipboard", QV_CALL(QObject, EditAction(q, [](QLineEdit* l) { l->paste(); }, &QPlainTextEdit::paste))},
    {"Undo", QV_CALL(QObject, EditAction(q, [](QLineEdit* l) { l->undo(); }, &QPlainTextEdit::undo))},
    {"ClearUndo", QV_CALL(QObject, {
        if (auto* memo = qobject_cast<QPlainTextEdit*>(q))
            memo->document()->clearUndoRedoStacks();
        else if (QLineEdit* line = LineOf(q))
            line->setText(line->text());  // a line edit forgets its history when its text is set
    })},
    {"SelectAll", QV_CALL(QObject, EditAction(q, [](QLineEdit* l) { l->selectAll(); }, &QPlainTextEdit::selectAll))},
};

// Chooses the change signal by the Qt class. Spin edits use the int overload of valueChanged, so
// OnChange follows the value rather than the text.
void BindEditChange(TQtBackend& backend, QObject* object, TWidgetHandle handle, bool on)
{
    // Captures the backend by reference and the handle by value, so the backend must outlive the
    // connection.
    auto fire = [&backend, handle] { FireSimple(backend, handle, "OnChange"); };
    if (qobject_cast<QLineEdit*>(object))
        BindSignal(backend, object, handle, "OnChange", &QLineEdit::textChanged, fire, on);
    else if (qobject_cast<QPlainTextEdit*>(object))
        BindSignal(backend, object, handle, "OnChange", &QPlainTextEdit::textChanged, fire, on);
    else if (qobject_cast<QSpinBox*>(object))
        BindSignal(backend, object, handle, "OnChange", qOverload<int>(&QSpinBox::valueChanged), fire, on);
}

// The only event shared by all edit kinds.
const TQtEventRow kCustomEditEvents[] = {
    {"OnChange", BindEditChange},
};

// Any non-empty PasswordChar turns password echo on and an empty one turns it off. The character
// itself is not kept, so reading gives "*" or an empty string.
const TQtPropertyRow kEditProperties[] = {
    QV_TEXT(QLineEdit, "PasswordChar", true, (q->echoMode() == QLineEdit::Password ? QStringLiteral("*") : QString()), q->setEchoMode(x.isEmpty() ? QLineEdit::Normal : QLineEdit::Password)),
};

// The ordinals double as bits: 1 is horizontal and 2 is vertical, so 3, ssBoth, sets both.
const std::initializer_list<const char*> kScrollBars = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};

// Lines splits on '\n', and empty text gives no lines rather than one empty line. Text turns '\n'
// into "\r\n" on reading and back on writing, so "a\nb" reads as "a\r\nb". CaretPos is (column,
// line), both from 0.
const TQtPropertyRow kMemoProperties[] = {
    {"Lines", kLines, QV_GET(QPlainTextEdit, {
         QString all = q->toPlainText();
         v = FromQt(all.isEmpty() ? QStringList() : all.split('\n'));
     }), QV_SET(QPlainTextEdit, {
         QStringList lines;
         if (!LinesOf(v, lines))
             return kBad;
         q->setPlainText(lines.join('\n'));
     }), true},
    {"Text", kString, QV_GET(QPlainTextEdit, v = ToUtf8(q->toPlainText().replace('\n', QStringLiteral("\r\n")))),
     QV_SET(QPlainTextEdit, {
         const std::string* t = TextOf(v);
         if (!t)
             return kBad;
         q->setPlainText(FromUtf8(*t).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
     }), false},
    QV_BOOL(QPlainTextEdit, "WordWrap", true, (q->lineWrapMode() != QPlainTextEdit::NoWrap), q->setLineWrapMode(x ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap)),
    QV_ENUM(QPlainTextEdit, "ScrollBars", kScrollBars, true, ((q->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? 1 : 0) |
                (q->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? 2 : 0)), {
        q->setHorizontalScrollBarPolicy(x & 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        q->setVerticalScrollBarPolicy(x & 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    }),
    QV_READ(QPlainTextEdit, "CaretPos", kPoint, {
        QTextCursor c = q->textCursor();
        v = TWidgetPoint{c.positionInBlock(), c.blockNumber()};
    }),
};

// Value, MinValue, MaxValue and Increment map one-to-one onto the spin box. Writing Text goes
// through toInt, so text that is not a number sets 0.
const TQtPropertyRow kSpinEditProperties[] = {
    QV_INT(QSpinBox, "Value", true, (q->value()), q->setValue(x)),
    QV_INT(QSpinBox, "MinValue", true, (q->minimum()), q->setMinimum(x)),
    QV_INT(QSpinBox, "MaxValue", true, (q->maximum()), q->setMaximum(x)),
    QV_INT(QSpinBox, "Increment", true, (q->singleStep()), q->setSingleStep(x)),
    QV_TEXT(QSpinBox, "Text", false, (q->text()), q->setValue(x.toInt())),
};

// ---- Buttons ----

const TQtPropertyRow kButtonProperties[] = {
    QV_TEXT(QPushButton, "Caption", true, (q->text()), q->setText(x)),
    QV_BOOL(QPushButton, "Default", true, (q->isDefault()), q->setDefault(x)),
    {"Cancel", kBool, QV_GET(QPushButton, {
         auto* form = dynamic_cast<TQtForm*>(q->window());
         v = form && form->CancelButton == q;
     }), QV_SET(QPushButton, {
         bool x = false;
         if (!BoolOf(v, x))
             return kBad;
         q->setProperty("qvCancel", x);
         if (auto* form = dynamic_cast<TQtForm*>(q->window()))
             form->CancelButton = x ? q : (form->CancelButton == q ? nullptr : form->CancelButton.data());
     }), true},
    QV_INT(QPushButton, "ModalResult", true, (q->property("qvModalResult").toInt()), q->setProperty("qvModalResult", x)),
};

// click() emits clicked, so the ModalResult handling attached in MakeButton runs just as for a
// mouse click.
const TQtMethodRow kButtonMethods[] = {
    {"Click", QV_CALL(QPushButton, q->click())},
};

// Auto-default is off, so the only default button is one set through the Default property.
QPushButton* MakeButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setAutoDefault(false);
    // A button with a modal result closes the modal form it is on with that result.
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        // Zero means the button does not close its form.
        int result = button->property("qvModalResult").toInt();
        // window() is the top-level widget holding the button; only a TQtForm takes the result.
        if (auto* form = dynamic_cast<TQtForm*>(button->window()); form && result != 0) {
            form->ModalResult = result;
            // On a form that is not modal, the result is recorded but the form stays open.
            if (form->isModal())
                form->done(result);
        }
        // Registers the button as the form's Cancel button on click. This covers a button whose
        // Cancel was set before it was on a form, when the setter found no TQtForm to tell.
        if (button->property("qvCancel").toBool())
            if (auto* form = dynamic_cast<TQtForm*>(button->window()))
                form->CancelButton = button;
    });
    return button;
}

// The ordinal order must match the State getter and setter: 0 unchecked, 1 checked, 2 grayed.
const std::initializer_list<const char*> kCheckStates = {"cbUnchecked", "cbChecked", "cbGrayed"};

// Checked reads true only when fully checked, so a grayed box reads false. Setting State to grayed
// first turns on tristate.
const TQtPropertyRow kCheckBoxProperties[] = {
    QV_TEXT(QCheckBox, "Caption", true, (q->text()), q->setText(x)),
    QV_BOOL(QCheckBox, "Checked", true, (q->checkState() == Qt::Checked), q->setCheckState(x ? Qt::Checked : Qt::Unchecked)),
    QV_ENUM(QCheckBox, "State", kCheckStates, false, (q->checkState() == Qt::Checked ? 1 : q->checkState() == Qt::PartiallyChecked ? 2 : 0), {
        if (x == 2)
            q->setTristate(true);
        q->setCheckState(x == 1 ? Qt::Checked : x == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    }),
    QV_BOOL(QCheckBox, "AllowGrayed", true, (q->isTristate()), q->setTristate(x)),
};

// stateChanged also fires when the state is set from code, not only on a user click.
const TQtEventRow kCheckBoxEvents[] = {
    QV_SIGNAL(QCheckBox, "OnClick", &QCheckBox::stateChanged),
};

// Caption and Checked map directly onto the radio button.
const TQtPropertyRow kRadioButtonProperties[] = {
    QV_TEXT(QRadioButton, "Caption", true, (q->text()), q->setText(x)),
    QV_BOOL(QRadioButton, "Checked", true, (q->isChecked()), q->setChecked(x)),
};

// clicked fires on user clicks and on click(), but not when the checked state is set through a
// property.
const TQtEventRow kButtonEvents[] = {
    QV_SIGNAL(QAbstractButton, "OnClick", &QAbstractButton::clicked),
};

const TQtEventRow kRadioButtonEvents[] = {
    {"OnClick", [](TQtBackend& backend, QObject* object, TWidgetHandle handle, bool on) {
         // toggled fires for both the button being checked and the one being unchecked. Only a
         // check fires OnClick, so a change of choice fires once.
         BindSignal(backend, object, handle, "OnClick", &QAbstractButton::toggled, [&backend, handle](bool checked) {
             if (checked)
                 FireSimple(backend, handle, "OnClick");
         }, on);
     }},
};

// ---- Labels, panels, group boxes ----

const std::initializer_list<const char*> kAlignments = {"taLeftJustify", "taRightJustify", "taCenter"};
// Ordinal 0 is top, 1 is vertical centre and 2 is bottom, as the Layout row reads and writes them.
const std::initializer_list<const char*> kLayouts = {"tlTop", "tlCenter", "tlBottom"};

// Right is tested before horizontal centre, and anything else reads as left. AlignCenter contains
// the horizontal centre bit, so it reads as 2.
int HorizontalOrdinal(Qt::Alignment a)
{
    return a & Qt::AlignRight ? 1 : a & Qt::AlignHCenter ? 2 : 0;
}

// Inverse of HorizontalOrdinal for ordinals 0..2; any other value gives left.
Qt::Alignment HorizontalFlag(int ordinal)
{
    return ordinal == 1 ? Qt::AlignRight : ordinal == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

// When AutoSize is on, as MakeLabel sets it, a new Caption resizes the label to fit. Alignment and
// Layout each change only their own half of the alignment flags. Transparent is the inverse of
// auto-fill.
const TQtPropertyRow kLabelProperties[] = {
    QV_TEXT(QLabel, "Caption", true, (q->text()), { q->setText(x); if (q->property("qvAutoSize").toBool()) q->adjustSize(); }),
    QV_BOOL(QLabel, "AutoSize", true, (q->property("qvAutoSize").toBool()), {
        q->setProperty("qvAutoSize", x);
        if (x)
            q->adjustSize();
    }),
    QV_BOOL(QLabel, "WordWrap", true, (q->wordWrap()), q->setWordWrap(x)),
    QV_ENUM(QLabel, "Alignment", kAlignments, true, (HorizontalOrdinal(q->alignment())), q->setAlignment(HorizontalFlag(x) | (q->alignment() & Qt::AlignVertical_Mask))),
    QV_ENUM(QLabel, "Layout", kLayouts, true, (q->alignment() & Qt::AlignVCenter ? 1 : q->alignment() & Qt::AlignBottom ? 2 : 0), q->setAlignment((q->alignment() & Qt::AlignHorizontal_Mask) |
                            (x == 1 ? Qt::AlignVCenter : x == 2 ? Qt::AlignBottom : Qt::AlignTop))),
    QV_BOOL(QLabel, "Transparent", true, (!q->autoFillBackground()), q->setAutoFillBackground(!x)),
};

// bvNone and bvSpace both remove the frame, so a panel set to bvSpace reads back as bvNone.
const std::initializer_list<const char*> kBevels = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};

// With a frame, anything not sunken reads as raised.
int BevelOf(QFrame* f)
{
    if (f->frameShape() == QFrame::NoFrame)
        return 0;
    return f->frameShadow() == QFrame::Sunken ? 1 : 2;
}

// Caption and Alignment live on the panel itself and repaint it when changed. BevelOuter rebuilds
// the frame style.
const TQtPropertyRow kPanelProperties[] = {
    QV_TEXT(TQtPanel, "Caption", true, (q->Caption), { q->Caption = x; q->update(); }),
    QV_ENUM(TQtPanel, "BevelOuter", kBevels, true, (BevelOf(q)), {
        if (x == 0 || x == 3)
            q->setFrameStyle(QFrame::NoFrame);
        else
            q->setFrameStyle(static_cast<int>(QFrame::Panel) | (x == 1 ? QFrame::Sunken : QFrame::Raised));
    }),
    QV_ENUM(TQtPanel, "Alignment", kAlignments, true, (HorizontalOrdinal(q->Alignment)), {
        q->Alignment = HorizontalFlag(x);
        q->update();
    }),
};

// The group box title serves as the caption.
const TQtPropertyRow kGroupBoxProperties[] = {
    QV_TEXT(QGroupBox, "Caption", true, (q->title()), q->setTitle(x)),
};

// Setting Items rebuilds every button, so the choice is cleared and ItemIndex becomes -1. Columns
// is clamped to 1..16 before the buttons are rearranged, so 0 becomes 1 and 40 becomes 16.
const TQtPropertyRow kRadioGroupProperties[] = {
    {"Items", kLines, QV_GET(TQtRadioGroup, v = FromQt(q->Items())), QV_SET(TQtRadioGroup, {
         QStringList lines;
         if (!LinesOf(v, lines))
             return kBad;
         q->SetItems(lines);
     }), true},
    QV_INT(TQtRadioGroup, "ItemIndex", true, (q->ItemIndex()), q->SetItemIndex(x)),
    QV_INT(TQtRadioGroup, "Columns", true, (q->Columns), {
        q->Columns = std::clamp(x, 1, 16);
        q->Arrange();
    }),
};

// A group holds one OnChosen callback, so binding again replaces it and unbinding clears it.
const TQtEventRow kRadioGroupEvents[] = {
    {"OnClick", [](TQtBackend& backend, QObject* object, TWidgetHandle handle, bool on) {
         auto* group = static_cast<TQtRadioGroup*>(object);
         group->OnChosen = on ? std::function<void()>([&backend, handle] { FireSimple(backend, handle, "OnClick"); })
                              : std::function<void()>();
     }},
};

// ---- Timers, progress bars, splitters, images, actions ----

const TQtPropertyRow kTimerProperties[] = {
    QV_BOOL(QTimer, "Enabled", true, (q->property("qvEnabled").toBool()), {
        q->setProperty("qvEnabled", x);
        if (x && q->interval() > 0)
            q->start();
        else
            q->stop();
    }),
    QV_INT(QTimer, "Interval", true, (q->interval()), {
        if (x < 0)
            return kBad;
        q->setInterval(x);
        if (x == 0)
            q->stop();
        else if (q->property("qvEnabled").toBool())
            q->start();
    }),
};

// OnTimer follows each timeout of the QTimer.
const TQtEventRow kTimerEvents[] = {
    QV_SIGNAL(QTimer, "OnTimer", &QTimer::timeout),
};

// Ordinal 1 is vertical; anything else is horizontal.
const std::initializer_list<const char*> kOrientations = {"pbHorizontal", "pbVertical"};

// Position is clamped to Min..Max. Step is stored only for StepIt, and Smooth is stored without
// changing the bar.
const TQtPropertyRow kProgressBarProperties[] = {
    QV_INT(QProgressBar, "Min", true, (q->minimum()), q->setMinimum(x)),
    QV_INT(QProgressBar, "Max", true, (q->maximum()), q->setMaximum(x)),
    QV_INT(QProgressBar, "Position", true, (q->value()), q->setValue(std::clamp(x, q->minimum(), q->maximum()))),
    QV_INT(QProgressBar, "Step", true, (q->property("qvStep").toInt()), q->setProperty("qvStep", x)),
    QV_ENUM(QProgressBar, "Orientation", kOrientations, true, (q->orientation() == Qt::Vertical ? 1 : 0), q->setOrientation(x == 1 ? Qt::Vertical : Qt::Horizontal)),
    QV_BOOL(QProgressBar, "Smooth", true, (q->property("qvSmooth").toBool()), q->setProperty("qvSmooth", x)),
};

// Adds delta and wraps past the maximum back toward the minimum. For example, range 0..100 (span
// 101) at 95 stepped by 10 gives 105, which wraps to 105 % 101 = 4. Going below the minimum clamps
// rather than wraps.
void StepProgress(QProgressBar* bar, int delta)
{
    // Both ends of the range are values the bar can hold, hence the +1.
    int span = bar->maximum() - bar->minimum() + 1;
    int next = bar->value() + delta;
    if (next > bar->maximum() && span > 0)
        next = bar->minimum() + (next - bar->minimum()) % span;  // the bar starts again, as the platform's does
    bar->setValue(std::clamp(next, bar->minimum(), bar->maximum()));
}

// StepIt steps by the stored Step, which MakeProgressBar sets to 10; StepBy steps by its argument.
const TQtMethodRow kProgressBarMethods[] = {
    {"StepIt", QV_CALL(QProgressBar, StepProgress(q, q->property("qvStep").toInt()))},
    {"StepBy", QV_CALL(QProgressBar, {
        int delta = 0;
        if (!IntArg(a, 0, delta))
            return kBad;
        StepProgress(q, delta);
    })},
};

// MinSize is stored with negatives turned into 0. Beveled switches the frame shadow between raised
// and plain.
const TQtPropertyRow kSplitterProperties[] = {
    QV_INT(QFrame, "MinSize", true, (q->property("qvMinSize").toInt()), q->setProperty("qvMinSize", std::max(0, x))),
    QV_BOOL(QFrame, "Beveled", true, (q->frameShadow() == QFrame::Raised), q->setFrameShadow(x ? QFrame::Raised : QFrame::Plain)),
};

// Center reads true when any centre bit is set. An empty PictureFile clears the picture. A file
// that fails to load reports an error and leaves both picture and property as they were.
const TQtPropertyRow kImageProperties[] = {
    QV_BOOL(QLabel, "Stretch", true, (q->hasScaledContents()), q->setScaledContents(x)),
    QV_BOOL(QLabel, "Center", true, (q->alignment() & Qt::AlignCenter), q->setAlignment(x ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop)),
    QV_BOOL(QLabel, "Transparent", true, (!q->autoFillBackground()), q->setAutoFillBackground(!x)),
    QV_BOOL(QLabel, "AutoSize", true, (q->property("qvAutoSize").toBool()), {
        q->setProperty("qvAutoSize", x);
        if (x)
            q->adjustSize();
    }),
    QV_TEXT(QLabel, "PictureFile", true, (q->property("qvPictureFile").toString()), {
        QPixmap picture;
        if (!x.isEmpty() && !picture.load(x))
            return b.Fail("Unsupported image format or missing file: " + ToUtf8(x));
        q->setPixmap(picture);
        q->setProperty("qvPictureFile", x);
        if (q->property("qvAutoSize").toBool())
            q->adjustSize();
    }),
};

// Goes through the PictureFile setter, so the same load check and AutoSize apply, and that
// setter's status is returned.
const TQtMethodRow kImageMethods[] = {
    {"LoadFromFile", QV_CALL(QLabel, {
        const std::string* name = a.empty() ? nullptr : TextOf(a[0]);
        if (!name)
            return kBad;
        return b.Set(b.HandleOf(q), "PictureFile", *name);
    })},
};

// Setting Checked to true also makes the action checkable; setting false never removes
// checkability. ImageIndex reads -1 until set.
const TQtPropertyRow kActionProperties[] = {
    QV_TEXT(QAction, "Caption", true, (q->text()), q->setText(x)),
    QV_BOOL(QAction, "Checked", true, (q->isChecked()), { q->setCheckable(q->isCheckable() || x); q->setChecked(x); }),
    QV_BOOL(QAction, "Enabled", true, (q->isEnabled()), q->setEnabled(x)),
    QV_BOOL(QAction, "Visible", true, (q->isVisible()), q->setVisible(x)),
    QV_TEXT(QAction, "Hint", true, (q->toolTip()), q->setToolTip(x)),
    QV_TEXT(QAction, "Category", true, (q->property("qvCategory").toString()), q->setProperty("qvCategory", x)),
    QV_INT(QAction, "ShortCut", true, (q->shortcut()[0]), q->setShortcut(QKeySequence(x))),
    QV_INT(QAction, "ImageIndex", true, (q->property("qvImageIndex").isValid() ? q->property("qvImageIndex").toInt() : -1), q->setProperty("qvImageIndex", x)),
};

// Execute triggers only when OnExecute is connected and the action is enabled. It returns whether
// a handler is connected, so a disabled action with a handler still returns true.
const TQtMethodRow kBasicActionMethods[] = {
    {"Execute", QV_CALL(QAction, {
        TWidgetHandle handle = b.HandleOf(q);
        bool connected = b.IsConnected(handle, "OnExecute");
        if (connected && q->isEnabled())
            q->trigger();
        r = connected;
    })},
    {"Update", QV_CALL(QAction, {
        TWidgetHandle handle = b.HandleOf(q);
        bool connected = b.IsConnected(handle, "OnUpdate");
        if (connected)
            FireSimple(b, handle, "OnUpdate");
        r = connected;
    })},
};

// OnUpdate is only marked when bound; it fires only from the Update method.
const TQtEventRow kBasicActionEvents[] = {
    QV_SIGNAL(QAction, "OnExecute", &QAction::triggered),
    {"OnUpdate", BindMark},
};

// ---- Fonts ----

const TQtPropertyRow kFontProperties[] = {
    QV_TEXT(TQtFont, "Name", true, (q->Control->font().family()), {
        QFont f = q->Control->font();
        f.setFamily(x);
        q->Control->setFont(f);
    }),
    // Size in points; Height in pixels, negative as the platform writes character heights.
    QV_INT(TQtFont, "Size", true, (q->Control->font().pointSize() > 0 ? q->Control->font().pointSize() : q->Control->font().pixelSize() * 72 / 96), {
        QFont f = q->Control->font();
        f.setPointSize(std::max(1, std::abs(x)));
        q->Control->setFont(f);
    }),
    QV_INT(TQtFont, "Height", false, (-QFontInfo(q->Control->font()).pixelSize()), {
        QFont f = q->Control->font();
        f.setPixelSize(std::max(1, std::abs(x)));
        q->Control->setFont(f);
    }),
    {"Color", kInteger, QV_GET(TQtFont, v = ColorValue(q->Color())), QV_SET(TQtFont, {
         int64_t x = 0;
         if (!IntOf(v, x))
             return kBad;
         QPalette p = q->Control->palette();
         p.setColor(QPalette::WindowText, ColorOf(x));
         p.setColor(QPalette::Text, ColorOf(x));
         p.setColor(QPalette::ButtonText, ColorOf(x));
         q->Control->setPalette(p);
     }), true},
    {"Style", kSet, QV_GET(TQtFont, {
         QFont f = q->Control->font();
         std::string s;
         auto add = [&](bool on, const char* name) { if (on) s += (s.empty() ? "" : ",") + std::string(name); };
         add(f.bold(), "fsBold");
         add(f.italic(), "fsItalic");
         add(f.underline(), "fsUnderline");
         add(f.strikeOut(), "fsStrikeOut");
         v = s;
     }), QV_SET(TQtFont, {
         const std::string* t = TextOf(v);
         if (!t)
             return kBad;
         QString names = FromUtf8(*t).toLower();
         QFont f = q->Control->font();
         f.setBold(names.contains("fsbold"));
         f.setItalic(names.contains("fsitalic"));
         f.setUnderline(names.contains("fsunderline"));
         f.setStrikeOut(names.contains("fsstrikeout"));
         q->Control->setFont(f);
     }), true},
};

// ---- Makers ----

template <class Q>
QObject* MakeControl(TQtBackend& backend)
{
    // Every control starts under Limbo, outside any form, until its Parent is set.
    return new Q(backend.Limbo());
}

// Forms have no parent and are top-level windows.
QObject* MakeForm(TQtBackend& backend) { return new TQtForm(backend); }
// Makes a TButton through MakeButton under Limbo, so the new button already carries its
// ModalResult and Cancel click handling.
QObject* MakeButtonControl(TQtBackend& backend) { return MakeButton(backend.Limbo()); }
// Plain-text format shows captions literally, and AutoSize starts on.
QObject* MakeLabel(TQtBackend& backend)
{
    auto* label = new QLabel(backend.Limbo());
    label->setTextFormat(Qt::PlainText);
    label->setProperty("qvAutoSize", true);
    return label;
}
// An image starts top-left aligned at 105×105.
QObject* MakeImage(TQtBackend& backend)
{
    auto* image = new QLabel(backend.Limbo());
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image->resize(105, 105);
    return image;
}
// A splitter starts 3 wide and 100 high, with no frame, a horizontal-resize cursor and a MinSize
// of 30.
QObject* MakeSplitter(TQtBackend& backend)
{
    auto* splitter = new QFrame(backend.Limbo());
    splitter->setFrameStyle(QFrame::NoFrame);
    splitter->setCursor(Qt::SplitHCursor);
    splitter->setProperty("qvMinSize", 30);
    splitter->resize(3, 100);
    return splitter;
}
// A new timer runs at once every 1000 ms with Enabled true. Enabled lives in qvEnabled apart from
// whether the timer runs, so Interval 0 stops it while Enabled stays true, and a later nonzero
// Interval restarts it.
QObject* MakeTimer(TQtBackend&)
{
    auto* timer = new QTimer();
    timer->setInterval(1000);
    timer->setProperty("qvEnabled", true);
    timer->start();
    return timer;
}
// Actions have no parent and are not widgets.
QObject* MakeAction(TQtBackend&) { return new QAction(nullptr); }
// A progress bar starts at 0 in 0..100, without text, and StepIt moves it by 10.
QObject* MakeProgressBar(TQtBackend& backend)
{
    auto* bar = new QProgressBar(backend.Limbo());
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setProperty("qvStep", 10);
    return bar;
}
// After both calls the range is INT32_MIN..0x7FFFFFFF, the full 32-bit range.
QObject* MakeSpinEdit(TQtBackend& backend)
{
    auto* spin = new QSpinBox(backend.Limbo());
    spin->setRange(0, 0x7FFFFFFF);  // the platform's spin edit has no limits until some are set
    spin->setMinimum(INT32_MIN);
    return spin;
}
// The radio group's own constructor builds its grid layout and exclusive button group.
QObject* MakeRadioGroup(TQtBackend& backend) { return new TQtRadioGroup(backend.Limbo()); }
// A panel starts 185×41.
QObject* MakePanel(TQtBackend& backend)
{
    auto* panel = new TQtPanel(backend.Limbo());
    panel->resize(185, 41);
    return panel;
}

// ---- The class rows, bases first ----

TQtClass g_Classes[] = {
    {"TPersistent", nullptr, nullptr, {}, {}, kPersistentMethods},
    {"TComponent", "TPersistent", nullptr, kComponentProperties, {}, kComponentMethods},
    {"TControl", "TComponent", nullptr, kControlProperties, kControlEvents, kControlMethods},
    {"TWinControl", "TControl", nullptr, kWinControlProperties, kWinControlEvents, kWinControlMethods},
    {"TForm", "TWinControl", MakeForm, kFormProperties, kFormEvents, kFormMethods},
    {"TCustomEdit", "TWinControl", nullptr, kCustomEditProperties, kCustomEditEvents, kCustomEditMethods},
    {"TEdit", "TCustomEdit", MakeControl<QLineEdit>, kEditProperties, {}, {}},
    {"TMemo", "TCustomEdit", MakeControl<QPlainTextEdit>, kMemoProperties, {}, {}},
    {"TSpinEdit", "TCustomEdit", MakeSpinEdit, kSpinEditProperties, {}, {}},
    {"TButton", "TWinControl", MakeButtonControl, kButtonProperties, kButtonEvents, kButtonMethods},
    {"TCheckBox", "TWinControl", MakeControl<QCheckBox>, kCheckBoxProperties, kCheckBoxEvents, {}},
    {"TRadioButton", "TWinControl", MakeControl<QRadioButton>, kRadioButtonProperties, kRadioButtonEvents, {}},
    {"TLabel", "TControl", MakeLabel, kLabelProperties, {}, {}},
    {"TPanel", "TWinControl", MakePanel, kPanelProperties, {}, {}},
    {"TGroupBox", "TWinControl", MakeControl<QGroupBox>, kGroupBoxProperties, {}, {}},
    {"TRadioGroup", "TGroupBox", MakeRadioGroup, kRadioGroupProperties, kRadioGroupEvents, {}},
    {"TProgressBar", "TWinControl", MakeProgressBar, kProgressBarProperties, {}, kProgressBarMethods},
    {"TSplitter", "TControl", MakeSplitter, kSplitterProperties, {}, {}},
    {"TImage", "TControl", MakeImage, kImageProperties, {}, kImageMethods},
    {"TTimer", "TComponent", MakeTimer, kTimerProperties, kTimerEvents, {}},
    {"TBasicAction", "TComponent", nullptr, {}, kBasicActionEvents, kBasicActionMethods},
    {"TAction", "TBasicAction", MakeAction, kActionProperties, {}, {}},
    {"TFont", "TPersistent", nullptr, kFontProperties, {}, {}},
};

// Lowers only ASCII letters; every other byte, including multi-byte UTF-8, is left as is.
std::string LowerName(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

// Lookups by lower-case name: classes, and per class its rows along the chain.
struct TIndex {
    // Keyed by lower-cased class name.
    std::unordered_map<std::string, TQtClass*> Classes;
    // For each class, a map holding its own rows and all inherited ones, keyed by lower-cased
    // name.
    std::unordered_map<const TQtClass*, std::unordered_map<std::string, const TQtPropertyRow*>> Properties;
    std::unordered_map<const TQtClass*, std::unordered_map<std::string, const TQtEventRow*>> Events;
    std::unordered_map<const TQtClass*, std::unordered_map<std::string, const TQtMethodRow*>> Methods;
};

// Built once on first call. It also fills each class's BaseClass link in g_Classes, so callers
// that walk BaseClass must make sure Index() has run.
const TIndex& Index()
{
    static const TIndex index = [] {
        TIndex made;
        for (TQtClass& cls : g_Classes) {
            made.Classes[LowerName(cls.Name)] = &cls;
            // at() throws when the base has not been indexed yet, so g_Classes must list every
            // base before the classes built on it, and a base name must match a listed class.
            cls.BaseClass = cls.Base ? made.Classes.at(LowerName(cls.Base)) : nullptr;
            auto& properties = made.Properties[&cls];
            auto& events = made.Events[&cls];
            auto& methods = made.Methods[&cls];
            if (cls.BaseClass) {
                // Starts from a copy of the base's maps, and the class's own rows then replace any
                // with the same name. For example, TForm's ClientWidth replaces TControl's and
                // TMemo's Text replaces TCustomEdit's.
                properties = made.Properties.at(cls.BaseClass);
                events = made.Events.at(cls.BaseClass);
                methods = made.Methods.at(cls.BaseClass);
            }
            for (const TQtPropertyRow& row : cls.Properties)
                properties[LowerName(row.Name)] = &row;
            for (const TQtEventRow& row : cls.Events)
                events[LowerName(row.Name)] = &row;
            for (const TQtMethodRow& row : cls.Methods)
                methods[LowerName(row.Name)] = &row;
        }
        return made;
    }();
    return index;
}

// The return type is the row pointer type held in the inner map. A null class, an unindexed class
// or an unknown name all give nullptr, and names match without regard to case.
template <class Map>
auto FindIn(const Map& rows, const TQtClass* cls, std::string_view name) -> decltype(rows.begin()->second.begin()->second)
{
    if (!cls)
        return nullptr;
    auto table = rows.find(cls);
    if (table == rows.end())
        return nullptr;
    auto found = table->second.find(LowerName(name));
    return found == table->second.end() ? nullptr : found->second;
}

} // namespace

// Calls Index() first so the BaseClass links are filled before callers walk the classes.
std::span<TQtClass> CatalogueClasses()
{
    Index();
    return g_Classes;
}

// Case-insensitive; an unknown name gives nullptr.
const TQtClass* FindCatalogueClass(std::string_view name)
{
    const auto& classes = Index().Classes;
    auto found = classes.find(LowerName(name));
    return found == classes.end() ? nullptr : found->second;
}

// The row found may be inherited from any base, because each class's map already holds its bases'
// rows.
const TQtPropertyRow* FindPropertyRow(const TQtClass* cls, std::string_view name)
{
    return FindIn(Index().Properties, cls, name);
}

const TQtEventRow* FindEventRow(const TQtClass* cls, std::string_view name)
{
    return FindIn(Index().Events, cls, name);
}

const TQtMethodRow* FindMethodRow(const TQtClass* cls, std::string_view name)
{
    return FindIn(Index().Methods, cls, name);
}

// The class itself counts, names compare without regard to case, and a null class gives false. The
// walk follows the BaseClass links set by Index(), which each lookup above runs first.
bool ClassInherits(const TQtClass* cls, std::string_view name)
{
    for (; cls; cls = cls->BaseClass)
        if (LowerName(cls->Name) == LowerName(name))
            return true;
    return false;
}
