#include "core/LwAtomicFile.h"

#include "core/LwCreatedFiles.h"
#include "core/LwMountPoint.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Bytes collected before a write to the file: the serializers hand over many
// short pieces.
constexpr std::size_t kBufferSize = 1 << 16;

// The folder part of a path, with its final '/', or empty for a bare name.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The error_ of a socket, which no open(2) writes to.
constexpr int kSocket = -2;

// The error_ of another user's file in a folder with the sticky bit.
constexpr int kStickyFolder = -1;

// The error_ of an append-only file, which neither a rename nor a write from
// its start can replace.
constexpr int kAppendOnly = -3;

// The error_ of a descriptor of this process that is open for reading only.
constexpr int kReadOnlyDescriptor = -4;

// The error_ of a target in an append-only folder, where no name can be
// renamed or removed.
constexpr int kAppendOnlyFolder = -5;

std::atomic<LwAtomicFile::CommitObserver> gCommitObserver{nullptr};
std::atomic<LwAtomicFile::CommitObserver> gInPlaceObserver{nullptr};

// Whether this process may replace another user's file in a folder with the
// sticky bit (CAP_FOWNER, which root has).
bool MayReplaceOthersFiles()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// The real path of `path` (realpath), empty when it cannot be had.
std::string RealPath(const char* path)
{
    char* real = ::realpath(path, nullptr);
    if (real == nullptr)
        return std::string();
    std::string result(real);
    std::free(real);
    return result;
}

// The descriptor of this process that `fileName` leads to (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, /proc/<this process>/fd/N and links to
// them), or -1. Such a name is a link the kernel makes to an open file, not
// to a name: opening it makes a new opening of that file at its start, and
// replacing what it leads to replaces the file itself.
int OwnDescriptor(const std::string& fileName)
{
    // The folders that list this process's descriptors, as realpath gives
    // them (/proc/self and /proc/thread-self are links to these, under the
    // numbers of the process and thread as /proc counts them).
    const std::string ownFolder = RealPath("/proc/self/fd");
    const std::string threadFolder = RealPath("/proc/thread-self/fd");
    if (ownFolder.empty())
        return -1;
    constexpr int kMaxLinks = 40;
    std::string name = fileName;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        const std::string folder = FolderOf(name);
        const std::string last = name.substr(folder.size());
        const std::string realFolder = RealPath(folder.empty() ? "." : folder.c_str());
        if (realFolder.empty())
            return -1;
        if ((realFolder == ownFolder || realFolder == threadFolder) && !last.empty() &&
            last.find_first_not_of("0123456789") == std::string::npos && last.size() < 10) {
            const int fd = std::atoi(last.c_str());
            return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
        }
        const std::string path = realFolder + (realFolder == "/" ? "" : "/") + last;
        struct stat info
        {};
        if (last.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return -1;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return -1;
        link.resize(static_cast<std::size_t>(n));
        name = link.front() == '/' ? link : FolderOf(path) + link;
    }
    return -1;
}

// The attributes (STATX_ATTR_*) of the file `path` leads to, 0 when they
// cannot be had.
std::uint64_t AttributesOf(const std::string& path)
{
    struct statx info
    {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &info) != 0)
        return 0;
    return info.stx_attributes & info.stx_attributes_mask;
}

std::string RandomSuffix(std::mt19937_64& random)
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s(6, 'x');
    for (char& c : s)
        c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    return s;
}

}  // namespace

std::string LwAtomicFile::Target(const std::string& fileName)
{
    if (OwnDescriptor(fileName) >= 0)
        return fileName;
    struct stat info
    {};
    if (::stat(fileName.c_str(), &info) == 0) {
        // An existing file, as the system resolves the name: one that is
        // written in place is reached through the name itself (the links of
        // /dev/stdout and /proc/self/fd lead to a pipe by no path), a
        // regular file through its own path, which a rename can replace.
        if (!S_ISREG(info.st_mode))
            return fileName;
        const std::string real = RealPath(fileName.c_str());
        if (!real.empty())
            return real;
    }
    // A name that leads to no file yet: its links are followed by hand, to
    // the name the save is to create.
    // The kernel's own limit on the links followed in one name.
    constexpr int kMaxLinks = 40;
    std::string target = fileName;
    for (int hops = 0; hops < kMaxLinks && ::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
         ++hops) {
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            break;
        link.resize(static_cast<std::size_t>(n));
        target = link.front() == '/' ? link : FolderOf(target) + link;
    }
    return target;
}

LwAtomicFile::LwAtomicFile(std::string fileName) : fileName_(std::move(fileName)) {}

LwAtomicFile::~LwAtomicFile()
{
    Discard();
}

bool LwAtomicFile::Open()
{
    Discard();
    ownershipError_ = 0;
    const int own = OwnDescriptor(fileName_);
    if (own >= 0)
        return OpenThroughDescriptor(own);
    const std::string target = Target(fileName_);
    // A folder (or a name ending in '/') cannot be replaced by a file.
    struct stat info
    {};
    const bool exists = !target.empty() && ::stat(target.c_str(), &info) == 0;
    if (target.empty() || target.back() == '/' || (exists && S_ISDIR(info.st_mode)))
        return Fail(EISDIR);
    if (exists && (!S_ISREG(info.st_mode) || LwIsMountPoint(target)))
        return OpenInPlace(target, info);
    const std::string folder = FolderOf(target);
    std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint64_t>(getpid()));
    // Created and recorded in one step, so that the cleanup of a process
    // that a signal ends finds it (LwCreatedFiles).
    int error = 0;
    for (int attempt = 0; attempt < 100 && entry_ < 0; ++attempt) {
        tempName_ = folder + ".lw" + RandomSuffix(random);
        entry_ = LwCreatedFiles::Create(tempName_.c_str(), O_WRONLY);
        error = errno;
        if (entry_ < 0 && error != EEXIST)
            break;
    }
    if (entry_ >= 0) {
        fd_ = ::fcntl(LwCreatedFiles::Descriptor(entry_), F_DUPFD_CLOEXEC, 0);
        error = errno;
    }
    if (fd_ < 0) {
        ForgetTemporaryFile(true);
        return Fail(error);
    }
    keptMode_ = -1;
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        // The owner first: a change of owner clears the set-user-ID and
        // set-group-ID bits, which the mode then restores.
        KeepOwnership(info);
        keptMode_ = static_cast<int>(info.st_mode & 07777);
        fchmod(fd_, static_cast<mode_t>(keptMode_));
    }
    failed_ = false;
    error_ = 0;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return true;
}

void LwAtomicFile::KeepOwnership(const struct stat& target)
{
    struct stat made
    {};
    if (::fstat(fd_, &made) != 0)
        return;
    oldUser_ = target.st_uid;
    oldGroup_ = target.st_gid;
    int error = 0;
    if ((made.st_uid != target.st_uid || made.st_gid != target.st_gid) &&
        ::fchown(fd_, target.st_uid, target.st_gid) != 0) {
        error = errno;
        // Without the right to give the file away, the group alone, which a
        // member of it may give.
        if (made.st_gid != target.st_gid)
            ::fchown(fd_, static_cast<uid_t>(-1), target.st_gid);
    }
    if (::fstat(fd_, &made) != 0)
        return;
    newUser_ = made.st_uid;
    newGroup_ = made.st_gid;
    // A file system that takes the change without making it (FAT's
    // fixed owner) refuses it all the same.
    if (newUser_ != oldUser_ || newGroup_ != oldGroup_)
        ownershipError_ = error != 0 ? error : EPERM;
}

bool LwAtomicFile::OpenInPlace(const std::string& target, const struct stat& info)
{
    if (S_ISSOCK(info.st_mode))
        return Fail(kSocket);
    // A FIFO waits here for its reader, as a shell's redirection does; a
    // signal ends the wait (no temporary file exists to be recorded, so
    // signals are not held back). A regular file written in place (a mount
    // point) is written from its start and cut to what was written at the
    // commit: until the first bytes go to it, it holds what it held.
    fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const bool started = StartInPlace(false);
    cutAtCommit_ = started && S_ISREG(info.st_mode);
    return started;
}

bool LwAtomicFile::StartInPlace(bool throughDescriptor)
{
    if (fd_ < 0)
        return Fail(errno);
    inPlace_ = true;
    throughDescriptor_ = throughDescriptor;
    cutAtCommit_ = false;
    wroteInPlace_ = false;
    failed_ = false;
    error_ = 0;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return true;
}

bool LwAtomicFile::OpenThroughDescriptor(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0)
        return Fail(errno);
    if ((flags & O_ACCMODE) == O_RDONLY)
        return Fail(kReadOnlyDescriptor);
    // The same opening, so that the data go where the descriptor stands (at
    // the end of a file opened for appending), after what this process has
    // printed to it.
    std::fflush(nullptr);
    fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    return StartInPlace(true);
}

bool LwAtomicFile::Write(const char* data, std::size_t size)
{
    if (fd_ < 0 || failed_)
        return false;
    if (buffer_.size() + size > kBufferSize && !Flush())
        return false;
    if (size >= kBufferSize) {
        buffer_.assign(data, size);
        return Flush();
    }
    buffer_.append(data, size);
    return true;
}

bool LwAtomicFile::Flush()
{
    // What this process printed to the same descriptor comes first.
    if (throughDescriptor_)
        std::fflush(nullptr);
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of none of the bytes without an error: the device
            // takes no more.
            error_ = n < 0 ? errno : ENOSPC;
            failed_ = true;
            buffer_.clear();
            return false;
        }
        done += static_cast<std::size_t>(n);
        // The target's reader has data from here on, whether or not the
        // save completes.
        if (inPlace_ && !wroteInPlace_) {
            wroteInPlace_ = true;
            if (const CommitObserver observer = gInPlaceObserver.load())
                observer(fileName_.c_str());
        }
    }
    buffer_.clear();
    return true;
}

bool LwAtomicFile::Commit()
{
    if (fd_ < 0)
        return false;
    bool ok = !failed_ && Flush();
    if (ok && cutAtCommit_) {
        const off_t end = ::lseek(fd_, 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(fd_, end) != 0)
            ok = Fail(errno);
    }
    // A write by a process without the capability CAP_FSETID (one that is
    // not root) clears the set-user-ID and set-group-ID bits: the mode of
    // the file replaced is given again once the data are written.
    if (ok && !inPlace_ && keptMode_ >= 0)
        fchmod(fd_, static_cast<mode_t>(keptMode_));
    // A FIFO or a character device cannot be synchronised (EINVAL): what it
    // took is all there is to it.
    if (ok && ::fsync(fd_) != 0 && !(inPlace_ && errno == EINVAL))
        ok = Fail(errno);
    if (::close(fd_) != 0 && ok)
        ok = Fail(errno);
    fd_ = -1;
    if (!inPlace_ && ok && std::rename(tempName_.c_str(), Target(fileName_).c_str()) != 0)
        ok = Fail(errno);
    inPlace_ = false;
    throughDescriptor_ = false;
    cutAtCommit_ = false;
    ForgetTemporaryFile(!ok);
    // The file is in place from here on, whatever the caller's own teardown
    // does next.
    if (ok)
        if (const CommitObserver observer = gCommitObserver.load())
            observer(fileName_.c_str());
    return ok;
}

void LwAtomicFile::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    ForgetTemporaryFile(true);
    buffer_.clear();
    failed_ = false;
    inPlace_ = false;
    throughDescriptor_ = false;
    cutAtCommit_ = false;
}

bool LwAtomicFile::Probe()
{
    Discard();
    ownershipError_ = 0;
    const int own = OwnDescriptor(fileName_);
    if (own >= 0) {
        // Written through the descriptor: it must be open for writing.
        const int flags = ::fcntl(own, F_GETFL);
        if (flags < 0)
            return Fail(errno);
        return (flags & O_ACCMODE) == O_RDONLY ? Fail(kReadOnlyDescriptor) : true;
    }
    const std::string target = Target(fileName_);
    struct stat file
    {};
    const bool exists = !target.empty() && ::stat(target.c_str(), &file) == 0;
    // Neither a rename nor a write from the start can replace an
    // append-only file.
    if (exists && S_ISREG(file.st_mode) && (AttributesOf(target) & STATX_ATTR_APPEND))
        return Fail(kAppendOnly);
    if (exists && !S_ISDIR(file.st_mode) && (!S_ISREG(file.st_mode) || LwIsMountPoint(target))) {
        // Written in place. A socket cannot be opened. A FIFO is only
        // checked for the permission to write it: opening it would wait
        // for a reader, and a reader already waiting would take the
        // probe's close for the end of the data. Anything else is opened
        // for writing (without waiting, and without touching its contents)
        // and closed again, as the save will open it.
        if (S_ISSOCK(file.st_mode))
            return Fail(kSocket);
        if (S_ISFIFO(file.st_mode))
            return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || Fail(errno);
        const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                                  (S_ISREG(file.st_mode) ? O_APPEND : 0));
        if (fd < 0)
            return Fail(errno);
        ::close(fd);
        return true;
    }
    // In an append-only folder a file can be created but neither renamed
    // nor removed: the save could not put its file in place, and the
    // probe's own temporary file would stay.
    const std::string folder = FolderOf(target);
    if (AttributesOf(folder.empty() ? "." : folder) & STATX_ATTR_APPEND)
        return Fail(kAppendOnlyFolder);
    if (!Open())
        return false;
    Discard();
    if (::stat(target.c_str(), &file) != 0)
        return true;  // a new file: nothing to replace
    struct stat folderInfo
    {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0)
        return Fail(errno);
    // The rule the kernel applies to a rename over a file in a folder with
    // the sticky bit.
    const uid_t user = ::geteuid();
    if ((folderInfo.st_mode & S_ISVTX) && file.st_uid != user && folderInfo.st_uid != user &&
        !MayReplaceOthersFiles())
        return Fail(kStickyFolder);
    return true;
}

std::string LwAtomicFile::Reason() const
{
    if (error_ == 0)
        return std::string();
    if (error_ == kStickyFolder)
        return "Operation not permitted: the folder has the sticky bit and the file belongs to another user";
    if (error_ == kSocket)
        return "No such device or address: a socket cannot be written as a file";
    if (error_ == kAppendOnly)
        return "Operation not permitted: the file is append-only (chattr +a), so it cannot be replaced";
    if (error_ == kReadOnlyDescriptor)
        return "Bad file descriptor: the descriptor it leads to is open for reading only";
    if (error_ == kAppendOnlyFolder)
        return "Operation not permitted: the folder is append-only (chattr +a), so the save cannot rename "
               "its file into place";
    return std::strerror(error_);
}

namespace {

// The name of a user or group where the system has one, else its number.
std::string UserName(uid_t user)
{
    std::vector<char> buffer(16384);
    struct passwd entry
    {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(user);
}

std::string GroupName(gid_t group)
{
    std::vector<char> buffer(16384);
    struct group entry
    {};
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(group);
}

}  // namespace

std::string LwAtomicFile::Ownership(bool newVersion) const
{
    return newVersion ? UserName(newUser_) + ":" + GroupName(newGroup_)
                      : UserName(oldUser_) + ":" + GroupName(oldGroup_);
}

std::string LwAtomicFile::OwnershipReason() const
{
    return ownershipError_ == 0 ? std::string() : std::strerror(ownershipError_);
}

std::string LwAtomicFile::WithReason(const std::string& text) const
{
    const std::string reason = Reason();
    return reason.empty() ? text : text + " (" + reason + ")";
}

bool LwAtomicFile::Fail(int error)
{
    error_ = error;
    return false;
}

void LwAtomicFile::ForgetTemporaryFile(bool remove)
{
    if (remove)
        LwCreatedFiles::Remove(entry_);
    LwCreatedFiles::Release(entry_);
    entry_ = -1;
    tempName_.clear();
}

void LwAtomicFile::SetCommitObserver(CommitObserver observer)
{
    gCommitObserver.store(observer);
}

void LwAtomicFile::SetInPlaceObserver(CommitObserver observer)
{
    gInPlaceObserver.store(observer);
}
