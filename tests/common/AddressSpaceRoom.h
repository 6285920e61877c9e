#pragma once
// Lowers the address-space limit of the calling process (a child of
// ChildProcess.h's RunInChild) to what it maps now and `room` bytes more, so
// that an allocation past that room fails as it would on a machine that has
// no more memory. False when the size mapped now is unknown or the limit
// cannot be set: the caller then reports that the case could not be set up.

#include "core/LwUsableMemory.h"

#include <cstdint>
#include <optional>
#include <sys/resource.h>

namespace test_child {

inline bool LeaveAddressSpaceRoom(std::uint64_t room)
{
    const std::optional<std::uint64_t> used = MachineMemoryFigures().addressSpaceUsed;
    if (!used)
        return false;
    const rlimit limit{*used + room, *used + room};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace test_child
