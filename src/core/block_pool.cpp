// block_pool.cpp - carving blocks from chunks, and the hand-over of a thread's pool when the thread ends.
#include "core/block_pool.h"

#include <atomic>
#include <mutex>

void* TJBlockPool::Carve(size_t size_class)
{
    size_t bytes = ClassBytes(size_class);
    if (static_cast<size_t>(m_CarveEnd - m_Carve) < bytes) {
        // The rest of the old chunk (less than one block of this class) is left unused.
        auto* chunk = static_cast<char*>(::operator new(kChunkBytes, std::align_val_t(kGranule)));
        auto* header = reinterpret_cast<TChunk*>(chunk);
        header->Next = m_Chunks;
        m_Chunks = header;
        m_Carve = chunk + kGranule; // the header takes one granule, so blocks stay aligned
        m_CarveEnd = chunk + kChunkBytes;
    }
    void* block = m_Carve;
    m_Carve += bytes;
    return block;
}

void TJBlockPool::MoveTo(TJBlockPool& other)
{
    for (size_t c = 0; c < kClassCount; ++c) {
        TFree* list = m_Free[c];
        if (!list)
            continue;
        TFree* last = list;
        while (last->Next)
            last = last->Next;
        last->Next = other.m_Free[c];
        other.m_Free[c] = list;
        m_Free[c] = nullptr;
    }
    if (m_Chunks) {
        TChunk* last = m_Chunks;
        while (last->Next)
            last = last->Next;
        last->Next = other.m_Chunks;
        other.m_Chunks = m_Chunks;
        m_Chunks = nullptr;
    }
    // The uncarved rest of the newest chunk is given up: the other pool carves from its own.
    m_Carve = m_CarveEnd = nullptr;
}

void TJBlockPool::ReleaseChunks()
{
    while (m_Chunks) {
        TChunk* next = m_Chunks->Next;
        ::operator delete(static_cast<void*>(m_Chunks), std::align_val_t(kGranule));
        m_Chunks = next;
    }
    for (TFree*& list : m_Free)
        list = nullptr;
    m_Carve = m_CarveEnd = nullptr;
}

// ---- The pools of threads ----

thread_local constinit TJBlockPool TJThreadPoolAccess::tPool;

namespace {

// What ended threads left: their free blocks and chunks, drawn on by the other threads. The chunks stay
// allocated for the life of the process (blocks of them may still be in use anywhere).
std::mutex g_LeftLock;
constinit TJBlockPool g_Left;
std::atomic<bool> g_LeftHas[TJBlockPool::kClassCount]; // whether g_Left has free blocks of the class

// A thread's pool goes to g_Left when the thread ends.
struct THandOver {
    bool Armed = false;
    ~THandOver()
    {
        std::lock_guard<std::mutex> guard(g_LeftLock);
        TJBlockPool& pool = TJThreadPoolAccess::tPool;
        for (size_t c = 0; c < TJBlockPool::kClassCount; ++c)
            if (pool.HasFree(c))
                g_LeftHas[c].store(true, std::memory_order_relaxed);
        pool.MoveTo(g_Left);
    }
};
thread_local THandOver tHandOver;

} // namespace

void* TJThreadPoolAccess::Refill(size_t size_class)
{
    if (!tHandOver.Armed)
        tHandOver.Armed = true;
    if (g_LeftHas[size_class].load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> guard(g_LeftLock);
        // The whole list of the class, when an ended thread left one.
        if (TJBlockPool::TFree* list = g_Left.m_Free[size_class]) {
            g_Left.m_Free[size_class] = nullptr;
            g_LeftHas[size_class].store(false, std::memory_order_relaxed);
            tPool.m_Free[size_class] = list->Next;
            return list;
        }
    }
    return tPool.Carve(size_class);
}
