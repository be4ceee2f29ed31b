// wscript_object.h - TJWScriptObject, the WSH-compatible "WScript" object every namespace sees.
//
// The engine keeps one WScript object for its whole life (the WSH library installs it in place of the engine's
// plain one). The object makes its four parts itself, holds one count on each and releases them when it dies: the
// arguments (with their Named and Unnamed views) and the three streams, which the installer wires to the engine's
// standard output, standard error and standard input. The arguments are rebuilt for every run: the engine clears
// the object at the start of each run, and the first use of the arguments after that fills them from the run's
// argument list or, when that is empty, from the process's command line after its first argument.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/object.h"

class TJWshArgumentsObject;
class TJWshReadStreamObject;
class TJWshWriteStreamObject;

class TJWScriptObject : public TJObject
{
public:
    // The values of the running script's argument list.
    using TArgumentSource = std::function<std::vector<TJValue>()>;

    explicit TJWScriptObject(TJBaseEngine* engine);
    ~TJWScriptObject() override;

    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void ClearMembers() override;

    void SetArgumentSource(TArgumentSource source) { m_ArgumentSource = std::move(source); }
    // The process's command line, argument 0 first; the system's own unless a host or test sets it.
    void SetCommandLine(std::vector<std::string> args) { m_CommandLine = std::move(args); }
    TJWshReadStreamObject* StdIn() const { return m_StdIn; }
    TJWshWriteStreamObject* StdOut() const { return m_StdOut; }
    TJWshWriteStreamObject* StdErr() const { return m_StdErr; }

    // Published properties.
    TJObject* GetArguments();
    std::string GetFullName() const;
    std::string GetName() const;
    std::string GetPath() const;
    std::string GetScriptFullName() const;
    std::string GetScriptName() const;
    TJObject* GetStdIn() const;
    TJObject* GetStdOut() const;
    TJObject* GetStdErr() const;
    std::string GetVersion() const;
    bool GetInteractive() const { return m_Interactive; }
    void SetInteractive(bool value) { m_Interactive = value; }

    void M_CreateObject(TJValueList* args, TJValue& result);
    void M_ConnectObject(TJValueList* args, TJValue& result);
    void M_DisconnectObject(TJValueList* args, TJValue& result);
    void M_Echo(TJValueList* args, TJValue& result);
    void M_GetObject(TJValueList* args, TJValue& result);
    void M_Quit(TJValueList* args, TJValue& result);
    void M_Sleep(TJValueList* args, TJValue& result);

private:
    void FillArguments();

    TJWshArgumentsObject* m_Arguments;
    TJWshReadStreamObject* m_StdIn;
    TJWshWriteStreamObject* m_StdOut;
    TJWshWriteStreamObject* m_StdErr;
    bool m_Interactive = false;
    bool m_ArgumentsStale = true;
    TArgumentSource m_ArgumentSource;
    std::optional<std::vector<std::string>> m_CommandLine; // read from the system when first needed
};
