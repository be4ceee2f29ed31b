// mutex_test.cpp - named mutexes across real processes: existence, waiting with a time-out, a holder that dies,
// recursion, and a name nobody has open any more.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "desktop_support.h"
#include "platform/mutex.h"

namespace {

using TWait = TMutex::TWait;

std::string UniqueName(const char* what) { return std::string("qv-test-") + what + "-" + std::to_string(getpid()); }

// A second process that runs body with the mutex of that name open, then ends without releasing anything. The
// pipe tells the parent when body has done its part (after "ready" is written).
class TOtherProcess
{
public:
    template <class F>
    TOtherProcess(const std::string& name, F body)
    {
        int to_parent[2];
        int to_child[2];
        EXPECT_EQ(pipe(to_parent), 0);
        EXPECT_EQ(pipe(to_child), 0);
        m_Pid = fork();
        if (m_Pid == 0) {
            close(to_parent[0]);
            close(to_child[1]);
            TMutex mutex(name);
            int code = body(mutex, to_parent[1], to_child[0]);
            _exit(code);
        }
        close(to_parent[1]);
        close(to_child[0]);
        m_FromChild = to_parent[0];
        m_ToChild = to_child[1];
    }
    ~TOtherProcess()
    {
        close(m_FromChild);
        close(m_ToChild);
        Wait();
    }
    // Blocks until the child says it is ready.
    char Ready()
    {
        char c = 0;
        EXPECT_EQ(read(m_FromChild, &c, 1), 1);
        return c;
    }
    void Go()
    {
        char c = 'g';
        EXPECT_EQ(write(m_ToChild, &c, 1), 1);
    }
    int Wait()
    {
        if (m_Pid > 0) {
            int status = 0;
            waitpid(m_Pid, &status, 0);
            m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_Pid = -1;
        }
        return m_Status;
    }

private:
    pid_t m_Pid = -1;
    int m_FromChild = -1;
    int m_ToChild = -1;
    int m_Status = -1;
};

// The shared-memory files of this test's mutexes (their names end in the hex form of the name).
int SegmentsOf(const std::string& name)
{
    std::string hex;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : name) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        std::string file = entry.path().filename().string();
        if (file.size() >= hex.size() && file.compare(file.size() - hex.size(), hex.size(), hex) == 0)
            ++count;
    }
    return count;
}

void Say(int fd, char c) { (void)!write(fd, &c, 1); }
void Await(int fd)
{
    char c;
    (void)!read(fd, &c, 1);
}

TEST(MutexTest, ExistsWhileSomeProcessHasItOpen)
{
    std::string name = UniqueName("exists");
    {
        TMutex first(name);
        EXPECT_FALSE(first.Existed());
        TMutex second(name);
        EXPECT_TRUE(second.Existed());
        TOtherProcess other(name, [](TMutex& m, int up, int) {
            Say(up, m.Existed() ? 'y' : 'n');
            return 0;
        });
        EXPECT_EQ(other.Ready(), 'y');
        EXPECT_EQ(other.Wait(), 0);
    }
    // Everybody closed it: its segment is gone, and the next one creates it anew.
    EXPECT_EQ(SegmentsOf(name), 0);
    TMutex again(name);
    EXPECT_FALSE(again.Existed());
    EXPECT_EQ(SegmentsOf(name), 1);
}

TEST(MutexTest, ManyProcessesOpeningAndClosingShareOneMutex)
{
    // Processes keep opening and closing the name (each close may be the last one, removing the segment) while
    // each holds the mutex for a counter increment: the counter only comes out right if all of them always met
    // the same mutex.
    std::string name = UniqueName("churn");
    TScratchDir dir;
    std::string counter = dir / "counter";
    WriteFileBytes(counter, "0");
    constexpr int kProcesses = 4;
    constexpr int kRounds = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kRounds; ++i) {
                TMutex m(name);
                if (m.Lock() != TWait::kOwned)
                    _exit(1);
                int value = std::stoi(ReadFileBytes(counter));
                WriteFileBytes(counter, std::to_string(value + 1));
                m.Unlock();
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ReadFileBytes(counter), std::to_string(kProcesses * kRounds));
    EXPECT_EQ(SegmentsOf(name), 0);
}

TEST(MutexTest, AHolderInAnotherProcessMakesTheWaitTimeOut)
{
    std::string name = UniqueName("timeout");
    TMutex mine(name);
    TOtherProcess other(name, [](TMutex& m, int up, int down) {
        if (m.Lock() != TWait::kOwned)
            return 1;
        Say(up, 'r');
        Await(down);
        m.Unlock();
        return 0;
    });
    other.Ready();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mine.TryLockFor(150), TWait::kTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    EXPECT_EQ(mine.TryLockFor(0), TWait::kTimeout);
    other.Go();
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(mine.TryLockFor(1000), TWait::kOwned);
    EXPECT_TRUE(mine.Unlock());
}

TEST(MutexTest, AHolderThatDiesLeavesItAbandoned)
{
    std::string name = UniqueName("abandoned");
    TMutex mine(name);
    TOtherProcess other(name, [](TMutex& m, int up, int) {
        m.Lock();
        m.Lock(); // twice: dying releases every count
        Say(up, 'r');
        return 0; // ends holding it
    });
    other.Ready();
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(mine.TryLockFor(1000), TWait::kAbandoned);
    // The abandoned ownership was not kept: the next wait gets the mutex normally, once.
    EXPECT_EQ(mine.TryLockFor(1000), TWait::kOwned);
    EXPECT_TRUE(mine.Unlock());
    EXPECT_FALSE(mine.Unlock());
}

TEST(MutexTest, LockAfterAbandonmentKeepsTheMutex)
{
    std::string name = UniqueName("lockabandoned");
    TMutex mine(name);
    TOtherProcess other(name, [](TMutex& m, int up, int) {
        m.Lock();
        Say(up, 'r');
        return 0;
    });
    other.Ready();
    other.Wait();
    EXPECT_EQ(mine.Lock(), TWait::kAbandoned);
    EXPECT_TRUE(mine.Unlock());
    EXPECT_FALSE(mine.Unlock());
}

TEST(MutexTest, OwnershipCountsAndBelongsToTheThread)
{
    std::string name = UniqueName("recursive");
    TMutex mine(name);
    EXPECT_EQ(mine.Lock(), TWait::kOwned);
    EXPECT_EQ(mine.TryLockFor(0), TWait::kOwned);
    // Another thread of this process waits like another process would.
    TWait seen = TWait::kFailed;
    std::thread([&] { seen = mine.TryLockFor(50); }).join();
    EXPECT_EQ(seen, TWait::kTimeout);
    EXPECT_TRUE(mine.Unlock());
    std::thread([&] { seen = mine.TryLockFor(50); }).join();
    EXPECT_EQ(seen, TWait::kTimeout);
    EXPECT_TRUE(mine.Unlock());
    EXPECT_FALSE(mine.Unlock());
    TOtherProcess other(name, [](TMutex& m, int up, int) {
        Say(up, m.TryLockFor(1000) == TWait::kOwned ? 'y' : 'n');
        m.Unlock();
        return 0;
    });
    EXPECT_EQ(other.Ready(), 'y');
}

TEST(MutexTest, ClosingAHeldMutexKeepsItHeld)
{
    std::string name = UniqueName("closeheld");
    TMutex keeper(name); // keeps the name open in this process
    {
        TMutex held(name);
        EXPECT_EQ(held.Lock(), TWait::kOwned);
    } // closed, still owned by this thread
    TOtherProcess other(name, [](TMutex& m, int up, int) {
        Say(up, m.TryLockFor(50) == TWait::kTimeout ? 't' : 'x');
        return 0;
    });
    EXPECT_EQ(other.Ready(), 't');
    EXPECT_TRUE(keeper.Unlock());
}

TEST(MutexTest, AnEmptyNameIsPrivate)
{
    TMutex a("");
    TMutex b("");
    EXPECT_FALSE(a.Existed());
    EXPECT_FALSE(b.Existed());
    EXPECT_EQ(a.Lock(), TWait::kOwned);
    TWait seen = TWait::kFailed;
    std::thread([&] { seen = b.TryLockFor(0); }).join();
    EXPECT_EQ(seen, TWait::kOwned); // a different mutex
    EXPECT_TRUE(a.Unlock());
}

TEST(MutexTest, LongAndOddNamesWork)
{
    std::string name = UniqueName("long") + std::string(600, 'x') + "/\\:\x82\xa0";
    TMutex a(name);
    EXPECT_FALSE(a.Existed());
    TMutex b(name);
    EXPECT_TRUE(b.Existed());
}

TEST(MutexTest, ScriptsInTwoProcessesShareTheMutex)
{
    // A script holds the mutex while a second one, started meanwhile, tries it and times out. Once both have
    // ended nobody has the mutex open: a third script creates it anew and owns it at once, twice.
    std::string name = UniqueName("script");
    TScratchDir dir;
    std::string flag = dir / "holding";
    std::string go = dir / "go";
    std::string holder = "var m = new Mutex('" + name + "'); println(m.existed); m.lock();\n"
                         "var f = new File('" + flag + "'); f.open('w'); f.close();\n"
                         "while (!new File('" + go + "').exists()) Win32.sleep(10);\n"
                         "println('done');\n";
    TQvsRun first;
    std::thread run([&] { first = RunQvs(holder); });
    for (int i = 0; i < 500 && !std::filesystem::exists(flag); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(flag));
    TQvsRun second = RunQvs("var m = new Mutex('" + name + "'); println(m.existed); m.timeout = 100;\n"
                            "println(m.tryLock());\n");
    WriteFileBytes(go, "");
    run.join();
    EXPECT_EQ(first.Out, "false\ndone\n") << first.Err;
    EXPECT_EQ(second.Out, "true\nfalse\n") << second.Err;
    TQvsRun third = RunQvs("var m = new Mutex('" + name + "'); println(m.existed); println(m.tryLock());\n"
                           "println(m.tryLock()); m.unlock(); m.unlock();\n");
    EXPECT_EQ(third.Out, "false\ntrue\ntrue\n") << third.Err;
}

} // namespace
