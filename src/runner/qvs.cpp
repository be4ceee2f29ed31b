// qvs.cpp - the command-line host: compiles a script file or text with the engine component and runs it.
//
// The engine speaks CP932. At this boundary a script file that is valid UTF-8 is converted to CP932, and every
// text written to the console is converted back to UTF-8; --sjis passes bytes through unchanged both ways.
#include "core/value_list.h"
#include "engine/component.h"
#include "front/lexer.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr const char* kVersion = "0.3.5";
// The stack the main thread may grow to: deep script recursion ends with a report when the stack runs low, so a
// larger stack only lets scripts recurse deeper.
constexpr rlim_t kStackBytes = 64u * 1024u * 1024u;

constexpr const char* kUsage =
    "usage: qvs [options] FILE [ARGS...]\n"
    "       qvs [options] -e TEXT [ARGS...]\n"
    "       qvs --tokens FILE\n"
    "\n"
    "Compiles and runs a QVScript program; ARGS become the script's arguments.\n"
    "\n"
    "options:\n"
    "  -e TEXT      run TEXT instead of a file\n"
    "  -I DIR       add DIR to the library folders searched by import (repeatable)\n"
    "  --tokens     print the tokens of FILE, one per line, and exit\n"
    "  --sjis       read and write Shift_JIS bytes unchanged (no UTF-8 conversion)\n"
    "  -h, --help   show this help\n"
    "  --version    show the engine version\n"
    "\n"
    "The exit status is the script's result (a top-level return value or exit code) modulo 256;\n"
    "1 when compilation failed, or when an error was reported and the result would otherwise be 0.\n";

struct TOptions {
    bool sjis = false;
    bool tokens = false;
    bool have_text = false;
    std::string text;        // -e TEXT
    std::string file;        // FILE
    std::vector<std::string> include_dirs;
    std::vector<std::string> args;
};

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    out = buf.str();
    return !in.bad();
}

// A first line beginning with "#!" is blanked so that line numbers stay as in the file.
void BlankShebang(std::string& text)
{
    if (text.rfind("#!", 0) != 0)
        return;
    size_t eol = text.find('\n');
    text.erase(0, eol == std::string::npos ? text.size() : eol);
}

class TConsole
{
public:
    explicit TConsole(bool sjis) : m_Sjis(sjis) {}

    std::string ToEngine(const std::string& text) const
    {
        return !m_Sjis && IsValidUtf8(text) ? Utf8ToCp932(text) : text;
    }
    std::string FromEngine(const std::string& text) const { return m_Sjis ? text : Cp932ToUtf8(text); }

    void Write(FILE* stream, const std::string& text) const
    {
        std::string out = FromEngine(text);
        fwrite(out.data(), 1, out.size(), stream);
        fflush(stream);
    }

    // Reads `count` characters, everything for -1, or one line (with its line break) for a line.
    bool Read(std::string& text, int count, bool line) const
    {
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
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, stdin)) > 0)
                raw.append(buf, n);
        } else {
            raw.resize(static_cast<size_t>(count));
            size_t n = fread(raw.data(), 1, raw.size(), stdin);
            raw.resize(n);
            if (n == 0 && count > 0)
                return false;
        }
        text = ToEngine(raw);
        return true;
    }

private:
    bool m_Sjis;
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
        if (i >= argc) {
            fputs(kUsage, stderr);
            return 2;
        }
        opt.file = argv[i++];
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
    if (opt.have_text) {
        source = console.ToEngine(opt.text);
    } else {
        if (!ReadFile(opt.file, source)) {
            fprintf(stderr, "qvs: cannot read %s: %s\n", opt.file.c_str(), strerror(errno));
            return 2;
        }
        source = console.ToEngine(source);
    }
    BlankShebang(source);

    RaiseStackLimit();
    if (opt.tokens) {
        // The lexer alone, so every token is listed, also past a syntax error or a stray "}".
        TJLex lexer;
        lexer.SetDebugHandler([&](const std::string& s) { console.Write(stdout, s + "\n"); });
        lexer.SetSource(source);
        while (lexer.NextToken()) {
        }
        return 0;
    }
    TQVS qvs;

    bool reported = false;
    qvs.SetOnStdout([&](TQuarvel&, const std::string& s) { console.Write(stdout, s); });
    qvs.SetOnStderr([&](TQuarvel&, const std::string& s) { console.Write(stderr, s); });
    qvs.SetOnError([&](TQuarvel&, int, const std::string&) { reported = true; });
    qvs.SetOnStdin([&](TQuarvel&, std::string& s, bool& success, int count, bool line) {
        success = console.Read(s, count, line);
    });
    if (!opt.include_dirs.empty()) {
        std::vector<std::string> path = qvs.LibraryPath();
        path.insert(path.end(), opt.include_dirs.begin(), opt.include_dirs.end());
        qvs.SetLibraryPath(path);
    }

    // Errors of the platform under the engine (range and overflow checks, list indexes) end the run and arrive
    // here as exceptions: one line on standard error, status 1.
    int result = 0;
    try {
        if (!qvs.Compile(source))
            return reported ? 1 : 0;
        TJValueList args;
        for (const std::string& a : opt.args)
            args.AddString(console.ToEngine(a));
        result = qvs.Run(args);
    } catch (const std::exception& e) {
        console.Write(stderr, std::string("Error: ") + e.what() + "\n");
        return 1;
    }
    int code = result & 0xFF;
    if (code == 0 && reported)
        code = 1;
    return code;
}
