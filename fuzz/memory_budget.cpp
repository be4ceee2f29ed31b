// memory_budget.cpp - replaces the global operator new and delete by malloc and free under a heap budget.
#include "memory_budget.h"

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Requests at least this large always look at the heap in use; smaller ones every kCheckEvery-th time.
constexpr size_t kLargeRequest = 64 * 1024;
// While g_Armed is false, Refuse lets every request through and OverMemoryBudget answers false. A
// disarmed process therefore allocates as if this file were not linked in, apart from going
// through malloc.
constexpr unsigned kCheckEvery = 1024;

std::atomic<bool> g_Armed{false};
// g_Budget and g_Baseline are written only by the guard's constructor, before it sets g_Armed.
TMemoryBudget g_Budget{};
// g_Baseline holds the heap in use at arming, so MaxInUse limits growth from that point rather
// than the whole process heap.
size_t g_Baseline = 0;
// fetch_add returns the count before the increment, so the 1st, 1025th, 2049th small request read
// the statistics. Wrapping past the unsigned maximum keeps that cadence, since 2^32 is a multiple
// of 1024.
std::atomic<unsigned> g_SmallRequests{0};
std::atomic<size_t> g_Refused{0};

// Example: baseline 10 MB, MaxInUse 100 MB and 120 MB in use give a growth of 110 MB, so the
// answer is true. The first test keeps the subtraction from wrapping when the heap has shrunk
// below the baseline.
bool InUseAboveTotal()
{
    size_t in_use = __sanitizer_get_current_allocated_bytes();
    return in_use > g_Baseline && in_use - g_Baseline > g_Budget.MaxInUse;
}

bool Refuse(size_t size)
{
    if (!g_Armed.load(std::memory_order_relaxed))
        return false;
    // A block above MaxBlock is refused without reading the statistics at all.
    bool refuse = size > g_Budget.MaxBlock;
    if (!refuse && (size >= kLargeRequest || g_SmallRequests.fetch_add(1, std::memory_order_relaxed) % kCheckEvery == 0))
        refuse = InUseAboveTotal();
    if (refuse)
        g_Refused.fetch_add(1, std::memory_order_relaxed);
    return refuse;
}

void* Allocate(size_t size, size_t alignment, bool nothrow)
{
    // A refusal takes the same shape as a real failure below: the nothrow forms get null and the
    // others get std::bad_alloc.
    if (Refuse(size)) {
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    void* p = nullptr;
    // The forms without an alignment pass 0 and land here. A zero-byte request is raised to one
    // byte so that a null from malloc only ever means a failure.
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size ? size : 1);
    } else if (posix_memalign(&p, alignment, size ? size : 1) != 0) {
        // p is reset to null so that a failed posix_memalign takes the same failure path as
        // malloc.
        p = nullptr;
    }
    if (!p && !nothrow)
        throw std::bad_alloc();
    return p;
}

}  // namespace

// The budget and baseline are in place before the flag is set, so the first checked request
// already measures against this run's starting heap.
TMemoryBudgetGuard::TMemoryBudgetGuard(const TMemoryBudget& budget)
{
    g_Budget = budget;
    g_Baseline = __sanitizer_get_current_allocated_bytes();
    g_Armed.store(true);
}

// Disarming leaves g_Refused as it is; the count covers the whole process.
TMemoryBudgetGuard::~TMemoryBudgetGuard() { g_Armed.store(false); }

bool OverMemoryBudget() { return g_Armed.load(std::memory_order_relaxed) && InUseAboveTotal(); }

size_t RefusedAllocations() { return g_Refused.load(); }

// ---- The replaced operators ----

void* operator new(size_t size) { return Allocate(size, 0, false); }
void* operator new[](size_t size) { return Allocate(size, 0, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new(size_t size, std::align_val_t align) { return Allocate(size, static_cast<size_t>(align), false); }
void* operator new[](size_t size, std::align_val_t align) { return Allocate(size, static_cast<size_t>(align), false); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<size_t>(align), true);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<size_t>(align), true);
}

// Every form calls free whatever size or alignment it is given. That matches every new form,
// because each one got its block from malloc or posix_memalign.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
