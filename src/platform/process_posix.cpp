// process_posix.cpp - starting programs with posix_spawnp.
#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

extern char** environ;

namespace {

// The children started here and not yet reaped. Only our own children are waited for: a pid of another part of
// the process is never touched.
std::mutex g_ChildrenLock;
std::vector<pid_t> g_Children;

void ReapEnded()
{
    std::erase_if(g_Children, [](pid_t pid) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        return done == pid || done < 0;
    });
}

} // namespace

bool StartProcess(const std::vector<std::string>& argv, const std::string& dir)
{
    if (argv.empty() || argv[0].empty())
        return false;
    for (const std::string& arg : argv)
        if (arg.find('\0') != std::string::npos)
            return false;
    if (!dir.empty()) {
        // posix_spawn reports a bad folder only as the child's failure; check it here so the caller hears of it.
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    std::vector<char*> pointers;
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    std::lock_guard<std::mutex> guard(g_ChildrenLock);
    ReapEnded();
    if (rc != 0)
        return false;
    g_Children.push_back(pid);
    return true;
}
