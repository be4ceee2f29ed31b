// x11_display.cpp - libX11 loaded on demand, and the shared X connection.
#include "platform/x11_display.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/dynlib.h"

namespace {

std::atomic<unsigned long> g_Errors{0};

int CountError(Display*, XErrorEvent*)
{
    // A window that went away between a request and its answer, a property that vanished: the caller sees the
    // missing result; the process goes on.
    ++g_Errors;
    return 0;
}

Display* g_Display = nullptr;
bool g_Broken = false;

int NoteBroken(Display*)
{
    g_Broken = true;
    return 0;
}

void KeepRunning(Display*, void*) {}

TXlib* LoadXlib()
{
    TDynamicLibrary library = OpenDynamicLibrary("libX11.so.6");
    if (!library)
        return nullptr;
    static TXlib table;
    bool complete = true;
#define QV_XLIB_LOAD(name)                                                                                            \
    table.name = reinterpret_cast<decltype(table.name)>(FindDynamicSymbol(library, #name));                           \
    complete = complete && table.name;
    QV_XLIB_FUNCTIONS(QV_XLIB_LOAD)
#undef QV_XLIB_LOAD
    table.XSetIOErrorExitHandler = reinterpret_cast<decltype(table.XSetIOErrorExitHandler)>(
        FindDynamicSymbol(library, "XSetIOErrorExitHandler"));
    // The library stays loaded for the process's life: the connection and the owner process use it to the end.
    return complete ? &table : nullptr;
}

} // namespace

const TXlib* Xlib()
{
    static const TXlib* xlib = LoadXlib();
    return xlib;
}

std::mutex& DisplayLock()
{
    static std::mutex lock;
    return lock;
}

void InstallX11ErrorHandler()
{
    if (const TXlib* x = Xlib())
        x->XSetErrorHandler(CountError);
}

bool SharedDisplayBroken() { return g_Broken; }

Display* SharedDisplay()
{
    if (g_Display && g_Broken) {
        // The dead connection is left as it is (closing it would talk to a server that is gone) and kept on a
        // list for the process's life: its memory is the price of carrying on.
        static std::vector<Display*>& dead = *new std::vector<Display*>;
        dead.push_back(g_Display);
        g_Display = nullptr;
        g_Broken = false;
    }
    if (g_Display)
        return g_Display;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    const TXlib* x = Xlib();
    if (!x)
        return nullptr;
    InstallX11ErrorHandler();
    g_Display = x->XOpenDisplay(name);
    if (g_Display && x->XSetIOErrorExitHandler) {
        x->XSetIOErrorHandler(NoteBroken);
        x->XSetIOErrorExitHandler(g_Display, KeepRunning, nullptr);
    }
    return g_Display;
}
