/*
 * Decides whether a path is a mount point. LwIsMountPoint asks statx first and, when the kernel
 * leaves the mount-root attribute unreported, falls back to LwIsListedMountPoint. That function
 * resolves the path and compares it with the unescaped fifth field of each mountinfo line.
 */
#include "core/LwMountPoint.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace {

// A mount point as mountinfo writes it: space, tab, newline and backslash
// as three octal digits after a backslash.
std::string Unescaped(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Near the end of the field fewer than three characters follow, so the backslash is copied
        // as it is; "a\040b" gives "a b".
        const std::string digits = field.substr(i + 1, 3);
        if (field[i] == '\\' && digits.size() == 3 &&
            digits.find_first_not_of("01234567") == std::string::npos) {
            out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

bool LwIsListedMountPoint(const std::string& path, const std::string& mountInfo)
{
    // Resolving links and relative parts makes the target comparable with the table's absolute
    // paths; a path that does not exist is never a mount point.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    const std::string target(resolved);
    std::free(resolved);
    std::string text = mountInfo;
    if (text.empty()) {
        std::ifstream in("/proc/self/mountinfo");
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (fields >> id >> parent >> device >> root >> point && Unescaped(point) == target)
            return true;
    }
    return false;
}

bool LwIsMountPoint(const std::string& path)
{
    struct statx info
    {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &info) != 0)
        return false;
    // Only when the mask says the kernel knows the attribute is its answer final.
    if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return LwIsListedMountPoint(path);
}
