// block_pool.h - free lists of small blocks, one set per thread, for the records objects are made of.
//
// A script makes and drops objects by the hundred thousand, nearly all of a few small sizes: object records and
// the value arrays of their members. The general allocator pays for that with a header per block and, once its
// per-thread cache overflows, with its shared bins. A block pool keeps a free list per size class (multiples of
// kGranule bytes up to kLargest) and carves new blocks from chunks of kChunkBytes, without headers: handing out
// and taking back a block is a pointer move. Larger requests go to the general allocator.
//
// The blocks a pool has carved are never given back to the system: a freed block waits on its class's list for
// the next block of that class. Every thread uses a pool of its own (ThreadAllocate/ThreadFree), so nothing is
// locked on the way; a block freed on another thread than the one that made it simply joins the freeing thread's
// lists. A thread that ends hands its lists and chunks to a pool shared by the process, which threads draw from
// before they carve new chunks.
//
// Built with AddressSanitizer, ThreadAllocate and ThreadFree go straight to the general allocator, so that a use
// after free or an overflow of a pooled record is still found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QV_BLOCK_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_BLOCK_POOL_BYPASS 1
#endif
#endif

class TJBlockPool
{
public:
    static constexpr size_t kGranule = 16;
    static constexpr size_t kLargest = 512;
    static constexpr size_t kClassCount = kLargest / kGranule;
    static constexpr size_t kChunkBytes = 64 * 1024;
#ifdef QV_BLOCK_POOL_BYPASS
    static constexpr bool kThreadPools = false;
#else
    static constexpr bool kThreadPools = true;
#endif

    constexpr TJBlockPool() = default;
    TJBlockPool(const TJBlockPool&) = delete;
    TJBlockPool& operator=(const TJBlockPool&) = delete;
    // A pool keeps its chunks until ReleaseChunks (the pools of threads never call it): destroying a pool does
    // not free the blocks it handed out.
    ~TJBlockPool() = default;
    // Gives the chunks back to the system; no block the pool carved may be in use any more.
    void ReleaseChunks();

    // The size class of a request of that many bytes (1 to kLargest), and the size of its blocks.
    static size_t ClassOf(size_t bytes) { return (bytes + kGranule - 1) / kGranule - 1; }
    static size_t ClassBytes(size_t size_class) { return (size_class + 1) * kGranule; }

    // A block of at least that many bytes, aligned to kGranule; bytes past kLargest come from the general
    // allocator. Throws std::bad_alloc.
    void* Allocate(size_t bytes)
    {
        if (bytes > kLargest || bytes == 0)
            return ::operator new(bytes);
        size_t size_class = ClassOf(bytes);
        if (TFree* block = m_Free[size_class]) {
            m_Free[size_class] = block->Next;
            return block;
        }
        return Carve(size_class);
    }
    // Takes back a block Allocate gave for the same number of bytes (of this pool or of another one).
    void Free(void* block, size_t bytes)
    {
        if (!block)
            return;
        if (bytes > kLargest || bytes == 0) {
            ::operator delete(block); // unsized: not every compiler enables sized deallocation
            return;
        }
        size_t size_class = ClassOf(bytes);
        auto* free = static_cast<TFree*>(block);
        free->Next = m_Free[size_class];
        m_Free[size_class] = free;
    }
    bool HasFree(size_t size_class) const { return m_Free[size_class] != nullptr; }
    // Moves every free block and chunk of this pool to the other one (which then owns the chunks).
    void MoveTo(TJBlockPool& other);

    // The calling thread's pool (or the general allocator when built with AddressSanitizer).
    static void* ThreadAllocate(size_t bytes);
    static void ThreadFree(void* block, size_t bytes);

private:
    struct TFree {
        TFree* Next;
    };
    struct TChunk {
        TChunk* Next;
    };
    // The first free block of each class: a fresh pool is all zeros, so a pool of the thread needs no constructor.
    TFree* m_Free[kClassCount] = {};
    char* m_Carve = nullptr; // the unused rest of the newest chunk
    char* m_CarveEnd = nullptr;
    TChunk* m_Chunks = nullptr; // every chunk, newest first, linked through a header at its start

    void* Carve(size_t size_class);
    friend struct TJThreadPoolAccess;
};

// ---- The calling thread's pool ----

struct TJThreadPoolAccess {
    // The pool itself is plain data, so reaching it costs no check for a constructor; the first chunk a thread
    // carves registers the hand-over at the thread's end. Refill is the way when the class's list is empty and
    // the newest chunk has no room left: it draws on what ended threads left, or carves a new chunk.
    static thread_local constinit TJBlockPool tPool;
    static void* Refill(size_t size_class);
};

inline void* TJBlockPool::ThreadAllocate(size_t bytes)
{
    if constexpr (!kThreadPools) {
        return ::operator new(bytes);
    } else {
        TJBlockPool& pool = TJThreadPoolAccess::tPool;
        if (bytes > kLargest || bytes == 0)
            return ::operator new(bytes);
        size_t size_class = ClassOf(bytes);
        if (TFree* block = pool.m_Free[size_class]) {
            pool.m_Free[size_class] = block->Next;
            return block;
        }
        size_t block_bytes = ClassBytes(size_class);
        if (static_cast<size_t>(pool.m_CarveEnd - pool.m_Carve) >= block_bytes) {
            void* block = pool.m_Carve;
            pool.m_Carve += block_bytes;
            return block;
        }
        return TJThreadPoolAccess::Refill(size_class);
    }
}

inline void TJBlockPool::ThreadFree(void* block, size_t bytes)
{
    if constexpr (!kThreadPools)
        ::operator delete(block); // unsized: not every compiler enables sized deallocation
    else
        TJThreadPoolAccess::tPool.Free(block, bytes);
}
