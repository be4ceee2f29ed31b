// stack_posix.cpp - the running thread's stack bounds.
//
// A thread the program started knows its stack from pthreads. The main thread's stack is a mapping that grows down
// up to the stack size limit; pthreads finds it by reading /proc/self/maps through stdio and sscanf on every call,
// which costs more than the rest of an empty script's start-up together. So the main thread reads the mapping here,
// with plain reads, and keeps what it found for as long as the size limit stays the same: the bounds are worked out
// as pthreads would, from the mapping holding the stack's starting point and the mapping below it.
#include "platform/stack.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The stack pointer at program entry, set by the dynamic loader.
extern "C" void* __libc_stack_end;

namespace {

struct TStackBounds {
    uintptr_t base = 0; // the lowest address the stack may reach
    size_t size = 0;
};

// The main thread's bounds and the size limit they were worked out for. Only the main thread uses them.
struct TMainStack {
    bool known = false;
    rlim_t limit = 0;
    TStackBounds bounds;
};

TMainStack g_MainStack;

// Reads a hexadecimal number at `at` (up to `end`); false when there is no digit.
bool ReadHex(const char*& at, const char* end, uintptr_t& value)
{
    value = 0;
    const char* start = at;
    for (; at < end; ++at) {
        char c = *at;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            break;
        value = value << 4 | digit;
    }
    return at > start;
}

// Finds, in /proc/self/maps, the mapping holding `address` ([from, to)) and the end of the mapping before it.
bool FindMapping(uintptr_t address, uintptr_t& to, uintptr_t& last_to)
{
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Lines are "from-to perms offset dev inode path"; the start of a line that did not fit stays for the next read.
    // A line longer than the buffer (a very long path) is skipped to its end.
    char buf[4096];
    size_t held = 0;
    bool skipping = false;
    bool found = false;
    last_to = 0;
    while (!found) {
        ssize_t n = read(fd, buf + held, sizeof buf - held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        held += static_cast<size_t>(n);
        const char* line = buf;
        const char* end = buf + held;
        const char* eol;
        while ((eol = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)))) != nullptr) {
            const char* at = line;
            line = eol + 1;
            if (skipping) {
                skipping = false;
                continue;
            }
            uintptr_t from = 0, line_to = 0;
            if (!ReadHex(at, eol, from) || at == eol || *at++ != '-' || !ReadHex(at, eol, line_to))
                continue;
            if (from <= address && address < line_to) {
                to = line_to;
                found = true;
                break;
            }
            last_to = line_to;
        }
        held = static_cast<size_t>(end - line);
        if (held == sizeof buf) {
            skipping = true;
            held = 0;
        }
        memmove(buf, line, held);
    }
    close(fd);
    return found;
}

// The main thread's stack: from the page above its starting point down to the size limit, or to the mapping below
// when that comes first.
bool MainStackBounds(rlim_t limit, TStackBounds& bounds)
{
    uintptr_t start = reinterpret_cast<uintptr_t>(__libc_stack_end);
    uintptr_t to = 0, last_to = 0;
    if (!FindMapping(start, to, last_to))
        return false;
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t top = (start & ~(page - 1)) + page;
    // What lies between the starting point and the mapping's end (arguments, environment) counts against the limit.
    uintptr_t size = (static_cast<uintptr_t>(limit) - (to - top)) & ~(page - 1);
    size = std::min<uintptr_t>(size, top - last_to);
    bounds.base = top - size;
    bounds.size = size;
    return true;
}

bool IsMainThread() { return gettid() == getpid(); }

bool ThreadStackBounds(TStackBounds& bounds)
{
    rlimit limit{};
    if (IsMainThread() && getrlimit(RLIMIT_STACK, &limit) == 0) {
        if (!g_MainStack.known || g_MainStack.limit != limit.rlim_cur) {
            g_MainStack.known = MainStackBounds(limit.rlim_cur, g_MainStack.bounds);
            g_MainStack.limit = limit.rlim_cur;
        }
        if (g_MainStack.known) {
            bounds = g_MainStack.bounds;
            return true;
        }
    }
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* base = nullptr;
    size_t size = 0;
    bool ok = pthread_attr_getstack(&attr, &base, &size) == 0;
    pthread_attr_destroy(&attr);
    bounds.base = reinterpret_cast<uintptr_t>(base);
    bounds.size = size;
    return ok;
}

} // namespace

uintptr_t ThreadStackLimit(size_t margin)
{
    TStackBounds bounds;
    if (!ThreadStackBounds(bounds) || bounds.base == 0 || bounds.size == 0)
        return 0;
    return bounds.base + std::min(margin, bounds.size / 4);
}
