// engine.h - TJEngine, the interpreter behind the component: compile, run, clear, and the host's handlers.
//
// The engine owns the front end (and with it the compiled program) and calls the host only through the handlers
// below, each of which is empty unless the component installed a bridge for an assigned event. Reports of errors
// go to standard error with a CR LF and then to the error handler with the current line.
//
// Compile hands the text to the parser, which keeps the program (the syntax tree) until the next compile; syntax
// errors and errors raised while folding constants become reports, anything else passes to the caller. The
// evaluator takes its place behind Run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TJBaseQuarvel;
class TJObject;
class TJParser;

class TJEngine
{
public:
    explicit TJEngine(TJBaseQuarvel* owner);
    ~TJEngine();
    TJEngine(const TJEngine&) = delete;
    TJEngine& operator=(const TJEngine&) = delete;

    // Compiles the text; false while running, on a text with nothing in it, or on an error (reported as
    // "SyntaxError: Line(" line ") => " message, or "Exception: " kind " => " message for a folding error).
    bool Compile(const std::string& text);
    // Runs the compiled program; 0 while already running or when nothing has compiled.
    int Run();
    void Clear();

    bool Running() const { return m_Running; }
    bool HasProgram() const;
    int CurrentLine() const { return m_CurrentLine; }
    TJBaseQuarvel* Owner() const { return m_Owner; }

    // Folders searched by imports. Compile appends the executable's and the current folder while it runs.
    std::vector<std::string>& LibraryPath();
    // Finds an importable library file through the library path.
    bool FindLibraryFile(const std::string& name, std::string& path) const;

    // The front end, with the compiled program.
    TJParser& Parser() { return *m_Parser; }

    // Writes the report and a CR LF to standard error, then tells the error handler (without the line break).
    void ReportError(const std::string& message);
    void WriteStdout(const std::string& text);
    void WriteStderr(const std::string& text);
    // Calls the standard-input handler when one is installed; `success` stays false otherwise.
    void ReadStdin(std::string& text, bool& success, int count, bool whole_line);

    // Host handlers, installed by the component only while the matching event is assigned.
    std::function<void(TJObject*)> HostNewObject;
    std::function<void(const std::string&)> HostStdout;
    std::function<void(const std::string&)> HostStderr;
    std::function<void()> HostRun;
    std::function<void()> HostDone;
    std::function<void(bool& abort)> HostStep;
    std::function<void(std::string& text, bool& success, int count, bool whole_line)> HostStdin;
    std::function<void(int line, const std::string& message)> HostError;
    std::function<void(bool& abort)> HostDoEvents;

    // The debug handler receives one text per token the main lexer delivers.
    void SetDebugHandler(std::function<void(const std::string&)> handler);

private:
    TJBaseQuarvel* m_Owner;
    std::unique_ptr<TJParser> m_Parser;
    bool m_Running = false;
    int m_CurrentLine = -1;
};
