#pragma once
// Allocation failures made on purpose, for code that must hold its promises
// when memory runs out at any point. A test binary that links
// InjectedAllocationFailure.cpp replaces the global operator new and
// operator delete (every form) by ones that count the allocations made while
// a body runs, and the bytes they hold, and can make one chosen allocation
// fail as if memory had run out: the throwing forms throw std::bad_alloc,
// the nothrow forms return null. They serve from malloc, so the sanitizers'
// allocator still watches every block; a test of what memory running out
// does runs in their build this way, where an address-space limit cannot.
//
// Only the calling thread's allocations are counted and failed, so a body
// must not hand its work to other threads. Between bodies the operators
// behave as the library's own. Meant for a forked child (ChildProcess.h)
// where a failure that ends the process (std::terminate) must not take the
// test binary with it.

#include <cstdint>
#include <functional>

namespace test_alloc {

// The allocations `body` makes through operator new (on this thread).
std::int64_t CountAllocations(const std::function<void()>& body);

// The most bytes `body`'s allocations (on this thread) held at once beyond
// what it had freed by then, from its start: the peak of the memory it asks
// of operator new, as the allocator rounds the sizes (malloc_usable_size).
std::int64_t PeakBytes(const std::function<void()>& body);

// Runs `body` with its `n`-th allocation (from 1) failing, every other one
// served; true when the body came to that allocation.
bool RunFailingAllocation(std::int64_t n, const std::function<void()>& body);

// From this call on every allocation of the process fails, on every thread
// and inside a body or not, until the process ends: memory gone for good,
// for what a process does after a chosen moment (a hook of the system, a
// forked child's teardown). It only sets a flag, so a hook may call it.
void FailEveryAllocationFromNow();

}  // namespace test_alloc
