// memory_budget.h - a heap budget for fuzz targets that run scripts.
//
// A script may ask for any amount of memory: "s = s + s" in a loop, new Array(n) with a huge n, a join of a long
// array. A program built the ordinary way meets std::bad_alloc when the system runs out, and qvs reports it. Under
// AddressSanitizer a request the allocator cannot serve ends the process instead, and libFuzzer treats a block
// above its malloc limit, or a resident size above its RSS limit, as a failure of the input.
//
// Linking memory_budget.cpp into a target replaces the global operator new and delete. Every request still goes
// to malloc and free, so AddressSanitizer watches every block as before (only its check that new[] pairs with
// delete[] is lost). While a budget is armed, a request larger than its block limit, or any request while the
// heap in use is above its total, throws std::bad_alloc as the ordinary allocator would, just much earlier; the
// harness catches it around the run. The total is read from the sanitizer's allocator statistics, for every
// large request and for every kCheckEvery-th small one.
#pragma once

#include <cstddef>

struct TMemoryBudget {
    size_t MaxBlock;   // bytes of the largest single request
    size_t MaxInUse;   // bytes the heap in use may grow by, from when the budget was armed, before every request fails
};

// Arms the budget until the guard is destroyed; nested guards are not supported.
class TMemoryBudgetGuard
{
public:
    explicit TMemoryBudgetGuard(const TMemoryBudget& budget);
    ~TMemoryBudgetGuard();
    TMemoryBudgetGuard(const TMemoryBudgetGuard&) = delete;
    TMemoryBudgetGuard& operator=(const TMemoryBudgetGuard&) = delete;
};

// True while a budget is armed and the heap in use is above its total (the step handler asks this, so a script
// that grows its data by small pieces is stopped between statements).
bool OverMemoryBudget();

// The number of requests refused since the process started.
size_t RefusedAllocations();
