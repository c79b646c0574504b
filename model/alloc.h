// Every allocation of the model goes through these two functions so that a
// test can make a chosen allocation fail.
#pragma once

#include <cstddef>

// Zero-filled block of the given size, or nullptr when memory runs out (or
// when a test made this call fail). A size of 0 still returns a block.
void *kvAlloc(std::size_t bytes);
void kvFree(void *block);  // accepts nullptr
// The same seam without the zero fill, for work tables that the caller sets
// wholly before reading them.
void *kvAllocUninit(std::size_t bytes);

template <typename T>
inline T *kvAllocArray(std::size_t count)
{
    return static_cast<T *>(kvAlloc(count * sizeof(T)));
}

// Test control. allocFailAt(k): the k-th call of kvAlloc from now fails
// (k = 1 is the next call); allocFailAt(0) turns failing off.
// allocFailFrom(k): the k-th call and every later one fail.
void allocFailAt(long k);
void allocFailFrom(long k);
long allocCallCount();  // kvAlloc calls since start (or the last reset)
void allocResetCount();
