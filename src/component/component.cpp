// component.cpp - TQuarvel, the composition root: owns the engine, times compile and run, bridges the engine's handlers to events.
#include "component/component.h"

#include "com/register_com.h"
#include "core/value_list.h"
#include "engine/engine.h"
#include "front/parser.h"
#include "gui/register_gui.h"
#include "host/register_host.h"
#include "native/register_native.h"
#include "net/register_net.h"
#include "platform/system.h"
#include "wsh/register_wsh.h"

// The engine receives this component as its host. m_Services is declared before m_Engine, so it is
// built before the engine and destroyed after it.
TQuarvel::TQuarvel() : m_Engine(std::make_unique<TJEngine>(this))
{
    m_Engine->SetServices(&m_Services);
    RegisterLibraryClasses();
}

TQuarvel::~TQuarvel()
{
    // The engine is cleared here, in the destructor body, while the handler members that the
    // engine's bridges call through this still exist.
    m_Engine->Clear();
}

void TQuarvel::RegisterLibraryClasses()
{
    // Each library folder registers its classes from its own table, in the documented order.
    RegisterHostClasses(*m_Engine);
    RegisterComClasses(*m_Engine);
    RegisterNetClasses(*m_Engine);
    RegisterWshClasses(*m_Engine);
    RegisterNativeClasses(*m_Engine);
    RegisterCheckListClasses(*m_Engine);
    RegisterGuiClasses(*m_Engine);
}

bool TQuarvel::Compile(const std::string& Source)
{
    // The elapsed time is an unsigned difference, so a tick wrap still gives the span: start
    // 4294967290 and end 5 give 11.
    uint32_t start = TickCount();
    bool ok = m_Engine->Compile(Source);
    m_CompileTime = TickCount() - start;
    return ok;
}

int TQuarvel::Run()
{
    TJValueList none;
    return Run(none);
}

int TQuarvel::Run(const std::vector<THostArg>& Args)
{
    TJValueList list;
    // Each host argument is converted in order, and then the run proceeds exactly as the list
    // overload does.
    for (const THostArg& arg : Args)
        list.Add(HostArgToValue(arg));
    return Run(list);
}

int TQuarvel::Run(const TJValueList& Args)
{
    uint32_t start = TickCount();
    // The guard writes m_RunTime from its destructor, so RunTime is updated even when the engine's
    // Run leaves by an exception.
    struct TTime {
        uint32_t start;
        uint32_t& time;
        ~TTime() { time = TickCount() - start; }
    } time{start, m_RunTime};
    return m_Engine->Run(&Args);
}

void TQuarvel::Clear()
{
    m_Engine->Clear();
}

std::vector<std::string> TQuarvel::LibraryPath() const
{
    return m_Engine->LibraryPath();
}

void TQuarvel::SetLibraryPath(const std::vector<std::string>& folders)
{
    // The assignment replaces the whole folder list through the reference that LibraryPath
    // returns.
    m_Engine->LibraryPath() = folders;
}

std::string TQuarvel::ScriptFolder() const
{
    return m_Engine->Parser().ScriptFolder();
}

void TQuarvel::SetScriptFolder(const std::string& folder)
{
    m_Engine->Parser().SetScriptFolder(folder);
}

void TQuarvel::SetOnStdout(TStringEvent handler)
{
    m_OnStdout = std::move(handler);
    // Every setter follows this pattern: keep the handler, and install a bridge in the engine only
    // while the handler is non-empty. An empty handler sets the engine's slot to null.
    if (m_OnStdout)
        m_Engine->HostStdout = [this](const std::string& s) { m_OnStdout(*this, s); };
    else
        m_Engine->HostStdout = nullptr;
}

void TQuarvel::SetOnStderr(TStringEvent handler)
{
    m_OnStderr = std::move(handler);
    if (m_OnStderr)
        m_Engine->HostStderr = [this](const std::string& s) {
            // The text is stored before the handler runs, so a handler that reads LastErrorText
            // sees the current message.
            m_LastErrorText = s;
            m_OnStderr(*this, s);
        };
    else
        m_Engine->HostStderr = nullptr;
}

void TQuarvel::SetOnDebugout(TStringEvent handler)
{
    m_OnDebugout = std::move(handler);
    if (m_OnDebugout)
        m_Engine->SetDebugHandler([this](const std::string& s) { m_OnDebugout(*this, s); });
    else
        m_Engine->SetDebugHandler(nullptr);
}

void TQuarvel::SetOnNewObject(TNewObjectEvent handler)
{
    m_OnNewObject = std::move(handler);
    if (m_OnNewObject)
        m_Engine->HostNewObject = [this](TJObject* object) { m_OnNewObject(*this, object); };
    else
        m_Engine->HostNewObject = nullptr;
}

void TQuarvel::SetOnRun(TNotifyEvent handler)
{
    m_OnRun = std::move(handler);
    if (m_OnRun)
        m_Engine->HostRun = [this] { m_OnRun(*this); };
    else
        m_Engine->HostRun = nullptr;
}

void TQuarvel::SetOnDone(TNotifyEvent handler)
{
    m_OnDone = std::move(handler);
    if (m_OnDone)
        m_Engine->HostDone = [this] { m_OnDone(*this); };
    else
        m_Engine->HostDone = nullptr;
}

void TQuarvel::SetOnStep(TStepEvent handler)
{
    m_OnStep = std::move(handler);
    // The abort flag is passed by reference, so a value the handler writes reaches the engine's
    // own variable.
    if (m_OnStep)
        m_Engine->HostStep = [this](bool& abort) { m_OnStep(*this, abort); };
    else
        m_Engine->HostStep = nullptr;
}

void TQuarvel::SetOnStdin(TReadStringEvent handler)
{
    m_OnStdin = std::move(handler);
    if (m_OnStdin)
        m_Engine->HostStdin = [this](std::string& s, bool& success, int count, bool line) {
            m_OnStdin(*this, s, success, count, line);
        };
    else
        m_Engine->HostStdin = nullptr;
}

void TQuarvel::SetOnError(TErrorEvent handler)
{
    m_OnError = std::move(handler);
    if (m_OnError)
        m_Engine->HostError = [this](int line, const std::string& msg) { m_OnError(*this, line, msg); };
    else
        m_Engine->HostError = nullptr;
}

void TQuarvel::SetOnDoEvents(TStepEvent handler)
{
    m_OnDoEvents = std::move(handler);
    if (m_OnDoEvents)
        m_Engine->HostDoEvents = [this](bool& abort) { m_OnDoEvents(*this, abort); };
    else
        m_Engine->HostDoEvents = nullptr;
}
