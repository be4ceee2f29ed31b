// component.h - TQuarvel, the host's handle on the script engine.
//
// A host creates one component, optionally assigns event handlers, then calls Compile and Run. The component owns
// its engine for its whole life. Events are plain C++ callbacks; a handler slot installs its bridge in the engine
// only while a handler is assigned, so the engine skips the work of events nobody listens to.
//
// Strings crossing this interface are the engine's own CP932 byte strings; converting them for a console or a
// window is the host's business.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host_services.h"
#include "core/value.h"

class TJEngine;
class TJValueList;
class TJObject;
class TQuarvel;

// The empty base through which the engine core refers to the component that hosts it.
class TJBaseQuarvel
{
public:
    virtual ~TJBaseQuarvel() = default;
};

using TNotifyEvent = std::function<void(TQuarvel& Sender)>;
using TStringEvent = std::function<void(TQuarvel& Sender, const std::string& S)>;
using TNewObjectEvent = std::function<void(TQuarvel& Sender, TJObject* JObject)>;
using TStepEvent = std::function<void(TQuarvel& Sender, bool& Abort)>;
using TReadStringEvent =
    std::function<void(TQuarvel& Sender, std::string& S, bool& Success, int Count, bool Line)>;
using TErrorEvent = std::function<void(TQuarvel& Sender, int LineNo, const std::string& Msg)>;

class TQuarvel : public TJBaseQuarvel
{
public:
    TQuarvel();
    ~TQuarvel() override;
    TQuarvel(const TQuarvel&) = delete;
    TQuarvel& operator=(const TQuarvel&) = delete;

    // Compiles the text, replacing the compiled program; false on a syntax error (reported through OnStderr and
    // OnError), on a text with nothing to compile, and while a run is in progress.
    bool Compile(const std::string& Source);

    // Runs the compiled program with no arguments. Returns the run's result: the value of a top-level return or
    // of exit, 0 otherwise and when nothing ran.
    int Run();
    // Runs with the host values as the script's arguments, each converted as HostArgToValue does, in order.
    int Run(const std::vector<THostArg>& Args);
    // Runs with the values as the script's arguments.
    int Run(const TJValueList& Args);

    // Discards the engine's global state and objects.
    void Clear();

    // The folders searched for imported libraries. While Compile runs, the executable's folder and the current
    // folder are appended; they are removed again when it ends.
    std::vector<std::string> LibraryPath() const;
    void SetLibraryPath(const std::vector<std::string>& folders);

    // The folder of the file the compiled text comes from; empty (the default) for text of no file. Imports look
    // for their library beside the file holding the import statement before they search the library path, and for
    // the compiled text that file is in this folder.
    std::string ScriptFolder() const;
    void SetScriptFolder(const std::string& folder);

    // Milliseconds taken by the last Compile and the last Run (tick differences modulo 2^32).
    uint32_t CompileTime() const { return m_CompileTime; }
    uint32_t RunTime() const { return m_RunTime; }

    // The last text passed to OnStderr while a handler was assigned.
    const std::string& LastErrorText() const { return m_LastErrorText; }

    // Stored for hosts that persist it; nothing else reads it.
    bool CompiledBinary = false;

    // Events. Assigning an empty function removes the handler (and its bridge in the engine).
    const TStringEvent& OnStdout() const { return m_OnStdout; }
    void SetOnStdout(TStringEvent handler);
    const TStringEvent& OnStderr() const { return m_OnStderr; }
    void SetOnStderr(TStringEvent handler);
    const TStringEvent& OnDebugout() const { return m_OnDebugout; }
    void SetOnDebugout(TStringEvent handler);
    const TNewObjectEvent& OnNewObject() const { return m_OnNewObject; }
    void SetOnNewObject(TNewObjectEvent handler);
    const TNotifyEvent& OnRun() const { return m_OnRun; }
    void SetOnRun(TNotifyEvent handler);
    const TNotifyEvent& OnDone() const { return m_OnDone; }
    void SetOnDone(TNotifyEvent handler);
    const TStepEvent& OnStep() const { return m_OnStep; }
    void SetOnStep(TStepEvent handler);
    const TReadStringEvent& OnStdin() const { return m_OnStdin; }
    void SetOnStdin(TReadStringEvent handler);
    const TErrorEvent& OnError() const { return m_OnError; }
    void SetOnError(TErrorEvent handler);
    const TStepEvent& OnDoEvents() const { return m_OnDoEvents; }
    void SetOnDoEvents(TStepEvent handler);

    TJEngine& Engine() { return *m_Engine; }
    // What the host library needs of the outside world (dialogs, message pump, automation and native calls), for
    // this component's engine alone; a host fills in what it provides before it runs scripts.
    THostServices& Services() { return m_Services; }

protected:
    // Registers the host classes with the engine; called once by the constructor.
    virtual void RegisterLibraryClasses();

private:
    THostServices m_Services; // before the engine, which uses it until it is gone
    std::unique_ptr<TJEngine> m_Engine;
    std::string m_LastErrorText;
    uint32_t m_CompileTime = 0;
    uint32_t m_RunTime = 0;

    TStringEvent m_OnStdout;
    TStringEvent m_OnDebugout;
    TNewObjectEvent m_OnNewObject;
    TStringEvent m_OnStderr;
    TNotifyEvent m_OnRun;
    TNotifyEvent m_OnDone;
    TStepEvent m_OnStep;
    TReadStringEvent m_OnStdin;
    TErrorEvent m_OnError;
    TStepEvent m_OnDoEvents;
};

// The class hosts place in their programs; it adds nothing.
class TQVS : public TQuarvel
{
};
