// small_tmpfs.h - a full disk on demand: a child process with a small tmpfs of its own mount namespace.
//
// RunOnSmallTmpfs forks; the child makes itself a private mount namespace (as root, or through a user namespace),
// mounts a tmpfs of the given size on folder (hiding what is there, for the child only) and runs body, whose
// result is the child's exit status. The parent waits and gives that status; kNoSmallTmpfs when the child could
// not get a namespace or a tmpfs here. Nothing the child mounts is seen outside it, and the mount ends with it.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace qvtest {

inline constexpr int kNoSmallTmpfs = 77;

inline int RunOnSmallTmpfs(const std::string& folder, const std::string& size, const std::function<int()>& body)
{
    pid_t child = fork();
    if (child < 0)
        return kNoSmallTmpfs;
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            _exit(kNoSmallTmpfs);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            _exit(kNoSmallTmpfs);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace qvtest
