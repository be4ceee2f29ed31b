// engine.cpp - the engine's lifecycle: compile, run, clear and the reports that reach the host.
#include "engine/engine.h"

#include "core/errors.h"
#include "front/parser.h"
#include "platform/system.h"

TJEngine::TJEngine(TJBaseQuarvel* owner) : m_Owner(owner), m_Parser(std::make_unique<TJParser>()) {}

TJEngine::~TJEngine()
{
    Clear();
}

bool TJEngine::HasProgram() const
{
    return m_Parser->Program() != nullptr;
}

std::vector<std::string>& TJEngine::LibraryPath()
{
    return m_Parser->LibraryPath();
}

bool TJEngine::FindLibraryFile(const std::string& name, std::string& path) const
{
    return m_Parser->FindLibraryFile(name, path);
}

bool TJEngine::Compile(const std::string& text)
{
    if (m_Running)
        return false;
    std::vector<std::string>& library_path = m_Parser->LibraryPath();
    library_path.push_back(ExecutableFolder());
    library_path.push_back(CurrentFolder());
    struct TRestorePath {
        std::vector<std::string>& path;
        ~TRestorePath()
        {
            for (int i = 0; i < 2 && !path.empty(); ++i)
                path.pop_back();
        }
    } restore{library_path};

    m_Parser->SetSource(text);
    try {
        return m_Parser->Compile();
    } catch (const EJSyntaxError& e) {
        m_CurrentLine = e.Line;
        ReportError("SyntaxError: Line(" + std::to_string(e.Line) + ") => " + e.Message);
    } catch (const EJThrow& e) {
        ReportError("Exception: " + e.ErrorType + " => " + e.Message);
    }
    return false;
}

int TJEngine::Run()
{
    if (m_Running || !HasProgram())
        return 0;
    m_Running = true;
    struct TRunning {
        bool& flag;
        ~TRunning() { flag = false; }
    } running{m_Running};
    Clear();
    if (HostRun)
        HostRun();
    if (HostDone)
        HostDone();
    return 0;
}

void TJEngine::Clear()
{
    m_CurrentLine = -1;
}

void TJEngine::ReportError(const std::string& message)
{
    WriteStderr(message + "\r\n");
    if (HostError)
        HostError(m_CurrentLine, message);
}

void TJEngine::WriteStdout(const std::string& text)
{
    if (HostStdout)
        HostStdout(text);
}

void TJEngine::WriteStderr(const std::string& text)
{
    if (HostStderr)
        HostStderr(text);
}

void TJEngine::ReadStdin(std::string& text, bool& success, int count, bool whole_line)
{
    success = false;
    if (HostStdin)
        HostStdin(text, success, count, whole_line);
}

void TJEngine::SetDebugHandler(std::function<void(const std::string&)> handler)
{
    m_Parser->SetDebugHandler(std::move(handler));
}
