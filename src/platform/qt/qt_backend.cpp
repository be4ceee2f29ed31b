// qt_backend.cpp - the window backend on Qt 5 Widgets: the library's export, forms and controls by id, timers,
// the message pump.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kCancelResult = 2;

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string ToUtf8(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

TWidgetEvent EventOf(const std::string& name, TWidgetId sender)
{
    TWidgetEvent event;
    event.Name = name;
    event.Sender = sender;
    return event;
}

// Runs a handler from Qt's dispatch; nothing thrown may unwind through Qt.
void Dispatch(const TWidgetEventHandler& handler, const TWidgetEvent& event)
{
    if (!handler)
        return;
    try {
        handler(event);
    } catch (...) {
    }
}

// Qt ends the process when its platform cannot start, so the backend is made only when it will. The X server is
// tried first with a connection of our own, through the X library Qt itself loads.
bool XServerReachable()
{
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return false;
    using TConnect = void* (*)(const char*, int*);
    using TError = int (*)(void*);
    using TDisconnect = void (*)(void*);
    auto connect = reinterpret_cast<TConnect>(dlsym(xcb, "xcb_connect"));
    auto has_error = reinterpret_cast<TError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<TDisconnect>(dlsym(xcb, "xcb_disconnect"));
    bool reachable = false;
    if (connect && has_error && disconnect) {
        void* connection = connect(nullptr, nullptr);
        reachable = connection && has_error(connection) == 0;
        if (connection)
            disconnect(connection);
    }
    dlclose(xcb);
    return reachable;
}

bool PlatformCanStart()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return std::strncmp(platform, "xcb", 3) != 0 || XServerReachable();
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        return XServerReachable();
    // A Wayland session alone: only when Qt has its Wayland platform.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland)
        return false;
    QString plugins = QLibraryInfo::location(QLibraryInfo::PluginsPath) + "/platforms/";
    if (!QFileInfo(plugins + "libqwayland-generic.so").exists())
        return false;
    setenv("QT_QPA_PLATFORM", "wayland", 0);
    return true;
}

// Qt's own notes (a missing runtime folder, a platform without some feature) would land among the script's
// output on standard error: only its critical messages get through, unless QT_LOGGING_RULES asks for more.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The arguments of the application object, which keeps references to them for its whole life.
int g_ArgCount = 1;
char g_ProgramName[] = "qvs";
char* g_Arguments[] = {g_ProgramName, nullptr};

// A form of the GUI layer: a dialog window that can also be shown modelessly. A button marked Cancel answers
// Esc; closing it any other way ends a modal display with Cancel.
class TScriptForm : public QDialog
{
public:
    explicit TScriptForm(QWidget* owner) : QDialog(owner) { setAttribute(Qt::WA_DeleteOnClose, false); }

    QPointer<QPushButton> CancelButton;
    TWidgetEventHandler OnClose;
    TWidgetId Id = 0;

protected:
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
    void closeEvent(QCloseEvent* event) override
    {
        Dispatch(OnClose, EventOf("Close", Id));
        QDialog::closeEvent(event);
    }
    void reject() override { done(kCancelResult); }
};

std::string Lower(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

QStringList ToQt(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& line : lines)
        list.append(FromUtf8(line));
    return list;
}

std::vector<std::string> FromQt(const QStringList& list)
{
    std::vector<std::string> lines;
    for (const QString& line : list)
        lines.push_back(ToUtf8(line));
    return lines;
}

template <class T>
const T* As(const TWidgetValue& value)
{
    return std::get_if<T>(&value);
}

bool IntOf(const TWidgetValue& value, int& out)
{
    if (const int64_t* n = As<int64_t>(value)) {
        out = static_cast<int>(*n);
        return true;
    }
    if (const double* d = As<double>(value)) {
        out = static_cast<int>(*d);
        return true;
    }
    return false;
}

// The text property of any widget that has one.
bool SetText(QWidget* widget, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
        memo->setPlainText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (widget->isWindow())
        widget->setWindowTitle(text);
    else
        return false;
    return true;
}

bool GetText(QWidget* widget, QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        text = edit->text();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
        text = memo->toPlainText();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    else if (widget->isWindow())
        text = widget->windowTitle();
    else
        return false;
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TWidgetBackend* QvCreateWidgetBackend(int interface_version)
{
    if (interface_version != kWidgetInterfaceVersion)
        return nullptr;
    if (!QApplication::instance() && !PlatformCanStart())
        return nullptr;
    return new TQtBackend();
}

TQtBackend::TQtBackend()
{
    if (!std::getenv("QT_LOGGING_RULES"))
        qInstallMessageHandler(QuietMessages);
    if (!QApplication::instance()) {
        // Made once and kept for the rest of the process: Qt cannot be brought up a second time, and taking the
        // application down while the program's statics are being destroyed crashes inside Qt.
        new QApplication(g_ArgCount, g_Arguments);
        // The program decides when it ends, not the closing of its last window.
        QApplication::setQuitOnLastWindowClosed(false);
    }
}

TQtBackend::~TQtBackend()
{
    for (auto& [id, timer] : m_Timers)
        delete timer.data();
    m_Timers.clear();
    // Forms take their controls with them; the table is emptied first because each destruction updates it.
    std::vector<QPointer<QWidget>> forms;
    for (auto& [id, widget] : m_Widgets) {
        if (widget && widget->isWindow())
            forms.push_back(widget);
    }
    m_Widgets.clear();
    for (QPointer<QWidget>& form : forms)
        delete form.data();
}

QWidget* TQtBackend::Find(TWidgetId widget) const
{
    auto found = m_Widgets.find(widget);
    return found == m_Widgets.end() ? nullptr : found->second.data();
}

QWidget* TQtBackend::Owner() const
{
    return m_MainForm.data();
}

// ---- Standard dialogs ----

int32_t TQtBackend::MessageBox(const TMessageBoxRequest& request)
{
    return ShowMessageBox(Owner(), request);
}

bool TQtBackend::Prompt(const std::string& caption, const std::string& label, std::string& value)
{
    return ShowPromptForm(Owner(), caption, label, value);
}

bool TQtBackend::TextArea(const std::string& caption, const std::string& label, std::string& value)
{
    return ShowTextAreaForm(Owner(), caption, label, value);
}

bool TQtBackend::CheckList(TCheckListRequest& request)
{
    return ShowCheckListForm(Owner(), request);
}

bool TQtBackend::FileDialog(const TFileDialogRequest& request, std::vector<std::string>& paths)
{
    return ShowFileDialog(Owner(), request, paths);
}

// ---- Forms and controls ----

TWidgetId TQtBackend::CreateWidget(const std::string& kind, TWidgetId parent_id)
{
    QWidget* parent = Find(parent_id);
    std::string name = Lower(kind);
    TWidgetId id = m_NextId;
    QWidget* widget = nullptr;
    if (name == "form") {
        auto* form = new TScriptForm(parent ? parent : Owner());
        form->Id = id;
        widget = form;
    } else if (!parent) {
        return 0;  // a control lives on a form
    } else if (name == "label") {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        widget = label;
    } else if (name == "edit") {
        widget = new QLineEdit(parent);
    } else if (name == "memo") {
        widget = new QPlainTextEdit(parent);
    } else if (name == "button") {
        auto* button = new QPushButton(parent);
        button->setAutoDefault(false);
        widget = button;
    } else if (name == "checkbox") {
        widget = new QCheckBox(parent);
    } else if (name == "listbox" || name == "checklistbox") {
        auto* list = new QListWidget(parent);
        list->setProperty("qvChecks", name == "checklistbox");
        widget = list;
    } else if (name == "panel") {
        auto* panel = new QFrame(parent);
        panel->setFrameShape(QFrame::Panel);
        widget = panel;
    } else {
        return 0;
    }
    ++m_NextId;
    m_Widgets[id] = widget;
    widget->setProperty("qvId", QVariant::fromValue<qulonglong>(id));
    QObject::connect(widget, &QObject::destroyed, [this, id] { m_Widgets.erase(id); });
    if (parent && parent->isVisible())
        widget->show();
    return id;
}

void TQtBackend::DestroyWidget(TWidgetId id)
{
    QWidget* widget = Find(id);
    if (!widget)
        return;
    m_Widgets.erase(id);
    widget->hide();
    // A widget may be destroyed from one of its own handlers: Qt deletes it once the dispatch is over.
    widget->deleteLater();
}

bool TQtBackend::SetProperty(TWidgetId id, const std::string& property, const TWidgetValue& value)
{
    QWidget* widget = Find(id);
    if (!widget)
        return false;
    const std::string name = Lower(property);
    int n = 0;
    const bool has_int = IntOf(value, n);
    const std::string* text = As<std::string>(value);
    const bool* flag = As<bool>(value);
    const auto* lines = As<std::vector<std::string>>(value);

    if (has_int && (name == "left" || name == "top" || name == "width" || name == "height")) {
        QRect r = widget->geometry();
        if (name == "left")
            r.moveLeft(n);
        else if (name == "top")
            r.moveTop(n);
        else if (name == "width")
            r.setWidth(std::max(0, n));
        else
            r.setHeight(std::max(0, n));
        widget->setGeometry(r);
        return true;
    }
    if (has_int && (name == "clientwidth" || name == "clientheight")) {
        QSize size = widget->size();
        (name == "clientwidth" ? size.rwidth() : size.rheight()) = std::max(0, n);
        widget->resize(size);
        return true;
    }
    if (text && (name == "caption" || name == "text")) {
        if (name == "caption" && widget->isWindow()) {
            widget->setWindowTitle(FromUtf8(*text));
            return true;
        }
        return SetText(widget, FromUtf8(*text));
    }
    if (lines && (name == "lines" || name == "items")) {
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            memo->setPlainText(ToQt(*lines).join('\n'));
            return true;
        }
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            list->clear();
            for (const QString& line : ToQt(*lines)) {
                auto* item = new QListWidgetItem(line, list);
                if (list->property("qvChecks").toBool()) {
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(Qt::Unchecked);
                }
            }
            return true;
        }
        return false;
    }
    if (flag && name == "checked") {
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            box->setChecked(*flag);
            return true;
        }
        return false;
    }
    if (has_int && name == "itemindex") {
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            list->setCurrentRow(n >= 0 && n < list->count() ? n : -1);
            return true;
        }
        return false;
    }
    if (flag && (name == "visible" || name == "enabled")) {
        if (name == "visible")
            widget->setVisible(*flag);
        else
            widget->setEnabled(*flag);
        return true;
    }
    if (flag && (name == "default" || name == "cancel")) {
        auto* button = qobject_cast<QPushButton*>(widget);
        auto* form = button ? dynamic_cast<TScriptForm*>(button->window()) : nullptr;
        if (!button)
            return false;
        if (name == "default")
            button->setDefault(*flag);
        else if (form)
            form->CancelButton = *flag ? button : (form->CancelButton == button ? nullptr : form->CancelButton.data());
        return true;
    }
    if (has_int && name == "modalresult") {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!button)
            return false;
        button->setProperty("qvModalResult", n);
        if (!button->property("qvModalConnected").toBool()) {
            button->setProperty("qvModalConnected", true);
            QObject::connect(button, &QAbstractButton::clicked, button, [button] {
                int result = button->property("qvModalResult").toInt();
                auto* form = qobject_cast<QDialog*>(button->window());
                if (result && form && form->isModal())
                    form->done(result);
            });
        }
        return true;
    }
    if (text && name == "fontname") {
        QFont face = widget->font();
        face.setFamily(FromUtf8(*text));
        widget->setFont(face);
        return true;
    }
    if (has_int && name == "fontheight") {
        QFont face = widget->font();
        face.setPixelSize(std::max(1, std::abs(n)));
        widget->setFont(face);
        return true;
    }
    return false;
}

bool TQtBackend::GetProperty(TWidgetId id, const std::string& property, TWidgetValue& value)
{
    QWidget* widget = Find(id);
    if (!widget)
        return false;
    const std::string name = Lower(property);
    if (name == "left" || name == "top" || name == "width" || name == "height" || name == "clientwidth" ||
        name == "clientheight") {
        QRect r = widget->geometry();
        int64_t n = name == "left"                               ? r.left()
                    : name == "top"                              ? r.top()
                    : name == "width" || name == "clientwidth"   ? r.width()
                                                                 : r.height();
        value = n;
        return true;
    }
    if (name == "caption" || name == "text") {
        QString text;
        if (!GetText(widget, text))
            return false;
        value = ToUtf8(text);
        return true;
    }
    if (name == "lines" || name == "items") {
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            value = FromQt(memo->toPlainText().split('\n'));
            return true;
        }
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items.append(list->item(i)->text());
            value = FromQt(items);
            return true;
        }
        return false;
    }
    if (name == "checked") {
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            value = box->isChecked();
            return true;
        }
        return false;
    }
    if (name == "itemindex") {
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            value = static_cast<int64_t>(list->currentRow());
            return true;
        }
        return false;
    }
    if (name == "visible" || name == "enabled") {
        value = name == "visible" ? widget->isVisible() : widget->isEnabled();
        return true;
    }
    if (name == "default") {
        auto* button = qobject_cast<QPushButton*>(widget);
        if (!button)
            return false;
        value = button->isDefault();
        return true;
    }
    if (name == "cancel") {
        auto* button = qobject_cast<QPushButton*>(widget);
        auto* form = button ? dynamic_cast<TScriptForm*>(button->window()) : nullptr;
        if (!button)
            return false;
        value = form && form->CancelButton == button;
        return true;
    }
    if (name == "modalresult") {
        if (!qobject_cast<QAbstractButton*>(widget))
            return false;
        value = static_cast<int64_t>(widget->property("qvModalResult").toInt());
        return true;
    }
    if (name == "fontname") {
        value = ToUtf8(widget->font().family());
        return true;
    }
    if (name == "fontheight") {
        value = static_cast<int64_t>(widget->font().pixelSize());
        return true;
    }
    return false;
}

void TQtBackend::SetEventHandler(TWidgetId id, const std::string& event, TWidgetEventHandler handler)
{
    QWidget* widget = Find(id);
    if (!widget)
        return;
    const std::string name = Lower(event);
    if (name == "close") {
        if (auto* form = dynamic_cast<TScriptForm*>(widget))
            form->OnClose = std::move(handler);
        return;
    }
    // One connection per event, replaced on every call; its context object dies with the connection.
    const QString key = QStringLiteral("qvHandler_") + FromUtf8(name);
    if (auto* old = widget->findChild<QObject*>(key, Qt::FindDirectChildrenOnly))
        delete old;
    if (!handler)
        return;
    auto* context = new QObject(widget);
    context->setObjectName(key);
    auto call = [handler = std::move(handler), id, name = event] { Dispatch(handler, EventOf(name, id)); };
    if (name == "click") {
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QObject::connect(button, &QAbstractButton::clicked, context, call);
    } else if (name == "change") {
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            QObject::connect(edit, &QLineEdit::textChanged, context, call);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            QObject::connect(memo, &QPlainTextEdit::textChanged, context, call);
        else if (auto* list = qobject_cast<QListWidget*>(widget))
            QObject::connect(list, &QListWidget::currentRowChanged, context, call);
        else if (auto* box = qobject_cast<QCheckBox*>(widget))
            QObject::connect(box, &QCheckBox::toggled, context, call);
    }
}

void TQtBackend::SetMainForm(TWidgetId form)
{
    m_MainForm = Find(form);
}

int32_t TQtBackend::ShowModal(TWidgetId id)
{
    auto* form = qobject_cast<QDialog*>(Find(id));
    if (!form)
        return kCancelResult;
    QPointer<QDialog> guard(form);
    int result = form->exec();
    return result ? result : kCancelResult;
}

void TQtBackend::EndModal(TWidgetId id, int32_t result)
{
    if (auto* form = qobject_cast<QDialog*>(Find(id)))
        form->done(result);
}

// ---- Time and the message pump ----

TTimerId TQtBackend::StartTimer(int32_t ms, std::function<void()> handler)
{
    TTimerId id = m_NextTimer++;
    auto* timer = new QTimer();
    timer->setInterval(std::max(0, ms));
    QObject::connect(timer, &QTimer::timeout, timer, [handler = std::move(handler)] {
        try {
            if (handler)
                handler();
        } catch (...) {
        }
    });
    m_Timers[id] = timer;
    timer->start();
    return id;
}

void TQtBackend::StopTimer(TTimerId id)
{
    auto found = m_Timers.find(id);
    if (found == m_Timers.end())
        return;
    if (QTimer* timer = found->second.data()) {
        timer->stop();
        timer->deleteLater();  // it may be stopping itself from its own handler
    }
    m_Timers.erase(found);
}

bool TQtBackend::ProcessEvents()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !QApplication::closingDown();
}
