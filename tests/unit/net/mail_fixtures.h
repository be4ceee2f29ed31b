// mail_fixtures.h - the real servers of the mail and FTP tests, and the message they send around.
//
// vsftpd runs in its anonymous mode, chrooted to a folder made here whose "pub" subfolder belongs to the system's
// ftp user and is writable; no system user is created. An instance allows either only passive or only active
// transfers, so each mode is really the one used. dovecot serves one Maildir for a user of its own password file,
// its mail processes running as "nobody". The SMTP server (tests/servers/smtp_recorder.py) records every message.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "net/client/mail_message.h"
#include "platform/codepage.h"
#include "support/server_process.h"
#include "text/jconvert.h"
#include "text/mime_header.h"

namespace qvtest {

inline const std::string kServers = QV_TEST_SERVERS_DIR;
inline const std::string kPython = "/usr/bin/python3";

inline std::string Bytes(size_t n, unsigned seed)
{
    std::string bytes;
    for (size_t i = 0; i < n; ++i)
        bytes += static_cast<char>((i * 197 + seed * 13 + (i >> 5)) & 0xFF);
    return bytes;
}

inline std::vector<std::string> ReadLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Runs a program to its end and gives its standard output.
inline std::string RunOutput(const std::vector<std::string>& argv)
{
    std::string command;
    for (const std::string& a : argv)
        command += "'" + a + "' ";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// ---- vsftpd ----

class TFtpServer
{
public:
    // passive: the instance allows only PASV; otherwise only PORT.
    bool Start(const TTempFolder& dir, const std::string& name, bool passive)
    {
        std::string root = dir / (name + "-root");
        std::string empty = dir / (name + "-empty");
        std::filesystem::create_directories(root + "/pub/sub/deeper");
        std::filesystem::create_directories(empty);
        chmod(root.c_str(), 0755);
        chmod(empty.c_str(), 0755);
        for (const char* folder : {"/pub", "/pub/sub", "/pub/sub/deeper"})
            if (chown((root + folder).c_str(), FtpUid(), FtpGid()) != 0)
                return false;
        Root = root;
        Port = FreeTcpPort();
        std::string conf = "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(Port) +
                           "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                           "anon_root=" + root + "\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                           "anon_other_write_enable=YES\nanon_umask=022\nno_anon_password=NO\n"
                           "secure_chroot_dir=" + empty + "\nseccomp_sandbox=NO\nconnect_from_port_20=NO\n"
                           "xferlog_enable=NO\nftp_username=ftp\nascii_download_enable=YES\nascii_upload_enable=YES\n" +
                           (passive ? "pasv_enable=YES\nport_enable=NO\n" : "pasv_enable=NO\nport_enable=YES\n");
        WriteFile(dir / (name + ".conf"), conf);
        return m_Process.Start({"/usr/sbin/vsftpd", dir / (name + ".conf")}) && WaitForPort("127.0.0.1", Port);
    }
    // The account anonymous sessions run as: Debian numbers it when vsftpd is installed, so it is looked up.
    static uid_t FtpUid()
    {
        const passwd* account = getpwnam("ftp");
        return account ? account->pw_uid : static_cast<uid_t>(-1);
    }
    static gid_t FtpGid()
    {
        const passwd* account = getpwnam("ftp");
        return account ? account->pw_gid : static_cast<gid_t>(-1);
    }

    std::string Root;
    int Port = 0;

private:
    TServerProcess m_Process;
};

inline bool CanRunFtp() { return getuid() == 0 && !FindProgram("vsftpd").empty(); }

// A message with a Japanese subject and text and two binary attachments, in the engine's encoding.
struct TTestMail {
    std::string SubjectUtf8 = "日本語の件名です";
    std::string TextUtf8 = "本文です。\n.\n次の行";
    std::string One = Bytes(100000, 5);
    std::string Two = Bytes(777, 6);

    void Fill(TMailMessage& m, const TTempFolder& dir) const
    {
        WriteFile(dir / "one.bin", One);
        WriteFile(dir / "two.dat", Two);
        m.SetHeader("From", "Sender <sender@example.com>");
        m.SetHeader("To", "first@example.com, Second <second@example.com>");
        m.SetHeader("Cc", "copy@example.com");
        m.SetHeader("Bcc", "hidden@example.com");
        m.SetHeader("Subject", EncodeMimeHeader(Utf8ToCp932(SubjectUtf8)));
        m.Text = SjisToJis(Utf8ToCp932(TextUtf8));
        m.Attachments = {dir / "one.bin", dir / "two.dat"};
    }
};

inline bool CanRunSmtp()
{
    return access(kPython.c_str(), X_OK) == 0 &&
           system((kPython + " -c 'import aiosmtpd' 2>/dev/null").c_str()) == 0;
}

class TPop3Server
{
public:
    bool Start(const TTempFolder& dir)
    {
        chmod(dir.Path().c_str(), 0755);
        Maildir = dir / "home/tester/Maildir";
        for (const char* sub : {"/new", "/cur", "/tmp"})
            std::filesystem::create_directories(Maildir + sub);
        std::filesystem::create_directories(dir / "dv/run");
        std::filesystem::create_directories(dir / "dv/state");
        WriteFile(dir / "dv/passwd", "tester:{PLAIN}secret\n");
        Port = FreeTcpPort();
        std::string conf = "base_dir = " + dir / "dv/run" + "\nstate_dir = " + dir / "dv/state" +
                           "\nlog_path = " + dir / "dv/dovecot.log" +
                           "\nprotocols = pop3\nlisten = 127.0.0.1\nssl = no\ndisable_plaintext_auth = no\n"
                           "first_valid_uid = 0\ndefault_login_user = dovenull\ndefault_internal_user = dovecot\n"
                           "mail_location = maildir:" + dir / "home/%u/Maildir" +
                           "\npassdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " +
                           dir / "dv/passwd" +
                           "\n}\nuserdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=" +
                           dir / "home/%u" +
                           "\n}\nservice pop3-login {\n  inet_listener pop3 {\n    port = " + std::to_string(Port) +
                           "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n"
                           "service anvil {\n  chroot =\n}\nservice stats {\n  chroot =\n}\n";
        WriteFile(dir / "dv/dovecot.conf", conf);
        return m_Process.Start({"/usr/sbin/dovecot", "-F", "-c", dir / "dv/dovecot.conf"}) &&
               WaitForPort("127.0.0.1", Port);
    }
    void Deliver(const std::string& name, const std::string& text)
    {
        WriteFile(Maildir + "/new/" + name, text);
        system(("chown -R nobody:nogroup '" + Maildir + "/..'").c_str());
    }

    std::string Maildir;
    int Port = 0;

private:
    TServerProcess m_Process;
};

inline bool CanRunPop3() { return getuid() == 0 && !FindProgram("dovecot").empty(); }

} // namespace qvtest
