// engine.cpp - the engine's lifecycle: compile, run, clear and the reports that reach the host.
#include "engine/engine.h"

#include "front/lexer.h"
#include "platform/system.h"

TJEngine::TJEngine(TJBaseQuarvel* owner) : m_Owner(owner), m_Lexer(std::make_unique<TJLex>()) {}

TJEngine::~TJEngine()
{
    Clear();
}

bool TJEngine::Compile(const std::string& text)
{
    if (m_Running)
        return false;
    m_HasProgram = false;
    m_LibraryPath.push_back(ExecutableFolder());
    m_LibraryPath.push_back(CurrentFolder());
    struct TRestorePath {
        std::vector<std::string>& path;
        ~TRestorePath()
        {
            for (int i = 0; i < 2 && !path.empty(); ++i)
                path.pop_back();
        }
    } restore{m_LibraryPath};

    m_Lexer->SetSource(text);
    bool any = false;
    while (m_Lexer->NextToken())
        any = true;
    m_HasProgram = any;
    return any;
}

int TJEngine::Run()
{
    if (m_Running || !m_HasProgram)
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
    m_Lexer->SetDebugHandler(std::move(handler));
}
