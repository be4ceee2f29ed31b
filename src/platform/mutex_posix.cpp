// mutex_posix.cpp - named mutexes: robust recursive pthread mutexes in shared memory.
#include "platform/mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>

struct TMutexShared {
    std::string Key;            // the segment name, or a unique key of a private mutex
    pthread_mutex_t* Mutex = nullptr;
    int Fd = -1;                // the segment's file, carrying this process's fcntl lock; -1 for a private one
    int32_t Open = 0;           // objects of this process that have it open
    int64_t Held = 0;           // ownerships taken through those objects and not yet released
    pid_t Process = getpid();   // the process that opened it (a forked child finds its parent's entries)
};

namespace {

// The process's open mutexes by segment name. Never destroyed: an entry whose mutex is still held when the
// process ends stays reachable to the end.
std::mutex g_TableLock;
std::map<std::string, TMutexShared*>& g_Table = *new std::map<std::string, TMutexShared*>;
uint64_t g_PrivateSerial = 0;

std::string SegmentName(const std::string& name)
{
    static const char kHex[] = "0123456789abcdef";
    std::string segment = "/qv-mutex-" + std::to_string(getuid()) + "-";
    for (unsigned char c : name) {
        segment += kHex[c >> 4];
        segment += kHex[c & 15];
    }
    // Names longer than the file system takes are folded into a hash of the tail (FNV-1a, 64 bits).
    constexpr size_t kMaxSegment = 200;
    if (segment.size() > kMaxSegment) {
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ull;
        segment.resize(kMaxSegment - 17);
        segment += '-';
        for (int shift = 60; shift >= 0; shift -= 4)
            segment += kHex[(hash >> shift) & 15];
    }
    return segment;
}

void InitMutex(pthread_mutex_t* mutex, bool shared)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (shared)
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

bool SetLock(int fd, short type, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    // Open-file-description locks: they belong to this descriptor, not to the process, so no other descriptor
    // of the same file that the process happens to close can drop them.
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR || !wait)
            return false;
    }
}

[[noreturn]] void Fail(const std::string& name, int error)
{
    throw std::system_error(error, std::generic_category(), "cannot open mutex \"" + name + "\"");
}

// True when fd is still the file linked under the segment's name (the last user may have removed it meanwhile).
bool StillLinked(const std::string& segment, int fd)
{
    // POSIX shared memory lives in /dev/shm on Linux; the name is looked up without opening it.
    struct stat mine {};
    struct stat linked {};
    return fstat(fd, &mine) == 0 && stat(("/dev/shm" + segment).c_str(), &linked) == 0 &&
           mine.st_dev == linked.st_dev && mine.st_ino == linked.st_ino;
}

// Maps the named segment, taking this process's shared lock; existed tells whether others had it open.
TMutexShared* OpenShared(const std::string& name, const std::string& segment, bool& existed)
{
    int fd = -1;
    bool alone = false;
    for (;;) {
        fd = shm_open(segment.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            Fail(name, errno);
        alone = SetLock(fd, F_WRLCK, false);
        if (!alone && !SetLock(fd, F_RDLCK, true)) {
            int error = errno;
            close(fd);
            Fail(name, error);
        }
        // The last process to close a mutex removes its file under the exclusive lock; one who opened that file
        // just before sees, once it holds its own lock, that the name now leads elsewhere, and starts again.
        if (StillLinked(segment, fd))
            break;
        close(fd);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        Fail(name, error);
    }
    if (alone && static_cast<size_t>(st.st_size) < sizeof(pthread_mutex_t) &&
        ftruncate(fd, sizeof(pthread_mutex_t)) != 0) {
        int error = errno;
        close(fd);
        Fail(name, error);
    }
    // Under the shared lock the segment has been sized and initialised by whoever created it.
    if (!alone && static_cast<size_t>(st.st_size) < sizeof(pthread_mutex_t)) {
        close(fd);
        Fail(name, EINVAL);
    }
    void* memory = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        int error = errno;
        close(fd);
        Fail(name, error);
    }
    auto* shared = new TMutexShared;
    shared->Key = segment;
    shared->Mutex = static_cast<pthread_mutex_t*>(memory);
    shared->Fd = fd;
    if (alone) {
        // Nobody else has it open: whatever an earlier run left in the segment is stale.
        std::memset(memory, 0, sizeof(pthread_mutex_t));
        InitMutex(shared->Mutex, true);
        SetLock(fd, F_RDLCK, false); // steps down atomically; others waiting for a shared lock now get theirs
    }
    existed = !alone;
    return shared;
}

TMutexShared* OpenPrivate()
{
    void* memory = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        Fail("", errno);
    auto* shared = new TMutexShared;
    shared->Key = "private:" + std::to_string(++g_PrivateSerial);
    shared->Mutex = static_cast<pthread_mutex_t*>(memory);
    InitMutex(shared->Mutex, false);
    return shared;
}

// Drops the entry when nothing of this process uses it any more. Called with g_TableLock held.
void ReleaseIfUnused(TMutexShared* shared)
{
    if (shared->Open > 0 || shared->Held > 0)
        return;
    g_Table.erase(shared->Key);
    munmap(shared->Mutex, sizeof(pthread_mutex_t));
    if (shared->Fd >= 0) {
        // The last process to close the mutex removes its file, so names do not pile up in /dev/shm. Getting the
        // exclusive lock proves nobody else has it open; openers meanwhile notice (StillLinked).
        if (shared->Process == getpid() && SetLock(shared->Fd, F_WRLCK, false))
            shm_unlink(shared->Key.c_str());
        close(shared->Fd); // drops this process's lock
    }
    delete shared;
}

bool Deadline(uint32_t ms, timespec& when)
{
    if (clock_gettime(CLOCK_MONOTONIC, &when) != 0)
        return false;
    when.tv_sec += static_cast<time_t>(ms / 1000);
    when.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (when.tv_nsec >= 1000000000L) {
        when.tv_sec += 1;
        when.tv_nsec -= 1000000000L;
    }
    return true;
}

} // namespace

TMutex::TMutex(const std::string& name) : m_Name(name)
{
    std::lock_guard<std::mutex> guard(g_TableLock);
    if (name.empty()) {
        m_Shared = OpenPrivate();
        g_Table[m_Shared->Key] = m_Shared;
    } else {
        std::string segment = SegmentName(name);
        // A forked child inherits its parent's entries, whose lock belongs to the parent's descriptor: it opens
        // the name for itself (the inherited entry stays untouched).
        auto found = g_Table.find(segment);
        if (found != g_Table.end() && found->second->Process != getpid()) {
            g_Table.erase(found);
            found = g_Table.end();
        }
        if (found != g_Table.end()) {
            m_Shared = found->second;
            m_Existed = true;
        } else {
            m_Shared = OpenShared(name, segment, m_Existed);
            g_Table[segment] = m_Shared;
        }
    }
    ++m_Shared->Open;
}

TMutex::~TMutex()
{
    std::lock_guard<std::mutex> guard(g_TableLock);
    --m_Shared->Open;
    ReleaseIfUnused(m_Shared);
}

namespace {

TMutex::TWait Taken(TMutexShared* shared, int rc)
{
    if (rc == 0 || rc == EOWNERDEAD) {
        if (rc == EOWNERDEAD)
            pthread_mutex_consistent(shared->Mutex);
        std::lock_guard<std::mutex> guard(g_TableLock);
        ++shared->Held;
        return rc == 0 ? TMutex::TWait::kOwned : TMutex::TWait::kAbandoned;
    }
    return rc == ETIMEDOUT || rc == EBUSY ? TMutex::TWait::kTimeout : TMutex::TWait::kFailed;
}

} // namespace

TMutex::TWait TMutex::Lock() { return Taken(m_Shared, pthread_mutex_lock(m_Shared->Mutex)); }

TMutex::TWait TMutex::TryLockFor(uint32_t ms)
{
    int rc;
    if (ms == 0) {
        rc = pthread_mutex_trylock(m_Shared->Mutex);
    } else {
        timespec when {};
        rc = Deadline(ms, when) ? pthread_mutex_clocklock(m_Shared->Mutex, CLOCK_MONOTONIC, &when) : EINVAL;
    }
    TWait wait = Taken(m_Shared, rc);
    if (wait == TWait::kAbandoned) {
        Unlock();
        return TWait::kAbandoned;
    }
    return wait;
}

bool TMutex::Unlock()
{
    if (pthread_mutex_unlock(m_Shared->Mutex) != 0)
        return false;
    std::lock_guard<std::mutex> guard(g_TableLock);
    if (m_Shared->Held > 0)
        --m_Shared->Held;
    return true;
}
