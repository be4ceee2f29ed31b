// block_pool_test.cpp - the block pool: reuse by size class, carving across chunks, hand-over between pools and
// between threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/block_pool.h"

namespace {

class BlockPoolTest : public ::testing::Test
{
protected:
    TJBlockPool pool;
    void TearDown() override { pool.ReleaseChunks(); }
};

// A freed block is the next one handed out for any request of its class, and only of its class.
TEST_F(BlockPoolTest, ReusesBlocksOfTheSameClass)
{
    struct TCase {
        size_t Freed;
        size_t Asked;
        bool Same;
    };
    const TCase cases[] = {
        {16, 16, true},   {1, 16, true},    {17, 32, true},   {32, 17, true},  {16, 17, false},
        {48, 64, false},  {104, 112, true}, {112, 113, false}, {512, 497, true}, {496, 512, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Freed) + " then " + std::to_string(c.Asked));
        void* block = pool.Allocate(c.Freed);
        pool.Free(block, c.Freed);
        void* again = pool.Allocate(c.Asked);
        EXPECT_EQ(again == block, c.Same);
        pool.Free(again, c.Asked);
    }
}

// Blocks carved from several chunks are aligned, and none overlaps another: each is filled with its own byte.
TEST_F(BlockPoolTest, CarvesDistinctAlignedBlocksAcrossChunks)
{
    const size_t sizes[] = {512, 112, 16, 48};
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    size_t total = 0;
    for (size_t i = 0; total < 3 * TJBlockPool::kChunkBytes; ++i) {
        size_t bytes = sizes[i % 4];
        auto* block = static_cast<unsigned char*>(pool.Allocate(bytes));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % TJBlockPool::kGranule, 0u);
        std::memset(block, static_cast<int>(blocks.size() & 0xff), bytes);
        blocks.emplace_back(block, bytes);
        total += bytes;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        auto [block, bytes] = blocks[i];
        EXPECT_TRUE(std::all_of(block, block + bytes, [&](unsigned char b) { return b == (i & 0xff); })) << i;
    }
    for (auto [block, bytes] : blocks)
        pool.Free(block, bytes);
}

// Requests past the largest class go to the general allocator and back: such a block never enters a free list,
// and the pool's chunks are not carved for it.
TEST_F(BlockPoolTest, LargeRequestsBypassThePool)
{
    auto* small = static_cast<unsigned char*>(pool.Allocate(TJBlockPool::kLargest));
    for (size_t bytes : {TJBlockPool::kLargest + 1, 2 * TJBlockPool::kLargest, TJBlockPool::kChunkBytes}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(pool.Allocate(bytes));
        std::memset(block, 1, bytes);
        // Carved blocks follow each other inside a chunk; a large one lies outside the small block's chunk.
        EXPECT_TRUE(block + bytes <= small || block >= small + TJBlockPool::kChunkBytes);
        pool.Free(block, bytes);
        for (size_t size_class = 0; size_class < TJBlockPool::kClassCount; ++size_class)
            EXPECT_FALSE(pool.HasFree(size_class)) << "class " << size_class;
    }
    pool.Free(small, TJBlockPool::kLargest);
    EXPECT_TRUE(pool.HasFree(TJBlockPool::ClassOf(TJBlockPool::kLargest)));
}

TEST_F(BlockPoolTest, MoveToHandsOverFreeBlocksAndChunks)
{
    void* a = pool.Allocate(64);
    void* b = pool.Allocate(64);
    void* c = pool.Allocate(160);
    pool.Free(a, 64);
    pool.Free(b, 64);
    pool.Free(c, 160);
    TJBlockPool other;
    pool.MoveTo(other);
    EXPECT_FALSE(pool.HasFree(TJBlockPool::ClassOf(64)));
    std::vector<void*> got = {other.Allocate(64), other.Allocate(64), other.Allocate(160)};
    EXPECT_TRUE(std::find(got.begin(), got.end(), a) != got.end());
    EXPECT_TRUE(std::find(got.begin(), got.end(), b) != got.end());
    EXPECT_EQ(got[2], c);
    // The moved pool carves a chunk of its own again; the other one owns the old chunks now.
    void* fresh = pool.Allocate(64);
    EXPECT_TRUE(std::find(got.begin(), got.end(), fresh) == got.end());
    pool.Free(fresh, 64);
    other.ReleaseChunks();
}

// What an ended thread left is handed out to the next thread that needs a block of the class.
// Built with AddressSanitizer, blocks come from the general allocator and there are no thread pools to test: the
// release pass of the test command runs this one.
#ifndef QV_BLOCK_POOL_BYPASS
TEST(ThreadBlockPoolTest, EndedThreadsLeaveTheirBlocksToOthers)
{
    static_assert(TJBlockPool::kThreadPools);
    constexpr size_t kBytes = 464; // a class nothing else of the test program uses
    void* left = nullptr;
    std::thread([&] {
        left = TJBlockPool::ThreadAllocate(kBytes);
        TJBlockPool::ThreadFree(left, kBytes);
    }).join();
    void* taken = nullptr;
    std::thread([&] {
        taken = TJBlockPool::ThreadAllocate(kBytes);
        TJBlockPool::ThreadFree(taken, kBytes);
    }).join();
    EXPECT_EQ(taken, left);
}
#endif

} // namespace
