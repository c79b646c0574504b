#include "alloc.h"

#include <cstdlib>

namespace {
long g_calls = 0;
long g_failAt = 0;     // absolute call number that fails, 0 = none
bool g_failLater = false;
// Counts one allocation call; true when a test made this one fail.
bool countedCallFails()
{
    ++g_calls;
    return g_failAt != 0 && (g_calls == g_failAt || (g_failLater && g_calls > g_failAt));
}
}  // namespace

void *kvAlloc(std::size_t bytes)
{
    if (countedCallFails())
        return nullptr;
    return std::calloc(bytes ? bytes : 1, 1);
}

void *kvAllocUninit(std::size_t bytes)
{
    if (countedCallFails())
        return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void kvFree(void *block) { std::free(block); }

void allocFailAt(long k)
{
    g_failAt = k > 0 ? g_calls + k : 0;
    g_failLater = false;
}

void allocFailFrom(long k)
{
    g_failAt = k > 0 ? g_calls + k : 0;
    g_failLater = k > 0;
}

long allocCallCount() { return g_calls; }
void allocResetCount()
{
    g_calls = 0;
    g_failAt = 0;
    g_failLater = false;
}
