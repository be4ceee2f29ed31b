// stack_posix.cpp - the running thread's stack bounds from pthreads.
#include "platform/stack.h"

#include <pthread.h>

#include <algorithm>

uintptr_t ThreadStackLimit(size_t margin)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* base = nullptr;
    size_t size = 0;
    uintptr_t limit = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0 && base && size > 0)
        limit = reinterpret_cast<uintptr_t>(base) + std::min(margin, size / 4);
    pthread_attr_destroy(&attr);
    return limit;
}
