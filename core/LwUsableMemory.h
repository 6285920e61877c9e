#pragma once
// How much memory a process can get on this machine now, for the checks that
// refuse a calculation before it allocates more than the machine can give.
//
// The bound is the least of what the kernel reports as available now, what
// the process's control groups still allow, and what its address-space limit
// still allows. Physical memory alone is no bound: other processes hold part
// of it, and without swap an allocation beyond what is available ends with
// the process killed, not with an error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One control group's memory limit and what the group uses now, in bytes.
// The usage leaves out the group's file cache, active and inactive, which
// the kernel drops before it refuses the group memory; shared memory
// (shmem), which it cannot drop, stays counted.
struct LwCgroupMemory
{
    std::uint64_t limit = 0;
    std::uint64_t usage = 0;
};

// The machine's figures, each absent when it could not be read.
struct LwMemoryFigures
{
    std::optional<std::uint64_t> available;  // MemAvailable of /proc/meminfo
    std::optional<std::uint64_t> physical;  // physical memory, used when MemAvailable is absent
    std::vector<LwCgroupMemory> cgroups;  // the process's group and its ancestors that have a limit
    std::optional<std::uint64_t> addressSpaceLimit;  // RLIMIT_AS, when not unlimited
    std::optional<std::uint64_t> addressSpaceUsed;  // the process's address-space size (VmSize)
};

// Memory a process can get now, in bytes: the least of MemAvailable (the
// physical memory when it is absent), limit - usage of every control group
// and address-space limit - address-space size (a usage above its limit
// leaves 0). The largest 64-bit value when no figure is known.
std::uint64_t UsableMemoryBytes(const LwMemoryFigures& figures);

// The figures of this machine and process: /proc/meminfo, the memory
// controller of cgroup v2 (memory.max, memory.current less "active_file" and
// "inactive_file" of memory.stat; "max" is no limit) or, when the process has
// no v2 group with a limit, of cgroup v1 (memory.limit_in_bytes,
// memory.usage_in_bytes less "total_active_file" and "total_inactive_file"
// of memory.stat), for the process's group and each of its ancestors, then
// RLIMIT_AS and VmSize of /proc/self/status.
LwMemoryFigures MachineMemoryFigures();

// UsableMemoryBytes(MachineMemoryFigures()): read again at every call.
std::uint64_t UsableMemoryBytes();

// UsableMemoryBytes with `reserved` bytes of address space set aside: address
// space that the process will map without filling it (the stacks of threads
// it has yet to start). It counts against the address-space limit only; the
// kernel's and the groups' figures count pages in use.
std::uint64_t UsableMemoryBytes(const LwMemoryFigures& figures, std::uint64_t reserved);

// What the address-space limit leaves when the process's address-space size
// and `reserved` are taken (0 when they reach it); none without a limit.
std::optional<std::uint64_t> AddressSpaceHeadroom(const LwMemoryFigures& figures, std::uint64_t reserved);

// The limits of the control groups that `table` (the text of
// /proc/self/cgroup) names, under the cgroup file system mounted at `root`:
// the group of the v2 line ("0::<path>") and its ancestors under `root`,
// those with a memory.max that is a number; when there is none, the group of
// the v1 line of the memory controller and its ancestors under
// `root`/memory, those with a memory.limit_in_bytes. Innermost first. Each
// usage is the group's usage file less the file cache, active and inactive,
// of its memory.stat (none when that file or its lines are absent).
std::vector<LwCgroupMemory> CgroupMemoryLimits(const std::string& table, const std::string& root);

// The readers of the figures' texts, each absent when the text does not hold
// the figure: a "<key>: <n> kB" line of /proc/meminfo or /proc/self/status,
// in bytes (MemInfoBytes(text, "MemAvailable")); the number of a cgroup
// file ("max" and anything that is not a number give none).
std::optional<std::uint64_t> MemInfoBytes(const std::string& text, const std::string& key);
std::optional<std::uint64_t> CgroupNumber(const std::string& text);
// The decimal number at `at` of `text`, blanks before it skipped; none when
// no digit is there or the number does not fit 64 bits. The readers above
// are built on it.
std::optional<std::uint64_t> DecimalNumberAt(const std::string& text, std::size_t at = 0);
// The value of a "<key> <n>" line of a cgroup's memory.stat, in bytes.
std::optional<std::uint64_t> CgroupStatBytes(const std::string& text, const std::string& key);

// A byte count in gigabytes (10^9 bytes) with one decimal: "188.9 GB".
std::string GigabytesText(std::uint64_t bytes);
// The same with as many decimals (one to nine) as it takes for the text to
// differ from that of `other`, for two figures set side by side: "needs
// 1.5003 GB; 1.4998 GB can be used". Called with the two swapped, it gives
// the other figure with the same decimals.
std::string GigabytesText(std::uint64_t bytes, std::uint64_t other);
