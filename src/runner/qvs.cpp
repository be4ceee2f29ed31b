// qvs.cpp - the command-line host: compiles a script file or text with the engine component and runs it.
//
// The engine speaks CP932. At this boundary a script file that is valid UTF-8 is converted to CP932 (its byte-order
// mark dropped, each character CP932 cannot hold turned into "?" with one warning), and every text written to the
// console is converted back to UTF-8; --sjis passes bytes through unchanged both ways.
//
// Standard output is buffered: in blocks for files and pipes, by lines on a terminal. It is flushed before anything
// goes to standard error, before the script reads standard input, before a dialog and when the run ends, so what a
// user sees keeps the order in which the script wrote it.
#include "automation/registry.h"
#include "automation/servers/download_manager.h"
#include "builtins/global_object.h"
#include "core/value_list.h"
#include "component/component.h"
#include "front/lexer.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "platform/widgets.h"
#include "runner/repl.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <string_view>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kVersion = "0.3.5";
// The stack the main thread may grow to: deep script recursion ends with a report when the stack runs low, so a
// larger stack only lets scripts recurse deeper.
constexpr rlim_t kStackBytes = 64u * 1024u * 1024u;
// The buffer of standard output when it is not a terminal.
constexpr size_t kOutputBuffer = 64 * 1024;
// The step in which a read of all standard input grows its text when the size is not known in advance.
constexpr size_t kReadChunk = 64 * 1024;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr const char* kStdinFile = "-";
constexpr const char* kStdinName = "<stdin>";
constexpr const char* kTextName = "-e";

constexpr const char* kUsage =
    "usage: qvs [options] FILE [ARGS...]\n"
    "       qvs [options] - [ARGS...]\n"
    "       qvs [options] -e TEXT [ARGS...]\n"
    "       qvs --tokens FILE\n"
    "\n"
    "       qvs [options]                (on a terminal: the interactive prompt)\n"
    "\n"
    "Compiles and runs a QVScript program; ARGS become the script's arguments.\n"
    "FILE \"-\" reads the program from standard input, and so does giving no FILE when standard input\n"
    "is not a terminal; the script's read and readln then find their input at its end.\n"
    "With no FILE on a terminal, qvs reads statements one entry at a time and prints the value of each\n"
    "expression; an unfinished statement continues on the next line, Ctrl-C stops a running entry and\n"
    "Ctrl-D leaves. History is kept in ~/.qvs_history (QVS_HISTORY names another file, empty: none).\n"
    "\n"
    "options:\n"
    "  -e TEXT      run TEXT instead of a file\n"
    "  -I DIR       add DIR to the library folders searched by import (repeatable)\n"
    "  --tokens     print the tokens of FILE, one per line, and exit\n"
    "  --sjis       read and write Shift_JIS bytes unchanged (no UTF-8 conversion)\n"
    "  -h, --help   show this help\n"
    "  --version    show the engine version\n"
    "\n"
    "Scripts are UTF-8 (a byte-order mark is allowed) or Shift_JIS. The engine works in Shift_JIS: a\n"
    "character it has no form for becomes \"?\", and qvs names the first line holding one.\n"
    "\"import NAME;\" reads NAME.qvs from the folder of the file holding the import, else from the\n"
    "current folder, the -I folders and the folder of qvs, in that order.\n"
    "Output lines end with CR LF. Standard output is written in blocks (line by line on a terminal)\n"
    "and flushed before standard error, before reading input, before a dialog and at the end.\n"
    "\n"
    "The exit status is the script's result (a top-level return value or exit code) modulo 256;\n"
    "1 when compilation failed, or when an error was reported and the result would otherwise be 0;\n"
    "2 for a command-line error: an unknown option or a script that cannot be read.\n";

struct TOptions {
    bool sjis = false;
    bool tokens = false;
    bool interactive = false; // no script and a terminal: the prompt
    bool have_text = false;
    std::string text;        // -e TEXT
    std::string file;        // FILE
    std::vector<std::string> include_dirs;
    std::vector<std::string> args;
};

// Reads the whole script: the named file, or standard input for "-". On failure `error` says why.
bool ReadScript(const std::string& file, std::string& out, std::string& error)
{
    bool from_stdin = file == kStdinFile;
    int fd = from_stdin ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = true;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        error = strerror(EISDIR);
        ok = false;
    }
    char buf[64 * 1024];
    while (ok) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = strerror(errno);
            ok = false;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    if (!from_stdin)
        close(fd);
    return ok;
}

// A first line beginning with "#!" is blanked so that line numbers stay as in the file.
void BlankShebang(std::string& text)
{
    if (text.rfind("#!", 0) != 0)
        return;
    size_t eol = text.find('\n');
    text.erase(0, eol == std::string::npos ? text.size() : eol);
}

// The first line of a UTF-8 text holding a character that CP932 cannot hold (which conversion turns into "?"); 0
// when there is none. A double-byte CP932 character never has "?" as its second byte, so counting question marks
// before and after conversion finds the replaced characters.
int FirstLineWithoutCp932Form(std::string_view utf8)
{
    int line = 1;
    for (size_t start = 0; start <= utf8.size(); ++line) {
        size_t end = std::min(utf8.find('\n', start), utf8.size());
        std::string_view text = utf8.substr(start, end - start);
        std::string converted = Utf8ToCp932(text);
        if (std::count(text.begin(), text.end(), '?') != std::count(converted.begin(), converted.end(), '?'))
            return line;
        start = end + 1;
    }
    return 0;
}

class TConsole
{
public:
    explicit TConsole(bool sjis) : m_Sjis(sjis)
    {
        // Nothing has been written to standard output yet, so its buffering may still be chosen.
        setvbuf(stdout, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, kOutputBuffer);
    }

    std::string ToEngine(const std::string& text) const
    {
        return !m_Sjis && IsValidUtf8(text) ? Utf8ToCp932(text) : text;
    }
    std::string FromEngine(const std::string& text) const { return m_Sjis ? text : Cp932ToUtf8(text); }

    // The text of a script named `name` in the engine's code page. When characters became "?", says so once on
    // standard error with the first line holding one.
    std::string ScriptToEngine(const std::string& text, const std::string& name) const
    {
        if (m_Sjis || !IsValidUtf8(text))
            return text;
        std::string converted = Utf8ToCp932(text);
        if (std::count(text.begin(), text.end(), '?') != std::count(converted.begin(), converted.end(), '?')) {
            std::string line = std::to_string(FirstLineWithoutCp932Form(text));
            WriteError("qvs: " + name + ":" + line + ": characters with no Shift_JIS form became \"?\"\n", false);
        }
        return converted;
    }

    void Write(const std::string& text) const
    {
        if (m_Sjis || IsPlainAscii(text)) { // ASCII reads the same in both code pages: no converted copy
            fwrite(text.data(), 1, text.size(), stdout);
            return;
        }
        std::string out = FromEngine(text);
        fwrite(out.data(), 1, out.size(), stdout);
    }

    // Standard output is flushed first so that the text lands after what the script printed before it.
    void WriteError(const std::string& text, bool convert = true) const
    {
        Flush();
        std::string out = convert ? FromEngine(text) : text;
        fwrite(out.data(), 1, out.size(), stderr);
        fflush(stderr);
    }

    void Flush() const { fflush(stdout); }

    // The script came from standard input: the script's reads find the input at its end from now on.
    void CloseInput() { m_InputClosed = true; }

    // Reads `count` characters, everything for -1, or one line (with its line break) for a line.
    bool Read(std::string& text, int count, bool line) const
    {
        Flush();
        if (m_InputClosed) {
            text.clear();
            return !line && count <= 0;
        }
        std::string raw;
        if (line) {
            int c;
            while ((c = fgetc(stdin)) != EOF) {
                raw += static_cast<char>(c);
                if (c == '\n')
                    break;
            }
            if (raw.empty())
                return false;
        } else if (count < 0) {
            // Everything: a file's remaining size is known, so the text is read into one string of that size.
            struct stat st;
            long at = ftell(stdin);
            if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size > at)
                raw.reserve(static_cast<size_t>(st.st_size - at) + 1);  // room to see the end without growing
            AdviseLargeBuffer(raw.data(), raw.capacity());
            raw.resize(std::max<size_t>(raw.capacity(), kReadChunk));
            size_t used = 0;
            size_t n;
            while ((n = fread(raw.data() + used, 1, raw.size() - used, stdin)) > 0) {
                used += n;
                if (used == raw.size())
                    raw.resize(raw.size() * 2);
            }
            raw.resize(used);
        } else {
            raw.resize(static_cast<size_t>(count));
            size_t n = fread(raw.data(), 1, raw.size(), stdin);
            raw.resize(n);
            if (n == 0 && count > 0)
                return false;
        }
        text = m_Sjis ? std::move(raw) : ToEngine(raw);
        return true;
    }

private:
    // Whether every byte is below 0x80, eight bytes at a time.
    static bool IsPlainAscii(std::string_view text)
    {
        constexpr uint64_t kHighBits = 0x8080808080808080ull;
        size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if (word & kHighBits)
                return false;
        }
        for (; i < text.size(); ++i)
            if (static_cast<unsigned char>(text[i]) >= 0x80)
                return false;
        return true;
    }

    bool m_Sjis;
    bool m_InputClosed = false;
};

// The dialogs in windows when there is a display (the window library is loaded by the first one), on the terminal
// otherwise, with standard output flushed before each one so that the question comes after everything the script
// printed.
class TFlushingDialogs : public TDialogs
{
public:
    TFlushingDialogs(const TConsole& console, TWidgetLoader& loader) : m_Console(console), m_Dialogs(loader, m_Terminal)
    {
    }

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        m_Console.Flush();
        return m_Dialogs.InputQuery(caption, prompt, value);
    }
    bool TextArea(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        m_Console.Flush();
        return m_Dialogs.TextArea(caption, prompt, value);
    }
    int32_t MessageBox(const std::string& caption, const std::string& text, int32_t style) override
    {
        m_Console.Flush();
        return m_Dialogs.MessageBox(caption, text, style);
    }
    bool CheckList(const std::string& caption, const std::string& label, const std::vector<std::string>& items,
                   std::vector<bool>& checked, int32_t& index) override
    {
        m_Console.Flush();
        return m_Dialogs.CheckList(caption, label, items, checked, index);
    }
    bool FileDialog(TFileDialogKind kind, const std::string& title, const std::string& file_name,
                    std::vector<std::string>& paths) override
    {
        m_Console.Flush();
        return m_Dialogs.FileDialog(kind, title, file_name, paths);
    }

private:
    const TConsole& m_Console;
    TConsoleDialogs m_Terminal;
    TWindowedDialogs m_Dialogs;
};

int ParseOptions(int argc, char** argv, TOptions& opt)
{
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            printf("qvs %s\n", kVersion);
            return 0;
        }
        if (a == "--sjis") {
            opt.sjis = true;
        } else if (a == "--tokens") {
            opt.tokens = true;
        } else if (a == "-e" || a == "-I") {
            if (i + 1 >= argc) {
                fprintf(stderr, "qvs: option %s needs an argument\n", a.c_str());
                return 2;
            }
            if (a == "-e") {
                opt.have_text = true;
                opt.text = argv[++i];
                ++i;
                break;
            }
            opt.include_dirs.push_back(argv[++i]);
        } else if (a == "--") {
            ++i;
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            fprintf(stderr, "qvs: unknown option %s (try --help)\n", a.c_str());
            return 2;
        } else {
            break;
        }
    }
    if (!opt.have_text) {
        if (i < argc) {
            opt.file = argv[i++];
        } else if (!isatty(STDIN_FILENO)) {
            opt.file = kStdinFile;  // a script piped in
        } else if (!opt.tokens) {
            opt.interactive = true;
        } else {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    for (; i < argc; ++i)
        opt.args.push_back(argv[i]);
    return -1;
}

// Lets the main thread's stack grow to kStackBytes when the soft limit is lower and the hard limit allows it.
void RaiseStackLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kStackBytes)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kStackBytes : std::min(kStackBytes, limit.rlim_max);
    setrlimit(RLIMIT_STACK, &limit);
}

// Large blocks (the storage of big arrays, long strings) stay in the heap when freed instead of going back to the
// system, so a script that builds and drops big arrays again and again does not pay for fresh pages each time.
void KeepFreedMemory()
{
    constexpr int kBigBlock = 64 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kBigBlock);
    mallopt(M_TRIM_THRESHOLD, 2 * kBigBlock);
}

}  // namespace

int main(int argc, char** argv)
{
    KeepFreedMemory();
    TOptions opt;
    int status = ParseOptions(argc, argv, opt);
    if (status >= 0)
        return status;

    TConsole console(opt.sjis);
    std::string source;
    bool from_stdin = false;
    if (opt.interactive) {
    } else if (opt.have_text) {
        source = console.ScriptToEngine(opt.text, kTextName);
    } else {
        from_stdin = opt.file == kStdinFile;
        std::string error;
        if (!ReadScript(opt.file, source, error)) {
            fprintf(stderr, "qvs: cannot read %s: %s\n", from_stdin ? "standard input" : opt.file.c_str(),
                    error.c_str());
            return 2;
        }
        // An editor's UTF-8 byte-order mark is no part of the script.
        if (!opt.sjis && source.starts_with(kUtf8Bom))
            source.erase(0, kUtf8Bom.size());
        source = console.ScriptToEngine(source, from_stdin ? kStdinName : opt.file);
        if (from_stdin)
            console.CloseInput();
    }
    BlankShebang(source);

    RaiseStackLimit();
    if (opt.tokens) {
        // The lexer alone, so every token is listed, also past a syntax error or a stray "}".
        TJLex lexer;
        lexer.SetDebugHandler([&](const std::string& s) { console.Write(s + "\n"); });
        lexer.SetSource(source);
        while (lexer.NextToken()) {
        }
        return 0;
    }
    // All outlive the component that uses them.
    TWidgetLoader windows;
    TFlushingDialogs dialogs(console, windows);
    TAutomationRegistry servers; // the automation servers scripts can create
    RegisterDownloadManagers(servers, TAria2Setup::FromEnvironment());
    TQVS qvs;
    qvs.Services().Dialogs = &dialogs;
    qvs.Services().Automation = &servers;
    // Once a window was shown, the event loop keeps it answering and waits inside the toolkit, so that input is
    // handled at once; before, it sleeps.
    qvs.Services().Windows = &windows;
    qvs.Services().ProcessMessages = [&windows](int32_t max_wait_ms) {
        if (TWidgetBackend* backend = windows.Loaded())
            return backend->ProcessEvents(max_wait_ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(max_wait_ms));
        return true;
    };

    bool reported = false;
    qvs.SetOnStdout([&](TQuarvel&, const std::string& s) { console.Write(s); });
    qvs.SetOnStderr([&](TQuarvel&, const std::string& s) { console.WriteError(s); });
    qvs.SetOnError([&](TQuarvel&, int, const std::string&) { reported = true; });
    qvs.SetOnStdin([&](TQuarvel&, std::string& s, bool& success, int count, bool line) {
        success = console.Read(s, count, line);
    });
    if (!opt.include_dirs.empty()) {
        std::vector<std::string> path = qvs.LibraryPath();
        path.insert(path.end(), opt.include_dirs.begin(), opt.include_dirs.end());
        qvs.SetLibraryPath(path);
    }
    if (!opt.have_text && !from_stdin) {
        // Imports look beside the script first; a script reached through a link imports from beside its target.
        std::error_code ec;
        std::filesystem::path script = std::filesystem::weakly_canonical(opt.file, ec);
        if (ec)
            script = std::filesystem::absolute(opt.file, ec);
        qvs.SetScriptFolder(script.parent_path().string());
    }

    // Errors of the platform under the engine (range and overflow checks, list indexes) end the run and arrive
    // here as exceptions: one line on standard error, status 1.
    int result = 0;
    try {
        if (opt.interactive) {
            TJValueList args;
            for (const std::string& a : opt.args)
                args.AddString(console.ToEngine(a));
            TReplConsole repl{[&](const std::string& s) { return console.ToEngine(s); },
                              [&](const std::string& s) { console.Write(s); },
                              [&](const std::string& s) { console.WriteError(s, false); }, [&] { console.Flush(); }};
            return RunRepl(qvs, repl, args, kVersion);
        }
        if (!qvs.Compile(source))
            return reported ? 1 : 0;
        TJValueList args;
        for (const std::string& a : opt.args)
            args.AddString(console.ToEngine(a));
        result = qvs.Run(args);
    } catch (const std::exception& e) {
        console.WriteError(std::string("Error: ") + e.what() + "\n");
        return 1;
    }
    console.Flush();
    int code = result & 0xFF;
    if (code == 0 && reported)
        code = 1;
    return code;
}
