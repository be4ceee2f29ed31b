// stack.h - where the running thread's stack pointer is, and how far down the thread's stack may go.
//
// Code that recurses on input it does not control (the evaluator on a deep syntax tree, a conversion of nested
// arrays, the parser on nested brackets) compares the stack pointer with a limit taken from the thread's real
// stack, so the depth it allows is what the stack can hold rather than a fixed count.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the stack is now. Read from the register where that is possible, so a function that checks needs no frame
// of its own for it.
inline uintptr_t StackPointer()
{
    uintptr_t sp;
#if defined(__x86_64__)
    asm volatile("mov %%rsp, %0" : "=r"(sp));
#elif defined(__aarch64__)
    asm volatile("mov %0, sp" : "=r"(sp));
#else
    sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
    return sp;
}

// The lowest address the running thread's stack may reach, plus `margin` (at most a quarter of the stack is kept
// as margin); 0 when the system does not say where the stack is. For the main thread this follows the stack's
// current size limit, so ask again after raising it.
uintptr_t ThreadStackLimit(size_t margin);
