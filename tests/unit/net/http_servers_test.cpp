// The HTTP, HTTPS and TCPSocket script classes through qvs against real servers on loopback: nginx, openssl
// s_server with a CA made here, tinyproxy, and the misbehaving peer of tests/servers. Each script states its
// expected output in "// expect: " annotations, in order; the test compares them with what qvs printed.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "support/server_process.h"

// Declared here so RunProgram can copy the test's own environment into each child it spawns.
extern char** environ;

using namespace qvtest;

namespace {

// Status stays -1 when the pipe or the spawn fails, and when the child ends by a signal, including
// the time-limit kill.
struct TRun {
    int Status = -1;
    std::string Output; // standard output and standard error together
};

// Runs a program to its end (killed after the time limit) with extra environment entries.
TRun RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                int seconds = 90)
{
    // Every early return gives this default, so a failed setup shows as Status -1 with empty
    // Output.
    TRun run;
    int pipes[2];
    // With O_CLOEXEC both original pipe ends close in the child at exec. The only write ends left
    // in the child are the dup2 copies on descriptors 1 and 2, which do not inherit the flag.
    if (pipe2(pipes, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both standard output and standard error go into the one pipe, so Output interleaves them in
    // the order the child wrote them.
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 2);
    std::vector<std::string> environment;
    // An inherited entry is dropped when env overrides its name (the text before the first '='),
    // so each overridden name appears only once, with the new value.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('='))))
            environment.push_back(entry);
    }
    for (const auto& [name, value] : env)
        environment.push_back(name + "=" + value);
    // These pointer arrays point into argv and environment, which must outlive posix_spawn; each
    // array ends with the nullptr that exec expects.
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] must already be a full
    // path (FindProgram or a configured path).
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end here, or read below would never see end of file after the
    // child exits.
    close(pipes[1]);
    // A failed spawn started no process, so there is nothing to wait for; the run is reported as
    // Status -1.
    if (rc != 0) {
        close(pipes[0]);
        return run;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[65536];
    for (;;) {
        // The time left is recomputed each pass. Once it reaches zero the child is killed, a
        // marker is appended, and the waitpid below reaps it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            run.Output += "\n[killed: time limit]";
            break;
        }
        pollfd p{pipes[0], POLLIN, 0};
        // On a timeout or an interrupted poll the loop goes round again, so only the deadline
        // check ends the wait.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        ssize_t n = read(pipes[0], buffer, sizeof buffer);
        // A read of 0 means every write end is closed: the child and anything that inherited its
        // output are done.
        if (n <= 0)
            break;
        run.Output.append(buffer, static_cast<size_t>(n));
    }
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a normal exit gives its code. A child killed at the time limit reports -1 here even
    // though Output already carries the marker.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Splits on '\n' and drops one '\r' at each line end. A last line without a newline is kept, and a
// trailing newline adds no empty line; for example "a\r\n\nb" gives {"a", "", "b"}.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The annotations of a script, in order: "// expect: TEXT" is a line of output, "// expect error: KIND => MSG"
// the report of an uncaught error on that line ("Exception: KIND(L) => MSG").
std::vector<std::string> Expectations(const std::string& script)
{
    std::vector<std::string> expected;
    // Counts script lines from 1, so the number put into an expected error matches the line the
    // interpreter reports.
    int number = 0;
    for (const std::string& line : Lines(ReadFile(script))) {
        ++number;
        size_t at = line.find("// expect: ");
        if (at != std::string::npos) {
            // 11 is the length of "// expect: "; the rest of the line, spaces included, is the
            // expected output line.
            expected.push_back(line.substr(at + 11));
            continue;
        }
        at = line.find("// expect error: ");
        if (at == std::string::npos)
            continue;
        std::string error = line.substr(at + 17);
        size_t arrow = error.find(" => ");
        expected.push_back("Exception: " + error.substr(0, arrow) + "(" + std::to_string(number) + ")" +
                           error.substr(arrow));
    }
    return expected;
}

// Runs the script of tests/unit/net/scripts through qvs and compares its output with its expectations.
void RunScript(const std::string& name, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {})
{
    std::string script = std::string(QV_NET_SCRIPT_DIR) + "/" + name;
    // The script path comes first, then the test's arguments, which the script reads as its own
    // parameters.
    std::vector<std::string> argv = {QV_QVS_PATH, script};
    argv.insert(argv.end(), args.begin(), args.end());
    auto start = std::chrono::steady_clock::now();
    // Expectations are read after the run, from the same script file qvs executed.
    TRun run = RunProgram(argv, env);
    std::vector<std::string> expected = Expectations(script);
    std::vector<std::string> got = Lines(run.Output);
    // Compares the whole list of lines, so missing, extra or reordered lines all fail; the full
    // raw output is printed to help.
    EXPECT_EQ(got, expected) << name << " printed:\n" << run.Output;
    // Even a run with correct output fails if it took 60 seconds or more. That is well under the
    // 90-second kill in RunProgram, so a slow run is caught rather than cut off.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << name;
}

// Deterministic bytes of every value, for the downloads.
std::string Pattern(size_t size)
{
    // A fixed seed means each call with the same size yields the same bytes, and Pattern(n) is a
    // prefix of Pattern(m) for n < m. Each byte is bits 16 to 23 of the running state.
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 16);
    }
    return bytes;
}

// Writes a document root and a config into the test folder, then runs nginx in the foreground as
// one process listening on a free loopback port.
class TNginx {
public:
    bool Start(const TTempFolder& dir)
    {
        // The port is chosen first because it is written into the config, both in listen and in
        // the /to-other redirect.
        m_Port = FreeTcpPort();
        std::string root = dir / "www";
        std::string logs = dir / "logs";
        mkdir(root.c_str(), 0755);
        mkdir(logs.c_str(), 0755);
        WriteFile(root + "/a.txt", "hello world\n");
        WriteFile(root + "/data.bin", Pattern(300000));
        // With ssi on, nginx replaces the echo directive while it sends the body; since ssi_text
        // is never set, the default text is printed.
        WriteFile(root + "/ssi.html", "start <!--# echo var=\"ssi_text\" default=\"chunked\" --> end\n");
        std::ostringstream conf;
        // daemon off and master_process off keep nginx as the single foreground process that was
        // started. The pid file and error log are kept in the test folder.
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << logs << "/nginx.pid;\n"
             << "error_log " << logs << "/error.log;\nevents { worker_connections 64; }\nhttp {\n"
             << "  access_log off;\n  default_type application/octet-stream;\n";
        // Each temporary folder nginx may use is pointed into the logs folder, so nginx needs no
        // write access to its built-in paths.
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf << "  " << temp << "_temp_path " << logs << "/" << temp << ";\n";
        // Each location serves one client check: absolute and relative redirects, a redirect to
        // itself, fixed and header-echoing replies, three Set-Cookie headers (one for a foreign
        // domain), and redirects to another host name or the same one for the same server.
        conf << "  server {\n    listen 127.0.0.1:" << m_Port << ";\n    root " << root << ";\n"
             << "    location = /redirect { return 302 /a.txt; }\n"
             << "    location = /sub/redirect-up { return 301 ../a.txt; }\n"
             << "    location = /loop { return 302 /loop; }\n"
             << "    location = /post { return 200 \"posted\"; }\n"
             << "    location = /echo-post { return 200 \"$content_type $content_length\"; }\n"
             << "    location = /cookie {\n"
             << "      add_header Set-Cookie \"a=1; path=/x\";\n"
             << "      add_header Set-Cookie \"b=2\";\n"
             << "      add_header Set-Cookie \"evil=1; domain=other.example\";\n"
             << "      return 200 \"cookies\";\n    }\n"
             << "    location = /echo-range { return 200 \"range=$http_range cookie=$http_cookie\"; }\n"
             << "    location = /ssi.html { ssi on; }\n"
             << "    location = /auth { return 200 \"auth=$http_authorization\"; }\n"
             << "    location = /creds { return 200 \"auth=$http_authorization cookie=$http_cookie\"; }\n"
             << "    location = /to-other { return 302 http://localhost:" << m_Port << "/creds; }\n"
             << "    location = /to-same { return 302 /creds; }\n"
             << "  }\n}\n";
        WriteFile(dir / "nginx.conf", conf.str());
        std::string nginx = FindProgram("nginx");
        // A missing nginx gives an empty path and fails Start before anything is spawned; -p makes
        // the test folder the prefix for relative paths.
        if (nginx.empty() || !m_Server.Start({nginx, "-c", dir / "nginx.conf", "-p", dir.Path()}))
            return false;
        // Start succeeds only once the port accepts connections, so the script never races the
        // server's startup.
        return WaitForPort("127.0.0.1", m_Port);
    }
    int Port() const { return m_Port; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_Port); }

private:
    int m_Port = 0;
    TServerProcess m_Server;
};

// tests/servers/misbehaving_http.py, over TLS when given a certificate and its key.
class TPeerServer {
public:
    // The certificate and key are passed only when a certificate is given, which switches the peer
    // script to TLS.
    bool Start(const std::string& certificate = "", const std::string& key = "")
    {
        m_Port = FreeTcpPort();
        std::string python = FindProgram("python3");
        std::vector<std::string> argv = {python, std::string(QV_SERVERS_DIR) + "/misbehaving_http.py",
                                         std::to_string(m_Port)};
        if (!certificate.empty())
            argv.insert(argv.end(), {certificate, key});
        // The python3 check comes after argv is built, but nothing is spawned when it is missing.
        if (python.empty() || !m_Server.Start(argv))
            return false;
        return WaitForPort("127.0.0.1", m_Port);
    }
    int Port() const { return m_Port; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_Port); }

private:
    int m_Port = 0;
    TServerProcess m_Server;
};

// Runs openssl with a 60-second limit; a non-zero status records a non-fatal test failure with
// openssl's output and returns false, so callers stop.
bool Openssl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {FindProgram("openssl")};
    argv.insert(argv.end(), args.begin(), args.end());
    TRun run = RunProgram(argv, {}, 60);
    if (run.Status != 0)
        ADD_FAILURE() << "openssl failed:\n" << run.Output;
    return run.Status == 0;
}

// A CA of the test's own, with a server certificate for the names given; and one self-signed certificate.
struct TCertificates {
    bool Make(const TTempFolder& dir)
    {
        // Ca must be set before Issue runs, because Issue signs with it.
        Ca = dir / "ca.pem";
        std::string ca_key = dir / "ca.key";
        // A self-signed CA with an unencrypted key (-nodes), valid for two days.
        if (!Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", Ca, "-days", "2",
                      "-subj", "/CN=Quarvel Test CA"}))
            return false;
        // "good" names both localhost and 127.0.0.1. "wrong" names only a host the tests never
        // connect to, so its chain is trusted but its name never matches.
        if (!Issue(dir, "good", "subjectAltName=DNS:localhost,IP:127.0.0.1", ca_key) ||
            !Issue(dir, "wrong", "subjectAltName=DNS:wrong.example", ca_key))
            return false;
        // Matches the names of "good" but is signed by no CA, so only chain verification can
        // reject it.
        return Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir / "self.key", "-out",
                        dir / "self.pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
                        "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    }
    // Makes a key and a request for the name, then has the CA sign it with the SAN line as
    // extension; -CAcreateserial creates the serial file on first use.
    bool Issue(const TTempFolder& dir, const std::string& name, const std::string& san, const std::string& ca_key)
    {
        WriteFile(dir / (name + ".ext"), san + "\n");
        return Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir / (name + ".key"), "-out",
                        dir / (name + ".csr"), "-subj", "/CN=" + name}) &&
               Openssl({"x509", "-req", "-in", dir / (name + ".csr"), "-CA", Ca, "-CAkey", ca_key,
                        "-CAcreateserial", "-out", dir / (name + ".pem"), "-days", "2", "-extfile",
                        dir / (name + ".ext")});
    }
    std::string Ca;
};

// openssl s_server -WWW: serves the files of the current folder.
class TTlsServer {
public:
    // -WWW serves files relative to the current working directory the server inherits, so the
    // caller must chdir before Start.
    bool Start(const TTempFolder& dir, const std::string& name)
    {
        m_Port = FreeTcpPort();
        if (!m_Server.Start({FindProgram("openssl"), "s_server", "-quiet", "-WWW", "-accept",
                             std::to_string(m_Port), "-cert", dir / (name + ".pem"), "-key", dir / (name + ".key")}))
            return false;
        return WaitForPort("127.0.0.1", m_Port);
    }
    int Port() const { return m_Port; }

private:
    int m_Port = 0;
    TServerProcess m_Server;
};

// Allow limits clients to loopback; -d keeps tinyproxy in the foreground so the started process is
// the proxy itself.
class TTinyproxy {
public:
    bool Start(const TTempFolder& dir)
    {
        m_Port = FreeTcpPort();
        std::ostringstream conf;
        conf << "Port " << m_Port << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
             << "LogLevel Critical\n";
        WriteFile(dir / "tinyproxy.conf", conf.str());
        std::string proxy = FindProgram("tinyproxy");
        if (proxy.empty() || !m_Server.Start({proxy, "-d", "-c", dir / "tinyproxy.conf"}))
            return false;
        return WaitForPort("127.0.0.1", m_Port);
    }
    int Port() const { return m_Port; }

private:
    int m_Port = 0;
    TServerProcess m_Server;
};

} // namespace

TEST(HttpServers, PlainHttpAgainstNginx)
{
    TTempFolder dir;
    TNginx nginx;
    ASSERT_TRUE(nginx.Start(dir));
    // The script gets the base URL and the test folder, and writes whole.bin, part1.bin and
    // part2.bin there.
    RunScript("http_nginx.qvs", {nginx.Base(), dir.Path()});
    std::string data = Pattern(300000);
    // The whole download must equal data.bin byte for byte.
    EXPECT_EQ(ReadFile(dir / "whole.bin"), data);
    // A download resumed from byte 100000 onto the first part gives the whole file.
    EXPECT_EQ(ReadFile(dir / "part1.bin") + ReadFile(dir / "part2.bin"), data);
}

// Sorted names of a folder without "." and ".."; gives an empty list when the folder cannot be
// opened.
std::vector<std::string> FolderNames(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HttpServers, TcpSocketAgainstNginx)
{
    TTempFolder dir;
    TNginx nginx;
    ASSERT_TRUE(nginx.Start(dir));
    int endless_port = FreeTcpPort();
    TServerProcess endless;
    // The peer runs in its longline mode on a port of its own.
    ASSERT_TRUE(endless.Start({FindProgram("python3"), std::string(QV_SERVERS_DIR) + "/misbehaving_peer.py",
                               std::to_string(endless_port), "longline"}));
    ASSERT_TRUE(WaitForPort("127.0.0.1", endless_port));
    // Arguments are the host, nginx's port, a port found free and left with no listener, and the
    // longline peer's port.
    RunScript("tcp_socket.qvs", {"127.0.0.1", std::to_string(nginx.Port()), std::to_string(FreeTcpPort()),
                                 std::to_string(endless_port)});
}

TEST(HttpServers, MisbehavingPeer)
{
    TTempFolder dir;
    TPeerServer peer;
    ASSERT_TRUE(peer.Start());
    // Both files exist beforehand, so the script's downloads must either keep or replace them.
    WriteFile(dir / "cut.bin", "old content");
    WriteFile(dir / "whole.txt", "old");
    RunScript("http_peer.qvs", {peer.Base(), dir.Path()});
    // The cut download left the old file as it was and no temporary file; the whole one replaced its file.
    EXPECT_EQ(ReadFile(dir / "cut.bin"), "old content");
    EXPECT_EQ(ReadFile(dir / "whole.txt"), "hello, chunked world!");
    // Exactly these two names: no temporary or partial file is left beside them.
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"cut.bin", "whole.txt"}));
}

TEST(HttpServers, MisbehavingPeerOverTls)
{
    TTempFolder dir;
    TCertificates certificates;
    ASSERT_TRUE(certificates.Make(dir));
    TPeerServer peer;
    ASSERT_TRUE(peer.Start(dir / "good.pem", dir / "good.key"));
    RunScript("https_peer.qvs", {std::to_string(peer.Port())},
              {{"SSL_CERT_FILE", certificates.Ca}, {"SSL_CERT_DIR", dir / "no-such-folder"}});
}

TEST(HttpServers, HttpsAgainstOpensslServer)
{
    TTempFolder dir;
    TCertificates certificates;
    ASSERT_TRUE(certificates.Make(dir));
    std::string www = dir / "www";
    mkdir(www.c_str(), 0755);
    WriteFile(www + "/a.txt", "secret hello\n");
    WriteFile(www + "/data.bin", Pattern(200000));
    // Changes the working directory of the whole test process. The servers below inherit it, so
    // this must come before they start.
    ASSERT_EQ(chdir(www.c_str()), 0); // s_server -WWW serves the current folder
    // Three servers that differ only in their certificate: trusted and matching, trusted but
    // wrongly named, and self-signed.
    TTlsServer good, wrong, self;
    ASSERT_TRUE(good.Start(dir, "good"));
    ASSERT_TRUE(wrong.Start(dir, "wrong"));
    ASSERT_TRUE(self.Start(dir, "self"));
    TTinyproxy proxy;
    ASSERT_TRUE(proxy.Start(dir));
    RunScript("https.qvs",
              {std::to_string(good.Port()), std::to_string(wrong.Port()), std::to_string(self.Port()),
               std::to_string(proxy.Port()), dir.Path()},
              {{"SSL_CERT_FILE", certificates.Ca}, {"SSL_CERT_DIR", dir / "no-such-folder"}});
    // The script saved data.bin over TLS as secure.bin in the test folder.
    EXPECT_EQ(ReadFile(dir / "secure.bin"), Pattern(200000));
    // Without the test CA the good certificate is not trusted either.
    RunScript("https_untrusted.qvs", {std::to_string(good.Port())},
              {{"SSL_CERT_FILE", dir / "self.pem"}, {"SSL_CERT_DIR", dir / "no-such-folder"}});
}

TEST(HttpServers, ProxyAgainstTinyproxyAndNginx)
{
    TTempFolder dir;
    TNginx nginx;
    ASSERT_TRUE(nginx.Start(dir));
    TTinyproxy proxy;
    ASSERT_TRUE(proxy.Start(dir));
    // The proxy is given as host:port with no scheme.
    RunScript("http_proxy.qvs", {nginx.Base(), "127.0.0.1:" + std::to_string(proxy.Port())});
}
