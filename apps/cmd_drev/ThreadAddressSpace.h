#pragma once
// The address space that a cmd_drev calculation takes beside its data for
// the threads it starts: their stacks, and what the C library and the OpenMP
// runtime take for them. It counts against the address-space limit alone
// (LwUsableMemory.h): a thread's stack is reserved, not filled.

#include "core/LwUsableMemory.h"

#include <cstdint>
#include <optional>
#include <string>

// The stack one more thread maps when it starts: the size of OMP_STACKSIZE
// when that is set, else the default thread stack.
std::uint64_t ThreadStackBytes();

// The byte count of an OMP_STACKSIZE value: a number with an optional unit B,
// K, M or G (either case; K when none), blanks around and between; none when
// the text is not such a value.
std::optional<std::uint64_t> StackSizeBytes(const std::string& text);

// The stacks of the threads that a calculation on `threads` threads will
// start: ThreadStackBytes for each thread the process does not run yet
// (Threads of /proc/self/status).
std::uint64_t StacksOfThreadsToStart(int threads);

// The address space that the C library and the OpenMP runtime take for
// themselves once a calculation on `threads` threads runs: thread control
// blocks and static TLS, the runtime's team, the first small allocations of
// every thread. Without it they fail inside those libraries, which end the
// program with their own few words: 16 MiB and 256 KiB per thread, some
// four times what a run of the copper example on 8 to 64 threads was seen
// to need just above a limit that left it none.
std::uint64_t RuntimeReserveBytes(int threads);

// What a calculation on `threads` threads takes beside its data:
// StacksOfThreadsToStart and RuntimeReserveBytes.
std::uint64_t AddressSpaceOfThreads(int threads);

// The process's address-space limit and size alone of `machine`'s figures
// (MachineMemoryFigures, or figures a test gives): only they bound what
// threads reserve without filling it.
LwMemoryFigures AddressSpaceFigures(const LwMemoryFigures& machine);
