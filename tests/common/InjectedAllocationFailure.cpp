/*
 * Replaces the process's global operator new and delete so that a test can count the allocations a
 * body makes on the calling thread, measure the most bytes they held at once, or make the n-th of
 * them fail. Each new goes through Allocate, which gives null on an injected failure, or through
 * AllocateOrThrow, which throws std::bad_alloc instead; each delete goes through Release. Watch
 * resets the thread-local figures before a body runs and stops the watching after it, however the
 * body ends.
 */
#include "InjectedAllocationFailure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Per thread: whether a body is being watched, the allocations it made, and
// the number of the one to fail (0: none); the bytes its allocations hold
// now beyond what it freed, and the most they held.
thread_local bool watching = false;
thread_local std::int64_t counted = 0;
thread_local std::int64_t failAt = 0;
thread_local std::int64_t heldBytes = 0;
thread_local std::int64_t peakBytes = 0;
// Every allocation of the process fails (FailEveryAllocationFromNow).
std::atomic<bool> allFail{false};

// True when this allocation is the one to fail.
bool FailsNow()
{
    // allFail is checked before watching, so once set it fails the allocations of every thread,
    // watched or not; nothing in this file clears it.
    if (allFail.load(std::memory_order_relaxed))
        return true;
    if (!watching)
        return false;
    // Counting starts at 1: with failAt 3, the third allocation of the body fails. failAt 0 never
    // matches, so CountAllocations and PeakBytes fail nothing.
    ++counted;
    return counted == failAt;
}

void* Served(void* p)
{
    if (watching && p != nullptr) {
        // The usable size may exceed the size asked for; Release subtracts the same figure, so a
        // body that frees all it took ends with heldBytes back at zero.
        heldBytes += static_cast<std::int64_t>(malloc_usable_size(p));
        if (heldBytes > peakBytes)
            peakBytes = heldBytes;
    }
    return p;
}

void* Allocate(std::size_t size, std::size_t alignment)
{
    if (FailsNow())
        return nullptr;
    // A new of zero bytes must still give a distinct non-null pointer, and malloc(0) may give
    // null, which AllocateOrThrow would read as a failure.
    if (size == 0)
        size = 1;
    // The plain forms pass alignment 0 and take this branch. Larger alignments use posix_memalign,
    // whose blocks std::free in Release also frees.
    if (alignment <= alignof(std::max_align_t))
        return Served(std::malloc(size));
    void* p = nullptr;
    return Served(posix_memalign(&p, alignment, size) == 0 ? p : nullptr);
}

void Release(void* p)
{
    if (watching && p != nullptr)
        heldBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment)
{
    void* p = Allocate(size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Restores the unwatched state whatever way the body ends.
struct Watch
{
    explicit Watch(std::int64_t n)
    {
        counted = 0;
        failAt = n;
        heldBytes = peakBytes = 0;
        watching = true;
    }
    // counted and peakBytes are left as they stand so that the callers can read them once the
    // watch has ended.
    ~Watch()
    {
        watching = false;
        failAt = 0;
    }
};

}  // namespace

namespace test_alloc {

std::int64_t CountAllocations(const std::function<void()>& body)
{
    {
        Watch watch(0);
        body();
    }
    return counted;
}

std::int64_t PeakBytes(const std::function<void()>& body)
{
    {
        Watch watch(0);
        body();
    }
    return peakBytes;
}

bool RunFailingAllocation(std::int64_t n, const std::function<void()>& body)
{
    {
        Watch watch(n);
        body();
    }
    // False when the body made fewer than n allocations and so never met the failure: with n 5 and
    // four allocations, the result is false.
    return counted >= n;
}

void FailEveryAllocationFromNow()
{
    allFail.store(true, std::memory_order_relaxed);
}

}  // namespace test_alloc

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(alignment));
}

// Every delete form ignores its size, alignment and nothrow arguments and releases the block in
// the same way.
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    Release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Release(p);
}
