// qt_backend.cpp - the window backend on Qt 5 Widgets: the library's export, the application object, the standard
// dialogs. The object protocol is in qt_objects.cpp, the classes in qt_catalogue.cpp.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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

} // namespace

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
    // The engine that listened may be gone already.
    m_EventSink = nullptr;
    m_DestroyedSink = nullptr;
    // What has no Qt parent is deleted; the rest goes with its parent. The tables are emptied first because each
    // destruction would update them.
    std::vector<QPointer<QObject>> roots;
    for (auto& [handle, entry] : m_Entries)
        if (entry.Object && !entry.Object->parent())
            roots.push_back(entry.Object);
    m_Entries.clear();
    m_Handles.clear();
    for (QPointer<QObject>& root : roots)
        delete root.data();
    delete m_Limbo.data();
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

