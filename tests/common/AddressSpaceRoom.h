#pragma once
// Lowers the address-space limit of the calling process (a child of
// ChildProcess.h's RunInChild) to what it maps now and `room` bytes more, so
// that an allocation past that room fails as it would on a machine that has
// no more memory. False when the size mapped now is unknown or the limit
// cannot be set: the caller then reports that the case could not be set up.
//
// A limit refuses only new mappings, and the child inherits the allocator's
// heap as the test process left it: the free blocks that earlier tests of
// the same binary left between live ones (a tree of half a million nodes
// freed, a large block freed after glibc raised its threshold for mapping
// such blocks on its own) are mapped already, and a case that must run out
// of memory would be served from them beside its room. So the free top of
// the heap is given back first, and what the allocator can still hand out
// without a new mapping is taken and kept before the room is set: blocks of
// 256 KiB and more, which is what the cases' large allocations need, and
// which under AddressSanitizer all come from new mappings (its size classes
// end at 128 KiB), so that nothing is taken there.

#include "core/LwUsableMemory.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <optional>
#include <sys/resource.h>

namespace test_child {

inline bool LeaveAddressSpaceRoom(std::uint64_t room)
{
    malloc_trim(0);
    std::optional<std::uint64_t> used = MachineMemoryFigures().addressSpaceUsed;
    if (!used)
        return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = *used;
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    // Kept for the child's life on purpose: the child ends with _exit. The
    // blocks are chained through their first word, so that the compiler
    // cannot drop an allocation nobody reads.
    void* kept = nullptr;
    for (std::size_t size = std::size_t(1) << 30; size >= (std::size_t(256) << 10); size /= 2)
        while (void* block = std::malloc(size)) {
            *static_cast<void**>(block) = kept;
            kept = block;
        }
    *static_cast<void* volatile*>(&kept) = kept;
    used = MachineMemoryFigures().addressSpaceUsed;
    if (!used)
        return false;
    limit = rlimit{*used + room, *used + room};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace test_child
