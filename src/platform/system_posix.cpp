// system_posix.cpp - the POSIX side of system.h.
#include "platform/system.h"

#include <climits>
#include <fstream>
#include <fcntl.h>
#include <ctime>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp below, so the opener starts with the same environment variables as this
// process.
extern char** environ;

uint32_t TickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is kept in 64 bits so the multiplication cannot wrap before the cut. For example, 2
    // s and 750,000,000 ns give 2000 + 750 = 2750 ms; the sub-millisecond part is dropped.
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Only the low 32 bits are kept. A reading of 2^32 + 5 becomes 5, and a later reading of 10
    // still gives 10 − 5 = 5. This holds for readings less than 2^32 ms (about 49.7 days) apart.
    return static_cast<uint32_t>(ms);
}

std::string ExecutableFolder()
{
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the length n. A link that
    // cannot be read falls back to "./".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    // Keeping slash + 1 keeps the trailing "/": "/usr/bin/qvs" gives "/usr/bin/".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string ExecutableTitle()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string name(buf, static_cast<size_t>(n));
    // When there is no slash, rfind gives npos, and npos + 1 wraps to 0, so nothing is erased.
    name.erase(0, name.rfind('/') + 1);
    size_t dot = name.rfind('.');
    // `dot > 0` leaves a name that starts with its only dot whole: ".qvs" stays ".qvs", while
    // "qvs.bin" becomes "qvs".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n <= 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

std::vector<std::string> ProcessArguments()
{
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    // /proc/self/cmdline ends each argument with a NUL. "a\0b\0" yields "a" and "b", and the final
    // NUL adds no empty entry.
    while (std::getline(in, arg, '\0'))
        args.push_back(arg);
    return args;
}

std::string CurrentFolder()
{
    char buf[PATH_MAX];
    // getcwd fails when the path does not fit in PATH_MAX or the folder is gone; "." is answered
    // then.
    if (getcwd(buf, sizeof buf) == nullptr)
        return ".";
    return buf;
}

bool PathExists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

bool OpenDocument(const std::string& path)
{
    // xdg-open is started in its own child and not waited for beyond reaping it, so a missing desktop never
    // blocks the caller. The argument vector passes the path as one word: no shell sees it.
    pid_t pid = 0;
    const char* argv[] = {"xdg-open", path.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptors 0–2 are reopened on /dev/null, so the opener neither reads the
    // caller's input nor writes into its output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    // WNOHANG reaps the child only if it has already exited; otherwise the call returns at once.
    // So true means started, not that the document opened.
    waitpid(pid, &status, WNOHANG);
    return true;
}

void AdviseLargeBuffer(void* data, size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr size_t kLargeBuffer = 4u << 20;
    if (size < kLargeBuffer)
        return;
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise needs whole pages, so begin is rounded up and end down inside the buffer. With
    // 4096-byte pages, data 0x1010 and size 0x400000 give begin 0x2000 and end 0x401000.
    uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}
