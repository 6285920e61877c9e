#pragma once
// Whether a file has a file system mounted on it (a single-file bind mount,
// the usual way to hand one file into a container): no rename can replace
// such a file, but it can be written in place.

#include <string>

// Asks statx (STATX_ATTR_MOUNT_ROOT, Linux 5.8 on); where the kernel does not
// say, looks the file up among the mount points of /proc/self/mountinfo.
bool LwIsMountPoint(const std::string& path);

// Whether the file `path` leads to (links followed) is a mount point listed
// in `mountInfo`, a text laid out as /proc/self/mountinfo (the fifth field of
// each line, with octal escapes such as "\040" for a space); /proc/self/mountinfo
// itself when `mountInfo` is empty.
bool LwIsListedMountPoint(const std::string& path, const std::string& mountInfo = std::string());
