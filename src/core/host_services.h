// host_services.h - THostServices, what the host library needs of the world outside the engine.
//
// Script objects never reach the operating system's interactive parts (dialogs, the message pump, the automation
// layer, native calls) through process globals: they ask their engine for its services (TJBaseEngine::Services),
// and the services are given by whoever embeds the engine. The component owns one set per engine; a host replaces
// the parts it provides (a windowed host its dialogs and message pump, qvs a dialog layer that flushes its output
// first, a test a scripted double). Two engines in one process can so use different services.
//
// Every member may be left empty. An empty slot means the engine's default: dialogs on the controlling terminal,
// a headless event loop that only sleeps, and calls of automation methods or native functions that fail with
// their class's error. The defaults of the dialogs, their caption and the sleep are answered in one place, the
// helpers below, which every script class that shows a dialog or waits goes through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IJFunction;
class TAutomationRegistry;
class TDialogs;
class TJBaseEngine;
class TWidgetLoader;
class TJValue;
class TJValueList;

struct THostServices {
    // Message boxes and input dialogs (alert, confirm, msgBox, prompt, textArea and the dialog classes). Owned by
    // the host, which keeps it alive while the engine may use it.
    TDialogs* Dialogs = nullptr;
    // The caption of those dialogs; empty for the default, "qvs".
    std::string ApplicationTitle;
    // Whether the host is a console program (the script function "isConsole").
    bool ConsoleApplication = true;
    // How the script function "sleep" waits: the handler receives the milliseconds asked for (at least 1). Empty:
    // the thread sleeps. A host that runs scripts under a time budget (a fuzzer, say) waits its own way.
    std::function<void(int32_t ms)> Sleep;
    // The platform's message pump for the event loop: processes the pending messages, waiting for one at most the
    // milliseconds given when none is pending (0: no wait), and answers false when the application is closing.
    // Empty: the event loop only sleeps.
    std::function<bool(int32_t max_wait_ms)> ProcessMessages;
    // The window library the GUI classes build windows with, loaded with their first window. Owned by the host;
    // null: no windows, and the GUI classes raise their error.
    TWidgetLoader* Windows = nullptr;
    // The GUI bridge's state for this engine, made by the GUI classes on first use and dropped with the services.
    std::shared_ptr<void> WindowState;
    // The automation servers scripts can create by ProgID (ActiveXObject, WScript.CreateObject). Owned by the
    // host; empty: no server is known and every creation fails.
    const TAutomationRegistry* Automation = nullptr;
    // Calls of automation methods and native functions, installed by those layers.
    std::function<void(IJFunction& function, TJValueList* args, TJValue& result)> CallActiveXMethod;
    std::function<void(IJFunction& function, TJValueList* args, TJValue& result)> CallDllFunction;
    // The for-in statement's walk over an automation collection: calls visit with each item while it answers
    // true; false when the value is no collection, which the statement then lists like any object.
    std::function<bool(const TJValue& collection, const std::function<bool(const TJValue& item)>& visit)>
        ForEachItem;
};

// The dialogs of the services; the terminal's when the host gives none (or there is no engine).
TDialogs& ServiceDialogs(const THostServices& services);
TDialogs& ServiceDialogs(const TJBaseEngine* engine);
// The caption of the dialogs: the host's title, "qvs" by default.
std::string ServiceTitle(const TJBaseEngine* engine);
// Waits ms milliseconds the host's way, or by sleeping the thread; 0 and less return at once.
void ServiceSleep(const TJBaseEngine* engine, int32_t ms);
