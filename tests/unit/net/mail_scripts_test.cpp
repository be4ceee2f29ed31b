// mail_scripts_test.cpp - the script classes FTP, POP3, SMTP and Mail through qvs against the real servers of
// mail_fixtures.h. Each script in mail_scripts/ states its expected output in "// expect: " annotations, in order,
// and may end with one "// expect error: KIND => MESSAGE"; the test compares them with what qvs printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mail_fixtures.h"

using namespace qvtest;

namespace {

const std::string kScripts = QV_MAIL_SCRIPTS_DIR;

struct TExpected {
    std::vector<std::string> Lines;
    std::string Error; // "KIND => MESSAGE", or ""
};

TExpected ExpectedOf(const std::string& script)
{
    TExpected expected;
    std::istringstream in(ReadFile(script));
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("// expect: ");
        if (at != std::string::npos)
            expected.Lines.push_back(line.substr(at + 11));
        at = line.find("// expect error: ");
        if (at != std::string::npos)
            expected.Error = line.substr(at + 17);
    }
    return expected;
}

// Runs the script with qvs and checks its output against the annotations.
void RunScript(const std::string& name, const std::vector<std::string>& args)
{
    std::string script = kScripts + "/" + name;
    std::vector<std::string> argv = {QV_QVS_BINARY, script};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string command;
    for (const std::string& a : argv)
        command += "'" + a + "' ";
    command += "2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    std::vector<std::string> lines;
    for (std::string& line : ReadLines(output)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    TExpected expected = ExpectedOf(script);
    if (!expected.Error.empty()) {
        ASSERT_FALSE(lines.empty()) << output;
        std::string kind = expected.Error.substr(0, expected.Error.find(" => "));
        std::string message = expected.Error.substr(expected.Error.find(" => "));
        EXPECT_NE(lines.back().find(kind), std::string::npos) << output;
        EXPECT_NE(lines.back().find(message), std::string::npos) << output;
        lines.pop_back();
    }
    EXPECT_EQ(lines, expected.Lines) << output;
}

class FtpScript : public ::testing::TestWithParam<bool>
{
};

TEST_P(FtpScript, Commands)
{
    if (!CanRunFtp())
        GTEST_SKIP() << "needs root and vsftpd";
    TTempFolder dir;
    chmod(dir.Path().c_str(), 0755);
    TFtpServer server;
    ASSERT_TRUE(server.Start(dir, "ftp", GetParam()));
    ASSERT_TRUE(WriteFile(server.Root + "/pub/data.bin", Bytes(300000, 2)));
    ASSERT_TRUE(WriteFile(server.Root + "/pub/sub/b.txt", "b\n"));
    std::filesystem::remove_all(server.Root + "/pub/sub/deeper");
    std::filesystem::create_directories(dir / "local");
    ASSERT_TRUE(WriteFile(dir / "local/up.txt", "hello"));
    RunScript("ftp.qvs", {std::to_string(server.Port), GetParam() ? "1" : "0", dir / "local"});
    EXPECT_EQ(ReadFile(dir / "local/data.bin"), Bytes(300000, 2));
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpScript, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

// Names from a hostile listing, an endless folder tree and a looping one (tests/servers/ftp_peer.py): the script
// downloads every listed file into its folder, and nothing lands beside or above it.
TEST(FtpScript, HostileListingsAndTrees)
{
    TTempFolder dir;
    std::filesystem::create_directories(dir / "deep/er/local");
    std::vector<std::string> ports;
    std::vector<std::unique_ptr<TServerProcess>> peers;
    for (const char* mode : {"hostile-names", "endless-tree", "loop-tree"}) {
        int port = FreeTcpPort();
        peers.push_back(std::make_unique<TServerProcess>());
        ASSERT_TRUE(peers.back()->Start({kPython, kServers + "/ftp_peer.py", std::to_string(port), mode}));
        ASSERT_TRUE(WaitForPort("127.0.0.1", port));
        ports.push_back(std::to_string(port));
    }
    RunScript("ftp_hostile.qvs", {ports[0], ports[1], ports[2], dir / "deep/er/local"});
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        names.push_back(std::filesystem::relative(entry.path(), dir.Path()).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"deep", "deep/er", "deep/er/local", "deep/er/local/good.txt"}));
    EXPECT_EQ(ReadFile(dir / "deep/er/local/good.txt"), "data of good.txt");
}

// Attachments a hostile server names (tests/servers/pop3_peer.py), and the limits of a message, from a script.
TEST(MailScripts, HostilePop3Peer)
{
    TTempFolder dir;
    std::string home = dir / "home";
    std::filesystem::create_directories(home);
    ASSERT_TRUE(WriteFile(home + "/.bashrc", "mine"));
    ASSERT_TRUE(WriteFile(home + "/a.txt", "mine too"));
    int port = FreeTcpPort();
    TServerProcess peer;
    ASSERT_TRUE(peer.Start({kPython, kServers + "/pop3_peer.py", std::to_string(port)}));
    ASSERT_TRUE(WaitForPort("127.0.0.1", port));
    RunScript("pop3_hostile.qvs", {std::to_string(port), home});
    EXPECT_EQ(ReadFile(home + "/.bashrc"), "mine");
    EXPECT_EQ(ReadFile(home + "/a.txt"), "mine too");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              1); // nothing beside the folder
}

// The message the SMTP script sends arrives intact for Python's email package, and the same message put in the
// POP3 mailbox is read back by the POP3 script with its attachments saved byte for byte.
TEST(MailScripts, SendThenReadBack)
{
    if (!CanRunSmtp() || !CanRunPop3())
        GTEST_SKIP() << "needs aiosmtpd, root and dovecot";
    TTempFolder dir;
    std::filesystem::create_directories(dir / "spool");
    std::filesystem::create_directories(dir / "files");
    TTestMail mail;
    ASSERT_TRUE(WriteFile(dir / "files/one.bin", mail.One));
    ASSERT_TRUE(WriteFile(dir / "files/two.dat", mail.Two));
    int port = FreeTcpPort();
    TServerProcess smtp;
    ASSERT_TRUE(smtp.Start({kPython, kServers + "/smtp_recorder.py", std::to_string(port), dir / "spool"}));
    ASSERT_TRUE(WaitForPort("127.0.0.1", port));
    RunScript("smtp.qvs", {std::to_string(port), dir / "files"});

    std::filesystem::create_directories(dir / "out");
    std::vector<std::string> lines =
        ReadLines(RunOutput({kPython, kServers + "/read_mail.py", dir / "spool/1.eml", dir / "out"}));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], mail.SubjectUtf8);
    EXPECT_EQ(lines[1], "本文です。|.|次の行");
    EXPECT_EQ(lines[2], "one.bin 100000");
    EXPECT_EQ(lines[3], "two.dat 777");
    EXPECT_EQ(ReadFile(dir / "out/one.bin"), mail.One);
    EXPECT_EQ(ReadFile(dir / "out/two.dat"), mail.Two);

    TTempFolder popdir;
    TPop3Server pop;
    ASSERT_TRUE(pop.Start(popdir));
    pop.Deliver("1.mail", ReadFile(dir / "spool/1.eml"));
    pop.Deliver("2.mail", "From: x@example.com\r\nSubject: second\r\n\r\n.dot\r\n");
    std::filesystem::create_directories(dir / "attach");
    RunScript("pop3.qvs", {std::to_string(pop.Port), dir / "attach"});
    EXPECT_EQ(ReadFile(dir / "attach/one.bin"), mail.One);
    EXPECT_EQ(ReadFile(dir / "attach/two.dat"), mail.Two);
}

TEST(MailScripts, MisbehavingPeerGivesScriptErrors)
{
    int port = FreeTcpPort();
    TServerProcess peer;
    ASSERT_TRUE(peer.Start({kPython, kServers + "/misbehaving_peer.py", std::to_string(port), "endless"}));
    ASSERT_TRUE(WaitForPort("127.0.0.1", port));
    RunScript("peer.qvs", {std::to_string(port)});
}

} // namespace
