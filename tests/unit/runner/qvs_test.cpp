// qvs_test.cpp - the qvs command-line host as a user meets it: options, exit status, charset boundary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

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

    // Runs qvs with the arguments (already shell-quoted by the caller) and stdin from /dev/null.
    TResult Run(const std::string& args)
    {
        fs::path out = m_Dir / "stdout", err = m_Dir / "stderr";
        std::string cmd = std::string("'") + QV_QVS_BINARY + "' " + args + " </dev/null >'" + out.string() +
                          "' 2>'" + err.string() + "'";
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
    EXPECT_EQ(Run("").status, 2);
    EXPECT_EQ(Run("--no-such-option x").status, 2);
    EXPECT_EQ(Run("'" + (m_Dir / "missing.qvs").string() + "'").status, 2);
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

}  // namespace
