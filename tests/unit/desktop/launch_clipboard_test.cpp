// launch_clipboard_test.cpp - the launcher's clipboard modes run for real: the text another program put on the
// clipboard (xclip, on a private X server) reaches the mode's script through Clipboard, is split and mended there,
// and the list arrives at the download manager's call.
//
// As in the page-mode tests, a stand-in named ActiveXObject prints each call it receives. This program's own
// process reads the clipboard, so its DISPLAY points at the test's server for the rest of the run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop_support.h"
#include "component/component.h"
#include "fakes/dialogs_scripted.h"
#include "launcher/launcher.h"

namespace {

// Prints every call as "progid.Method(arguments after the list)|list"; ExpandUrls marks the list it returns.
constexpr char kDownloadManagerStandIn[] =
    "function ActiveXObject(progid){"
    "  this.progid = progid;"
    "  this.AddUrl = function(list, flag){ print(this.progid + '.AddUrl(' + flag + ')|' + list); };"
    "  this.Download = function(url, flag){ print(this.progid + '.Download(' + flag + ')|' + url); };"
    "  this.ExpandUrls = function(list){ return 'expanded:' + list; };"
    "}\n";

class TRecordingEngine : public TLaunchEngine
{
public:
    std::string prelude = kDownloadManagerStandIn;
    std::string out;
    std::vector<std::string> errors;

    TRecordingEngine()
    {
        m_QVS.SetOnStdout([this](TQuarvel&, const std::string& text) { out += text; });
        m_QVS.SetOnError([this](TQuarvel&, int line, const std::string& message) {
            errors.push_back(std::to_string(line) + ": " + message);
        });
    }
    bool Compile(const std::string& source) override { return m_QVS.Compile(prelude + source); }
    int Run() override { return m_QVS.Run(); }

private:
    TQVS m_QVS;
};

class LaunchClipboardTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Server = std::make_unique<TXvfb>();
        if (!s_Server->Display().empty())
            setenv("DISPLAY", s_Server->Display().c_str(), 1);
    }
    static void TearDownTestSuite() { s_Server.reset(); }

    void SetUp() override
    {
        if (s_Server->Display().empty())
            GTEST_SKIP() << "Xvfb could not be started";
    }

    // Puts the UTF-8 text on the clipboard with xclip and launches the mode.
    std::string LaunchWith(const std::string& mode, const std::string& clipboard)
    {
        EXPECT_TRUE(PutOnClipboard(s_Server->DisplayEnv(), clipboard));
        TRecordingEngine engine;
        TScriptedDialogs dialogs;
        TLaunchServices services{engine, dialogs, [](const std::string&) {}};
        std::vector<std::string> args{"/opt/lofter/lofter", mode, "http://page.example/"};
        TLaunchReport report = Launch(ReadCommandLine(args, "/opt/lofter/"), services);
        EXPECT_TRUE(report.compiled) << mode;
        EXPECT_TRUE(report.ran) << mode;
        EXPECT_EQ(engine.errors, std::vector<std::string>{}) << mode;
        return engine.out;
    }

    static std::unique_ptr<TXvfb> s_Server;
};

std::unique_ptr<TXvfb> LaunchClipboardTest::s_Server;

TEST_F(LaunchClipboardTest, ClipboardModesHandTheTextOver)
{
    const std::string kWords = "see http://a.example/1 and ttp://b.example/2\nftp://c.example/3  tp://d.example/4 "
                               "https://e.example/5 HTTP://F.example/6 ttps://g.example/7 HTTPS://H.example/8\n";
    struct TCase {
        const char* mode;
        std::string clipboard;
        std::string call;
    } cases[] = {
        {"3", "http://one.example/a.zip", "Irvine.Api.Download(0)|http://one.example/a.zip"},
        {"3", "http://one.example/a\nhttp://two.example/b",
         "Irvine.Api.AddUrl(1)|http://one.example/a\r\nhttp://two.example/b"},
        // A break only at the very start is not a list. (A lone LF there reads as CR LF, whose LF then counts.)
        {"3", "\rhttp://one.example/a", "Irvine.Api.Download(0)|\rhttp://one.example/a"},
        {"3", "\nhttp://one.example/a", "Irvine.Api.AddUrl(1)|\r\nhttp://one.example/a"},
        {"13", kWords,
         "Irvine.Api.AddUrl(1)|http://a.example/1\r\nhttp://b.example/2\r\nftp://c.example/3\r\nftp://d.example/4\r\n"
         "https://e.example/5\r\nHTTP://F.example/6\r\nhttps://g.example/7\r\nHTTPS://H.example/8\r\n"},
        {"16", kWords,
         "Irvine.Api.AddUrl(1)|expanded:http://a.example/1\r\nhttp://b.example/2\r\nftp://c.example/3\r\n"
         "ftp://d.example/4\r\nhttps://e.example/5\r\nHTTP://F.example/6\r\nhttps://g.example/7\r\n"
         "HTTPS://H.example/8\r\n"},
        {"14", "one.example/a two.example/b\n\xef\xbd\x94\xef\xbd\x88\xef\xbd\x92\xef\xbd\x85\xef\xbd\x85.example",
         "Irvine.Api.AddUrl(1)|http://one.example/a\r\nhttp://two.example/b\r\nhttp://three.example\r\n"},
        {"15", "  files.example/pub  \n", "Irvine.Api.AddUrl(1)|ftp://files.example/pub\r\n"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LaunchWith(c.mode, c.clipboard), c.call) << c.mode << " " << c.clipboard;
}

TEST_F(LaunchClipboardTest, WithoutADownloadManagerTheModesStopAtItsCall)
{
    for (const char* mode : {"3", "13", "14", "15", "16"}) {
        EXPECT_TRUE(PutOnClipboard(s_Server->DisplayEnv(), "x.example"));
        TRecordingEngine engine;
        engine.prelude.clear();
        TScriptedDialogs dialogs;
        TLaunchServices services{engine, dialogs, [](const std::string&) {}};
        std::vector<std::string> args{"/opt/lofter/lofter", mode};
        TLaunchReport report = Launch(ReadCommandLine(args, "/opt/lofter/"), services);
        EXPECT_TRUE(report.ran) << mode;
        ASSERT_EQ(engine.errors.size(), 1u) << mode;
        EXPECT_NE(engine.errors[0].find("EActiveXError(1) => create error Irvine.Api"), std::string::npos)
            << mode << " " << engine.errors[0];
    }
}

} // namespace
