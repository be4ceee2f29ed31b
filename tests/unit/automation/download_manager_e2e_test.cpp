// download_manager_e2e_test.cpp - lofter and qvs hand addresses to a real aria2, which fetches them from a real
// nginx; everything runs on loopback in a private network namespace.
//
// The clipboard modes also need a display: the test starts its own X server inside the namespace, and xclip puts
// the text on its clipboard.
//
// Each test serves a folder of files with nginx (logging each request's referrer), runs aria2c with RPC on
// loopback and a secret (or lets the adapter start its own), runs the program, and then asks aria2 until every
// download is complete, within a time limit. The files aria2 saved must equal the served ones byte for byte.
#include "automation/servers/aria2_client.h"
#include "support/server_process.h"
#include "../desktop/desktop_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The outcome of RunProgram. Status stays -1 when the pipe or fork fails, and also when the
// program ends by a signal, including the kill at the time limit.
struct TRunResult {
    int Status = -1;
    std::string Output;
};

// Runs a program to its end (killing it after the time limit) with extra environment entries. With a terminal
// line, the program gets a pseudo-terminal as its controlling terminal and that line typed into it.
TRunResult RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const std::string* terminal_line = nullptr)
{
    TRunResult run;
    // Without a terminal, standard output and standard error share this one pipe, so Output
    // interleaves them in the order they were written.
    int out_pipe[2] = {-1, -1};
    int master = -1;
    pid_t pid;
    if (terminal_line) {
        // forkpty makes the child a session leader whose standard streams and controlling terminal
        // are the pseudo-terminal. The parent reads from and writes to the master side.
        pid = forkpty(&master, nullptr, nullptr, nullptr);
    } else {
        if (pipe(out_pipe) != 0)
            return run;
        pid = fork();
    }
    if (pid < 0)
        return run;
    if (pid == 0) {
        if (!terminal_line) {
            dup2(out_pipe[1], 1);
            dup2(out_pipe[1], 2);
            close(out_pipe[0]);
            close(out_pipe[1]);
            // Standard input comes from /dev/null, so a program that reads it meets end of file
            // instead of the test's input.
            int null_in = open("/dev/null", O_RDONLY);
            dup2(null_in, 0);
        }
        // The entries are set only in the child after fork. They are added on top of the inherited
        // environment and leave the test's own environment untouched.
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path. Status 127 reports that exec
        // failed.
        execv(args[0], args.data());
        _exit(127);
    }
    int fd = terminal_line ? master : out_pipe[0];
    // The parent closes its write end. Otherwise read would never see end of file after the child
    // exits.
    if (!terminal_line)
        close(out_pipe[1]);
    bool typed = false;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // A 100 ms poll lets the loop check for exit and for the deadline while the program prints
        // nothing.
        int n = poll(&p, 1, 100);
        if (n > 0) {
            char buffer[4096];
            ssize_t got = read(fd, buffer, sizeof buffer);
            // 0 means end of file. A pseudo-terminal master reports an error once the child's side
            // is closed, and both cases leave the loop.
            if (got <= 0)
                break;
            run.Output.append(buffer, static_cast<size_t>(got));
            // The first ':' in the output is taken as the prompt. The line is typed only once,
            // with a newline, so the terminal passes it on as a complete input line.
            if (terminal_line && !typed && run.Output.find(':') != std::string::npos) {
                std::string line = *terminal_line + "\n";
                typed = write(master, line.data(), line.size()) == static_cast<ssize_t>(line.size());
            }
        }
        int status;
        // Exit is checked after every poll. Status is the exit code only when the child called
        // exit.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            close(fd);
            return run;
        }
        // After the 60 s limit the child is killed. The blocking waitpid below then reaps it, and
        // Status stays -1 because a signal ended it.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    int status;
    waitpid(pid, &status, 0);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(fd);
    return run;
}

// The command lines (as ps shows them, arguments joined by spaces) of every process that holds both `text` and
// `place` in its own: the place (a test's own folder) leaves out the processes of other tests.
std::vector<std::string> CommandLinesHolding(const std::string& text, const std::string& place)
{
    std::vector<std::string> found;
    std::error_code ec;
    // Entries in /proc that are not processes, or processes that end during the scan, give an
    // empty cmdline. An empty cmdline cannot hold a non-empty text. The error_code overload makes
    // an unreadable /proc give no entries.
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // cmdline separates arguments with NUL bytes, so "aria2c\0--dir=/x\0" becomes "aria2c
        // --dir=/x ".
        std::replace(line.begin(), line.end(), '\0', ' ');
        // With an empty place, text alone decides, which is how the test looks for the secret in
        // every process.
        if (line.find(text) != std::string::npos && line.find(place) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

std::string RandomBytes(size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, and each file gets its own seed, so files
    // that were swapped would not compare equal.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

class DownloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, and the test body does not run.
        if (qvtest::FindProgram("nginx").empty() || qvtest::FindProgram("aria2c").empty())
            GTEST_SKIP() << "nginx or aria2c is not installed (scripts/setup.sh)";
        www = tmp / "www";
        down = tmp / "down";
        config = tmp / "config";
        // Creating dir/sub creates dir as well, so every folder of the served files exists.
        fs::create_directories(www + "/dir/sub");
        fs::create_directories(down);
        fs::create_directories(tmp / "nginx");
        // A 300000-byte binary, a text with CR LF, a small zip-named file and a name with a space.
        // The space is requested as %20.
        files = {{"dir/a.bin", RandomBytes(300000, 1)},
                 {"dir/sub/b.txt", "plain text\r\n"},
                 {"c.zip", RandomBytes(4096, 2)},
                 {"dir/d e.bin", RandomBytes(1000, 3)}};
        for (const auto& [name, bytes] : files)
            ASSERT_TRUE(qvtest::WriteFile(www + "/" + name, bytes));
        // nginx runs for every test. aria2 starts only when a test calls StartAria2, because some
        // tests rely on the adapter's own aria2.
        StartNginx();
    }
    void TearDown() override
    {
        // Each aria2 the adapter started is ended over RPC with aria2.forceShutdown. The result is
        // ignored because the process may already be gone.
        for (const TAria2Endpoint& endpoint : started) {
            TJson ignored;
            std::string error;
            TAria2Client(endpoint, 3000).Call("aria2.forceShutdown", TJson::Array(), ignored, error);
        }
    }

    void StartNginx()
    {
        http_port = qvtest::FreeTcpPort();
        std::string prefix = tmp / "nginx";
        std::string conf = "daemon off; master_process off; worker_processes 1;\n"
                           "pid " + prefix + "/nginx.pid; error_log " + prefix + "/error.log;\n"
                           "events { worker_connections 64; }\n"
                           "http {\n"
                           "  log_format referrers '$request_uri|$http_referer';\n"
                           "  access_log " + prefix + "/access.log referrers;\n"
                           "  client_body_temp_path " + prefix + "/body; proxy_temp_path " + prefix + "/proxy;\n"
                           "  fastcgi_temp_path " + prefix + "/fcgi; uwsgi_temp_path " + prefix + "/uwsgi;\n"
                           "  scgi_temp_path " + prefix + "/scgi;\n"
                           "  server { listen 127.0.0.1:" + std::to_string(http_port) + "; root " + www + "; }\n"
                           "}\n";
        ASSERT_TRUE(qvtest::WriteFile(prefix + "/nginx.conf", conf));
        // -p sets the prefix folder, and -e sends even start-up errors to the test's log instead
        // of a system path.
        ASSERT_TRUE(nginx.Start({qvtest::FindProgram("nginx"), "-c", prefix + "/nginx.conf", "-p", prefix, "-e",
                                 prefix + "/error.log"}));
        // Tests fetch from nginx only after it accepts connections.
        ASSERT_TRUE(qvtest::WaitForPort("127.0.0.1", http_port));
    }

    // An aria2 of the test's own, and the settings file that names it.
    void StartAria2(const std::string& secret = "test-secret")
    {
        endpoint.Port = static_cast<uint16_t>(qvtest::FreeTcpPort());
        endpoint.Secret = secret;
        // RPC listens only on loopback, needs the secret, and saves files into down, where
        // ExpectSaved reads them.
        ASSERT_TRUE(aria2.Start({qvtest::FindProgram("aria2c"), "--enable-rpc=true", "--rpc-listen-all=false",
                                 "--rpc-listen-port=" + std::to_string(endpoint.Port), "--rpc-secret=" + secret,
                                 "--dir=" + down, "--quiet=true"}));
        ASSERT_TRUE(qvtest::WaitForPort("127.0.0.1", endpoint.Port));
        // The settings file names this aria2, so lofter and qvs find it through XDG_CONFIG_HOME.
        WriteSettings(endpoint);
    }
    void WriteSettings(const TAria2Endpoint& e)
    {
        std::string error;
        ASSERT_TRUE(WriteAria2Settings(SettingsPath(), e, error)) << error;
    }
    // This matches the XDG_CONFIG_HOME given by Environment(), so the test and the programs use
    // the same file.
    std::string SettingsPath() const { return config + "/quarvel/aria2.conf"; }

    std::map<std::string, std::string> Environment() const
    {
        // The home folder lies in the test folder but is not created here. The clipboard test
        // creates it when it needs it.
        return {{"XDG_CONFIG_HOME", config}, {"HOME", tmp / "home"}, {"XDG_DOWNLOAD_DIR", down}};
    }
    std::string Url(const std::string& name) const
    {
        return "http://127.0.0.1:" + std::to_string(http_port) + "/" + name;
    }
    TRunResult Lofter(std::vector<std::string> args, const std::string* comment = nullptr,
                      const std::map<std::string, std::string>& env = {})
    {
        // The program path goes in front. The caller's env entries override the fixture's, and
        // comment becomes the line typed at the prompt.
        args.insert(args.begin(), QV_LOFTER_PATH);
        auto all = Environment();
        for (const auto& [name, value] : env)
            all[name] = value;
        return RunProgram(args, all, comment);
    }
    TRunResult Qvs(const std::string& script, std::map<std::string, std::string> env = {})
    {
        // Every call rewrites the same script file, replacing the previous script.
        std::string path = tmp / "script.qvs";
        qvtest::WriteFile(path, script);
        auto all = Environment();
        for (auto& [name, value] : env)
            all[name] = value;
        return RunProgram({QV_QVS_PATH, path}, all);
    }

    // Asks aria2 until `count` downloads have ended; gives them ("status" and "files" as aria2 reports them).
    std::vector<TJson> WaitForDownloads(const TAria2Endpoint& e, size_t count)
    {
        TAria2Client client(e);
        auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            TJson params = TJson::Array();
            // Offset 0 and count 100 ask for up to 100 downloads that have ended, whether complete
            // or failed. Active downloads are not included.
            params.Add(TJson::Number(0)).Add(TJson::Number(100));
            TJson stopped;
            std::string error;
            // A failed call, such as one made before aria2 answers, is simply retried until the
            // deadline.
            if (client.Call("aria2.tellStopped", params, stopped, error) && stopped.Items().size() >= count)
                return stopped.Items();
            if (std::chrono::steady_clock::now() > deadline) {
                // After 30 s the failure is recorded, but what aria2 reported is still returned,
                // so ExpectSaved can name each missing file.
                ADD_FAILURE() << "aria2 did not finish " << count << " downloads: " << error;
                return stopped.Items();
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    // Every download complete, and each of the named files saved byte for byte.
    void ExpectSaved(const std::vector<TJson>& downloads, const std::vector<std::string>& names)
    {
        for (const TJson& d : downloads) {
            const TJson* status = d.Find("status");
            EXPECT_TRUE(status && status->Text() == "complete") << d.Write();
        }
        for (const std::string& name : names) {
            // aria2 saves each file under its base name directly in down. For example,
            // "dir/sub/b.txt" is read from down/b.txt.
            std::string saved = qvtest::ReadFile(down + "/" + fs::path(name).filename().string());
            EXPECT_TRUE(saved == files[name]) << name << " differs (" << saved.size() << " bytes saved)";
        }
    }
    std::string AccessLog() { return qvtest::ReadFile(tmp / "nginx/access.log"); }

    // tmp is declared before the servers, so it is destroyed after them: nginx and aria2 stop
    // before their folders are removed.
    qvtest::TTempFolder tmp;
    std::string www, down, config;
    std::map<std::string, std::string> files;
    int http_port = 0;
    qvtest::TServerProcess nginx;
    qvtest::TServerProcess aria2;
    TAria2Endpoint endpoint;
    std::vector<TAria2Endpoint> started; // aria2s the adapter started, shut down at the end
};

TEST_F(DownloadManagerTest, ModeOneDownloadsTheAddress)
{
    StartAria2();
    // The first address is the page and the second is the file, so exactly one download is
    // expected.
    TRunResult run = Lofter({"1", Url("index.html"), Url("dir/a.bin")});
    EXPECT_EQ(run.Status, 0) << run.Output;
    ExpectSaved(WaitForDownloads(endpoint, 1), {"dir/a.bin"});
}

TEST_F(DownloadManagerTest, ModeTwoDownloadsEveryLinkOfTheSavedPage)
{
    StartAria2();
    std::string page = Url("dir/page.html");
    std::string saved = tmp / "saved page.html";
    qvtest::WriteFile(saved, "<html><body><a href=\"a.bin\">a</a> <a href='sub/b.txt'>b</a>\r\n"
                             "<a href=\"" + Url("c.zip") + "\">c</a><img src=\"ignored.png\"></body></html>");
    // The shell split the path with a space in two arguments; the launcher joins them again.
    TRunResult run = Lofter({"2", page, tmp / "saved", "page.html"});
    EXPECT_EQ(run.Status, 0) << run.Output;
    // Only the three anchors count. Relative hrefs resolve against the page, so "a.bin" becomes
    // /dir/a.bin, and the img source is not among the expected files.
    ExpectSaved(WaitForDownloads(endpoint, 3), {"dir/a.bin", "dir/sub/b.txt", "c.zip"});
    std::string log = AccessLog();
    // Each file must have been requested with the page address as its referrer.
    for (const char* uri : {"/dir/a.bin|", "/dir/sub/b.txt|", "/c.zip|"})
        EXPECT_NE(log.find(std::string(uri) + page), std::string::npos) << uri << " in\n" << log;
}

TEST_F(DownloadManagerTest, CommentModesKeepTheComment)
{
    StartAria2();
    std::string comment = "for the weekend";
    // The comment is typed through the pseudo-terminal when lofter prompts.
    TRunResult seven = Lofter({"7", Url("index.html"), Url("c.zip")}, &comment);
    EXPECT_EQ(seven.Status, 0) << seven.Output;
    std::vector<TJson> first = WaitForDownloads(endpoint, 1);
    ExpectSaved(first, {"c.zip"});
    std::string other = "second one";
    TRunResult eight = Lofter({"8", Url("dir/page.html"), Url("dir/d e.bin")}, &other);
    EXPECT_EQ(eight.Status, 0) << eight.Output;
    // tellStopped also lists the first download, so the second wait expects 2.
    std::vector<TJson> both = WaitForDownloads(endpoint, 2);
    ExpectSaved(both, {"c.zip", "dir/d e.bin"});
    // The comments stay with their downloads.
    std::set<std::string> comments;
    for (const TJson& d : both) {
        TJson params = TJson::Array();
        // The gid from tellStopped identifies the download whose options are read.
        params.Add(*d.Find("gid"));
        TJson options;
        std::string error;
        ASSERT_TRUE(TAria2Client(endpoint).Call("aria2.getOption", params, options, error)) << error;
        // The comment is read back from the metalink-language option. A download without that
        // option counts as an empty comment.
        const TJson* kept = options.Find("metalink-language");
        comments.insert(kept ? kept->Text() : std::string());
    }
    EXPECT_EQ(comments, (std::set<std::string>{comment, other}));
    // The name with a space is requested as %20, with the page as referrer.
    EXPECT_NE(AccessLog().find("/dir/d%20e.bin|" + Url("dir/page.html")), std::string::npos) << AccessLog();
}

TEST_F(DownloadManagerTest, TheAdapterStartsItsOwnAria2)
{
    // While lofter starts aria2, ps never shows a secret on a command line.
    std::atomic<bool> done{false};
    TRunResult run;
    std::thread launch([&] {
        run = Lofter({"1", Url("index.html"), Url("dir/sub/b.txt")});
        done = true;
    });
    std::set<std::string> shown;
    // /proc is scanned as fast as possible while lofter runs on the other thread. tmp.Path()
    // limits the scan to processes of this test.
    while (!done)
        for (const std::string& line : CommandLinesHolding("secret", tmp.Path()))
            shown.insert(line);
    launch.join();
    EXPECT_EQ(shown, std::set<std::string>{});
    EXPECT_EQ(run.Status, 0) << run.Output;
    TAria2Endpoint own;
    ASSERT_TRUE(ReadAria2Settings(SettingsPath(), own));
    // Recorded so that TearDown shuts this aria2 down even if a later assertion fails.
    started.push_back(own);
    EXPECT_TRUE(own.Managed);
    // The generated secret has 32 characters.
    EXPECT_EQ(own.Secret.size(), 32u);
    // The aria2 it left running has the secret from its configuration file, which only the user can read.
    EXPECT_EQ(CommandLinesHolding(own.Secret, ""), std::vector<std::string>{});
    // The running aria2 shows the path of its configuration file instead of the secret.
    EXPECT_FALSE(CommandLinesHolding("aria2c.conf", tmp.Path()).empty());
    for (const std::string& path : {SettingsPath(), config + "/quarvel/aria2c.conf"}) {
        struct stat info{};
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        // No permission bits for group or others.
        EXPECT_EQ(info.st_mode & 077, 0u) << path; // the secret is the user's alone
    }
    ExpectSaved(WaitForDownloads(own, 1), {"dir/sub/b.txt"});
    // The next launch finds the same aria2.
    run = Lofter({"4", Url("index.html"), Url("c.zip")});
    EXPECT_EQ(run.Status, 0) << run.Output;
    ExpectSaved(WaitForDownloads(own, 2), {"dir/sub/b.txt", "c.zip"});
    TAria2Endpoint again;
    ASSERT_TRUE(ReadAria2Settings(SettingsPath(), again));
    EXPECT_EQ(again.Port, own.Port);
    // When the aria2 it started has ended, the adapter starts another one.
    TJson ignored;
    std::string error;
    ASSERT_TRUE(TAria2Client(own).Call("aria2.forceShutdown", TJson::Array(), ignored, error)) << error;
    // Cleared because this aria2 is already shut down, so TearDown does not call it.
    started.clear();
    // The port is polled until it stops accepting: at most 100 rounds of a 10 ms try and a 50 ms
    // sleep, about 6 s.
    for (int i = 0; i < 100 && qvtest::WaitForPort("127.0.0.1", own.Port, 10ms); ++i)
        std::this_thread::sleep_for(50ms);
    run = Lofter({"9", Url("index.html"), Url("dir/a.bin")});
    EXPECT_EQ(run.Status, 0) << run.Output;
    TAria2Endpoint next;
    ASSERT_TRUE(ReadAria2Settings(SettingsPath(), next));
    started.push_back(next);
    EXPECT_TRUE(next.Managed);
    // The new aria2 has a new secret, so the settings were rewritten.
    EXPECT_NE(next.Secret, own.Secret);
    ExpectSaved(WaitForDownloads(next, 1), {"dir/a.bin"});
}

TEST_F(DownloadManagerTest, ClipboardModesDownloadTheCopiedAddresses)
{
    TXvfb x;
    // An empty display name means no X server is available, and the test is skipped.
    if (x.Display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    StartAria2();
    struct Case {
        const char* mode;
        std::string clipboard;  // UTF-8, as another program copied it
        std::vector<std::string> names;
    };
    const Case cases[] = {
        // One address and no line break: handed over alone.
        {"3", Url("c.zip"), {"c.zip"}},
        // Words around the addresses, one with its first letter lost, full-width spaces and CR LF line ends.
        {"13", "see " + Url("dir/a.bin") + "\u3000and\r\n" + Url("dir/sub/b.txt").substr(1) + " done\r\n",
         {"dir/a.bin", "dir/sub/b.txt"}},
    };
    // lofter shows its window there too.
    fs::create_directories(tmp / "home");
    // XDG_RUNTIME_DIR points at the home folder created above. Each "NAME=value" entry from
    // WindowProgramSanitizerEnv is split at its first '=' and added.
    std::map<std::string, std::string> display_env = {{"DISPLAY", x.Display()}, {"XDG_RUNTIME_DIR", tmp / "home"}};
    for (const std::string& entry : WindowProgramSanitizerEnv(tmp / "home")) {
        size_t equals = entry.find('=');
        display_env[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    size_t expected = 0;
    std::vector<std::string> saved;
    for (const Case& c : cases) {
        ASSERT_TRUE(PutOnClipboard(x.DisplayEnv(), c.clipboard)) << c.mode;
        TRunResult run = Lofter({c.mode, Url("index.html")}, nullptr, display_env);
        EXPECT_EQ(run.Status, 0) << c.mode << ":\n" << run.Output;
        // Output without "lofter: " means lofter reported no failed hand-over.
        EXPECT_EQ(run.Output.find("lofter: "), std::string::npos) << c.mode << ":\n" << run.Output;
        // The downloads build up in one aria2, so the expected count goes from 1 after mode 3 to 3
        // after mode 13, and saved grows in the same way.
        expected += c.names.size();
        saved.insert(saved.end(), c.names.begin(), c.names.end());
        std::vector<TJson> downloads = WaitForDownloads(endpoint, expected);
        EXPECT_EQ(downloads.size(), expected) << c.mode;
        ExpectSaved(downloads, saved);
    }
}

TEST_F(DownloadManagerTest, IriaTakesTheFirstLineAsTheReferrer)
{
    StartAria2();
    std::string page = Url("dir/page.html");
    std::string saved = tmp / "saved.html";
    qvtest::WriteFile(saved, "<a href=\"sub/b.txt\">b</a><a href=\"../c.zip\">c</a>");
    // The page address comes first and the saved page second. "../c.zip" resolves from
    // /dir/page.html to /c.zip.
    TRunResult run = Lofter({"1002", page, saved});
    EXPECT_EQ(run.Status, 0) << run.Output;
    std::vector<TJson> downloads = WaitForDownloads(endpoint, 2);
    EXPECT_EQ(downloads.size(), 2u); // the page itself is not fetched
    ExpectSaved(downloads, {"dir/sub/b.txt", "c.zip"});
    std::string log = AccessLog();
    EXPECT_NE(log.find("/dir/sub/b.txt|" + page), std::string::npos) << log;
    EXPECT_NE(log.find("/c.zip|" + page), std::string::npos) << log;
    // Putting "\n" in front lets the search match the start of any log line, the first one
    // included.
    EXPECT_EQ(("\n" + log).find("\n/dir/page.html|"), std::string::npos) << log; // never requested itself
}

TEST_F(DownloadManagerTest, FailuresAreScriptErrorsAndNothingIsHandedOver)
{
    // println runs only when download succeeds, so "handed over" in the output would show that a
    // hand-over happened.
    const std::string script = "irvine = new ActiveXObject('Irvine.Api');\n"
                               "irvine.download('" + Url("c.zip") + "', 0);\n"
                               "println('handed over');\n";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::map<std::string, std::string> env;
        const char* expected;
    };
    TAria2Endpoint gone;
    gone.Port = static_cast<uint16_t>(qvtest::FreeTcpPort());
    gone.Secret = "x";
    // The cases run in order and share state. The first starts aria2 with the secret "right" but
    // writes settings naming "wrong". The second names a port where nothing listens. The third
    // removes the settings and empties PATH, so no aria2c can be started.
    const Case cases[] = {
        {"refused secret", [&] { StartAria2("right"); WriteSettings(TAria2Endpoint{"127.0.0.1", endpoint.Port, "wrong", false}); },
         {}, "Unauthorized"},
        {"aria2 gone", [&] { WriteSettings(gone); }, {}, "does not answer"},
        {"no aria2c", [&] { fs::remove(SettingsPath()); }, {{"PATH", "/nonexistent"}},
         "install the Debian package \"aria2\""},
    };
    for (const Case& c : cases) {
        c.arrange();
        TRunResult run = Qvs(script, c.env);
        EXPECT_NE(run.Output.find("EActiveXError"), std::string::npos) << c.what << ":\n" << run.Output;
        EXPECT_NE(run.Output.find("DISPATCH_PROPERTYGET error: download"), std::string::npos) << c.what;
        EXPECT_NE(run.Output.find(c.expected), std::string::npos) << c.what << ":\n" << run.Output;
        EXPECT_EQ(run.Output.find("handed over"), std::string::npos) << c.what;
    }
    // The access log stays empty across all three cases.
    EXPECT_EQ(AccessLog(), ""); // no request reached the server
}

// lofter shows no error window, but a hand-over that failed is one line on its standard error; the exit status
// is 1, a failed run.
TEST_F(DownloadManagerTest, LofterReportsAFailedHandOverInOneLine)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::map<std::string, std::string> env;
        const char* expected;
    };
    const Case cases[] = {
        {"refused secret", [&] { StartAria2("right"); WriteSettings(TAria2Endpoint{"127.0.0.1", endpoint.Port, "wrong", false}); },
         {}, "Unauthorized"},
        {"no aria2c", [&] { fs::remove(SettingsPath()); }, {{"PATH", "/nonexistent"}},
         "install the Debian package \"aria2\""},
    };
    for (const Case& c : cases) {
        c.arrange();
        TRunResult run = Lofter({"1", Url("index.html"), Url("c.zip")}, nullptr, c.env);
        EXPECT_EQ(run.Status, 1) << c.what; // a failed hand-over is a failed run
        const std::string start = "lofter: Exception: EActiveXError(1) => DISPATCH_PROPERTYGET error: download (";
        // rfind at position 0 is a starts-with check, so the output must begin with this exact
        // text.
        EXPECT_EQ(run.Output.rfind(start, 0), 0u) << c.what << ":\n" << run.Output;
        EXPECT_NE(run.Output.find(c.expected), std::string::npos) << c.what << ":\n" << run.Output;
        // Exactly one newline means the whole report is a single line.
        EXPECT_EQ(std::count(run.Output.begin(), run.Output.end(), '\n'), 1) << c.what << ":\n" << run.Output;
    }
    EXPECT_EQ(AccessLog(), "");
}

TEST_F(DownloadManagerTest, WrongArgumentCountAndUnknownMembers)
{
    StartAria2();
    struct Case {
        std::string call;
        std::string report;
    };
    // A wrong argument count or an unknown member gives EActiveXError(2). ExpandUrls turns
    // "x[1-2]" into x1 and x2, each followed by CR LF.
    const Case cases[] = {
        {"irvine.download();", "EActiveXError(2) => DISPATCH_PROPERTYGET error: download"},
        {"irvine.AddUrlAndReferer('x');", "EActiveXError(2) => DISPATCH_PROPERTYGET error: AddUrlAndReferer"},
        {"irvine.download('a', 0, 1);", "EActiveXError(2) => DISPATCH_PROPERTYGET error: download"},
        {"irvine.NoSuchMethod(1);", "EActiveXError(2) => NoSuchMethod"},
        {"irvine.AddIRI('Comment=no address');", "DISPATCH_PROPERTYGET error: AddIRI (the item names no Url)"},
        {"irvine.download(' ', 0);", "DISPATCH_PROPERTYGET error: download (no address to download)"},
        {"println(irvine.ExpandUrls('" + Url("x[1-2]") + "'));", Url("x1") + "\r\n" + Url("x2") + "\r\n"},
    };
    for (const Case& c : cases) {
        TRunResult run = Qvs("irvine = new ActiveXObject('Irvine.Api');\n" + c.call + "\n");
        EXPECT_NE(run.Output.find(c.report), std::string::npos) << c.call << ":\n" << run.Output;
    }
    TJson none = TJson::Array();
    none.Add(TJson::Number(0)).Add(TJson::Number(10));
    TJson stopped;
    std::string error;
    // After all the cases, no download has ended in aria2, so the list is empty.
    ASSERT_TRUE(TAria2Client(endpoint).Call("aria2.tellStopped", none, stopped, error)) << error;
    EXPECT_TRUE(stopped.Items().empty()) << stopped.Write();
}

} // namespace
