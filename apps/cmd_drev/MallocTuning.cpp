#include "apps/cmd_drev/MallocTuning.h"

#include "core/LwUsableMemory.h"
#include "apps/cmd_drev/ThreadAddressSpace.h"

#include <omp.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>

void KeepLargeBlocksInTheHeap()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // glibc's largest allowed
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
#endif
}

std::uint64_t MallocArenaBytes()
{
#ifdef __GLIBC__
    // A thread's first allocation gives it an arena of its own (while glibc
    // allows more arenas), whose heap reserves twice the largest mmap
    // threshold: 64 MB on 64-bit systems.
    return 2 * 4 * 1024 * 1024 * sizeof(long);
#else
    return 0;
#endif
}

int MallocArenasThatFit(std::uint64_t room, std::uint64_t arenaBytes, int threads, const char* askedMost)
{
    std::uint64_t most = static_cast<std::uint64_t>(std::max(threads, 1) - 1);
    if (askedMost != nullptr) {
        const std::string asked = askedMost;
        if (const std::optional<std::uint64_t> n = DecimalNumberAt(asked, 0);
            n && *n > 0 && asked.find_first_not_of("0123456789") == std::string::npos)
            most = std::min(most, *n - 1);
    }
    if (arenaBytes == 0)
        return static_cast<int>(most);
    // The last arena made needs a second arena's size for the moment of its
    // alignment.
    const std::uint64_t fit = room / arenaBytes;
    return static_cast<int>(std::min(most, fit > 0 ? fit - 1 : 0));
}

std::optional<int> CapMallocArenas(std::uint64_t needed)
{
    const int threads = omp_get_max_threads();
    const std::optional<std::uint64_t> headroom =
        AddressSpaceHeadroom(AddressSpaceFigures(MachineMemoryFigures()), AddressSpaceOfThreads(threads));
    if (!headroom)
        return std::nullopt;
    const std::uint64_t room = *headroom > needed ? *headroom - needed : 0;
    const int arenas =
        MallocArenasThatFit(room, MallocArenaBytes(), threads, std::getenv("MALLOC_ARENA_MAX"));
#ifdef __GLIBC__
    // Read by glibc when a thread first asks for an arena: this call must
    // come before the first thread starts.
    mallopt(M_ARENA_MAX, 1 + arenas);
#endif
    return arenas;
}
