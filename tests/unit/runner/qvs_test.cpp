// qvs_test.cpp - the qvs command-line host as a user meets it: options, exit status, charset boundary.
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TResult {
    int status = -1;
    std::string out;
    std::string err;
};

class QvsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() / ("qvs_test_" + std::to_string(getpid()));
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        fs::path p = m_Dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    static std::string Slurp(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs qvs in the test's folder with the arguments (already shell-quoted by the caller) and `input` as its
    // standard input.
    TResult Run(const std::string& args, const std::string& input = "")
    {
        fs::path in = m_Dir / "stdin", out = m_Dir / "stdout", err = m_Dir / "stderr";
        std::ofstream(in, std::ios::binary) << input;
        std::string cmd = "cd '" + m_Dir.string() + "' && '" + QV_QVS_BINARY + "' " + args + " <'" + in.string() +
                          "' >'" + out.string() + "' 2>'" + err.string() + "'";
        int raw = std::system(cmd.c_str());
        TResult r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    fs::path m_Dir;
};

TEST_F(QvsTest, VersionAndHelp)
{
    TResult v = Run("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "qvs 0.3.5\n");
    TResult h = Run("--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("usage: qvs"), std::string::npos);
}

TEST_F(QvsTest, UsageErrors)
{
    // No file with input that is not a terminal is a script on standard input, here an empty one; without a file
    // on a terminal, see NoFileOnATerminalIsAPrompt.
    EXPECT_EQ(Run("").status, 0);
    EXPECT_EQ(Run("--no-such-option x").status, 2);
    EXPECT_EQ(Run("'" + (m_Dir / "missing.qvs").string() + "'").status, 2);
}

TEST_F(QvsTest, ScriptsThatCannotBeReadAreNamed)
{
    fs::create_directories(m_Dir / "folder");
    struct TCase {
        const char* args;
        const char* error;
    };
    const TCase cases[] = {
        {"folder", "qvs: cannot read folder: Is a directory\n"},
        {"folder/ one", "qvs: cannot read folder/: Is a directory\n"},
        {"missing.qvs", "qvs: cannot read missing.qvs: No such file or directory\n"},
        {"--tokens folder", "qvs: cannot read folder: Is a directory\n"},
    };
    for (const TCase& c : cases) {
        TResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.error) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST_F(QvsTest, ByteOrderMarkIsNoPartOfTheScript)
{
    const std::string bom = "\xEF\xBB\xBF";
    WriteFile("bom.qvs", bom + "println(\"\xE6\x97\xA5\");\nx = nothing;");
    TResult file = Run("bom.qvs");
    EXPECT_EQ(file.out, "\xE6\x97\xA5\r\n");
    EXPECT_EQ(file.err, "Exception: ENameError(2) => undefined - nothing\r\n");
    EXPECT_EQ(file.status, 1);
    WriteFile("ascii.qvs", bom + "println(1);");
    EXPECT_EQ(Run("ascii.qvs").out, "1\r\n");
    EXPECT_EQ(Run("-", bom + "println(2);").out, "2\r\n");
    // Before a shebang line too.
    WriteFile("sb.qvs", bom + "#!/usr/bin/env qvs\nprintln(3);");
    EXPECT_EQ(Run("sb.qvs").out, "3\r\n");
}

TEST_F(QvsTest, ScriptFromStandardInput)
{
    fs::create_directories(m_Dir / "lib");
    std::ofstream(m_Dir / "lib" / "helper.qvs", std::ios::binary) << "function hello() { return \"hello\"; }";
    struct TCase {
        const char* args;
        const char* input;
        const char* out;
        const char* err;
        int status;
    };
    const TCase cases[] = {
        {"-", "println(arguments.length);", "0\r\n", "", 0},
        {"- one two", "println(arguments.length + arguments[1]);", "2two\r\n", "", 0},
        {"", "println(\"no file\");", "no file\r\n", "", 0},
        {"-I lib", "import helper;\nprintln(helper.hello());", "hello\r\n", "", 0},
        {"--tokens -", "x;", "295( x )\n305( ; )\n", "", 0},
        {"-", "x;\ny = ;", "", "SyntaxError: Line(2) => Text( ; )\r\n", 1},
        {"-", "return 5;", "", "", 5},
        // The script used up the input: reads find its end.
        {"-", "println(\"[\" + read() + \"]\");\nreadln();", "[]\r\n",
         "Exception: EFileError(2) => read error: STDIN\r\n", 1},
        {"", "println(\"[\" + read(3) + \"]\");", "", "Exception: EFileError(1) => read error: STDIN\r\n", 1},
    };
    for (const TCase& c : cases) {
        TResult r = Run(c.args, c.input);
        EXPECT_EQ(r.out, c.out) << c.args << ": " << c.input;
        EXPECT_EQ(r.err, c.err) << c.args << ": " << c.input;
        EXPECT_EQ(r.status, c.status) << c.args << ": " << c.input;
    }
}

// Each import looks beside the file that holds it first. Every folder has a lib.qvs saying where it lives.
TEST_F(QvsTest, ImportsLookBesideTheImportingFile)
{
    for (const char* folder : {".", "sub", "libs"}) {
        fs::create_directories(m_Dir / folder);
        std::ofstream(m_Dir / folder / "lib.qvs") << "function where() { return \"" << folder << "\"; }";
    }
    WriteFile("top.qvs", "import lib;\nprintln(lib.where());");
    WriteFile("sub/main.qvs", "import lib;\nprintln(lib.where());");
    WriteFile("libs/deep.qvs", "import lib;\nfunction where() { return lib.where(); }");
    WriteFile("sub/uses_deep.qvs", "import deep;\nprintln(deep.where());");
    WriteFile("libs/copy.qvs", "import lib.*;");
    WriteFile("sub/uses_copy.qvs", "import copy.*;\nprintln(where());");
    fs::create_symlink(m_Dir / "sub" / "main.qvs", m_Dir / "link.qvs");
    struct TCase {
        const char* args;
        const char* input;
        const char* out;
    };
    const TCase cases[] = {
        {"top.qvs", "", ".\r\n"},
        {"sub/main.qvs", "", "sub\r\n"},
        {"./sub/../sub/main.qvs", "", "sub\r\n"},
        {"-I libs sub/main.qvs", "", "sub\r\n"},
        // A library found through -I imports its own neighbour, by name and by copying.
        {"-I libs sub/uses_deep.qvs", "", "libs\r\n"},
        {"-I libs sub/uses_copy.qvs", "", "libs\r\n"},
        // A link imports from beside the script it leads to.
        {"link.qvs", "", "sub\r\n"},
        // Text of no file searches the current folder first.
        {"-e 'import lib; println(lib.where());'", "", ".\r\n"},
        {"-", "import lib; println(lib.where());", ".\r\n"},
    };
    for (const TCase& c : cases) {
        TResult r = Run(c.args, c.input);
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
}

// Characters that Shift_JIS lacks become "?" in the engine; the first line holding one is named once per script.
TEST_F(QvsTest, CharactersWithoutShiftJisFormAreReported)
{
    const std::string face = "\xF0\x9F\x98\x80";    // U+1F600, outside the basic plane
    const std::string hangul = "\xEA\xB0\x80";       // U+AC00
    const std::string japanese = "\xE6\x97\xA5";     // "日", which Shift_JIS has
    WriteFile("faces.qvs", "println(\"?" + japanese + "\");\nprintln(\"" + face + "\");\nprintln(\"" + hangul + "\");");
    WriteFile("fine.qvs", "println(\"?" + japanese + "?\");");
    struct TCase {
        std::string args;
        std::string input;
        std::string out;
        std::string err;
    };
    const TCase cases[] = {
        {"faces.qvs", "", "?" + japanese + "\r\n?\r\n?\r\n",
         "qvs: faces.qvs:2: characters with no Shift_JIS form became \"?\"\n"},
        {"fine.qvs", "", "?" + japanese + "?\r\n", ""},
        {"-", "x = 1;\n\nprintln('" + hangul + "');", "?\r\n",
         "qvs: <stdin>:3: characters with no Shift_JIS form became \"?\"\n"},
        {"-e 'println(\"" + face + "\");'", "", "?\r\n",
         "qvs: -e:1: characters with no Shift_JIS form became \"?\"\n"},
        // Shift_JIS bytes pass unchanged, so nothing is replaced.
        {"--sjis -e 'println(\"\x93\xFA\");'", "", "\x93\xFA\r\n", ""},
    };
    for (const TCase& c : cases) {
        TResult r = Run(c.args, c.input);
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.status, 0) << c.args;
    }
}

// Standard output is buffered, so what reaches a shared stream must still come in the order the script wrote it,
// and nothing may be lost however the run ends.
TEST_F(QvsTest, OutputAndReportsKeepTheirOrderInOneStream)
{
    struct TCase {
        const char* script;
        const char* both;
        int status;
    };
    const TCase cases[] = {
        {"print(\"a\"); x = nothing;", "aException: ENameError(1) => undefined - nothing\r\n", 1},
        {"print(\"a\"); sleep(-1);", "aError: Range check error\n", 1},
        {"print(\"a\"); exit(3);", "a", 3},
        {"print(\"a\"); f = function() { return f(); }; f();",
         "aException: EStackOverflow(1) => script recursion too deep\r\n", 1},
    };
    for (const TCase& c : cases) {
        fs::path both = m_Dir / "both";
        std::string file = WriteFile("order.qvs", c.script);
        std::string cmd = std::string("'") + QV_QVS_BINARY + "' '" + file + "' </dev/null >'" + both.string() +
                          "' 2>&1";
        int raw = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.script;
        EXPECT_EQ(Slurp(both), c.both) << c.script;
    }
}

TEST_F(QvsTest, LongOutputArrivesWhole)
{
    TResult r = Run("-e 'for (i = 0; i < 100000; i++) println(i); exit(4);'");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 100000);
    EXPECT_TRUE(r.out.ends_with("\r\n99999\r\n"));
}

// Plain ASCII output goes out as it is and anything else is converted back to UTF-8: a line's first byte from
// Shift_JIS may sit anywhere, in a whole word of eight bytes or in the bytes after the last one.
TEST_F(QvsTest, OutputIsConvertedWhereverItsFirstNonAsciiByteIs)
{
    const std::string day = "\xE6\x97\xA5"; // "日"
    const std::string lines[] = {
        day, "abcdefg" + day, "abcdefgh" + day, "abcdefghijklmno" + day + "p", "abcdefghijklmnop", "abcdefgh", "a", "",
    };
    std::string script, expected;
    for (const std::string& line : lines) {
        script += "println(\"" + line + "\");\nprint(\"" + line + "\");\n";
        expected += line + "\r\n" + line;
    }
    TResult r = Run("'" + WriteFile("mixed.qvs", script) + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST_F(QvsTest, TokensOfAUtf8FileComeBackAsUtf8)
{
    // "日本" in UTF-8; the engine sees CP932 and the console gets UTF-8 again.
    std::string file = WriteFile("t.qvs", "s = \"\xE6\x97\xA5\xE6\x9C\xAC\";");
    TResult r = Run("--tokens '" + file + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "295( s )\n316( = )\n294( \xE6\x97\xA5\xE6\x9C\xAC )\n305( ; )\n");
}

TEST_F(QvsTest, TokensAreListedPastSyntaxErrors)
{
    std::string file = WriteFile("t.qvs", "a = ; } b");
    TResult r = Run("--tokens '" + file + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "295( a )\n316( = )\n305( ; )\n302( } )\n295( b )\n");
}

TEST_F(QvsTest, SjisPassesBytesThrough)
{
    std::string file = WriteFile("t.qvs", "s = '\x93\xFA\x96\x7B';");  // "日本" in Shift_JIS
    TResult r = Run("--sjis --tokens '" + file + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "295( s )\n316( = )\n294( \x93\xFA\x96\x7B )\n305( ; )\n");
}

// With --sjis a script is the engine's own bytes: inside a literal every byte reaches the engine as written, those
// that are no valid Shift_JIS included, with no "?" and no warning (the UTF-8 path above keeps both).
TEST_F(QvsTest, SjisScriptBytesReachTheEngineUnchanged)
{
    struct TCase {
        const char* name;
        std::string literal; // the bytes between the quotes
    };
    const TCase cases[] = {
        {"bytes that are no Shift_JIS", "\x80\xA0\xFD\xFE\xFF"},
        {"a lead byte without its second byte", "a\x81"},
        {"a lead byte before a blank", "\x9F b"},
        {"an unassigned code", "\x85\x40"},
        {"NEC and IBM codes of one character", "\xED\x40\xFA\x5C\x87\x9A"},
        {"Japanese text", "\x93\xFA\x96\x7B"},
    };
    for (const TCase& c : cases) {
        std::string script = "s = '" + c.literal + "'; print('[' + s + ']');";
        std::string expected = "[" + c.literal + "]";
        TResult from_file = Run("--sjis '" + WriteFile("bytes.qvs", script) + "'");
        EXPECT_EQ(from_file.out, expected) << c.name;
        EXPECT_EQ(from_file.err, "") << c.name;
        EXPECT_EQ(from_file.status, 0) << c.name;
        TResult from_input = Run("--sjis -", script);
        EXPECT_EQ(from_input.out, expected) << c.name;
        EXPECT_EQ(from_input.err, "") << c.name;
    }
}

TEST_F(QvsTest, ShebangLineIsIgnoredButCounted)
{
    std::string file = WriteFile("t.qvs", "#!/usr/bin/env qvs\nx;");
    TResult r = Run("--tokens '" + file + "'");
    EXPECT_EQ(r.out, "295( x )\n305( ; )\n");
}

TEST_F(QvsTest, EmptyProgramIsNotAFailure)
{
    std::string file = WriteFile("empty.qvs", "// nothing here\n");
    TResult r = Run("'" + file + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(QvsTest, ExitStatus)
{
    struct TCase {
        const char* text;
        int status;
    };
    const TCase cases[] = {
        {"x = 1;", 0},
        {"return 7;", 7},
        {"exit(300);", 44},
        {"x = 1 + nothing;", 1},
        {"x = 1 + nothing;\nreturn 0;", 1},
        {"exit(-1);", 255},
        {"x = ;", 1},
        {"// no statement", 0},
    };
    for (const TCase& c : cases) {
        std::string file = WriteFile("status.qvs", c.text);
        EXPECT_EQ(Run("'" + file + "'").status, c.status) << c.text;
    }
}

TEST_F(QvsTest, PlatformErrorIsOneLineAndStatusOne)
{
    TResult overflow = Run("-e 'x = 2147483647; x++;'");
    EXPECT_EQ(overflow.status, 1);
    EXPECT_EQ(overflow.err, "Error: Integer overflow\n");
    TResult range = Run("-e 'println(1); sleep(-1);'");
    EXPECT_EQ(range.status, 1);
    EXPECT_EQ(range.out, "1\r\n");
    EXPECT_EQ(range.err, "Error: Range check error\n");
}

TEST_F(QvsTest, OutputAndReportsGoToTheirStreams)
{
    TResult r = Run("-e 'print(\"out\"); x = nothing;'");
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(r.err, "Exception: ENameError(1) => undefined - nothing\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(QvsTest, ArgumentsReachTheScriptAsStrings)
{
    std::string file = WriteFile("args.qvs", "for (i in arguments) println(typeof(arguments[i]) + \":\" + arguments[i]);");
    TResult r = Run("'" + file + "' one 2 '\xE6\x97\xA5'");
    EXPECT_EQ(r.out, "string:one\r\nstring:2\r\nstring:\xE6\x97\xA5\r\n");
    TResult e = Run("-e 'println(arguments.length + \" \" + arguments[1]);' a b");
    EXPECT_EQ(e.out, "2 b\r\n");
}

TEST_F(QvsTest, StandardInputAnswersReads)
{
    fs::path in = m_Dir / "stdin.txt";
    std::ofstream(in, std::ios::binary) << "first line\nrest of\ninput";
    std::string file = WriteFile("read.qvs", "println(\"[\" + readln() + \"]\"); println(read(4)); println(read());");
    std::string cmd = std::string("'") + QV_QVS_BINARY + "' '" + file + "' <'" + in.string() + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out, "[first line\n]\r\nrest\r\n of\ninput\r\n");
    // Without input, reading fails with a script error.
    TResult r = Run("-e 'readln();'");
    EXPECT_EQ(r.err, "Exception: EFileError(1) => read error: STDIN\r\n");
}

// read() without a count takes everything left, whether standard input is a file (read at its known size) or a
// pipe (read in growing steps); sizes around the step and a line read first check the edges.
TEST_F(QvsTest, ReadingAllInputGivesEveryByte)
{
    std::string file = WriteFile("copy.qvs", "write(readln()); write(read());");
    for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{300001}}) {
        std::string input = "line\n";
        for (size_t i = 0; i < size; ++i)
            input += static_cast<char>(i * 7 % 251 + 1);
        TResult from_file = Run("--sjis '" + file + "'", input);
        EXPECT_EQ(from_file.out.size(), input.size()) << size;
        EXPECT_TRUE(from_file.out == input) << "file of " << size << " bytes";
        std::string in = WriteFile("piped", input);
        std::string cmd = "cat '" + in + "' | '" + std::string(QV_QVS_BINARY) + "' --sjis '" + file + "' > '" +
                          (m_Dir / "piped.out").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_TRUE(Slurp(m_Dir / "piped.out") == input) << "pipe of " << size << " bytes";
    }
}

TEST_F(QvsTest, LibraryFoldersForImports)
{
    fs::create_directories(m_Dir / "lib");
    std::ofstream(m_Dir / "lib" / "helper.qvs", std::ios::binary) << "function hello() { return \"hello\"; }";
    std::string file = WriteFile("main.qvs", "import helper;\nprintln(helper.hello());");
    EXPECT_EQ(Run("'" + file + "'").status, 1);
    TResult r = Run("-I '" + (m_Dir / "lib").string() + "' '" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hello\r\n");
}

TEST_F(QvsTest, ShebangScriptRunsWithItsLines)
{
    std::string file = WriteFile("sb.qvs", "#!/usr/bin/env qvs\nx = nothing;");
    TResult r = Run("'" + file + "'");
    EXPECT_EQ(r.err, "Exception: ENameError(2) => undefined - nothing\r\n");
}

TEST_F(QvsTest, DeepRecursionEndsWithAReport)
{
    TResult r = Run("-e 'function f(n) { return f(n + 1); } f(0);'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Exception: EStackOverflow(1) => script recursion too deep\r\n");
}

// ---- A running qvs -----------------------------------------------------------------------------------------------

// A qvs process the test talks to while it runs. Its controlling terminal is a pseudo-terminal whose other side the
// test holds; standard input is that terminal or a pipe from the test, and standard output and standard error are
// each that terminal or one pipe to the test that both share.
// Dialogs go to windows only where a window system is; a window library that cannot be loaded is noted once and
// the terminal answers instead (here there is none: every dialog is cancelled). The run has no controlling
// terminal (setsid), so nothing waits for a user.
TEST_F(QvsTest, DialogsFallBackToTheTerminalWithoutTheWindowLibrary)
{
    const std::string script = "println(isNull(prompt('a'))); println(confirm('b'));";
    struct TCase {
        const char* environment;
        const char* note;
    };
    const TCase cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", ""},
        {"env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QV_WIDGETS_LIBRARY=/nonexistent/libqv_qt.so",
         "note: no windows (libqv_qt.so: not found); dialogs use the terminal\n"},
    };
    for (const TCase& c : cases) {
        fs::path out = m_Dir / "stdout", err = m_Dir / "stderr";
        std::string cmd = std::string(c.environment) + " setsid -w '" + QV_QVS_BINARY + "' -e \"" + script +
                          "\" </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
        int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << c.environment;
        EXPECT_EQ(Slurp(out), "true\r\nfalse\r\n") << c.environment;
        EXPECT_EQ(Slurp(err), c.note) << c.environment;
    }
}

class TLiveQvs
{
public:
    // How long to wait for text that should come; only a broken qvs makes a test wait that long.
    static constexpr std::chrono::seconds kPatience{30};

    ~TLiveQvs()
    {
        if (m_Pid > 0) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        for (int fd : {m_Terminal, m_Input, m_Output})
            if (fd >= 0)
                close(fd);
    }

    // False when the machine offers no pseudo-terminal.
    bool Start(const std::vector<std::string>& args, bool input_tty, bool output_tty, bool errors_tty)
    {
        m_Terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_Terminal < 0 || grantpt(m_Terminal) != 0 || unlockpt(m_Terminal) != 0)
            return false;
        std::string slave = ptsname(m_Terminal);
        int input[2], output[2];
        if (pipe(input) != 0 || pipe(output) != 0)
            return false;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(QV_QVS_BINARY));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        m_Pid = fork();
        if (m_Pid == 0) {
            // A new session whose first terminal opened becomes its controlling terminal.
            setsid();
            int tty = open(slave.c_str(), O_RDWR);
            if (tty < 0)
                _exit(127);
            dup2(input_tty ? tty : input[0], STDIN_FILENO);
            dup2(output_tty ? tty : output[1], STDOUT_FILENO);
            dup2(errors_tty ? tty : output[1], STDERR_FILENO);
            for (int fd : {tty, input[0], input[1], output[0], output[1], m_Terminal})
                close(fd);
            // Dialogs stay on the terminal even when the tests run on a desktop.
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                unsetenv(name);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        m_Input = input[1];
        m_Output = output[0];
        return m_Pid > 0;
    }

    // Reads until `text` has come from the terminal or from the output pipe; false when it does not come in time.
    bool AwaitTerminal(const std::string& text, size_t from = 0) { return Await(m_Terminal, m_TerminalText, text, from); }
    bool AwaitOutput(const std::string& text) { return Await(m_Output, m_OutputText, text); }
    // Everything read so far, after taking what the output pipe holds now without waiting.
    const std::string& Output()
    {
        while (ReadSome(m_Output, m_OutputText, 0)) {
        }
        return m_OutputText;
    }
    const std::string& TerminalText() const { return m_TerminalText; }

    // Waits until the program reads the terminal a key at a time (the line editor has taken it over): keys typed
    // before that meet the line discipline, which would act on Ctrl-C itself or hold a line for the editor to drop.
    bool AwaitEditing()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        termios modes {};
        while (tcgetattr(m_Terminal, &modes) == 0 && (modes.c_lflag & ICANON)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void Type(const std::string& text) { ASSERT_EQ(write(m_Terminal, text.data(), text.size()), (ssize_t)text.size()); }
    void Send(const std::string& text) { ASSERT_EQ(write(m_Input, text.data(), text.size()), (ssize_t)text.size()); }

    // Waits for the end, collecting the rest of both streams, and gives the exit status (-1 for a signal).
    int Wait()
    {
        close(m_Input);
        m_Input = -1;
        int raw = 0;
        waitpid(m_Pid, &raw, 0);
        m_Pid = -1;
        Output();
        while (ReadSome(m_Terminal, m_TerminalText, 0)) {
        }
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

private:
    // Appends what arrives within `wait_ms`; false when nothing does or the stream has ended.
    static bool ReadSome(int fd, std::string& into, int wait_ms)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0 || !(p.revents & (POLLIN | POLLHUP)))
            return false;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        into.append(buf, static_cast<size_t>(n));
        return true;
    }

    static bool Await(int fd, std::string& into, const std::string& text, size_t from = 0)
    {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (into.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ReadSome(fd, into, 100);
        }
        return true;
    }

    pid_t m_Pid = -1;
    int m_Terminal = -1;
    int m_Input = -1;
    int m_Output = -1;
    std::string m_TerminalText;
    std::string m_OutputText;
};

// With no file on a terminal, qvs is an interactive prompt: entries share their variables and functions, an
// unfinished statement continues on the next line, values are shown, errors (the platform's too) and Ctrl-C end
// only their entry, the entries go to the history file, and exit() (or Ctrl-D, status 0) leaves.
TEST(QvsLive, NoFileOnATerminalIsAPrompt)
{
    const std::string history = ::testing::TempDir() + "qvs_live_history";
    fs::remove(history);
    setenv("QVS_HISTORY", history.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1); // the line editor takes UTF-8 in a UTF-8 locale
    for (bool leave_by_exit : {true, false}) {
        TLiveQvs qvs;
        ASSERT_TRUE(qvs.Start({}, true, true, true)) << "no pseudo-terminal";
        ASSERT_TRUE(qvs.AwaitTerminal("Ctrl-D leaves")) << qvs.TerminalText();
        struct Step {
            std::string typed;
            std::string shown; // what comes after it
            bool prompt;       // then the prompt for a new entry
        };
        const Step steps[] = {
            {"var x = 1 + 2\n", "\n", true},         // no ";" needed at the end of an entry
            {"x * 10\n", "\n30\r", true},
            {"function f(a) {\n", "\n... ", false},
            {"  return a + \"\xE8\xA1\xA8\";\n", "\n... ", false},
            {"}\n", "\n", true},
            {"f(x)\n", "\n\"3\xE8\xA1\xA8\"\r", true}, // strings quoted, Japanese text both ways
            {"[1, \"a\", {b: [true]}]\n", "\n[1,\"a\",{\"b\":[true]}]\r", true},
            {"y + 1\n", "Exception: ENameError(1) => undefined - y\r", true},
            {"x = [1,\n", "\n... ", false},
            {"2]; x.length\n", "\n2\r", true},      // the error above left the session as it was
            {"println(\"running\"); while (true) {}\n", "running\r", false},
            {"\x03", "Abort Script(1)\r", true},      // Ctrl-C stops the running entry
            {"if (x.length == 2) {\n", "\n... ", false},
            {"\x03", "\n", true},                     // and drops a half-typed one
            {"1 }\n", "SyntaxError: Line(1) => Text( } )", true},
            {"sleep(-1)\n", "Error: Range check error\r", true}, // an error of the platform ends only its entry
            {"x\n", "\n[1,2]\r", true},
        };
        // Between steps the editor waits for (more of) an entry, and must own the terminal before keys come; but
        // after "running" the entry runs on, and Ctrl-C goes to the line discipline, which signals it.
        bool editing = true;
        for (const Step& step : steps) {
            size_t from = qvs.TerminalText().size();
            if (editing) {
                ASSERT_TRUE(qvs.AwaitEditing()) << step.typed;
            }
            editing = step.shown != "running\r";
            qvs.Type(step.typed);
            ASSERT_TRUE(qvs.AwaitTerminal(step.shown, from)) << step.typed << "\n" << qvs.TerminalText().substr(from);
            size_t after = qvs.TerminalText().find(step.shown, from) + step.shown.size();
            if (step.prompt) {
                ASSERT_TRUE(qvs.AwaitTerminal("> ", after)) << step.typed << "\n" << qvs.TerminalText().substr(from);
            }
        }
        ASSERT_TRUE(qvs.AwaitEditing());
        qvs.Type(leave_by_exit ? "exit(3)\n" : "\x04");
        EXPECT_EQ(qvs.Wait(), leave_by_exit ? 3 : 0);
    }
    std::ifstream saved(history);
    std::string kept((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(kept.find("x\\040*\\04010"), std::string::npos) << kept; // the editor's form of "x * 10"
    unsetenv("QVS_HISTORY");
}

TEST(QvsLive, ATerminalGetsEachLineAtOnce)
{
    TLiveQvs qvs;
    ASSERT_TRUE(qvs.Start({"-e", "println(\"ready\"); while (true) {}"}, false, true, true)) << "no pseudo-terminal";
    EXPECT_TRUE(qvs.AwaitTerminal("ready")) << qvs.TerminalText();
}

TEST(QvsLive, OutputComesBeforeReportsOnATerminal)
{
    TLiveQvs qvs;
    ASSERT_TRUE(qvs.Start({"-e", "print(\"partial\"); x = nothing;"}, false, true, true)) << "no pseudo-terminal";
    EXPECT_EQ(qvs.Wait(), 1);
    EXPECT_TRUE(qvs.AwaitTerminal("nothing"));
    EXPECT_EQ(qvs.TerminalText().find("partialException: ENameError(1)"), 0u) << qvs.TerminalText();
}

TEST(QvsLive, OutputIsOutBeforeTheScriptWaitsForInput)
{
    TLiveQvs qvs;
    ASSERT_TRUE(qvs.Start({"-e", "print(\"name? \"); s = readln(); println(\"hello \" + s);"}, false, false, false))
        << "no pseudo-terminal";
    ASSERT_TRUE(qvs.AwaitOutput("name? ")) << qvs.Output();
    qvs.Send("bob\n");
    EXPECT_EQ(qvs.Wait(), 0);
    EXPECT_EQ(qvs.Output(), "name? hello bob\n\r\n");
}

TEST(QvsLive, OutputIsOutBeforeADialog)
{
    TLiveQvs qvs;
    ASSERT_TRUE(qvs.Start({"-e", "println(\"before\"); alert(\"question\"); println(\"after\");"}, false, false,
                          false))
        << "no pseudo-terminal";
    ASSERT_TRUE(qvs.AwaitTerminal("[OK]: ")) << qvs.TerminalText();
    // The dialog now waits for its answer, so all output written before it is in the pipe.
    EXPECT_EQ(qvs.Output(), "before\r\n");
    qvs.Type("\n");
    EXPECT_EQ(qvs.Wait(), 0);
    EXPECT_EQ(qvs.Output(), "before\r\nafter\r\n");
}

}  // namespace
