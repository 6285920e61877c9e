// LwAtomicFile: a file replaced in one step, under exactly the bytes of its
// name, whatever the length of that name.

#include "core/LwAtomicFile.h"
#include "core/LwCreatedFiles.h"
#include "core/LwMountPoint.h"
#include "core/LwQBarnFile.h"
#include "BarnTestFiles.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <linux/fs.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
namespace LwAtomicFileTestFile {

namespace fs = std::filesystem;
using barn_test::ReadBytes;
using barn_test::ScratchFolder;
using barn_test::WriteBytes;

bool WriteAndCommit(const std::string& file, const std::string& text)
{
    LwAtomicFile out(file);
    return out.Open() && out.Write(text.data(), text.size()) && out.Commit();
}

TEST(AtomicFile, OldFileStaysWholeUntilTheCommit)
{
    ScratchFolder folder;
    const std::string file = folder.File("doc.xml");
    WriteBytes(file, "old");
    {
        LwAtomicFile out(file);
        ASSERT_TRUE(out.Open());
        // Larger than the write buffer, so part of it reaches the disk early.
        const std::string big(200000, 'n');
        ASSERT_TRUE(out.Write(big.data(), big.size()));
        EXPECT_EQ(ReadBytes(file), "old");
        EXPECT_EQ(folder.Names().size(), 2u);  // the target and the temporary file
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(ReadBytes(file), big);
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc.xml"});
    {
        LwAtomicFile abandoned(file);
        ASSERT_TRUE(abandoned.Open());
        abandoned.Write("x", 1);
    }
    EXPECT_EQ(ReadBytes(file).size(), 200000u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc.xml"});
}

TEST(AtomicFile, NamesAreTakenByteForByteAtAnyLength)
{
    ScratchFolder folder;
    const std::vector<std::string> names = {
        std::string(255, 'a'),  // the longest name the file system takes
        "not_utf8_\xFF\xFE.xml",  // bytes that no decoding keeps
        "latin1_\xE4.xml",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_TRUE(WriteAndCommit(folder.File(name), "text"));
        EXPECT_EQ(ReadBytes(folder.File(name)), "text");
    }
    std::vector<std::string> expected = names, found = folder.Names();
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

TEST(AtomicFile, PermissionsAndLinksOfTheTargetStay)
{
    ScratchFolder folder;
    const std::string file = folder.File("kept.xml");
    WriteBytes(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(WriteAndCommit(file, "new"));
    struct stat info
    {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const std::string link = folder.File("link.xml");
    std::filesystem::create_symlink("kept.xml", link);
    ASSERT_TRUE(WriteAndCommit(link, "through the link"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(file), "through the link");
}

// A replaced file keeps its owner and group where the process may give them
// to the new version: root keeps a user's file that user's, a member of a
// group keeps the team's file the team's. What it may not keep is said, by
// Probe before the save as by Open. Each case runs in a child that takes
// the user and groups it names (root drops to nobody, 65534, with or
// without the supplementary group users, 100).
TEST(AtomicFile, AReplacedFileKeepsItsOwnerAndGroupWhereTheProcessMay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of other users and to run as them";
    constexpr uid_t kRoot = 0, kNobody = 65534;
    constexpr gid_t kUsers = 100, kNogroup = 65534;
    const struct
    {
        const char* what;
        uid_t runAs;
        std::vector<gid_t> groups;  // the run's supplementary groups
        uid_t owner;  // of the file replaced, and its group and mode
        gid_t group;
        mode_t mode;
        uid_t newOwner;  // of the new version
        gid_t newGroup;
        const char* said;  // "" when both are kept, else "<old> <new> <reason>"
    } rows[] = {
        {"root replaces a user's file", kRoot, {}, kNobody, kNogroup, 0640, kNobody, kNogroup, ""},
        {"a member replaces the team's file",
         kNobody,
         {kUsers},
         kRoot,
         kUsers,
         0660,
         kNobody,
         kUsers,
         "root:users nobody:users Operation not permitted"},
        {"a member replaces a file of its own in the team's group",
         kNobody,
         {kUsers},
         kNobody,
         kUsers,
         0664,
         kNobody,
         kUsers,
         ""},
        // A write by a process that is not root clears the set-group-ID
        // bit; the new version has it all the same.
        {"a member replaces a set-group-ID file of its own in the team's group",
         kNobody,
         {kUsers},
         kNobody,
         kUsers,
         02770,
         kNobody,
         kUsers,
         ""},
        {"a user outside the group replaces the team's file",
         kNobody,
         {},
         kRoot,
         kUsers,
         0666,
         kNobody,
         kNogroup,
         "root:users nobody:nogroup Operation not permitted"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder folder;
        ASSERT_EQ(::chmod(folder.File("").c_str(), 0777), 0);
        const std::string file = folder.File("shared.xml");
        WriteBytes(file, "old");
        ASSERT_EQ(::chown(file.c_str(), row.owner, row.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
        // What Probe and then Open said, through a pipe from the child.
        int said[2];
        ASSERT_EQ(::pipe(said), 0);
        const int code = test_child::RunInChild([&] {
            ::close(said[0]);
            if (::setgroups(row.groups.size(), row.groups.data()) != 0 ||
                ::setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
                (row.runAs != kRoot && ::setresuid(row.runAs, row.runAs, row.runAs) != 0))
                return 3;
            LwAtomicFile save(file);
            std::string text;
            for (const bool probe : {true, false}) {
                if (!(probe ? save.Probe() : save.Open()))
                    return 4;
                text += save.KeepsOwnership() ? std::string()
                                              : save.Ownership(false) + " " + save.Ownership(true) + " " +
                                                    save.OwnershipReason();
                text += '\n';
            }
            if (!save.Write("new", 3) || !save.Commit())
                return 5;
            return ::write(said[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 6;
        });
        ::close(said[1]);
        std::string text(256, '\0');
        const ssize_t n = ::read(said[0], text.data(), text.size());
        ::close(said[0]);
        ASSERT_EQ(code, 0);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_EQ(text, std::string(row.said) + "\n" + row.said + "\n");
        EXPECT_EQ(ReadBytes(file), "new");
        struct stat info
        {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, row.newOwner);
        EXPECT_EQ(info.st_gid, row.newGroup);
        EXPECT_EQ(info.st_mode & 07777, row.mode);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"shared.xml"});
    }
}

// A link whose target does not exist yet stays a link: the save creates the
// file it leads to, as it replaces the file of a link that leads to one.
TEST(AtomicFile, ADanglingLinkStaysAndItsTargetIsCreated)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.File("sub"));
    std::filesystem::create_symlink("sub/made.xml", folder.File("link.xml"));
    LwAtomicFile probe(folder.File("link.xml"));
    EXPECT_TRUE(probe.Probe()) << probe.Reason();
    ASSERT_TRUE(WriteAndCommit(folder.File("link.xml"), "through the link"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.xml")));
    EXPECT_EQ(ReadBytes(folder.File("sub/made.xml")), "through the link");
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.xml", "sub"}));
}

// Everything a FIFO's reader gets until the writer closes it.
std::string ReadFifo(const std::string& fifo)
{
    std::string text;
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(not opened)";
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// A FIFO is written in place: its reader gets the whole text at once and the
// FIFO stays; no temporary file is made beside it. The probe before the save
// does not open it, so a reader already waiting gets no end of file from it.
TEST(AtomicFile, AFifoIsWrittenInPlace)
{
    ScratchFolder folder;
    const std::string fifo = folder.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        // No reader yet: the probe must not wait for one.
        LwAtomicFile probe(fifo);
        EXPECT_TRUE(probe.Probe()) << probe.Reason();
    }
    // A second name of the FIFO, by which a reader left waiting on it (the
    // FIFO replaced under its name) is released with an end of file.
    ScratchFolder elsewhere;
    ASSERT_EQ(::link(fifo.c_str(), elsewhere.File("same").c_str()), 0);
    std::string received;
    std::thread reader([&] { received = ReadFifo(fifo); });
    const std::string text(200000, 'p');  // more than a pipe holds
    {
        LwAtomicFile probe(fifo);
        EXPECT_TRUE(probe.Probe()) << probe.Reason();
        LwAtomicFile out(fifo);
        EXPECT_TRUE(out.Open() && out.Write(text.data(), text.size()) && out.Commit()) << out.Reason();
    }
    const int release = ::open(elsewhere.File("same").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (release >= 0)
        ::close(release);
    reader.join();
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text);
    struct stat info
    {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"pipe"});
}

// A name that leads to an open pipe through the system's own links
// (/dev/stdout, /proc/self/fd/<n>) is written in place through that name.
TEST(AtomicFile, APipeReachedThroughTheProcessLinksIsWrittenInPlace)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const std::string name = "/proc/self/fd/" + std::to_string(ends[1]);
    const std::string text = "through the pipe";
    LwAtomicFile probe(name);
    EXPECT_TRUE(probe.Probe()) << probe.Reason();
    EXPECT_TRUE(WriteAndCommit(name, text));
    ::close(ends[1]);
    std::string received(64, '\0');
    const ssize_t n = ::read(ends[0], received.data(), received.size());
    ::close(ends[0]);
    received.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(received, text);
}

// A name that leads to a file this process has open, through the system's
// links to its descriptors, is written through that descriptor where it
// stands: what the file held stays, and no file is created or replaced,
// not even for a file whose name is gone. Opened for appending (>>), for
// writing after what was written through it (>), and removed.
TEST(AtomicFile, AFileReachedThroughTheProcessLinksIsWrittenThroughItsDescriptor)
{
    ScratchFolder folder;
    const std::string log = folder.File("log");
    const std::string text = "the image\n";
    const struct
    {
        const char* how;
        int flags;
        bool removed;
    } rows[] = {{">>", O_APPEND, false}, {">", O_TRUNC, false}, {"removed", 0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        WriteBytes(log, "earlier\n");
        const int fd = ::open(log.c_str(), O_RDWR | row.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "line\n", 5), 5);
        if (row.removed) {
            ASSERT_EQ(::unlink(log.c_str()), 0);
        }
        std::string expected = std::string(row.flags & O_APPEND ? "earlier\n" : "") + "line\n";
        const std::string n = std::to_string(fd);
        fs::create_symlink("/proc/self/fd/" + n, folder.File("link"));
        const std::string names[] = {"/proc/self/fd/" + n, "/dev/fd/" + n,
                                     "/proc/" + std::to_string(::getpid()) + "/fd/" + n,
                                     "/proc/thread-self/fd/" + n, folder.File("link")};
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            LwAtomicFile probe(name);
            EXPECT_TRUE(probe.Probe()) << probe.Reason();
            EXPECT_TRUE(WriteAndCommit(name, text));
            expected += text;
        }
        fs::remove(folder.File("link"));
        std::string held(4096, '\0');
        const ssize_t got = ::pread(fd, held.data(), held.size(), 0);
        held.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        ::close(fd);
        EXPECT_EQ(held, expected);
        EXPECT_EQ(folder.Names(), row.removed ? std::vector<std::string>{} : std::vector<std::string>{"log"});
    }
}

// A descriptor open for reading only is refused by the probe.
TEST(AtomicFile, ADescriptorOpenForReadingOnlyIsRefused)
{
    ScratchFolder folder;
    WriteBytes(folder.File("log"), "kept\n");
    const int fd = ::open(folder.File("log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    LwAtomicFile probe("/dev/fd/" + std::to_string(fd));
    EXPECT_FALSE(probe.Probe());
    EXPECT_EQ(probe.Reason(), "Bad file descriptor: the descriptor it leads to is open for reading only");
    ::close(fd);
    EXPECT_EQ(ReadBytes(folder.File("log")), "kept\n");
}

// A file with another file bind-mounted on it (how one file is handed into
// a container) cannot be replaced by a rename, but can be written: the
// save writes it in place. In a mount namespace of a child of its own.
TEST(AtomicFile, AFileWithAFileMountedOnItIsWrittenInPlace)
{
    ScratchFolder folder;
    const std::string source = folder.File("source"), output = folder.File("output");
    WriteBytes(source, std::string(1000, 'o'));
    WriteBytes(output, "");
    const int code = test_child::RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 10;
        if (::mount(source.c_str(), output.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 11;
        // A kernel whose statx does not say finds it among the mount points.
        if (!LwIsMountPoint(output) || !LwIsListedMountPoint(output) || LwIsListedMountPoint(source))
            return 6;
        LwAtomicFile probe(output);
        if (!probe.Probe())
            return 2;
        // A save given up before it wrote leaves the file as it was.
        LwAtomicFile abandoned(output);
        if (!abandoned.Open())
            return 3;
        abandoned.Discard();
        if (ReadBytes(output) != std::string(1000, 'o'))
            return 5;
        if (!WriteAndCommit(output, "the image"))
            return 3;
        return ReadBytes(output) == "the image" ? 0 : 4;
    });
    if (code == 10 || code == 11)
        GTEST_SKIP() << "no mount namespace of its own here (unshare -m needs root or a user namespace)";
    EXPECT_EQ(code, 0) << "2: probe refused, 3: save failed, 4: not written, 5: emptied unwritten, 6: not "
                          "seen as mounted on";
    EXPECT_EQ(ReadBytes(source), "the image");
    EXPECT_EQ(ReadBytes(output), "");
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"output", "source"}));
}

// The mount points as /proc/self/mountinfo lists them, the name in its
// fifth field with octal escapes, are matched against the file a name leads
// to.
TEST(AtomicFile, AMountPointIsFoundInTheMountTableAsTheKernelWritesIt)
{
    ScratchFolder folder;
    const std::string spaced = folder.File("a b\\c");
    WriteBytes(spaced, "");
    char* resolved = ::realpath(spaced.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string real(resolved);
    std::free(resolved);
    const std::string parent = real.substr(0, real.rfind('/'));
    std::string escaped;
    for (char c : real)
        escaped += c == ' ' ? std::string("\\040") : c == '\\' ? std::string("\\134") : std::string(1, c);
    const std::string link = folder.File("link");
    ASSERT_EQ(::symlink(spaced.c_str(), link.c_str()), 0);
    const std::string root = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    struct Case
    {
        const char* what;
        std::string path;
        std::string table;
        bool listed;
    };
    const Case cases[] = {
        {"escaped", spaced, root + "36 22 8:1 /src " + escaped + " rw - ext4 /dev/sda1 rw\n", true},
        {"through a link", link, root + "36 22 8:1 /src " + escaped + " rw - ext4 /dev/sda1 rw\n", true},
        {"as written, unescaped", spaced, root + "36 22 8:1 /src " + real + " rw - ext4 /dev/sda1 rw\n",
         false},
        {"its folder mounted on", spaced, root + "36 22 8:1 /src " + parent + " rw - ext4 /dev/sda1 rw\n",
         false},
        {"not listed", spaced, root, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LwIsListedMountPoint(c.path, c.table), c.listed);
    }
    EXPECT_FALSE(LwIsListedMountPoint(spaced));  // the real table
    EXPECT_FALSE(LwIsListedMountPoint(folder.File("missing"), root));
}

// An append-only file (chattr +a) can be neither replaced nor written
// anew: the probe refuses it and says why.
TEST(AtomicFile, AnAppendOnlyFileIsRefusedByTheProbe)
{
    ScratchFolder folder;
    const std::string file = folder.File("kept");
    WriteBytes(file, "kept\n");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(fd);
        GTEST_SKIP() << "this file system keeps no file flags";
    }
    int appendOnly = flags | FS_APPEND_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &appendOnly) != 0) {
        ::close(fd);
        GTEST_SKIP() << "making a file append-only needs root and a file system that keeps the flag";
    }
    LwAtomicFile probe(file);
    const bool probed = probe.Probe();
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_FALSE(probed);
    EXPECT_EQ(probe.Reason(),
              "Operation not permitted: the file is append-only (chattr +a), so it cannot be replaced");
    EXPECT_EQ(ReadBytes(file), "kept\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"kept"});
}

// A device that does not open is refused by the probe, in the system's
// words: /dev/tty in a process without a controlling terminal.
TEST(AtomicFile, ADeviceThatDoesNotOpenIsRefusedByTheProbe)
{
    const int code = test_child::RunInChild([] {
        if (::setsid() < 0)
            return 10;
        LwAtomicFile probe("/dev/tty");
        if (probe.Probe())
            return 2;
        return probe.Reason() == "No such device or address" ? 0 : 3;
    });
    EXPECT_EQ(code, 0) << "2: probe passed, 3: other words";
}

// A device node is written in place and never replaced: a copy of
// /dev/null made in the test folder takes the save and stays the device.
TEST(AtomicFile, ADeviceIsWrittenInPlaceAndStays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root";
    ScratchFolder folder;
    const std::string device = folder.File("null");
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "this file system or container takes no device node";
    LwAtomicFile probe(device);
    EXPECT_TRUE(probe.Probe()) << probe.Reason();
    ASSERT_TRUE(WriteAndCommit(device, std::string(100000, 'd')));
    struct stat info
    {};
    ASSERT_EQ(::lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"null"});
}

// A socket takes no file's data: refused, by the probe and by the save, and
// never replaced by a file.
TEST(AtomicFile, ASocketIsRefusedAndStays)
{
    ScratchFolder folder;
    const std::string socketName = folder.File("socket");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketName.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.c_str(), socketName.size() + 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string reason = "No such device or address: a socket cannot be written as a file";
    LwAtomicFile probe(socketName);
    EXPECT_FALSE(probe.Probe());
    EXPECT_EQ(probe.Reason(), reason);
    EXPECT_FALSE(WriteAndCommit(socketName, "text"));
    struct stat info
    {};
    ASSERT_EQ(::lstat(socketName.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"socket"});
    ::close(listening);
}

TEST(AtomicFile, TargetsThatCannotBeAFileAreRefusedAtOpen)
{
    ScratchFolder folder;
    for (const std::string& target : {folder.File(""), folder.File("no/such/folder/x.xml")}) {
        SCOPED_TRACE(target);
        LwAtomicFile out(target);
        EXPECT_FALSE(out.Open());
        EXPECT_FALSE(out.Write("x", 1));
        EXPECT_FALSE(out.Commit());
    }
    EXPECT_TRUE(folder.Names().empty());
}

TEST(AtomicFile, QtDocumentSavesUnderItsNativeName)
{
    // A QString cannot hold the byte 0xFF of a name; the native name can.
    ScratchFolder folder;
    const std::string name = folder.File("bild_\xFF.xml");
    {
        LwQBarnFile doc(QString::fromStdString(name), "w");
        doc.SetNativeFileName(name);
        doc.OpenRack("a");
        doc.CloseRack("a");
        doc.Save();
    }
    EXPECT_EQ(ReadBytes(name), "<a></a>\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"bild_\xFF.xml"});
}

// Many saves under way at once: the cleanup of a process that a signal ends
// finds every temporary file, and a save beyond what the record can hold is
// refused in words before any file is made (never left unrecorded).
TEST(AtomicFile, EveryTemporaryFileIsFoundByTheCleanupOrRefused)
{
    ScratchFolder folder;
    const int code = test_child::RunInChild([&] {
        std::vector<std::unique_ptr<LwAtomicFile>> saves;
        for (int i = 0; i < 1000; ++i) {
            saves.push_back(std::make_unique<LwAtomicFile>(folder.File("doc" + std::to_string(i) + ".xml")));
            if (!saves.back()->Open())
                break;
        }
        // 1: nothing was refused; 2: refused in other words.
        if (saves.back()->IsOpen())
            return 1;
        if (saves.back()->Reason() != "Too many open files")
            return 2;
        if (folder.Names().size() != saves.size() - 1)
            return 3;
        LwCreatedFiles::RemoveAll();
        return folder.Names().empty() ? 0 : 4;
    });
    EXPECT_EQ(code, 0) << "1: no refusal, 2: other words, 3: files beyond the open saves, 4: files left";
}

}  // namespace LwAtomicFileTestFile
}  // namespace
