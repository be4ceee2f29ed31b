// mutex.h - TMutex, a named mutex shared between processes: recursive, owned by a thread, abandoned when its
// holder dies.
//
// How it is built. The mutex is a robust, recursive, process-shared pthread mutex in a small POSIX shared-memory
// segment named after the user and the mutex ("/qv-mutex-<uid>-<hex of the name>"). This gives exactly the
// semantics scripts expect of a system mutex: ownership belongs to a thread (another thread of the same process
// waits like another process), a second lock by the owner only counts up, waits can time out, and a holder that
// dies (thread or process) leaves the mutex to the next waiter marked as abandoned (EOWNERDEAD). File locks
// would give none of these directly: they belong to processes, do not count, cannot time out and leave no trace of
// a holder that died.
//
// A segment outlives its processes, but a system mutex exists only while someone has it open. Each process that
// has the mutex open therefore keeps a shared lock on the segment's file (an open-file-description fcntl lock,
// which no other descriptor's closing can drop). An opener first tries for an exclusive lock: getting it means
// nobody else has the mutex open, so the mutex is new (existed false) and the opener initialises it afresh,
// whatever an earlier run left there; then it steps down to the shared lock. An opener that finds others present
// waits for its shared lock (which also waits out an initialisation in progress) and reports existed true.
// Within one process all objects of one name share one mapping and that lock.
//
// A mapping is removed only when no object of the process has it open and no ownership taken through it is still
// held: a held robust mutex is linked into its thread's list of robust mutexes, and its memory must stay mapped
// until the thread releases it or ends. The last process to close a mutex removes its segment under the exclusive
// lock, so names do not pile up; an opener that got the file just before it went checks, once it holds its lock,
// that the name still leads to that file, and opens again otherwise. The empty name gives a private mutex, not
// shared with anybody.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct TMutexShared;

class TMutex
{
public:
    enum class TWait { kOwned, kAbandoned, kTimeout, kFailed };

    // Opens the mutex of that name, creating it when nobody has it open. Throws std::system_error when the system
    // refuses the segment.
    explicit TMutex(const std::string& name);
    ~TMutex();
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    const std::string& Name() const { return m_Name; }
    bool Existed() const { return m_Existed; }
    // The wait of TryLockFor in script terms, milliseconds.
    uint32_t Timeout = 10000;

    // Waits without limit. An abandoned mutex is owned afterwards (and consistent again): kAbandoned says so.
    TWait Lock();
    // Waits at most ms milliseconds. Only kOwned leaves the mutex owned: an abandoned one is made consistent and
    // released again, so the caller, who did not get it "normally", holds nothing it does not know of.
    TWait TryLockFor(uint32_t ms);
    // Releases one ownership of the calling thread; false when the thread does not own it.
    bool Unlock();

private:
    std::string m_Name;
    bool m_Existed = false;
    TMutexShared* m_Shared = nullptr; // the process's entry for the name
};
