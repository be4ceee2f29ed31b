// global_object.h - TJGlobalObject, the script class "Global": the functions scripts call without a receiver.
//
// The engine makes one Global object for itself (not registered with the factory, so clearing the factory never
// destroys it) and sets it as the scope object of every namespace's global table: its methods and published
// properties are visible as global names ("println", "arguments", "terminated"). The class is also registered as
// "Global" so that namespaces get their usual global instance of it.
//
// The object knows nothing of the engine's internals. Everything it needs from its host goes through handlers the
// engine installs: standard output and input, evaluation of text, one turn of the event loop. A handler that is
// not installed makes its method do nothing (output is dropped, input fails, eval gives undefined).
//
// Ownership. The two arrays "arguments" and "finalizer" are made with the object (without the register flag) and
// each holds one count taken by the Global object, released when it is destroyed; SetArguments replaces the
// arguments array by a new one. The arrays are made by the engine's registered "Array" class; without one they
// are absent and read as null.
//
// Dialogs. alert, confirm, msgBox, prompt and textArea go through the process's current TDialogs (SetDialogs),
// the terminal unless a host or a test installs another; their caption is the application title (SetApplicationTitle).
//
// Adding a method: declare its handler below and add one row to the method table in global_object.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/object.h"

class TDialogs;

class TJGlobalObject : public TJObject
{
public:
    // The standard-output handler: one call per text written.
    using TWriteHandler = std::function<void(TJGlobalObject& global, const std::string& text)>;
    // The standard-input handler: count characters (-1 for all available input) or a whole line; false when
    // nothing could be read.
    using TReadHandler =
        std::function<bool(TJGlobalObject& global, std::string& text, bool whole_line, int32_t count)>;
    // Evaluates an expression text in the caller's scope.
    using TEvalHandler = std::function<void(const std::string& text, TJValue& result)>;
    // One turn of the engine's event loop; false when the loop should end.
    using TEventHandler = std::function<bool()>;

    explicit TJGlobalObject(TJBaseEngine* engine);
    ~TJGlobalObject() override;

    void RegisterMethods() override;
    const TJPropertyTable* PublishedProperties() const override;
    bool HasKeyHashed(const THashKey& key) override { return IsPublishedName(key.Text) || Members().HasKey(key); }

    TWriteHandler OnWrite;
    TReadHandler OnRead;
    TEvalHandler OnEval;
    TEventHandler OnDoEvents;

    // Replaces the arguments array by a new Array holding a copy of each value.
    void SetArguments(const TJValueList& args);
    TJObject* Arguments() const { return m_Arguments; }
    TJObject* Finalizer() const { return m_Finalizer; }
    bool Terminated() const { return m_Terminated; }
    void SetTerminated(bool terminated) { m_Terminated = terminated; }

    // Writes a text through the output handler (dropped without one).
    void Write(const std::string& text);
    // Writes a text and CR LF as one output.
    void WriteLine(const std::string& text) { Write(text + "\r\n"); }

    // Published properties.
    uint32_t GetApplicationHandle() const { return 0; }
    uint32_t GetMainFormHandle() const { return 0; }
    std::string GetPlatform() const;

    // ---- Script methods ----
    void M_print(TJValueList* args, TJValue& result);
    void M_println(TJValueList* args, TJValue& result);
    void M_read(TJValueList* args, TJValue& result);
    void M_readln(TJValueList* args, TJValue& result);
    void M_exit(TJValueList* args, TJValue& result);
    void M_eval(TJValueList* args, TJValue& result);
    void M_eventLoop(TJValueList* args, TJValue& result);
    void M_terminate(TJValueList* args, TJValue& result);
    void M_doEvents(TJValueList* args, TJValue& result);
    void M_sleep(TJValueList* args, TJValue& result);
    void M_isNull(TJValueList* args, TJValue& result);
    void M_isUndefined(TJValueList* args, TJValue& result);
    void M_scriptEngine(TJValueList* args, TJValue& result);
    void M_scriptEngineVersion(TJValueList* args, TJValue& result);
    void M_scriptEngineMajorVersion(TJValueList* args, TJValue& result);
    void M_scriptEngineMinorVersion(TJValueList* args, TJValue& result);
    void M_scriptEngineBuildVersion(TJValueList* args, TJValue& result);
    void M_isConsole(TJValueList* args, TJValue& result);
    void M_escape(TJValueList* args, TJValue& result);
    void M_unescape(TJValueList* args, TJValue& result);
    void M_encodeURI(TJValueList* args, TJValue& result);
    void M_encodeURIComponent(TJValueList* args, TJValue& result);
    void M_decodeURI(TJValueList* args, TJValue& result);
    void M_isFinite(TJValueList* args, TJValue& result);
    void M_isNaN(TJValueList* args, TJValue& result);
    void M_parseFloat(TJValueList* args, TJValue& result);
    void M_parseInt(TJValueList* args, TJValue& result);
    void M_format(TJValueList* args, TJValue& result);
    void M_printf(TJValueList* args, TJValue& result);
    void M_printfln(TJValueList* args, TJValue& result);
    void M_formatFloat(TJValueList* args, TJValue& result);
    void M_alert(TJValueList* args, TJValue& result);
    void M_confirm(TJValueList* args, TJValue& result);
    void M_msgBox(TJValueList* args, TJValue& result);
    void M_prompt(TJValueList* args, TJValue& result);
    void M_textArea(TJValueList* args, TJValue& result);

private:
    // A new unregistered Array holding the values (or none), counted by this object; null without an Array class.
    TJObject* MakeArray(const TJValueList* items);
    // Reads through the input handler; raises EFileError "read error: STDIN" when nothing could be read.
    std::string ReadInput(bool whole_line, int32_t count);

    TJObject* m_Arguments = nullptr;
    TJObject* m_Finalizer = nullptr;
    bool m_Terminated = true;
};

// Whether the host program is a console program (the script function "isConsole"). Programs on this platform are
// console programs unless the host says otherwise; a windowed host sets false once at start-up.
void SetConsoleApplication(bool console);
bool IsConsoleApplication();

// The dialogs every Global object shows; null restores the default, the dialogs on the controlling terminal. The
// object stays owned by the caller and must outlive its use.
void SetDialogs(TDialogs* dialogs);
TDialogs& CurrentDialogs();

// How the function sleep waits: the handler receives the milliseconds asked for (at least 1). An empty function
// restores the default, the calling thread sleeping for that long. Hosts that must never block (the fuzzing
// harness) install one that returns at once.
void SetSleepHandler(std::function<void(int32_t ms)> handler);

// The caption of the Global object's dialogs, "qvs" unless the host sets another.
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();
