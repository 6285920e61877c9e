#include "core/LwAtomicFile.h"

#include "core/LwCreatedFiles.h"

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
    struct stat info
    {};
    if (::stat(fileName.c_str(), &info) == 0) {
        // An existing file, as the system resolves the name: one that is
        // written in place is reached through the name itself (the links of
        // /dev/stdout and /proc/self/fd lead to a pipe by no path), a
        // regular file through its own path, which a rename can replace.
        if (!S_ISREG(info.st_mode))
            return fileName;
        char* real = ::realpath(fileName.c_str(), nullptr);
        if (real) {
            std::string target(real);
            std::free(real);
            return target;
        }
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
    const std::string target = Target(fileName_);
    // A folder (or a name ending in '/') cannot be replaced by a file.
    struct stat info
    {};
    const bool exists = !target.empty() && ::stat(target.c_str(), &info) == 0;
    if (target.empty() || target.back() == '/' || (exists && S_ISDIR(info.st_mode)))
        return Fail(EISDIR);
    if (exists && !S_ISREG(info.st_mode))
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
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        // The owner first: a change of owner clears the set-user-ID and
        // set-group-ID bits, which the mode then restores.
        KeepOwnership(info);
        fchmod(fd_, info.st_mode & 07777);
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
    // signals are not held back).
    fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        return Fail(errno);
    inPlace_ = true;
    wroteInPlace_ = false;
    failed_ = false;
    error_ = 0;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return true;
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
}

bool LwAtomicFile::Probe()
{
    Discard();
    ownershipError_ = 0;
    const std::string target = Target(fileName_);
    struct stat file
    {};
    if (!target.empty() && ::stat(target.c_str(), &file) == 0 && !S_ISREG(file.st_mode) &&
        !S_ISDIR(file.st_mode)) {
        // Written in place: the permission to write it is all that is
        // needed. It is not opened: a FIFO would wait for a reader, and a
        // reader already waiting would take the probe's close for the end
        // of the data.
        if (S_ISSOCK(file.st_mode))
            return Fail(kSocket);
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return Fail(errno);
        return true;
    }
    if (!Open())
        return false;
    Discard();
    if (::stat(target.c_str(), &file) != 0)
        return true;  // a new file: nothing to replace
    const std::string folder = FolderOf(target);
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
