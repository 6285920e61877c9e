#include "InjectedAllocationFailure.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Per thread: whether a body is being watched, the allocations it made, and
// the number of the one to fail (0: none).
thread_local bool watching = false;
thread_local std::int64_t counted = 0;
thread_local std::int64_t failAt = 0;

// True when this allocation is the one to fail.
bool FailsNow()
{
    if (!watching)
        return false;
    ++counted;
    return counted == failAt;
}

void* Allocate(std::size_t size, std::size_t alignment)
{
    if (FailsNow())
        return nullptr;
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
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
        watching = true;
    }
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

bool RunFailingAllocation(std::int64_t n, const std::function<void()>& body)
{
    {
        Watch watch(n);
        body();
    }
    return counted >= n;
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

void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
