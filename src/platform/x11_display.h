// x11_display.h - the process's connection to the X server, shared by the clipboard and input-state layers.
//
// libX11 is not linked: it is opened with dlopen the first time a script touches the clipboard, the keyboard or
// the mouse, so programs that never do (and qvs's start-up) pay nothing for it. Its functions are reached
// through the table Xlib() returns; the headers' macros (ConnectionNumber, DefaultRootWindow) read the display
// structure and need no library.
//
// The connection is opened on first use from $DISPLAY, with an error handler that counts protocol errors instead
// of ending the process (a requestor window that went away must not end the script). A failed attempt is not
// remembered: a display that appears later (a test starting its server) is found by the next call. A connection
// that breaks (the server went away) does not end the process either: the call in progress gets no answer, and
// the next call connects anew. Callers hold DisplayLock() while they use it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

// The functions of libX11 the desktop layers use.
#define QV_XLIB_FUNCTIONS(X)                                                                                          \
    X(XOpenDisplay)                                                                                                   \
    X(XSetErrorHandler)                                                                                               \
    X(XSetIOErrorHandler)                                                                                             \
    X(XInternAtom)                                                                                                    \
    X(XGetSelectionOwner)                                                                                             \
    X(XSetSelectionOwner)                                                                                             \
    X(XCreateSimpleWindow)                                                                                            \
    X(XSelectInput)                                                                                                   \
    X(XDeleteProperty)                                                                                                \
    X(XChangeProperty)                                                                                                \
    X(XGetWindowProperty)                                                                                             \
    X(XConvertSelection)                                                                                              \
    X(XSendEvent)                                                                                                     \
    X(XFlush)                                                                                                         \
    X(XCheckTypedWindowEvent)                                                                                         \
    X(XEventsQueued)                                                                                                  \
    X(XWindowEvent)                                                                                                   \
    X(XNextEvent)                                                                                                     \
    X(XFree)                                                                                                          \
    X(XMaxRequestSize)                                                                                                \
    X(XExtendedMaxRequestSize)                                                                                        \
    X(XQueryPointer)                                                                                                  \
    X(XQueryKeymap)                                                                                                   \
    X(XDisplayKeycodes)                                                                                               \
    X(XGetKeyboardMapping)

struct TXlib {
#define QV_XLIB_POINTER(name) decltype(&::name) name = nullptr;
    QV_XLIB_FUNCTIONS(QV_XLIB_POINTER)
#undef QV_XLIB_POINTER
    // Newer libraries only (null otherwise): lets a broken connection end without ending the process.
    decltype(&::XSetIOErrorExitHandler) XSetIOErrorExitHandler = nullptr;
};

// The library's functions, loaded on first call; null when libX11 cannot be loaded.
const TXlib* Xlib();
// The same for code that already holds a display (which cannot exist without the library).
inline const TXlib& X() { return *Xlib(); }

std::mutex& DisplayLock();

// The connection, or null when there is no display. Call with DisplayLock() held.
Display* SharedDisplay();
// True once the shared connection has broken; waits on it stop.
bool SharedDisplayBroken();

// Runs query on the shared connection (DisplayLock() held) and gives its result, or fallback when there is no
// display. A connection found broken on the way is replaced and the query asked once more, so a server that was
// restarted is met again without a lost answer.
template <class F, class R>
R WithSharedDisplay(F query, R fallback)
{
    std::lock_guard<std::mutex> guard(DisplayLock());
    for (int attempt = 0; attempt < 2; ++attempt) {
        Display* d = SharedDisplay();
        if (!d)
            return fallback;
        R result = query(d);
        if (!SharedDisplayBroken())
            return result;
    }
    return fallback;
}

// Installs the counting error handler; the clipboard owner calls it for its own connection.
void InstallX11ErrorHandler();
