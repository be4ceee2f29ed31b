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

}  // namespace
