// html_objects_test.cpp - HtmlParser through the engine: page files, and the lifetime of the tags it hands out.
#include "core/object_factory.h"
#include "component/component.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

class HtmlObjects : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = fs::temp_directory_path() / ("qv_html_" + std::to_string(getpid()));
        fs::create_directories(m_Folder);
        m_Qvs.SetOnStdout([this](TQuarvel&, const std::string& s) { m_Out += s; });
        m_Qvs.SetOnStderr([this](TQuarvel&, const std::string& s) { m_Err += s; });
    }
    void TearDown() override { fs::remove_all(m_Folder); }

    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        fs::path path = m_Folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Runs the script; gives what it printed, or the error report.
    std::string Run(const std::string& script)
    {
        m_Out.clear();
        m_Err.clear();
        EXPECT_TRUE(m_Qvs.Compile(script)) << m_Err;
        m_Qvs.Run();
        return m_Err.empty() ? m_Out : m_Err;
    }

    fs::path m_Folder;
    TQVS m_Qvs;
    std::string m_Out, m_Err;
};

// The page comes back as lines, each ended by CR LF, up to the first NUL.
TEST_F(HtmlObjects, ParseFileReadsLines)
{
    const struct {
        std::string bytes, html;
    } cases[] = {
        {"<p>a\nb", "<p>a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\rb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
        {"a\r\r\nb", "a\r\n\r\nb\r\n"},
        {"", ""},
        {"\n", "\r\n"},
        {"ab\0cd\n"s, "ab\r\n"},
        {"\0x"s, ""},
        {"\x82\xA0\n", "\x82\xA0\r\n"},
        // The file is read in pieces of 64 KiB: a CR that ends a piece pairs with an LF that starts the next.
        {std::string(65535, 'a') + "\r\nb", std::string(65535, 'a') + "\r\nb\r\n"},
        {std::string(65535, 'a') + "\rb", std::string(65535, 'a') + "\r\nb\r\n"},
        {std::string(65535, 'a') + "\r\0\n"s, std::string(65535, 'a') + "\r\n"},
    };
    for (const auto& c : cases) {
        std::string path = WriteFile("page.html", c.bytes);
        EXPECT_EQ(Run("var p = new HtmlParser; var r = p.parseFile('" + path + "'); print(r == p, '|', p.html, '|');"),
                  "true|" + c.html + "|")
            << c.bytes;
    }
}

TEST_F(HtmlObjects, ParseFileOfAMissingFileChangesNothing)
{
    std::string missing = (m_Folder / "missing.html").string();
    EXPECT_EQ(Run("var p = new HtmlParser('<a href=x>t'); p.parseFile('" + missing +
                  "'); print(p.count, p.html, p.text);"),
              "1<a href=x>tt");
}

TEST_F(HtmlObjects, ParseFileOfAnUnreadablePathIsAScriptError)
{
    // A pipe nobody writes to would block a reader for ever.
    std::string fifo = (m_Folder / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Run("new HtmlParser().parseFile('" + fifo + "');"),
              "Exception: EFileError(1) => read error: " + fifo + "\r\n");
    std::string folder = m_Folder.string();
    EXPECT_EQ(Run("var p = new HtmlParser; p.parseFile('" + folder + "');"),
              "Exception: EFileError(1) => read error: " + folder + "\r\n");
    EXPECT_EQ(Run("var p = new HtmlParser; try { p.parseFile('" + folder + "'); } catch (e) { print(e); }"),
              "EFileError");
}

// The tags a loop reads are released statement by statement, not kept until the run ends.
TEST_F(HtmlObjects, TagsReadInALoopDoNotAccumulate)
{
    std::string page;
    for (int i = 0; i < 20000; ++i)
        page += "<a href=" + std::to_string(i) + ">";
    std::string path = WriteFile("big.html", page);
    EXPECT_EQ(Run("var p = new HtmlParser; p.parseFile('" + path +
                  "'); var n = 0; for (i in p) { for (a in p[i]) { if (a == 'href') n += p[i][a] - 0; } "
                  "var kept = p[i]; } print(n);"),
              std::to_string(20000 * 19999 / 2));
    // The parser, the last tag kept in the variable, and little else.
    EXPECT_LT(m_Qvs.Engine().Factory()->ObjectCount(), 100u);
}

} // namespace
