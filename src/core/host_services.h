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
// their class's error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class IJFunction;
class TAutomationRegistry;
class TDialogs;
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
    // The platform's message pump for the event loop: processes pending messages once and answers false when the
    // application is closing.
    std::function<bool()> ProcessMessages;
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
