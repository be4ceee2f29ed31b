// server_process.h - real servers for the tests that meet the network: a free loopback port, a child process
// started without a shell and stopped by its pid, and a temporary folder that removes itself.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvtest {

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
int FreeTcpPort();

// True when a TCP connection to host:port succeeds within the time-out.
bool WaitForPort(const std::string& host, int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Returns the full path of a program on PATH (or in /usr/sbin, /sbin), or "" when it is not installed.
std::string FindProgram(const std::string& name);

// A child process; Stop() (and the destructor) sends SIGTERM, then SIGKILL after a grace period, and reaps it.
class TServerProcess {
public:
    TServerProcess() = default;
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    // argv[0] is the program path. Extra environment entries are added to (or replace) the test's own.
    // Output goes to LogPath when given, else to /dev/null. Returns false when the process could not start.
    bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
               const std::string& LogPath = "");
    void Stop();
    bool Running();
    pid_t Pid() const { return m_Pid; }

private:
    pid_t m_Pid = -1;
};

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the object dies.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& Name) const { return m_Path + "/" + Name; }

private:
    std::string m_Path;
};

// Writes a whole file (binary); returns false on failure.
bool WriteFile(const std::string& Path, const std::string& Bytes);
// Reads a whole file (binary); "" when it cannot be read.
std::string ReadFile(const std::string& Path);

} // namespace qvtest
