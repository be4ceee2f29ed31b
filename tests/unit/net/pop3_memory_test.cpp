// pop3_memory_test.cpp - a retrieved message stays within the client's memory limit, in every outcome: a large
// message under the limit, one over it, and one that never ends (tests/servers/pop3_peer.py).
//
// This program counts the heap itself: operator new and delete are replaced by versions that keep the bytes in
// use and their peak, so a test sees what a retrieval really held at its worst moment.
#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "mail_fixtures.h"
#include "net/client/pop3_client.h"

namespace {

std::atomic<size_t> g_InUse{0};
std::atomic<size_t> g_Peak{0};

void* Take(size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    size_t now = g_InUse += malloc_usable_size(block);
    size_t peak = g_Peak.load();
    while (now > peak && !g_Peak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void Give(void* block)
{
    if (!block)
        return;
    g_InUse -= malloc_usable_size(block);
    std::free(block);
}

} // namespace

void* operator new(size_t size) { return Take(size); }
void* operator new[](size_t size) { return Take(size); }
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, size_t) noexcept { Give(block); }
void operator delete[](void* block, size_t) noexcept { Give(block); }

namespace {

using namespace qvtest;

constexpr size_t kMiB = 1024 * 1024;
// The buffers of the socket and the reply lines, beside the message.
constexpr size_t kSlack = kMiB;

TEST(Pop3Memory, AMessageStaysWithinTheLimit)
{
    int port = FreeTcpPort();
    TServerProcess peer;
    ASSERT_TRUE(peer.Start({kPython, kServers + "/pop3_peer.py", std::to_string(port), "6"}));
    ASSERT_TRUE(WaitForPort("127.0.0.1", port));
    struct TCase {
        int message;
        size_t limit;
        bool fits;
    } cases[] = {
        {4, 32 * kMiB, true}, // 6 MB of short lines: its lines and its text
        {4, 8 * kMiB, false}, // the same message under a limit it does not fit
        {5, 4 * kMiB, false}, // a message that never ends
    };
    for (const TCase& c : cases) {
        TgPOP3 pop;
        pop.Host = "127.0.0.1";
        pop.Port = static_cast<uint16_t>(port);
        pop.UserId = "u";
        pop.Timeout = 10;
        pop.MaxMessageMemory = c.limit;
        pop.Connect();
        size_t before = g_InUse;
        g_Peak = before;
        if (c.fits) {
            pop.Retrieve(c.message);
            EXPECT_GE(pop.Message.Text.size(), 6000000u);
        } else {
            try {
                pop.Retrieve(c.message);
                FAIL() << "message " << c.message << " should not fit " << c.limit;
            } catch (const ELocalError& e) {
                EXPECT_STREQ(e.what(), "message too large");
            }
            EXPECT_FALSE(pop.Connected) << "the rest of the message is still on its way";
        }
        EXPECT_LE(g_Peak - before, c.limit + kSlack) << "message " << c.message << ", limit " << c.limit;
    }
}

} // namespace
