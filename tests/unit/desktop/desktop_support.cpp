// desktop_support.cpp - qvs runs, scratch folders and the private X server of the desktop tests.
#include "desktop_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX has the program declare environ itself. It is read to copy the current environment and is
// passed unchanged to Xvfb.
extern char** environ;

namespace fs = std::filesystem;

TScratchDir::TScratchDir()
{
    // mkdtemp replaces the XXXXXX in this writable array. On failure m_Path stays empty, and the
    // destructor removes nothing.
    char name[] = "/tmp/qv_desktop_XXXXXX";
    if (mkdtemp(name))
        m_Path = name;
}

TScratchDir::~TScratchDir()
{
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ec;
    if (!m_Path.empty())
        fs::remove_all(m_Path, ec);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream truncates the file and is closed at the end of this statement, so the
    // bytes are written when the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

namespace {

// Starts from the current environment and applies each change by name. Every entry starting with
// "NAME=" is removed, and the change is added back only if it contains '='. So "DISPLAY=:3"
// replaces any DISPLAY, and "DISPLAY" alone just removes it.
std::vector<std::string> Environment(const std::vector<std::string>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& change : changes) {
        std::string name = change.substr(0, change.find('='));
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }
    return env;
}

// The pointers point into the strings' own buffers, so the string vector must stay alive and
// unchanged until the spawn. The trailing null ends the list as posix_spawn requires.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input,
               std::string* out)
{
    // Input and output go through files in this scratch folder, which is removed with them when
    // the function returns.
    TScratchDir dir;
    std::string in_path = dir / "stdin";
    std::string out_path = dir / "stdout";
    WriteFileBytes(in_path, input);
    std::vector<std::string> args = argv;
    std::vector<std::string> vars = Environment(env);
    std::vector<char*> arg_ptrs = Pointers(args);
    std::vector<char*> env_ptrs = Pointers(vars);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 0 reads the input file and descriptor 1 writes the output file; standard error
    // stays that of the test process.
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0]; a nonzero rc means the child never started.
    int rc = posix_spawnp(&pid, arg_ptrs[0], &actions, nullptr, arg_ptrs.data(), env_ptrs.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polling with WNOHANG every 5 ms lets the 60-second deadline be checked. On timeout the child
    // is killed and reaped so no zombie remains.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (out)
        *out = ReadFileBytes(out_path);
    // A child ended by a signal gives -1, the same as a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TQvsRun RunQvs(const std::string& script, const std::vector<std::string>& env)
{
    TScratchDir dir;
    std::string script_path = dir / "script.qvs";
    std::string err_path = dir / "stderr";
    WriteFileBytes(script_path, script);
    TQvsRun run;
    // Standard error goes to a file through a small wrapper: RunProgram keeps only standard output.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>\"$2\"", QV_QVS_BINARY, script_path,
                                     err_path};
    run.Status = RunProgram(argv, env, "", &run.Out);
    // qvs ends its lines with CR LF; the expectations are written with LF.
    std::string out;
    // Only a CR directly followed by LF is dropped; a lone CR stays, so "a\r\nb\r" becomes
    // "a\nb\r".
    for (size_t i = 0; i < run.Out.size(); ++i)
        if (!(run.Out[i] == '\r' && i + 1 < run.Out.size() && run.Out[i + 1] == '\n'))
            out += run.Out[i];
    run.Out = out;
    run.Err = ReadFileBytes(err_path);
    return run;
}

bool PutOnClipboard(const std::string& display_env, const std::string& bytes, const std::string& target)
{
    if (RunProgram({"xclip", "-selection", "clipboard", "-i", "-t", target}, {display_env}, bytes) != 0)
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt reads the selection back in the same target and needs an exact byte match;
        // attempts repeat every 20 ms.
        std::string out;
        if (RunProgram({"xclip", "-selection", "clipboard", "-o", "-t", target}, {display_env}, "", &out) == 0 &&
            out == bytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<std::string> WindowProgramSanitizerEnv(const std::string& folder)
{
    const std::string suppressions = folder + "/window-program.supp";
    // The suppressions file lands in the caller's folder, and its path goes into LSAN_OPTIONS.
    // Through the environment changes, both entries replace any ASAN_OPTIONS and LSAN_OPTIONS
    // already set.
    WriteFileBytes(suppressions, "leak:libfontconfig.so\nleak:libdbus-1.so\n");
    return {"ASAN_OPTIONS=detect_leaks=1:abort_on_error=1", "LSAN_OPTIONS=suppressions=" + suppressions};
}

TXvfb::TXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Xvfb writes its display number to descriptor fds[1], which the spawned server inherits.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char*> ptrs = Pointers(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child closes its copy of the read end, and the parent closes the write end right after
    // spawning. A read therefore returns end of file if the server exits without writing.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, ptrs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return;
    }
    // The pid is kept before the display is known, so the destructor stops the server even when no
    // number arrives.
    m_Pid = pid;
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd fd{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reads until a full line arrives or 20 seconds pass. A 200 ms poll timeout just retries,
    // while end of file or a read error stops waiting.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&fd, 1, 200) <= 0)
            continue;
        char buffer[32];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    // Without a newline in time, Display() stays empty.
    if (number.find('\n') != std::string::npos)
        m_Display = ":" + number.substr(0, number.find('\n'));
}

TXvfb::~TXvfb()
{
    if (m_Pid > 0) {
        // SIGTERM is followed by a blocking waitpid, so the server is reaped before the object
        // goes.
        kill(m_Pid, SIGTERM);
        int status = 0;
        waitpid(m_Pid, &status, 0);
    }
}
