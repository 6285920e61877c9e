/*
 * Works out how much memory the process can still get by taking the least of several figures.
 * MachineMemoryFigures reads /proc/meminfo, the physical page count, the cgroup groups named by
 * /proc/self/cgroup, RLIMIT_AS and VmSize into an LwMemoryFigures. UsableMemoryBytes then folds
 * those figures with min, starting from the largest 64-bit value. CgroupMemoryLimits parses the
 * cgroup table and walks the group and its ancestors through GroupLimits; it reads cgroup v1 only
 * when v2 yields no group with a limit. The arithmetic saturates: Headroom stops at 0 and Sum
 * stops at the largest value, so no figure wraps.
 */
#include "core/LwUsableMemory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The whole file as bytes. The result is none only when the file cannot be opened, so an empty
// file gives an empty text.
std::optional<std::string> FileText(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::uint64_t> FileNumber(const std::string& path)
{
    const std::optional<std::string> text = FileText(path);
    // A cgroup file holding "max" has no digit, so it gives none, and GroupLimits skips that group
    // as unlimited.
    return text ? CgroupNumber(*text) : std::nullopt;
}

// The group path and every ancestor up to "/", innermost first.
std::vector<std::string> GroupAndAncestors(std::string path)
{
    std::vector<std::string> paths;
    // Trailing slashes are removed first, so "/a/b/" walks as "/a/b". Trace of "/a/b": it pushes
    // "/a/b". Erasing from the last '/' gives "/a", which is pushed. The next erase gives "",
    // which is pushed as "/" and ends the walk. "/" alone gives just "/".
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    for (;;) {
        paths.push_back(path.empty() ? "/" : path);
        if (path.empty())
            break;
        path.erase(path.rfind('/'));
    }
    return paths;
}

// What is left of `limit` when `used` is taken.
std::uint64_t Headroom(std::uint64_t limit, std::uint64_t used)
{
    // GroupLimits also uses this to take the file cache off the usage, so a cache larger than the
    // usage gives 0 rather than a wrapped count.
    return used >= limit ? 0 : limit - used;
}

// A byte count in gigabytes (10^9 bytes) with `decimals` decimals.
std::string GigabytesWithDecimals(std::uint64_t bytes, int decimals)
{
    char text[64];
    // 64 bytes hold the largest 64-bit count even at nine decimals.
    std::snprintf(text, sizeof text, "%.*f GB", decimals, static_cast<double>(bytes) / 1e9);
    return text;
}

// a + b, held at the largest value instead of wrapping.
std::uint64_t Sum(std::uint64_t a, std::uint64_t b)
{
    // The test a > max - b cannot overflow itself. For example, a = max - 1 with b = 5 gives max.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// The files of one cgroup version's memory controller.
struct ControllerFiles
{
    const char* limit;
    const char* usage;
    // The page cache the kernel can drop, in memory.stat: the files read
    // once (inactive) and read again (active). Shared memory is kept on the
    // lists of anonymous pages, so neither holds it.
    const char* activeFileKey;
    const char* inactiveFileKey;
};
const ControllerFiles kV2Files = {"memory.max", "memory.current", "active_file", "inactive_file"};
const ControllerFiles kV1Files = {"memory.limit_in_bytes", "memory.usage_in_bytes", "total_active_file",
                                  "total_inactive_file"};

// The group's file cache of its memory.stat text, active and inactive (a
// list without its line counts as empty).
std::uint64_t FileCacheBytes(const std::string& stat, const ControllerFiles& files)
{
    // A key that is missing from memory.stat counts as 0, and Sum keeps two huge counts from
    // wrapping.
    return Sum(CgroupStatBytes(stat, files.activeFileKey).value_or(0),
               CgroupStatBytes(stat, files.inactiveFileKey).value_or(0));
}

// The limits of the groups `paths` under the hierarchy mounted at `mount`
// (a group without a readable limit is skipped). The usage leaves out the
// file cache, which the kernel reclaims before it fails an allocation of
// the group, however often its files were read.
std::vector<LwCgroupMemory> GroupLimits(const std::string& mount, const std::vector<std::string>& paths,
                                        const ControllerFiles& files)
{
    std::vector<LwCgroupMemory> groups;
    for (const std::string& path : paths) {
        // The root group "/" maps to the mount itself. For example, mount "/sys/fs/cgroup" with
        // path "/a" gives "/sys/fs/cgroup/a/".
        const std::string dir = mount + (path == "/" ? std::string() : path) + "/";
        const std::optional<std::uint64_t> limit = FileNumber(dir + files.limit);
        const std::optional<std::uint64_t> usage = FileNumber(dir + files.usage);
        // An unreadable file, or a limit of "max", skips only this group; its ancestors are still
        // tried.
        if (!limit || !usage)
            continue;
        const std::optional<std::string> stat = FileText(dir + "memory.stat");
        // Without memory.stat, nothing is taken off the usage.
        const std::uint64_t cache = stat ? FileCacheBytes(*stat, files) : 0;
        groups.push_back({*limit, Headroom(*usage, cache)});
    }
    return groups;
}

}  // namespace

// Each table line is "<hierarchy>:<controllers>:<path>". The v2 line is the one with hierarchy 0
// and no controllers; the v1 line is the one whose comma list names "memory". A later matching
// line overwrites an earlier path.
std::vector<LwCgroupMemory> CgroupMemoryLimits(const std::string& table, const std::string& root)
{
    std::string v2Path, v1Path;
    bool hasV2 = false, hasV1 = false;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        // "<hierarchy>:<controllers>:<path>"
        const std::size_t first = line.find(':');
        // The second colon is searched for only when a first one exists, so a line with fewer than
        // two colons is skipped.
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string hierarchy = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        // The path is everything after the second colon, so any colons inside it are kept.
        const std::string path = line.substr(second + 1);
        if (hierarchy == "0" && controllers.empty()) {
            hasV2 = true;
            v2Path = path;
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "memory") {
                hasV1 = true;
                v1Path = path;
            }
    }
    std::vector<LwCgroupMemory> groups;
    if (hasV2)
        groups = GroupLimits(root, GroupAndAncestors(v2Path), kV2Files);
    // v1 is read only when v2 yields no group with a limit, for example when the v2 group and all
    // its ancestors are at "max". Its files live under root + "/memory".
    if (groups.empty() && hasV1)
        groups = GroupLimits(root + "/memory", GroupAndAncestors(v1Path), kV1Files);
    return groups;
}

// Matches "<key>:" at the start of a line, so "VmSize" never matches a longer key. The number is
// taken as kB without checking the unit: "MemAvailable: 1024 kB" gives 1048576. The first matching
// line wins.
std::optional<std::uint64_t> MemInfoBytes(const std::string& text, const std::string& key)
{
    const std::string label = key + ":";
    for (std::size_t at = 0; at < text.size();) {
        // A last line without an LF ends at the end of the text.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, label.size(), label) == 0) {
            const std::optional<std::uint64_t> kB = DecimalNumberAt(text, at + label.size());
            // A count above max / 1024 would wrap when multiplied by 1024, so it gives none.
            if (!kB || *kB > std::numeric_limits<std::uint64_t>::max() / 1024)
                return std::nullopt;
            return *kB * 1024;
        }
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> DecimalNumberAt(const std::string& text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return std::nullopt;
    std::uint64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const unsigned digit = static_cast<unsigned>(text[at] - '0');
        // value * 10 + digit exceeds the maximum exactly when value > (max - digit) / 10. With
        // value 1844674407370955161, digit 5 gives the maximum 18446744073709551615, while digit 6
        // gives none.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint64_t> CgroupNumber(const std::string& text)
{
    // Reading stops at the first non-digit, so a trailing newline is ignored and "max" gives none.
    return DecimalNumberAt(text, 0);
}

std::optional<std::uint64_t> CgroupStatBytes(const std::string& text, const std::string& key)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        // The key must be followed by a space on the same line. So "active_file" never matches a
        // line "active_filex 5", and a key standing alone on its line is skipped.
        if (text.compare(at, key.size(), key) == 0 && at + key.size() < end && text[at + key.size()] == ' ')
            return DecimalNumberAt(text, at + key.size());
        at = end + 1;
    }
    return std::nullopt;
}

std::uint64_t UsableMemoryBytes(const LwMemoryFigures& figures)
{
    return UsableMemoryBytes(figures, 0);
}

std::uint64_t UsableMemoryBytes(const LwMemoryFigures& figures, std::uint64_t reserved)
{
    // Starting at the maximum lets each known figure only lower the bound; with no figure known,
    // the maximum is returned.
    std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
    if (figures.available)
        bytes = *figures.available;
    else if (figures.physical)
        bytes = *figures.physical;
    for (const LwCgroupMemory& group : figures.cgroups)
        bytes = std::min(bytes, Headroom(group.limit, group.usage));
    if (const std::optional<std::uint64_t> addressSpace = AddressSpaceHeadroom(figures, reserved))
        bytes = std::min(bytes, *addressSpace);
    return bytes;
}

std::optional<std::uint64_t> AddressSpaceHeadroom(const LwMemoryFigures& figures, std::uint64_t reserved)
{
    if (!figures.addressSpaceLimit)
        return std::nullopt;
    // A missing VmSize counts as 0, and Sum caps a huge reservation at the maximum so the result
    // becomes 0. For example, a limit of 8 GB, a VmSize of 3 GB and 1 GB reserved leave 4 GB.
    return Headroom(*figures.addressSpaceLimit, Sum(figures.addressSpaceUsed.value_or(0), reserved));
}

LwMemoryFigures MachineMemoryFigures()
{
    LwMemoryFigures figures;
    if (const std::optional<std::string> meminfo = FileText("/proc/meminfo"))
        figures.available = MemInfoBytes(*meminfo, "MemAvailable");
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, so only positive results are kept.
    if (pages > 0 && pageSize > 0)
        figures.physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    if (const std::optional<std::string> table = FileText("/proc/self/cgroup"))
        figures.cgroups = CgroupMemoryLimits(*table, "/sys/fs/cgroup");
    struct rlimit limit
    {};
    // An unlimited RLIMIT_AS leaves the limit absent, so it bounds nothing.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        figures.addressSpaceLimit = static_cast<std::uint64_t>(limit.rlim_cur);
    if (const std::optional<std::string> status = FileText("/proc/self/status"))
        figures.addressSpaceUsed = MemInfoBytes(*status, "VmSize");
    return figures;
}

std::uint64_t UsableMemoryBytes()
{
    // The figures are read again on every call; nothing is cached.
    return UsableMemoryBytes(MachineMemoryFigures());
}

std::string GigabytesText(std::uint64_t bytes)
{
    return GigabytesWithDecimals(bytes, 1);
}

std::string GigabytesText(std::uint64_t bytes, std::uint64_t other)
{
    // Nine decimals give every byte; a double holds such counts exactly up to
    // 2^53 bytes, far beyond any memory.
    int decimals = 1;
    // Decimals grow until the two texts differ or nine are reached. Trace: 1500300000 and
    // 1499800000 read alike as "1.5", "1.50" and "1.500", then differ as "1.5003" and "1.4998", so
    // four decimals are used. The test is symmetric, so swapped arguments get the same count, and
    // equal values get nine.
    while (decimals < 9 && GigabytesWithDecimals(bytes, decimals) == GigabytesWithDecimals(other, decimals))
        ++decimals;
    return GigabytesWithDecimals(bytes, decimals);
}
