// The memory bound of the allocation checks, from figures given to it rather
// than from this machine's.

#include "core/LwUsableMemory.h"
#include "BarnTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {
namespace LwUsableMemoryTestFile {

namespace fs = std::filesystem;

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t GB = 1000000000ull;

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Each figure bounds on its own, the least one wins, and a usage at or
// beyond its limit leaves nothing.
TEST(LwUsableMemory, TheLeastHeadroomOfEveryFigure)
{
    struct Case
    {
        const char* what;
        LwMemoryFigures figures;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"nothing known", {}, kNone},
        {"available memory", {20 * GB, 25 * GB, {}, {}, {}}, 20 * GB},
        {"physical memory when MemAvailable is absent", {{}, 25 * GB, {}, {}, {}}, 25 * GB},
        {"a group's limit less its usage", {20 * GB, 25 * GB, {{8 * GB, 3 * GB}}, {}, {}}, 5 * GB},
        {"a group with more room than the machine", {20 * GB, 25 * GB, {{64 * GB, 1 * GB}}, {}, {}}, 20 * GB},
        {"the tightest of nested groups",
         {20 * GB, {}, {{16 * GB, 2 * GB}, {10 * GB, 7 * GB}, {40 * GB, 1 * GB}}, {}, {}},
         3 * GB},
        {"a group using more than its limit", {20 * GB, {}, {{4 * GB, 5 * GB}}, {}, {}}, 0},
        {"address-space limit less what the process maps", {20 * GB, {}, {}, 6 * GB, 2 * GB}, 4 * GB},
        {"address-space limit with its use unknown", {20 * GB, {}, {}, 6 * GB, {}}, 6 * GB},
        {"address-space limit already reached", {20 * GB, {}, {}, 6 * GB, 7 * GB}, 0},
        {"address space used without a limit", {20 * GB, {}, {}, {}, 30 * GB}, 20 * GB},
        {"every figure", {20 * GB, 25 * GB, {{12 * GB, 1 * GB}}, 16 * GB, 2 * GB}, 11 * GB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UsableMemoryBytes(c.figures), c.bytes);
    }
}

// Address space set aside for threads yet to start counts against the
// address-space limit alone: the machine's and the groups' figures count
// pages in use, which a thread's reserved stack and arena are not.
TEST(LwUsableMemory, ReservedAddressSpaceCountsAgainstTheLimitAlone)
{
    struct Case
    {
        const char* what;
        LwMemoryFigures figures;
        std::uint64_t reserved;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"under an address-space limit", {20 * GB, {}, {}, 6 * GB, 2 * GB}, 1 * GB, 3 * GB},
        {"more reserved than the limit leaves", {20 * GB, {}, {}, 6 * GB, 2 * GB}, 5 * GB, 0},
        {"without an address-space limit", {20 * GB, {}, {{8 * GB, 3 * GB}}, {}, 2 * GB}, 7 * GB, 5 * GB},
        {"a reserve that would wrap", {20 * GB, {}, {}, 6 * GB, 2 * GB}, kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UsableMemoryBytes(c.figures, c.reserved), c.bytes);
    }
}

// The address-space limit's headroom alone, with the reserve taken: none
// without a limit, whatever the other figures say.
TEST(LwUsableMemory, AddressSpaceHeadroomIsTheLimitsAlone)
{
    const LwMemoryFigures limited{1 * GB, {}, {{2 * GB, 1 * GB}}, 6 * GB, 2 * GB};
    EXPECT_EQ(AddressSpaceHeadroom(limited, 0), 4 * GB);
    EXPECT_EQ(AddressSpaceHeadroom(limited, 3 * GB), 1 * GB);
    EXPECT_EQ(AddressSpaceHeadroom(limited, 5 * GB), 0u);
    EXPECT_EQ(AddressSpaceHeadroom(limited, kNone), 0u);
    EXPECT_EQ(AddressSpaceHeadroom({1 * GB, {}, {{2 * GB, 1 * GB}}, {}, 2 * GB}, 0), std::nullopt);
}

TEST(LwUsableMemory, FiguresReadFromTheirTexts)
{
    const std::string meminfo = "MemTotal:       24682156 kB\n"
                                "MemFree:         1000 kB\n"
                                "MemAvailable:   22225476 kB\n";
    EXPECT_EQ(MemInfoBytes(meminfo, "MemAvailable"), 22225476ull * 1024);
    EXPECT_EQ(MemInfoBytes(meminfo, "MemTotal"), 24682156ull * 1024);
    EXPECT_EQ(MemInfoBytes(meminfo, "MemFree"), 1024000ull);
    // A key is matched as a whole label at the start of a line.
    EXPECT_EQ(MemInfoBytes(meminfo, "Available"), std::nullopt);
    EXPECT_EQ(MemInfoBytes("Name:\tx\nVmSize:\t    3892 kB\n", "VmSize"), 3892ull * 1024);
    EXPECT_EQ(MemInfoBytes("MemAvailable: lots\n", "MemAvailable"), std::nullopt);
    EXPECT_EQ(MemInfoBytes("MemAvailable: 99999999999999999999 kB\n", "MemAvailable"), std::nullopt);
    EXPECT_EQ(MemInfoBytes("", "MemAvailable"), std::nullopt);

    EXPECT_EQ(DecimalNumberAt("Threads:\t12\n", 8), 12u);
    EXPECT_EQ(DecimalNumberAt("  42 kB"), 42u);
    EXPECT_EQ(DecimalNumberAt("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(DecimalNumberAt("18446744073709551616"), std::nullopt);
    EXPECT_EQ(DecimalNumberAt("x7"), std::nullopt);
    EXPECT_EQ(DecimalNumberAt("7", 1), std::nullopt);

    EXPECT_EQ(CgroupNumber("8589934592\n"), 8589934592ull);
    EXPECT_EQ(CgroupNumber("9223372036854771712\n"), 9223372036854771712ull);
    EXPECT_EQ(CgroupNumber("max\n"), std::nullopt);
    EXPECT_EQ(CgroupNumber(""), std::nullopt);
}

// The groups of /proc/self/cgroup looked up in a cgroup tree built here:
// cgroup v2 with nested limits, "max" meaning none, and cgroup v1 as the
// fallback.
TEST(LwUsableMemory, ControlGroupsOfTheProcessAndTheirAncestors)
{
    barn_test::ScratchFolder dir;
    const fs::path root = dir.File("cgroup");
    // v2: the process in /jobs/a; /jobs limited, / without a limit file.
    WriteFile(root / "jobs/a/memory.max", "max\n");
    WriteFile(root / "jobs/a/memory.current", "100\n");
    WriteFile(root / "jobs/memory.max", "8000\n");
    WriteFile(root / "jobs/memory.current", "3000\n");
    // v1: the memory controller's tree.
    WriteFile(root / "memory/box/memory.limit_in_bytes", "6000\n");
    WriteFile(root / "memory/box/memory.usage_in_bytes", "500\n");
    WriteFile(root / "memory/memory.limit_in_bytes", "9223372036854771712\n");
    WriteFile(root / "memory/memory.usage_in_bytes", "7000\n");

    struct Case
    {
        const char* what;
        std::string table;
        std::vector<std::uint64_t> limits;  // innermost first
    };
    const Case cases[] = {
        {"v2 group and its ancestor with a limit", "0::/jobs/a\n", {8000}},
        {"v2 group with a limit of its own", "0::/jobs\n", {8000}},
        {"v2 group without a limit anywhere, v1 beside it",
         "4:memory:/box\n0::/\n",
         {6000, 9223372036854771712ull}},
        {"v1 only, controllers listed together",
         "3:cpu,memory:/box/\n1:name=systemd:/\n",
         {6000, 9223372036854771712ull}},
        {"v1 group absent under the mount: its ancestors count",
         "4:memory:/elsewhere/x\n",
         {9223372036854771712ull}},
        {"v2 limits win over v1", "4:memory:/box\n0::/jobs/a\n", {8000}},
        {"no memory controller", "1:cpu:/\n", {}},
        {"not a cgroup table", "garbage", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint64_t> limits;
        for (const LwCgroupMemory& group : CgroupMemoryLimits(c.table, root.string()))
            limits.push_back(group.limit);
        EXPECT_EQ(limits, c.limits);
    }
    const std::vector<LwCgroupMemory> v2 = CgroupMemoryLimits("0::/jobs/a\n", root.string());
    ASSERT_EQ(v2.size(), 1u);
    EXPECT_EQ(v2[0].usage, 3000u);
}

// The page cache a group has filled by reading and writing files is dropped
// by the kernel before it refuses the group memory, whether it was read once
// (inactive) or again (active): all of it is left out of the usage, in
// either cgroup version. Shared memory (shmem) is no such cache: the kernel
// cannot drop it, and it stays counted.
TEST(LwUsableMemory, ReclaimablePageCacheIsNotCountedAsUsed)
{
    barn_test::ScratchFolder dir;
    const fs::path root = dir.File("cgroup");
    const std::uint64_t MB = 1000000;
    // Each group: 1.5 GB limit, 1.29 GB used.
    const auto group = [&](const std::string& path, bool v1, const std::string& stat) {
        WriteFile(root / path / (v1 ? "memory.limit_in_bytes" : "memory.max"), "1500000000\n");
        WriteFile(root / path / (v1 ? "memory.usage_in_bytes" : "memory.current"), "1290000000\n");
        if (!stat.empty())
            WriteFile(root / path / "memory.stat", stat);
    };
    // A file written and read once: 1.26 GB of inactive cache.
    group("batch", false, "anon 30000000\nfile 1260000000\nactive_file 0\ninactive_file 1260000000\n");
    // The same file read twice: the cache is active now.
    group("again", false, "anon 30000000\nfile 1260000000\nactive_file 1259000000\ninactive_file 1000000\n");
    // Both lists filled, and 100 MB of shared memory, which the kernel keeps
    // with the anonymous pages and in "file" as well.
    group("shared", false,
          "anon 30000000\nfile 1260000000\nshmem 100000000\nactive_file 700000000\n"
          "inactive_file 460000000\n");
    // v1 gives the group's own figures and the hierarchy's; the hierarchy's
    // count, as for the usage.
    group("memory/job", true,
          "cache 1260000000\nactive_file 5\ninactive_file 5\ntotal_cache 1260000000\n"
          "total_active_file 0\ntotal_inactive_file 1200000000\n");
    group("memory/again", true,
          "cache 1260000000\nactive_file 5\ninactive_file 5\ntotal_cache 1260000000\n"
          "total_active_file 1259000000\ntotal_inactive_file 1000000\n");
    group("memory/shared", true,
          "cache 1260000000\nshmem 100000000\ntotal_cache 1260000000\ntotal_shmem 100000000\n"
          "total_active_file 700000000\ntotal_inactive_file 460000000\n");
    // Only one of the two lists given: the other counts as empty.
    group("memory/half", true, "total_active_file 1000000000\n");
    // A group without memory.stat keeps its whole usage.
    group("plain", false, "");

    struct Case
    {
        const char* what;
        const char* table;
        std::uint64_t usage;
    };
    const Case cases[] = {
        {"v2: inactive_file", "0::/batch\n", 30 * MB},
        {"v2: active_file read again", "0::/again\n", 30 * MB},
        {"v2: both, shmem counted", "0::/shared\n", 130 * MB},
        {"v1: total_inactive_file", "7:memory:/job\n", 90 * MB},
        {"v1: total_active_file read again", "7:memory:/again\n", 30 * MB},
        {"v1: both, shmem counted", "7:memory:/shared\n", 130 * MB},
        {"v1: active file cache alone", "7:memory:/half\n", 290 * MB},
        {"no memory.stat", "0::/plain\n", 1290 * MB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<LwCgroupMemory> groups = CgroupMemoryLimits(c.table, root.string());
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].limit, 1500 * MB);
        EXPECT_EQ(groups[0].usage, c.usage);
        EXPECT_EQ(UsableMemoryBytes({20 * GB, {}, groups, {}, {}}), 1500 * MB - c.usage);
    }

    EXPECT_EQ(CgroupStatBytes("file 7\ninactive_file 12\n", "inactive_file"), 12u);
    EXPECT_EQ(CgroupStatBytes("total_inactive_file 12\n", "inactive_file"), std::nullopt);
    EXPECT_EQ(CgroupStatBytes("inactive_files 3\n", "inactive_file"), std::nullopt);
    EXPECT_EQ(CgroupStatBytes("", "inactive_file"), std::nullopt);
}

TEST(LwUsableMemory, GigabytesWithOneDecimal)
{
    EXPECT_EQ(GigabytesText(188853744000ull), "188.9 GB");
    EXPECT_EQ(GigabytesText(0), "0.0 GB");
}

// Two figures set side by side carry the decimals that tell them apart.
TEST(LwUsableMemory, TwoFiguresShownApart)
{
    struct Case
    {
        std::uint64_t a, b;
        const char* textA;
        const char* textB;
    };
    const Case cases[] = {
        {1500300000ull, 1499800000ull, "1.5003 GB", "1.4998 GB"},
        {1500000001ull, 1500000000ull, "1.500000001 GB", "1.500000000 GB"},
        {2100000000ull, 1500000000ull, "2.1 GB", "1.5 GB"},
        {1500000000ull, 1500000000ull, "1.500000000 GB", "1.500000000 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GigabytesText(c.a, c.b), c.textA);
        EXPECT_EQ(GigabytesText(c.b, c.a), c.textB);
    }
}

}  // namespace LwUsableMemoryTestFile
}  // namespace
