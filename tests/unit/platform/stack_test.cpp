// stack_test.cpp - the stack limit the engine's depth checks compare with, on the main thread and on others.
#include "platform/stack.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>

namespace {

constexpr size_t kMargin = 256 * 1024;

// The limit as pthreads reports the running thread's stack.
uintptr_t LimitFromPthreads(size_t margin)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* base = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    return reinterpret_cast<uintptr_t>(base) + std::min(margin, size / 4);
}

// Puts the soft stack limit back as it was when the test ends.
class StackLimitTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(getrlimit(RLIMIT_STACK, &m_Saved), 0); }
    void TearDown() override { setrlimit(RLIMIT_STACK, &m_Saved); }

    bool SetSoftLimit(rlim_t bytes)
    {
        rlimit limit = m_Saved;
        if (m_Saved.rlim_max != RLIM_INFINITY && bytes > m_Saved.rlim_max)
            return false;
        limit.rlim_cur = bytes;
        return setrlimit(RLIMIT_STACK, &limit) == 0;
    }

    rlimit m_Saved{};
};

TEST_F(StackLimitTest, MainThreadFollowsTheSizeLimit)
{
    uintptr_t here = StackPointer();
    uintptr_t first = ThreadStackLimit(kMargin);
    ASSERT_NE(first, 0u);
    EXPECT_LT(first, here);
    EXPECT_EQ(first, LimitFromPthreads(kMargin));
    EXPECT_EQ(ThreadStackLimit(kMargin), first); // asked again with the same limit

    // Each change of the limit moves the bottom of the stack, lowered or raised, however often it is asked.
    const rlim_t kSizes[] = {4u << 20, 16u << 20, 4u << 20, 64u << 20, 2u << 20, RLIM_INFINITY};
    for (rlim_t size : kSizes) {
        if (!SetSoftLimit(size))
            continue;
        uintptr_t limit = ThreadStackLimit(kMargin);
        EXPECT_EQ(limit, LimitFromPthreads(kMargin)) << size;
        EXPECT_EQ(ThreadStackLimit(kMargin / 2), LimitFromPthreads(kMargin / 2)) << size;
        EXPECT_LT(limit, here) << size;
        if (size != RLIM_INFINITY) {
            EXPECT_GE(limit, here - size) << size;
        }
    }
}

TEST(StackLimit, OtherThreadsUseTheirOwnStack)
{
    uintptr_t main_limit = ThreadStackLimit(kMargin);
    uintptr_t limit = 0, expected = 0, here = 0;
    std::thread worker([&] {
        here = StackPointer();
        limit = ThreadStackLimit(kMargin);
        expected = LimitFromPthreads(kMargin);
    });
    worker.join();
    EXPECT_NE(limit, 0u);
    EXPECT_EQ(limit, expected);
    EXPECT_LT(limit, here);
    EXPECT_NE(limit, main_limit);
}

} // namespace
