// engine_compile_test.cpp - compiling through the component: reports of syntax and folding errors, libraries,
// the debug event, and the qvs host's exit status on a script that does not compile.
#include "component/component.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A component whose standard-error texts and error events are recorded.
class EngineCompile : public testing::Test
{
protected:
    // Each test gets its own folder under the system temp directory, named after the process id,
    // so test processes running side by side do not share library files; TearDown removes the
    // folder and everything written to it.
    void SetUp() override
    {
        m_Qvs.SetOnStderr([this](TQuarvel&, const std::string& s) { m_Stderr += s; });
        m_Qvs.SetOnError([this](TQuarvel&, int line, const std::string& message) {
            // Error events are stored as "line message" so that the line and the message can be
            // compared as one string.
            m_Errors.push_back(std::to_string(line) + " " + message);
        });
        m_Dir = fs::temp_directory_path() / ("engine_compile_" + std::to_string(getpid()));
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    void Write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the "\r\n" in library text exactly as written.
        std::ofstream(m_Dir / name, std::ios::binary) << text;
    }

    TQVS m_Qvs;
    std::string m_Stderr;
    std::vector<std::string> m_Errors;
    fs::path m_Dir;
};

TEST_F(EngineCompile, ValidTextCompilesSilently)
{
    EXPECT_TRUE(m_Qvs.Compile("x = 1;\nfunction f(a) { return a + 1; }\n"));
    EXPECT_TRUE(m_Qvs.Engine().HasProgram());
    EXPECT_EQ(m_Stderr, "");
    EXPECT_TRUE(m_Errors.empty());
}

TEST_F(EngineCompile, SyntaxErrorIsReportedWithItsLine)
{
    EXPECT_FALSE(m_Qvs.Compile("x = 1;\ny = ;"));
    EXPECT_EQ(m_Stderr, "SyntaxError: Line(2) => Text( ; )\r\n");
    // The error event's message is the standard-error text without its trailing "\r\n".
    EXPECT_EQ(m_Errors, (std::vector<std::string>{"2 SyntaxError: Line(2) => Text( ; )"}));
    EXPECT_EQ(m_Qvs.LastErrorText(), "SyntaxError: Line(2) => Text( ; )\r\n");
    EXPECT_EQ(m_Qvs.Engine().CurrentLine(), 2);
    // A failed compile leaves no program, and the engine's current line stays at the line where
    // the error was found.
    EXPECT_FALSE(m_Qvs.Engine().HasProgram());
}

TEST_F(EngineCompile, FoldingErrorIsReportedWithoutALine)
{
    EXPECT_FALSE(m_Qvs.Compile("x = 1;\ny = NaN + 1;"));
    // rfind at position 0 checks that the report starts with the prefix. The folding error's text
    // comes from the exception, and the error event still fires exactly once.
    EXPECT_EQ(m_Stderr.rfind("Exception: ETypeError => ", 0), 0u) << m_Stderr;
    EXPECT_EQ(m_Stderr.substr(m_Stderr.size() - 2), "\r\n");
    ASSERT_EQ(m_Errors.size(), 1u);
}

TEST_F(EngineCompile, NothingToCompileIsNoError)
{
    EXPECT_FALSE(m_Qvs.Compile(""));
    EXPECT_FALSE(m_Qvs.Compile("  // a comment\n/* another */\n"));
    // A leading close brace also compiles to nothing and produces no report.
    EXPECT_FALSE(m_Qvs.Compile("} x = 1;"));
    EXPECT_EQ(m_Stderr, "");
    EXPECT_TRUE(m_Errors.empty());
}

TEST_F(EngineCompile, FailedCompileReplacesTheProgram)
{
    int runs = 0;
    m_Qvs.SetOnRun([&](TQuarvel&) { ++runs; });
    ASSERT_TRUE(m_Qvs.Compile("x = 1;"));
    // The failed second compile discards the program from the first, so Run finds nothing, returns
    // 0 and the run event stays silent.
    EXPECT_FALSE(m_Qvs.Compile("x = ;"));
    EXPECT_EQ(m_Qvs.Run(), 0);
    EXPECT_EQ(runs, 0);
}

TEST_F(EngineCompile, CompileDuringARunDoesNothing)
{
    bool compiled = true;
    // Compile called from inside the run event returns false and leaves the running program in
    // place.
    m_Qvs.SetOnRun([&](TQuarvel& sender) { compiled = sender.Compile("y = 2;"); });
    ASSERT_TRUE(m_Qvs.Compile("x = 1;"));
    m_Qvs.Run();
    EXPECT_FALSE(compiled);
    EXPECT_TRUE(m_Qvs.Engine().HasProgram());
}

TEST_F(EngineCompile, DebugEventSeesTheTokensUpToTheError)
{
    std::vector<std::string> seen;
    m_Qvs.SetOnDebugout([&](TQuarvel&, const std::string& s) { seen.push_back(s); });
    EXPECT_FALSE(m_Qvs.Compile("x = ; y = 2;"));
    // Token events stop at the token where the error was met, so "y = 2;" is never lexed.
    EXPECT_EQ(seen, (std::vector<std::string>{"295( x )", "316( = )", "305( ; )"}));
}

TEST_F(EngineCompile, LibrariesThroughTheLibraryPath)
{
    Write("tools.qvs", "function twice(x) { return x * 2; }\r\n");
    Write("bad.qvs", "a = 1;\nb = 2\nc = 3;\n");
    std::vector<std::string> seen;
    m_Qvs.SetOnDebugout([&](TQuarvel&, const std::string& s) { seen.push_back(s); });

    EXPECT_FALSE(m_Qvs.Compile("import tools;"));
    // Without a library path the import fails, and the report names the file it looked for, the
    // imported name with ".qvs" appended.
    EXPECT_EQ(m_Stderr, "SyntaxError: Line(1) => file not found: tools.qvs: Text( ; )\r\n");

    m_Qvs.SetLibraryPath({m_Dir.string()});
    m_Stderr.clear();
    seen.clear();
    EXPECT_TRUE(m_Qvs.Compile("import tools;"));
    EXPECT_EQ(seen.size(), 3u) << "a library imported by name has a lexer of its own";
    seen.clear();
    EXPECT_TRUE(m_Qvs.Compile("import tools.*;"));
    // The count is the importing statement's own tokens plus those of the library text.
    EXPECT_EQ(seen.size(), 5u + 12u) << "copied text is read by the main lexer";

    EXPECT_FALSE(m_Qvs.Compile("x = 1;\nimport bad;"));
    // The missing semicolon after "b = 2" is noticed at "c", and the line is counted within
    // bad.qvs, not within the importing text.
    EXPECT_EQ(m_Stderr, "SyntaxError: Line(3) => Text( c )\r\n");
    // Compiling leaves the library path as it was set.
    EXPECT_EQ(m_Qvs.LibraryPath(), (std::vector<std::string>{m_Dir.string()}));
}

TEST_F(EngineCompile, CurrentFolderIsSearched)
{
    Write("here.qvs", "k = 1;");
    fs::path saved = fs::current_path();
    // From the parent folder, "here" is found neither relative to the current folder nor in it.
    fs::current_path(m_Dir / ".." );
    struct TRestore {
        fs::path path;
        // The destructor puts back the saved folder even when an ASSERT or an exception leaves the
        // test early, so later tests do not run inside the folder TearDown deletes.
        ~TRestore() { fs::current_path(path); }
    } restore{saved};
    // Not found relative to the current folder, nor in it...
    EXPECT_FALSE(m_Qvs.Compile("import here;"));
    // ...until the current folder is the library's.
    fs::current_path(m_Dir);
    m_Stderr.clear();
    EXPECT_TRUE(m_Qvs.Compile("import here;")) << m_Stderr;
    std::string path;
    // FindLibraryFile resolves a bare file name through the same search and fills in the path.
    EXPECT_TRUE(m_Qvs.Engine().FindLibraryFile("here.qvs", path));
}

// ---- The qvs host ------------------------------------------------------------------------------------------------

struct TRunResult {
    // -1 stands for a host process that did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const fs::path& p)
{
    // Binary mode keeps the host's "\r\n" line ends intact for comparison.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(EngineCompile, QvsReportsASyntaxErrorAndFails)
{
    auto run = [this](const std::string& script) {
        Write("script.qvs", script);
        fs::path out = m_Dir / "out", err = m_Dir / "err";
        // Each path is wrapped in single quotes for the shell. Standard input comes from /dev/null
        // so the host cannot wait on input, and standard output and standard error go to files
        // that are read back afterwards.
        std::string cmd = std::string("'") + QV_QVS_BINARY + "' '" + (m_Dir / "script.qvs").string() +
                          "' </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
        int raw = std::system(cmd.c_str());
        TRunResult r;
        // std::system returns a wait status, so WIFEXITED and WEXITSTATUS are needed to get the
        // host's exit code from it.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    };
    TRunResult bad = run("x = 1;\nif (x) {\n  y = 2\n}\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "SyntaxError: Line(4) => Text( } )\r\n");
    EXPECT_EQ(bad.out, "");

    TRunResult good = run("x = 1;\nif (x) {\n  y = 2;\n}\n");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
    EXPECT_EQ(good.out, "");
}

}  // namespace
