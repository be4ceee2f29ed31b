// wscript_object.cpp - the WScript object.
#include "wsh/wscript_object.h"

#include <filesystem>

#include "com/activex_object.h"
#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "wsh/wsh_arguments.h"
#include "wsh/wsh_streams.h"

namespace {

constexpr const char* kVersion = "0.3.5";
// The button style that M_Echo passes to MessageBox.
constexpr int32_t kOkOnly = 0;

// Script method names mapped to members. MethodTable joins this table with TJObject's own.
constexpr TJMethodEntry<TJWScriptObject> kWScriptMethods[] = {
    {"ConnectObject", &TJWScriptObject::M_ConnectObject},
    {"CreateObject", &TJWScriptObject::M_CreateObject},
    {"DisconnectObject", &TJWScriptObject::M_DisconnectObject},
    {"Echo", &TJWScriptObject::M_Echo},
    {"GetObject", &TJWScriptObject::M_GetObject},
    {"Quit", &TJWScriptObject::M_Quit},
    {"Sleep", &TJWScriptObject::M_Sleep},
};

// Interactive is the only entry given a setter. The others list just a getter and cannot be
// written by scripts.
constexpr TJPropertyEntry kWScriptProperties[] = {
    ObjectProperty<&TJWScriptObject::GetArguments>("Arguments"),
    StringProperty<&TJWScriptObject::GetFullName>("FullName"),
    BoolProperty<&TJWScriptObject::GetInteractive, &TJWScriptObject::SetInteractive>("Interactive"),
    StringProperty<&TJWScriptObject::GetName>("Name"),
    StringProperty<&TJWScriptObject::GetPath>("Path"),
    StringProperty<&TJWScriptObject::GetScriptFullName>("ScriptFullName"),
    StringProperty<&TJWScriptObject::GetScriptName>("ScriptName"),
    ObjectProperty<&TJWScriptObject::GetStdErr>("StdErr"),
    ObjectProperty<&TJWScriptObject::GetStdIn>("StdIn"),
    ObjectProperty<&TJWScriptObject::GetStdOut>("StdOut"),
    StringProperty<&TJWScriptObject::GetVersion>("Version"),
};

// FilePart and FolderPart split at the last "/" only. For example, "/opt/x/run" gives "run" and
// "/opt/x/". With no "/", FilePart returns the whole path and FolderPart returns "".
std::string FilePart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

} // namespace

TJWScriptObject::TJWScriptObject(TJBaseEngine* engine)
    : TJObject(engine), m_Arguments(NewObject<TJWshArgumentsObject>(engine, false)),
      m_StdIn(NewObject<TJWshReadStreamObject>(engine, false)),
      m_StdOut(NewObject<TJWshWriteStreamObject>(engine, false)),
      m_StdErr(NewObject<TJWshWriteStreamObject>(engine, false))
{
    SetScriptClassName("WScript");
    // The parts come from NewObject with false and are counted here. The destructor drops exactly
    // these four counts.
    for (TJObject* part : {static_cast<TJObject*>(m_Arguments), static_cast<TJObject*>(m_StdIn),
                           static_cast<TJObject*>(m_StdOut), static_cast<TJObject*>(m_StdErr)})
        part->IncRef();
}

TJWScriptObject::~TJWScriptObject()
{
    for (TJObject* part : {static_cast<TJObject*>(m_Arguments), static_cast<TJObject*>(m_StdIn),
                           static_cast<TJObject*>(m_StdOut), static_cast<TJObject*>(m_StdErr)})
        part->DecRef();
}

const TJMethodTable* TJWScriptObject::MethodTable() const
{
    // A function-local static, built on the first call and shared by every WScript object.
    static const TJMethodTable table(kWScriptMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJWScriptObject::PublishedProperties() const
{
    static const TJPropertyTable table(kWScriptProperties, TJObject::PublishedProperties());
    return &table;
}

void TJWScriptObject::ClearMembers()
{
    TJObject::ClearMembers();
    m_ArgumentsStale = true; // a new run: its arguments are read on first use
}

void TJWScriptObject::FillArguments()
{
    // The flag is cleared before filling, so the arguments are read once per run even when the
    // source yields nothing.
    m_ArgumentsStale = false;
    std::vector<TJValue> values;
    if (m_ArgumentSource)
        values = m_ArgumentSource();
    // In the fallback, indexes 0 and 1 of the command line are skipped, so {"prog", "s.js", "x"}
    // gives just "x".
    if (values.empty()) {
        // Read from the system once and then kept, unless SetCommandLine has already filled it.
        if (!m_CommandLine)
            m_CommandLine = ProcessArguments();
        for (size_t i = 2; i < m_CommandLine->size(); ++i)
            values.push_back(TJValue::String((*m_CommandLine)[i]));
    }
    m_Arguments->Fill(values);
}

TJObject* TJWScriptObject::GetArguments()
{
    if (m_ArgumentsStale)
        FillArguments();
    return m_Arguments;
}

std::string TJWScriptObject::GetFullName() const { return ExecutablePath(); }

std::string TJWScriptObject::GetName() const { return FilePart(GetFullName()); }

std::string TJWScriptObject::GetPath() const { return FolderPart(GetFullName()); }

// A relative name is made absolute against the current directory and normalised. For example,
// "./s/../t.js" run from "/w" gives "/w/t.js". If that fails, the stored name is returned as it
// stands.
std::string TJWScriptObject::GetScriptFullName() const
{
    std::string name = Engine() ? Engine()->ScriptFileName() : std::string();
    if (name.empty())
        return name;
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(name, error);
    return error ? name : full.lexically_normal().string();
}

std::string TJWScriptObject::GetScriptName() const
{
    // Unlike ScriptFullName, this takes the last part of the stored name without making it
    // absolute.
    return FilePart(Engine() ? Engine()->ScriptFileName() : std::string());
}

TJObject* TJWScriptObject::GetStdIn() const { return m_StdIn; }
TJObject* TJWScriptObject::GetStdOut() const { return m_StdOut; }
TJObject* TJWScriptObject::GetStdErr() const { return m_StdErr; }

std::string TJWScriptObject::GetVersion() const { return kVersion; }

void TJWScriptObject::M_CreateObject(TJValueList* args, TJValue& result)
{
    // Builds the object through the engine's "ActiveXObject" constructor, with the script's
    // arguments passed unchanged.
    result.SetObject(Engine()->MakeObject("ActiveXObject", args));
}

void TJWScriptObject::M_ConnectObject(TJValueList* args, TJValue& result)
{
    result.SetUndefined();
    auto* object = ArgObject<TJActiveXObject>(args, 0);
    // If the first argument is not an ActiveX object, or the second is missing, nothing happens.
    // Otherwise the second is passed as text to BindEvents.
    if (object && HasArg(args, 1))
        object->BindEvents(ArgString(args, 1));
}

void TJWScriptObject::M_DisconnectObject(TJValueList* args, TJValue& result)
{
    result.SetUndefined();
    if (auto* object = ArgObject<TJActiveXObject>(args, 0))
        object->DisconnectEvents();
}

void TJWScriptObject::M_Echo(TJValueList* args, TJValue& result)
{
    result.SetUndefined();
    std::string text;
    // Each argument gets one trailing blank, and trailing whitespace is then stripped. So
    // Echo("a", "b ") shows "a b", losing the blank that ended the last argument too.
    for (int32_t i = 0; i < ArgCount(args); ++i)
        text += ValueToString((*args)[i]) + " ";
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();
    ServiceDialogs(Engine()).MessageBox(ServiceTitle(Engine()), text, kOkOnly);
}

void TJWScriptObject::M_GetObject(TJValueList*, TJValue& result) { result.SetUndefined(); }

// Quit unwinds the running script by throwing EJExit with the first argument as the exit code.
void TJWScriptObject::M_Quit(TJValueList* args, TJValue&) { throw EJExit(ArgInt(args, 0)); }

void TJWScriptObject::M_Sleep(TJValueList* args, TJValue& result)
{
    result.SetUndefined();
    int32_t ms = ArgInt(args, 0);
    // Negative times raise ERangeError, while zero is passed on to ServiceSleep.
    if (ms < 0)
        throw ERangeError();
    ServiceSleep(Engine(), ms);
}
