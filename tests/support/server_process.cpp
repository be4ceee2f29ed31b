/*
 * Test helpers for running real servers. They find a free loopback port by binding port 0, poll
 * TCP connects until one succeeds or a deadline passes, look up executables, start a child with
 * its standard streams redirected, give a temporary folder that removes itself, and read or write
 * whole files. TServerProcess keeps nothing but the child's pid. Start calls Stop first, Running
 * reaps a child that has already exited, and Stop signals the child's whole process group and
 * always reaps before forgetting the pid. A pid of -1 means there is no child, and both Running
 * and Stop treat it as nothing to do.
 */
#include "support/server_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process's own environment block, which Start copies so the child inherits the test's
// variables.
extern char** environ;

namespace qvtest {

int FreeTcpPort()
{
    // Port 0 lets the kernel choose an unused port, and getsockname then reads which one it chose.
    // The socket is closed before returning, so the port is only known to be free at that moment.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    int port = -1;
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    // Gives -1 when socket, bind or getsockname fails.
    close(fd);
    return port;
}

bool WaitForPort(const std::string& host, int port, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool v6 = host.find(':') != std::string::npos;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt uses a new socket, because the state of a socket after a failed connect is
        // unspecified by POSIX.
        int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        int rc;
        if (v6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET6, host.c_str(), &a.sin6_addr);
            rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, host.c_str(), &a.sin_addr);
            rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        // The connection is closed at once; a success only shows that something accepts on the
        // port.
        close(fd);
        if (rc == 0) return true;
        // Attempts are 20 ms apart, so the default 10 s time-out allows about 500 tries.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string FindProgram(const std::string& name)
{
    // An unset PATH counts as empty. The system folders are appended after it, so a program on
    // PATH wins. For example, PATH "/opt/bin" is searched before /usr/sbin.
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        // Empty entries, from "::" or a leading colon, are skipped rather than meaning the current
        // folder.
        if (dir.empty()) continue;
        std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return "";
}

TServerProcess::~TServerProcess() { Stop(); }

bool TServerProcess::Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& LogPath)
{
    // A second Start on the same object ends the earlier child first, so one object never tracks
    // two pids.
    Stop();
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Only the first '=' splits an entry, so "A=b=c" gives A the value "b=c". Entries without
        // '=' are dropped.
        if (eq) all[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    // Caller entries replace inherited ones of the same name.
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : all) envText.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    // envp and args point into envText and argCopy, which stay alive until posix_spawn has
    // returned.
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const char* out = LogPath.empty() ? "/dev/null" : LogPath.c_str();
    // The child reads /dev/null instead of the test's input. File descriptor 1 is opened in append
    // mode and created with mode 0644 when missing.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Standard error duplicates standard output, so both streams land in the same log in write
    // order.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Process group 0 makes the child lead a new group whose id equals its pid, which lets Stop
    // signal -m_Pid.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    // argv[0] is used as a path with no PATH search. posix_spawn returns an error number instead
    // of setting errno.
    int rc = posix_spawn(&pid, args[0], &fa, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // On failure m_Pid stays -1, because the Stop above already reset it.
    if (rc != 0) return false;
    m_Pid = pid;
    return true;
}

bool TServerProcess::Running()
{
    if (m_Pid <= 0) return false;
    int status = 0;
    // WNOHANG gives 0 while the child still runs. Only a return equal to the pid means the child
    // was reaped; any other result counts as still running.
    pid_t r = waitpid(m_Pid, &status, WNOHANG);
    if (r == m_Pid) {
        m_Pid = -1;
        return false;
    }
    return true;
}

void TServerProcess::Stop()
{
    if (m_Pid <= 0) return;
    // The child leads its own process group: a server's workers go with it.
    kill(-m_Pid, SIGTERM);
    kill(m_Pid, SIGTERM);
    // 300 rounds of 10 ms give the group about 3 s to end on SIGTERM before SIGKILL.
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
            // The leader has exited; SIGKILL to the group ends any workers that outlived SIGTERM.
            kill(-m_Pid, SIGKILL);
            m_Pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-m_Pid, SIGKILL);
    kill(m_Pid, SIGKILL);
    int status = 0;
    // A blocking wait after SIGKILL reaps the child, so no zombie stays behind.
    waitpid(m_Pid, &status, 0);
    m_Pid = -1;
}

TTempFolder::TTempFolder()
{
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp fills in the six X characters and creates the
    // folder with mode 0700. On failure m_Path stays empty, Path() gives "", and the destructor
    // removes nothing.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/qvtest-XXXXXX";
    if (mkdtemp(templ.data())) m_Path = templ;
}

TTempFolder::~TTempFolder()
{
    if (m_Path.empty()) return;
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(m_Path, ec);
}

bool WriteFile(const std::string& Path, const std::string& Bytes)
{
    std::ofstream f(Path, std::ios::binary | std::ios::trunc);
    f.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    // The stream's failbit sticks, so a failed open or write makes flush report false.
    return static_cast<bool>(f.flush());
}

std::string ReadFile(const std::string& Path)
{
    std::ifstream f(Path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened inserts no characters, so the result is "", the same as for an
    // empty file.
    ss << f.rdbuf();
    return ss.str();
}

} // namespace qvtest
