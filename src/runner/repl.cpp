// repl.cpp - the interactive prompt of qvs.
#include "runner/repl.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <editline/readline.h>

#include "builtins/json_object.h"
#include "core/value.h"
#include "core/value_list.h"
#include "component/component.h"
#include "engine/engine.h"
#include "platform/dynlib.h"
#include "text/json.h"

namespace {

constexpr const char* kPrompt = "> ";
constexpr const char* kMorePrompt = "... ";
constexpr int kHistoryLines = 1000;

volatile sig_atomic_t g_Interrupted = 0;

void OnInterrupt(int) { g_Interrupted = 1; }

std::string HistoryFile()
{
    if (const char* file = std::getenv("QVS_HISTORY"))
        return file;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.qvs_history" : std::string();
}

// How the prompt shows a value: strings quoted, arrays and objects as JSON, everything else as its string form.
std::string Shown(TJEngine& engine, const TJValue& value)
{
    TJsonOptions options;
    options.Cp932 = true;
    if (value.IsString())
        return TJson::String(value.Text()).Write(options);
    std::string text;
    if (value.IsObject() && JsonTextOf(&engine, value, text))
        return text;
    return ValueToString(value);
}

// The line editor, loaded when the prompt starts: linked in, it and the libraries it needs would be loaded and
// relocated at every start of qvs, scripts included. Without it the prompt reads plain lines.
class TLineEditor
{
public:
    TLineEditor()
    {
        m_Library = OpenDynamicLibrary("libedit.so.2");
        if (m_Library && Find(m_ReadLine, "readline") && Find(m_UsingHistory, "using_history") &&
            Find(m_StifleHistory, "stifle_history") && Find(m_ReadHistory, "read_history") &&
            Find(m_WriteHistory, "write_history") && Find(m_AddHistory, "add_history"))
            return;
        m_ReadLine = nullptr;
    }
    // The library stays loaded: the editor and the history it keeps live in its globals until the process ends.
    TLineEditor(const TLineEditor&) = delete;
    TLineEditor& operator=(const TLineEditor&) = delete;

    void StartHistory(const std::string& file)
    {
        if (!m_ReadLine)
            return;
        m_UsingHistory();
        m_StifleHistory(kHistoryLines);
        if (!file.empty())
            m_ReadHistory(file.c_str());
    }
    void SaveHistory(const std::string& file)
    {
        if (m_ReadLine && !file.empty())
            m_WriteHistory(file.c_str());
    }
    void Remember(const std::string& entry)
    {
        if (m_ReadLine)
            m_AddHistory(entry.c_str());
    }
    // One line typed after the prompt (malloc'ed, without its line end); null at the end of input.
    char* ReadLine(const char* prompt)
    {
        if (m_ReadLine)
            return m_ReadLine(prompt);
        std::fputs(prompt, stdout);
        std::fflush(stdout);
        char* line = nullptr;
        size_t size = 0;
        ssize_t got = getline(&line, &size, stdin);
        if (got < 0) {
            std::free(line);
            clearerr(stdin);
            return nullptr;
        }
        if (got > 0 && line[got - 1] == '\n')
            line[got - 1] = '\0';
        return line;
    }

private:
    template <typename F>
    bool Find(F*& function, const char* name)
    {
        function = reinterpret_cast<F*>(FindDynamicSymbol(m_Library, name));
        return function != nullptr;
    }

    TDynamicLibrary m_Library = nullptr;
    decltype(::readline)* m_ReadLine = nullptr;
    decltype(::using_history)* m_UsingHistory = nullptr;
    decltype(::stifle_history)* m_StifleHistory = nullptr;
    decltype(::read_history)* m_ReadHistory = nullptr;
    decltype(::write_history)* m_WriteHistory = nullptr;
    decltype(::add_history)* m_AddHistory = nullptr;
};

bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

int RunRepl(TQVS& qvs, const TReplConsole& console, const TJValueList& args, const char* version)
{
    TJEngine& engine = qvs.Engine();
    std::string history = HistoryFile();
    TLineEditor editor;
    editor.StartHistory(history);

    // Ctrl-C stops the entry that runs: the step event aborts it.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(SIGINT, &action, &previous);
    qvs.SetOnStep([](TQuarvel&, bool& abort) {
        if (g_Interrupted) {
            g_Interrupted = 0;
            abort = true;
        }
    });

    console.Write(std::string("qvs ") + version + ": QVScript statements, one entry at a time. Ctrl-D leaves.\r\n");
    engine.BeginSession(&args);
    std::string pending;
    int status = 0;
    for (;;) {
        console.Flush();
        g_Interrupted = 0;
        // The editor reads the terminal's characters in the user's locale; the engine keeps the C locale.
        std::string locale = std::setlocale(LC_CTYPE, nullptr);
        std::setlocale(LC_CTYPE, "");
        char* line = editor.ReadLine(pending.empty() ? kPrompt : kMorePrompt);
        std::setlocale(LC_CTYPE, locale.c_str());
        if (g_Interrupted) { // Ctrl-C while typing drops the entry
            std::free(line);
            pending.clear();
            std::fputs("\n", stdout);
            continue;
        }
        if (!line) {
            std::fputs("\n", stdout);
            break;
        }
        std::string text = line;
        std::free(line);
        if (pending.empty() && Blank(text))
            continue;
        pending += pending.empty() ? text : "\n" + text;
        TJEngine::TEntryResult result = TJEngine::TEntryResult::kFailed;
        try {
            result = engine.RunEntry(console.ToEngine(pending));
        } catch (const std::exception& e) { // the platform's errors end a program, but only an entry here
            console.WriteError(std::string("Error: ") + e.what() + "\n");
        }
        if (result == TJEngine::TEntryResult::kIncomplete)
            continue;
        editor.Remember(pending);
        pending.clear();
        if (result == TJEngine::TEntryResult::kValue)
            console.Write(Shown(engine, engine.EntryValue()) + "\r\n");
        if (result == TJEngine::TEntryResult::kEnded) {
            status = engine.ExitCode() & 0xFF;
            break;
        }
    }
    engine.EndSession();
    console.Flush();
    qvs.SetOnStep(nullptr);
    sigaction(SIGINT, &previous, nullptr);
    editor.SaveHistory(history);
    return status;
}
