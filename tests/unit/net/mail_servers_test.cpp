// mail_servers_test.cpp - the FTP, POP3 and SMTP clients against real servers on loopback (vsftpd, dovecot,
// aiosmtpd) and against the misbehaving peer of tests/servers.
//
// The servers are those of mail_fixtures.h. The FTP tests run once against a passive-only and once against an
// active-only vsftpd instance. Python's email package reads what the SMTP server recorded, as an independent check.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/client/ftp_client.h"
#include "net/client/pop3_client.h"
#include "net/client/smtp_client.h"
#include "platform/codepage.h"
#include "mail_fixtures.h"
#include "support/server_process.h"
#include "text/jconvert.h"
#include "text/mime_header.h"

using namespace qvtest;

namespace {

// Builds an FTP client for the loopback servers with a password but no UserId, so the login uses
// whatever user the client holds by default (the proxy test's trace expects "anonymous"); the
// caller picks passive or active data connections.
std::unique_ptr<TgFTP> NewFtp(int port, bool passive)
{
    auto ftp = std::make_unique<TgFTP>();
    ftp->Host = "127.0.0.1";
    ftp->Port = static_cast<uint16_t>(port);
    ftp->Password = "test@example.com";
    ftp->PassiveMode = passive;
    ftp->Timeout = 10;
    return ftp;
}

class FtpServers : public ::testing::TestWithParam<bool>
{
};

// One long session against a real vsftpd that shares a single control connection across every
// step, so each step also checks that the one before it left the client in a usable state.
TEST_P(FtpServers, CommandsAndTransfers)
{
    if (!CanRunFtp())
        GTEST_SKIP() << "needs root and vsftpd";
    bool passive = GetParam();
    TTempFolder dir;
    // 0755 gives owner rwx and group and others r-x on the temporary folder the server root is
    // placed in.
    chmod(dir.Path().c_str(), 0755);
    TFtpServer server;
    ASSERT_TRUE(server.Start(dir, "ftp", passive));
    std::string remote_file = Bytes(300000, 1);
    ASSERT_TRUE(WriteFile(server.Root + "/pub/data.bin", remote_file));
    ASSERT_TRUE(WriteFile(server.Root + "/pub/sub/b.txt", "b\n"));
    ASSERT_TRUE(WriteFile(server.Root + "/pub/sub/deeper/c.TXT", "c\n"));

    auto ftp = NewFtp(server.Port, passive);
    std::vector<std::string> trace;
    // Every status line is collected so the test can check later that the password never appears
    // in it.
    ftp->OnStatus = [&](TgSocket&, const std::string& line) { trace.push_back(line); };
    std::vector<std::string> done;
    ftp->OnCommandDone = [&](TFTPCmdType kind) { done.push_back(FtpCommandName(kind)); };
    ftp->Connect();
    // 230 is the reply code for a finished login; the test expects TransferType 3 right after
    // logging in and 0 once a listing has run.
    EXPECT_EQ(ftp->ReplyCode, 230u);
    EXPECT_EQ(ftp->TransferType, 3);
    bool masked = false;
    for (const std::string& line : trace) {
        EXPECT_EQ(line.find("test@example.com"), std::string::npos) << line;
        masked = masked || line == "cmd>PASS ****************";
    }
    EXPECT_TRUE(masked);

    ftp->ChangeDir("pub");
    EXPECT_EQ(ftp->CurrentDir, "/pub");
    ftp->List();
    // ASSERT rather than EXPECT, because the Find results dereferenced on the next lines would be
    // null if the entry were absent.
    ASSERT_TRUE(ftp->DirectoryList.Contains("data.bin"));
    EXPECT_EQ(ftp->DirectoryList.Find("data.bin")->Size, 300000);
    EXPECT_EQ(ftp->DirectoryList.Find("sub")->FileType, ftDirectory);
    EXPECT_EQ(ftp->TransferType, 0); // listings run in ASCII

    // Binary download, then a resumed one that continues a partial file.
    ftp->SetType(1);
    std::string local = dir / "data.bin";
    ftp->Download("data.bin", local);
    EXPECT_EQ(ReadFile(local), remote_file);
    // The local copy is cut to its first 1000 bytes, so DownloadRestore must fetch only bytes 1000
    // to 299999 and append them to rebuild all 300000.
    ASSERT_TRUE(WriteFile(local, remote_file.substr(0, 1000)));
    ftp->DownloadRestore("data.bin", local);
    EXPECT_EQ(ReadFile(local), remote_file);
    // After a finished transfer the client is not busy and holds no data socket, shown by a
    // DataHandle of -1.
    EXPECT_FALSE(ftp->Busy);
    EXPECT_EQ(ftp->DataHandle, -1);

    // Uploads: plain, append, restore from a position, and under a free name.
    std::string upload = dir / "up.bin";
    ASSERT_TRUE(WriteFile(upload, "0123456789"));
    ftp->Upload(upload, "up.bin");
    EXPECT_EQ(ReadFile(server.Root + "/pub/up.bin"), "0123456789");
    // Append adds the ten local bytes after the ten already on the server, giving 20.
    ftp->UploadAppend(upload, "up.bin");
    EXPECT_EQ(ReadFile(server.Root + "/pub/up.bin"), "01234567890123456789");
    // The three local bytes from offset 7 ("789") are expected after the 20 bytes already there,
    // giving 23 bytes, the size FileInfo reports below.
    ftp->UploadRestore(upload, "up.bin", 7);
    EXPECT_EQ(ReadFile(server.Root + "/pub/up.bin"), "01234567890123456789789");
    // Each unique upload takes the local file's name with the next free counter, so two calls
    // produce up_000.bin and then up_001.bin and leave up.bin as it was.
    ftp->UploadUnique(upload);
    ftp->UploadUnique(upload);
    EXPECT_EQ(ReadFile(server.Root + "/pub/up_000.bin"), "0123456789");
    EXPECT_EQ(ReadFile(server.Root + "/pub/up_001.bin"), "0123456789");

    TFTPFileProperty info;
    ftp->FileInfo("up.bin", info);
    EXPECT_EQ(info.Size, 23);
    EXPECT_EQ(info.FileType, ftFile);

    ftp->Rename("up.bin", "renamed.bin");
    EXPECT_EQ(ReadFile(server.Root + "/pub/renamed.bin"), "01234567890123456789789");
    ftp->Delete("renamed.bin");
    EXPECT_FALSE(std::filesystem::exists(server.Root + "/pub/renamed.bin"));
    ftp->MakeDir("made");
    EXPECT_TRUE(std::filesystem::is_directory(server.Root + "/pub/made"));
    ftp->RemoveDir("made");
    EXPECT_FALSE(std::filesystem::exists(server.Root + "/pub/made"));

    std::vector<std::string> found;
    // A recursive search from /pub: the pattern "*.txt" is expected to match c.TXT as well, so the
    // match ignores case, and the results come back as full paths in this order.
    ftp->FindFiles("/pub", "*.txt", true, found);
    EXPECT_EQ(found, (std::vector<std::string>{"/pub/sub/b.txt", "/pub/sub/deeper/c.TXT"}));
    // The search walks into sub and deeper, yet the current folder must be /pub again once it
    // returns.
    EXPECT_EQ(ftp->CurrentDir, "/pub");

    ftp->NameList();
    EXPECT_TRUE(ftp->DirectoryList.Contains("data.bin"));
    ftp->PrintWorkDir();
    EXPECT_EQ(ftp->CurrentDir, "/pub");

    // A server error reply: OnCommandFailed, then OnFtpError, which may swallow it.
    std::vector<std::string> failed;
    ftp->OnCommandFailed = [&](TFTPCmdType kind) { failed.push_back(FtpCommandName(kind)); };
    // Without an OnFtpError handler a 550 reply becomes an EProtocolError, and ReplyCode keeps the
    // failing reply.
    EXPECT_THROW(ftp->Download("missing.bin", dir / "missing.bin"), EProtocolError);
    EXPECT_EQ(ftp->ReplyCode, 550u);
    // Setting ignore to true swallows the error, so the failed Delete below returns without
    // throwing while OnCommandFailed still records it, which gives both names in the failed list.
    ftp->OnFtpError = [](bool& ignore, TFTPCmdType) { ignore = true; };
    ftp->Delete("missing.bin");
    EXPECT_EQ(failed, (std::vector<std::string>{"cmdDownload", "cmdDelete"}));
    EXPECT_FALSE(ftp->Busy);

    // The connection is still usable after the failures.
    ftp->ChangeDir("sub");
    EXPECT_EQ(ftp->CurrentDir, "/pub/sub");
    ftp->Disconnect();
    EXPECT_FALSE(ftp->Connected);
    // The done list gets an entry for each finished command, the restored upload included.
    EXPECT_NE(std::find(done.begin(), done.end(), "cmdUpRestore"), done.end());
}

TEST_P(FtpServers, LoginFailsAndAsciiTransfers)
{
    if (!CanRunFtp())
        GTEST_SKIP() << "needs root and vsftpd";
    bool passive = GetParam();
    TTempFolder dir;
    chmod(dir.Path().c_str(), 0755);
    TFtpServer server;
    ASSERT_TRUE(server.Start(dir, "ftp", passive));
    ASSERT_TRUE(WriteFile(server.Root + "/pub/lines.txt", "a\nb\n"));

    auto bad = NewFtp(server.Port, passive);
    bad->UserId = "nobody-here";
    int asked = 0;
    // The callback answers yes to a retry only on its first call: ++asked is 1, so a second login
    // is tried; on the second failure it is 2, retry is false, Connect throws 530, and asked ends
    // at 2.
    bad->OnAuthFailed = [&](bool& retry) { retry = ++asked == 1; };
    try {
        bad->Connect();
        FAIL() << "login should fail";
    } catch (const EProtocolError& e) {
        EXPECT_EQ(e.Code, 530);
    }
    EXPECT_EQ(asked, 2);

    auto empty = NewFtp(server.Port, passive);
    // An empty user name fails on the client side with the protocol name "AuthenticationNeeded"
    // instead of a server reply code.
    empty->UserId = "";
    try {
        empty->Connect();
        FAIL() << "login without a user should fail";
    } catch (const EProtocolError& e) {
        EXPECT_EQ(e.Protocol, "AuthenticationNeeded");
    }

    auto ftp = NewFtp(server.Port, passive);
    ftp->Connect();
    ftp->ChangeDir("/pub");
    ftp->SetType(0);
    ftp->Download("lines.txt", dir / "lines.txt");
    // The same file in ASCII type arrives with CR LF line ends (6 bytes), while binary type gives
    // back the original 4.
    EXPECT_EQ(ReadFile(dir / "lines.txt"), "a\r\nb\r\n"); // ASCII type: the server sends CR LF
    ftp->SetType(1);
    ftp->Download("lines.txt", dir / "lines.txt");
    EXPECT_EQ(ReadFile(dir / "lines.txt"), "a\nb\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpServers, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

// A client asking for active mode against a passive-only server gets a refused PORT, and the same
// connection must still serve a passive listing afterwards.
TEST(FtpServers, WrongModeFailsCleanly)
{
    if (!CanRunFtp())
        GTEST_SKIP() << "needs root and vsftpd";
    TTempFolder dir;
    chmod(dir.Path().c_str(), 0755);
    TFtpServer server;
    ASSERT_TRUE(server.Start(dir, "ftp", true)); // passive only
    auto ftp = NewFtp(server.Port, false);
    ftp->Connect();
    // The refusal is thrown and does not leave Busy set, so the next command can run.
    EXPECT_THROW(ftp->List(), EProtocolError); // PORT refused
    EXPECT_FALSE(ftp->Busy);
    // The mode can be switched on a connected client; the next data connection uses PASV.
    ftp->PassiveMode = true;
    ftp->List();
    EXPECT_TRUE(ftp->DirectoryList.Contains("pub"));
}

// ---- SMTP and POP3 ----

TEST(SmtpServer, MessageArrivesByteIdentical)
{
    if (!CanRunSmtp())
        GTEST_SKIP() << "needs aiosmtpd";
    TTempFolder dir;
    std::filesystem::create_directories(dir / "spool");
    int port = FreeTcpPort();
    TServerProcess server;
    ASSERT_TRUE(server.Start({kPython, kServers + "/smtp_recorder.py", std::to_string(port), dir / "spool"}));
    ASSERT_TRUE(WaitForPort("127.0.0.1", port));

    TTestMail mail;
    TgSMTP smtp;
    smtp.Host = "127.0.0.1";
    smtp.Port = static_cast<uint16_t>(port);
    smtp.Timeout = 10;
    // Fill puts the shared test message into the client's message, using files under dir as its
    // attachments.
    mail.Fill(smtp.Message, dir);
    smtp.Connect();
    smtp.SendMail();
    smtp.Disconnect();

    std::string json = ReadFile(dir / "spool/1.json");
    EXPECT_NE(json.find("\"from\": \"sender@example.com\""), std::string::npos) << json;
    // The envelope recipients are To, Cc and Bcc in this order; the recorder writes them to the
    // JSON file.
    EXPECT_NE(json.find("[\"first@example.com\", \"second@example.com\", \"copy@example.com\", "
                        "\"hidden@example.com\"]"),
              std::string::npos)
        << json;
    std::string raw = ReadFile(dir / "spool/1.eml");
    // The Bcc address appears in the envelope above but nowhere in the recorded message bytes.
    EXPECT_EQ(raw.find("hidden@example.com"), std::string::npos); // Bcc stays out of the message

    std::filesystem::create_directories(dir / "out");
    // The Python reader prints four lines: the decoded subject, the body with its lines joined by
    // "|", then one "name size" line per attachment, which the next checks rely on.
    std::vector<std::string> lines =
        ReadLines(RunOutput({kPython, kServers + "/read_mail.py", dir / "spool/1.eml", dir / "out"}));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], mail.SubjectUtf8);
    EXPECT_EQ(lines[1], "本文です。|.|次の行");
    EXPECT_EQ(lines[2], "one.bin 100000");
    EXPECT_EQ(lines[3], "two.dat 777");
    EXPECT_EQ(ReadFile(dir / "out/one.bin"), mail.One);
    EXPECT_EQ(ReadFile(dir / "out/two.dat"), mail.Two);
}

TEST(SmtpServer, RefusedRecipientFails)
{
    if (!CanRunSmtp())
        GTEST_SKIP() << "needs aiosmtpd";
    TTempFolder dir;
    int port = FreeTcpPort();
    TServerProcess server;
    ASSERT_TRUE(server.Start({kPython, kServers + "/smtp_recorder.py", std::to_string(port), dir.Path()}));
    ASSERT_TRUE(WaitForPort("127.0.0.1", port));
    TgSMTP smtp;
    smtp.Host = "127.0.0.1";
    smtp.Port = static_cast<uint16_t>(port);
    smtp.Connect();
    smtp.Message.SetHeader("From", "a@example.com");
    // The recorder refuses the second recipient with 550, and the whole sending fails, so no
    // message file is written.
    smtp.Message.SetHeader("To", "good@example.com, bad@refused.example");
    try {
        smtp.SendMail();
        FAIL() << "a refused recipient should fail the sending";
    } catch (const EProtocolError& e) {
        EXPECT_EQ(e.Protocol, "SMTP");
        EXPECT_EQ(e.Code, 550);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "1.eml"));
    smtp.Disconnect();

    // A line break in an address never reaches the server as a command of its own.
    TgSMTP again;
    again.Host = "127.0.0.1";
    again.Port = static_cast<uint16_t>(port);
    again.Connect();
    // The CR LF in the From address makes SendMail throw ELocalError before anything is sent for
    // it.
    again.Message.SetHeader("From", "a@example.com\r\nRSET");
    again.Message.SetHeader("To", "b@example.com");
    EXPECT_THROW(again.SendMail(), ELocalError);
}

TEST(Pop3Server, RetrieveAttachmentsTopAndDelete)
{
    if (!CanRunPop3())
        GTEST_SKIP() << "needs root and dovecot";
    TTempFolder dir;
    TPop3Server server;
    ASSERT_TRUE(server.Start(dir));
    TTestMail mail;
    TMailMessage composed;
    mail.Fill(composed, dir);
    // The second message has a line starting with a dot, which must come back unchanged after POP3
    // transfer.
    server.Deliver("1.mail", composed.Compose());
    server.Deliver("2.mail", "From: x@example.com\r\nSubject: second\r\n\r\nline\r\n.dot\r\n");

    TgPOP3 pop;
    pop.Host = "127.0.0.1";
    pop.Port = static_cast<uint16_t>(server.Port);
    pop.UserId = "tester";
    pop.Password = "secret";
    pop.Timeout = 10;
    std::filesystem::create_directories(dir / "attach");
    pop.AttachPath = dir / "attach";
    std::vector<std::string> trace;
    pop.OnStatus = [&](TgSocket&, const std::string& line) { trace.push_back(line); };
    pop.Connect();
    EXPECT_EQ(pop.MailCount, 2);
    // The POP3 password "secret" is masked as six asterisks in the trace.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "cmd>PASS ******"), trace.end());

    pop.RetrieveTop(1);
    // RetrieveTop loads only the headers: the Subject is compared with the UTF-8 text converted to
    // CP932 and then MIME-encoded, and no attachment is saved.
    EXPECT_EQ(pop.Message.Header("Subject"), EncodeMimeHeader(Utf8ToCp932(mail.SubjectUtf8)));
    EXPECT_TRUE(pop.Message.Attachments.empty());

    // A full retrieve saves both attachments under AttachPath byte for byte.
    pop.Retrieve(1);
    EXPECT_EQ(pop.Message.Number, 1);
    ASSERT_EQ(pop.Message.Attachments.size(), 2u);
    EXPECT_EQ(ReadFile(dir / "attach/one.bin"), mail.One);
    EXPECT_EQ(ReadFile(dir / "attach/two.dat"), mail.Two);
    // The body text is held in JIS encoding; converted to Shift JIS it must equal the CP932 form
    // of the original, the line holding a single dot included.
    EXPECT_EQ(JisToSjis(pop.Message.Text), Utf8ToCp932("\r\n本文です。\r\n.\r\n次の行\r\n"));

    pop.Retrieve(2);
    // The dot-stuffed ".dot" line is delivered back as ".dot", with the stuffing removed.
    EXPECT_EQ(pop.Message.Text, "line\r\n.dot\r\n");
    bool deleted = false;
    pop.OnDeleted = [&](TgPOP3&) { deleted = true; };
    pop.DeleteMessage(2);
    EXPECT_TRUE(deleted);
    bool delete_failed = false;
    pop.OnDeleteFailed = [&](TgPOP3&) { delete_failed = true; };
    try {
        // Message 9 does not exist; the error carries code 500, its text starts with the server's
        // "-ERR", and OnDeleteFailed runs before the throw.
        pop.DeleteMessage(9);
        FAIL() << "deleting a missing message should fail";
    } catch (const EProtocolError& e) {
        EXPECT_EQ(e.Code, 500);
        EXPECT_EQ(std::string(e.what()).substr(0, 4), "-ERR");
    }
    EXPECT_TRUE(delete_failed);
    pop.Disconnect();

    // Two messages before and one after: the deletion is only applied by the server when the
    // session ends.
    pop.Connect(); // the deletion took effect at QUIT
    EXPECT_EQ(pop.MailCount, 1);
    pop.Disconnect();

    // A wrong password makes Connect throw.
    pop.Password = "wrong";
    EXPECT_THROW(pop.Connect(), EProtocolError);
}

// ---- Data connections that point elsewhere ----

TEST(FtpPeer, DataConnectionsOnlyWithTheControlPeer)
{
    // Each mode starts its own peer: with PASV the peer names another address for data, and in
    // active mode it connects back from a foreign one; either way only the listing from the
    // control peer may be read.
    for (bool passive : {true, false}) {
        int port = FreeTcpPort();
        TServerProcess peer;
        ASSERT_TRUE(peer.Start({kPython, kServers + "/ftp_peer.py", std::to_string(port),
                                passive ? "pasv-elsewhere" : "port-foreign"}));
        ASSERT_TRUE(WaitForPort("127.0.0.1", port));
        auto ftp = NewFtp(port, passive);
        ftp->Timeout = 5;
        ftp->Connect();
        ftp->List();
        EXPECT_TRUE(ftp->DirectoryList.Contains("good.txt")) << passive;
        EXPECT_FALSE(ftp->DirectoryList.Contains("evil.txt")) << passive;
        // Exactly one entry: good.txt is kept and evil.txt is never taken in.
        EXPECT_EQ(ftp->DirectoryList.Count(), 1) << passive;
    }
}

// Through a proxy the client connects to the proxy and names the target host in USER.
TEST(FtpPeer, ProxyLogin)
{
    int port = FreeTcpPort();
    TServerProcess peer;
    ASSERT_TRUE(peer.Start({kPython, kServers + "/ftp_peer.py", std::to_string(port), "pasv-elsewhere"}));
    ASSERT_TRUE(WaitForPort("127.0.0.1", port));
    // Port 21 and the host name are those of the target; the actual connection goes to the proxy
    // set on the next lines.
    auto ftp = NewFtp(21, true);
    ftp->Host = "ftp.target.example"; // no resolver answers for it here: only the proxy can be reached
    // Spaces around host and port are included on purpose, so the proxy string must be trimmed
    // before it is used.
    ftp->Proxy = " 127.0.0.1 : " + std::to_string(port) + " ";
    std::vector<std::string> trace;
    ftp->OnStatus = [&](TgSocket&, const std::string& line) { trace.push_back(line); };
    ftp->Connect();
    // The USER command carries the user and the target host joined by "@".
    EXPECT_NE(std::find(trace.begin(), trace.end(), "cmd>USER anonymous@ftp.target.example"), trace.end());
    ftp->List();
    EXPECT_TRUE(ftp->DirectoryList.Contains("good.txt"));
}

// ---- A POP3 server that attacks the disk (tests/servers/pop3_peer.py) ----

std::unique_ptr<TgPOP3> NewPop(int port)
{
    // No password is set; the user "u" is enough for the scripted peer.
    auto pop = std::make_unique<TgPOP3>();
    pop->Host = "127.0.0.1";
    pop->Port = static_cast<uint16_t>(port);
    pop->UserId = "u";
    pop->Timeout = 10;
    return pop;
}

// Lists the files below a folder as sorted relative paths; folders are left out, so an empty
// result means no file exists anywhere beneath it.
std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Pop3Peer, AttachmentsNeverReplaceOrEscapeTheirFolder)
{
    TTempFolder dir;
    int port = FreeTcpPort();
    TServerProcess peer;
    ASSERT_TRUE(peer.Start({kPython, kServers + "/pop3_peer.py", std::to_string(port)}));
    ASSERT_TRUE(WaitForPort("127.0.0.1", port));
    std::string home = dir / "home";
    std::filesystem::create_directories(home);
    ASSERT_TRUE(WriteFile(home + "/.bashrc", "mine"));
    ASSERT_TRUE(WriteFile(home + "/a.txt", "mine too"));
    auto pop = NewPop(port);
    pop->AttachPath = home;
    pop->Connect();
    pop->Retrieve(1);
    // Every name the peer sends is reduced to a name inside home: a leading dot is dropped, path
    // parts are removed, and a name that is already taken gets the next free counter (a_000.txt,
    // a_001.txt) instead of replacing the file.
    EXPECT_EQ(pop->Message.Attachments, (std::vector<std::string>{home + "/bashrc", home + "/escape.txt",
                                                                   home + "/up.txt", home + "/a_000.txt",
                                                                   home + "/a_001.txt"}));
    EXPECT_EQ(ReadFile(home + "/.bashrc"), "mine");
    EXPECT_EQ(ReadFile(home + "/a.txt"), "mine too");
    EXPECT_EQ(ReadFile(home + "/a_001.txt"), std::string("\0\1\2", 3));
    // Only home's own files and the five saved attachments exist below dir; nothing was written
    // beside home or above it.
    EXPECT_EQ(FilesUnder(dir.Path()), (std::vector<std::string>{"home/.bashrc", "home/a.txt", "home/a_000.txt",
                                                                "home/a_001.txt", "home/bashrc", "home/escape.txt",
                                                                "home/up.txt"}));
}

// 100000 nameless parts: refused past the caps with nothing left on disk; attachments without a name go when
// the client and its messages go.
TEST(Pop3Peer, PartsAndAttachmentsAreCappedAndTemporaryFilesGo)
{
    TTempFolder dir;
    std::string temp = dir / "tmp";
    std::filesystem::create_directories(temp);
    // Nameless attachments are placed in the temporary folder, so TMPDIR is pointed inside dir to
    // let the test count them.
    setenv("TMPDIR", temp.c_str(), 1);
    int port = FreeTcpPort();
    TServerProcess peer;
    ASSERT_TRUE(peer.Start({kPython, kServers + "/pop3_peer.py", std::to_string(port)}));
    ASSERT_TRUE(WaitForPort("127.0.0.1", port));
    auto pop = NewPop(port);
    pop->AttachPath = dir.Path();
    std::vector<std::string> trace;
    pop->OnStatus = [&](TgSocket&, const std::string& line) { trace.push_back(line); };
    pop->Connect();
    struct TCase {
        int32_t max_attachments;
        int32_t max_parts;
        const char* error;
    } cases[] = {{100, 1000, "too many attachments"}, {1000000, 150, "too many parts"}};
    for (const TCase& c : cases) {
        pop->MaxAttachments = c.max_attachments;
        pop->MaxParts = c.max_parts;
        try {
            pop->Retrieve(2);
            FAIL() << "100000 parts should be refused";
        } catch (const ELocalError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // A refusal is also reported in the status trace as "err>" followed by the same message.
        EXPECT_NE(std::find(trace.begin(), trace.end(), std::string("err>") + c.error), trace.end());
        EXPECT_TRUE(pop->Message.Attachments.empty());
        // A refused message leaves no partly written file anywhere below dir, the temporary folder
        // included.
        EXPECT_TRUE(FilesUnder(dir.Path()).empty()) << FilesUnder(dir.Path()).size();
    }
    pop->MaxAttachments = 200;
    pop->MaxParts = 1000;
    // Message 3 fits inside the raised caps; its 150 attachments all go to the temporary folder.
    pop->Retrieve(3); // the connection still serves after a refused message
    ASSERT_EQ(pop->Message.Attachments.size(), 150u);
    EXPECT_EQ(ReadFile(pop->Message.Attachments[149]), std::string("\0\1\2", 3));
    EXPECT_EQ(FilesUnder(temp).size(), 150u);
    // Destroying the client and its message removes the temporary files of its attachments.
    pop.reset();
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << "the run's temporary files stayed";
    unsetenv("TMPDIR");
}

// ---- Misbehaving peers ----

TEST(MisbehavingPeers, EveryClientFailsInsteadOfHanging)
{
    // Thirteen pairs of peer behaviour and client; each client gets a two-second timeout and must
    // end its Connect with an EgSocket instead of waiting for ever.
    struct TCase {
        const char* mode;
        const char* client;
    } cases[] = {
        {"truncated", "ftp"}, {"truncated", "pop3"}, {"truncated", "smtp"},
        {"endless", "ftp"},   {"endless", "smtp"},   {"longline", "ftp"},
        {"longline", "pop3"}, {"longline", "smtp"},  {"silent", "ftp"},
        {"silent", "pop3"},   {"silent", "smtp"},    {"greet-then-silent", "ftp"},
        {"greet-then-silent", "smtp"},
    };
    for (const TCase& c : cases) {
        int port = FreeTcpPort();
        TServerProcess peer;
        ASSERT_TRUE(peer.Start({kPython, kServers + "/misbehaving_peer.py", std::to_string(port), c.mode}));
        ASSERT_TRUE(WaitForPort("127.0.0.1", port));
        std::unique_ptr<TgSocket> client;
        std::string which = c.client;
        if (which == "ftp")
            client = std::make_unique<TgFTP>();
        else if (which == "pop3")
            client = std::make_unique<TgPOP3>();
        else
            client = std::make_unique<TgSMTP>();
        client->Host = "127.0.0.1";
        client->Port = static_cast<uint16_t>(port);
        client->Timeout = 2;
        // POP3 needs a user name before it gets to a login; FTP and SMTP use their defaults.
        if (auto* pop = dynamic_cast<TgPOP3*>(client.get()))
            pop->UserId = "u";
        EXPECT_THROW(client->Connect(), EgSocket) << c.mode << " " << c.client;
    }
}

} // namespace
