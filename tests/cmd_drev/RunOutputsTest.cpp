// What a run does to its outputs when it ends early: in child processes (the
// outputs and their handlers are the process's own), with the failure made
// at the point that matters: another run's result put under an output's
// name, a signal while a save's temporary file exists, memory running out
// the moment a save's rename has put the file in place.

#include "core/LwBarnFile.h"
#include "core/LwDocData.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "apps/cmd_drev/RunFailure.h"
#include "apps/cmd_drev/RunOutputs.h"
#include "apps/cmd_drev/RunStep.h"
#include "apps/cmd_drev/SimulationSteps.h"
#include "BarnTestFiles.h"
#include "ChildProcess.h"
#include "InjectedAllocationFailure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
namespace RunOutputsTestFile {

namespace fs = std::filesystem;

// Memory runs out after a rename: once `renamesLeft` renames have put files
// in place, every allocation fails (InjectedAllocationFailure.h).
std::atomic<int> gRenamesLeft{-1};  // -1: no failure planned

// Every rename of the process passes here (the saves' among them) and is
// done by renameat, the same system call.
extern "C" int rename(const char* from, const char* to) noexcept
{
    const int result = ::renameat(AT_FDCWD, from, AT_FDCWD, to);
    if (result == 0 && gRenamesLeft.load() > 0 && --gRenamesLeft == 0)
        test_alloc::FailEveryAllocationFromNow();
    return result;
}

// SIGTERM comes the moment a file whose name ends in this text has been
// created, before the open returns; nullptr for never.
const char* gSignalAfterCreating = nullptr;
// Another run creates the file whose name ends in this text the moment this
// process is about to create it (an open with O_CREAT | O_EXCL), once: the
// name appears between the look and the creation. nullptr for never.
const char* gAppearing = nullptr;

bool EndsWith(const char* path, const char* end)
{
    const std::size_t length = std::strlen(path), endLength = std::strlen(end);
    return length >= endLength && std::strcmp(path + length - endLength, end) == 0;
}

// Opens as the system call does, then raises SIGTERM when the open created
// the file named by gSignalAfterCreating.
int OpenAndSignal(int folder, const char* path, int flags, va_list arguments)
{
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    if ((flags & O_CREAT) && (flags & O_EXCL) && gAppearing != nullptr && EndsWith(path, gAppearing)) {
        gAppearing = nullptr;
        const int other = static_cast<int>(
            ::syscall(SYS_openat, folder, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (other >= 0) {
            const char text[] = "run B's output";
            if (::write(other, text, sizeof text - 1) < 0)
                ::unlinkat(folder, path, 0);
            ::close(other);
        }
    }
    const int fd = static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
    if (fd >= 0 && (flags & O_CREAT) && gSignalAfterCreating != nullptr &&
        EndsWith(path, gSignalAfterCreating))
        std::raise(SIGTERM);
    return fd;
}

// Every open and openat of the process passes here (the creation of the
// outputs among them).
extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = OpenAndSignal(AT_FDCWD, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = OpenAndSignal(folder, path, flags, arguments);
    va_end(arguments);
    return fd;
}

std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Standard output of this (child) process to `file`.
bool PrintTo(const std::string& file)
{
    std::fflush(stdout);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return fd >= 0 && ::dup2(fd, STDOUT_FILENO) >= 0;
}

// In a child process whose standard output goes to `printed`: creates the
// outputs `image` and `i0`, then runs `step` on them, which is to fail;
// gives 0 when
// the failure reached main's "Error:" line, 3 when nothing failed, 255 when
// a handler ended the run.
int FailInChild(const std::string& printed, const std::string& image, const std::string& i0,
                const std::function<void(RunOutputs&)>& step)
{
    return test_child::RunInChild([&] {
        if (!PrintTo(printed))
            return 4;
        RunOutputs outputs;
        SetRunStep("the pattern step");
        try {
            outputs.Create(image);
            outputs.Create(i0);
            step(outputs);
        } catch (...) {
            PrintRunFailure(outputs);
            return 0;
        }
        return 3;
    });
}

LwLDoubleMatrix Ramp(int columns, int rows)
{
    LwLDoubleMatrix plane(columns, rows);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col)
            plane(col, row) = 0.25 * (col + columns * row);
    return plane;
}

// The one plane of an image file, or an empty matrix.
LwFloatMatrix ReadPlane(const std::string& file)
{
    LwBarnFile barn(file, "r");
    LwDocData doc;
    if (!doc.Serialize(barn) || doc.Images.size() != 1)
        return LwFloatMatrix();
    return doc.Images.begin()->second;
}

// After run A failed in the save of `image`: the other run's image is
// there, A's line says it is left alone, and A's own i0 is gone.
void ExpectTheOtherRunsImageLeftAlone(const std::string& printed, const std::string& image,
                                      const std::string& i0, const std::string& otherImage)
{
    EXPECT_EQ(ReadText(printed),
              "Error: Memory ran out in the save of " + image + "; left alone: " + image +
                  " (another program's file now, not the one this run created); removed: " + i0 +
                  " (not finished)\n");
    EXPECT_EQ(ReadText(image), otherImage);
    EXPECT_FALSE(fs::exists(i0));
}

// Run A created its output empty; run B, started later with the same name,
// has put its finished result there since. A's failure leaves B's file
// alone and its line says so; A's other unfinished output is removed.
TEST(RunOutputs, AFailedRunLeavesAnotherRunsFileUnderItsNameAlone)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img"), i0 = dir.File("i0.xml_img"),
                      printed = dir.File("printed.txt");
    const int code = FailInChild(printed, image, i0, [&](RunOutputs&) {
        // Run B's save: a whole file beside the name, renamed over it.
        std::ofstream(dir.File("b.tmp")) << "run B's image";
        fs::rename(dir.File("b.tmp"), image);
        throw LwError("Memory ran out in the save of " + image);
    });
    ASSERT_EQ(code, 0);
    ExpectTheOtherRunsImageLeftAlone(printed, image, i0, "run B's image");

    // The same for a run ended by a signal: B's file stays, A's own goes.
    fs::remove(image);
    const int signalled = test_child::RunInChild([&] {
        RunOutputs outputs;
        outputs.Create(image);
        outputs.Create(i0);
        std::ofstream(dir.File("b.tmp")) << "run B's image";
        fs::rename(dir.File("b.tmp"), image);
        std::raise(SIGTERM);
        return 0;
    });
    EXPECT_EQ(signalled, -1) << "the signal ends the process";
    EXPECT_EQ(ReadText(image), "run B's image");
    EXPECT_FALSE(fs::exists(i0));
}

// Two runs started together on one name: the other run creates it between
// this run's look and its creation. The name is taken as an existing one,
// as if it had been there before: not refused, and never removed by this
// run's failure.
TEST(RunOutputs, ANameThatAppearsAtTheCreationIsTakenAsAnExistingOne)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img"), i0 = dir.File("i0.xml_img"),
                      printed = dir.File("printed.txt");
    const int code = FailInChild(printed, image, i0,
                                 [&](RunOutputs&) { throw LwError("Memory ran out in the pattern step"); });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadText(printed), "Error: Memory ran out in the pattern step\n");
    gAppearing = "i0.xml_img";
    const int appeared = FailInChild(
        printed, image, i0, [&](RunOutputs&) { throw LwError("Memory ran out in the pattern step"); });
    gAppearing = nullptr;
    ASSERT_EQ(appeared, 0);
    EXPECT_EQ(ReadText(printed), "Error: Memory ran out in the pattern step\n");
    EXPECT_EQ(ReadText(i0), "run B's output");
    EXPECT_FALSE(fs::exists(image));
}

// The file that holds an output's name during the run is kept open for
// reading only: a descriptor open for writing keeps an administrator from
// remounting the file system read-only for as long as the run lasts.
TEST(RunOutputs, AnOutputsFileIsNotHeldOpenForWriting)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img");
    const int code = test_child::RunInChild([&] {
        RunOutputs outputs;
        outputs.Create(image);
        int held = 0;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (fs::read_symlink(fd.path(), error) != fs::path(image))
                continue;
            std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
            std::string key, flags;
            while (info >> key >> flags && key != "flags:") {}
            if ((std::stoi(flags, nullptr, 8) & O_ACCMODE) != O_RDONLY)
                return 2;
            ++held;
        }
        return held > 0 ? 0 : 3;
    });
    EXPECT_EQ(code, 0) << "2: open for writing, 3: not held";
}

// Descriptors of this process that lead into `folder` (the folder itself or
// a file in it, removed ones among them).
int DescriptorsInto(const std::string& folder)
{
    int held = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (target.rfind(folder, 0) == 0)
            ++held;
    }
    return held;
}

// An output's empty file is let go the moment its save has put the result
// in place: its name is the result's now, and a file held open after its
// name is gone keeps its inode and its file system busy for the rest of the
// run. Both saves replace their empty files; each is let go at once.
TEST(RunOutputs, AnOutputsEmptyFileIsLetGoOnceItsSaveIsInPlace)
{
    barn_test::ScratchFolder dir;
    fs::create_directory(dir.File("out"));
    const std::string folder = dir.File("out");
    const std::string image = dir.File("out/img.xml_img"), i0 = dir.File("out/i0.xml_img");
    const LwLDoubleMatrix pattern = Ramp(3, 2), i0Plane = Ramp(2, 2);
    const int code = test_child::RunInChild([&] {
        RunOutputs outputs;
        outputs.Create(image);
        outputs.Create(i0);
        if (DescriptorsInto(folder) != 4)
            return 2;
        SavePatternImages(pattern, &i0Plane, "AzimuthalEquidistant", image, i0, outputs);
        // Still within the run: nothing is kept yet.
        return DescriptorsInto(folder) == 0 ? 0 : 3;
    });
    EXPECT_EQ(code, 0) << "2: the empty files were not held, 3: held after their saves";
    EXPECT_EQ(ReadPlane(image).ColSize, 3);
    EXPECT_EQ(ReadPlane(i0).ColSize, 2);
}

// A symbolic link given as an output stays a link: the file it leads to is
// the one created, saved and, when the run fails, removed again.
TEST(RunOutputs, ALinkGivenAsAnOutputStays)
{
    barn_test::ScratchFolder dir;
    fs::create_directory(dir.File("sub"));
    const std::string link = dir.File("link.xml_img"), target = dir.File("sub/made.xml_img"),
                      i0 = dir.File("i0.xml_img"), printed = dir.File("printed.txt");
    fs::create_symlink("sub/made.xml_img", link);
    const int failed = FailInChild(printed, link, i0, [&](RunOutputs&) {
        if (!fs::exists(target))
            throw LwError("no file made for the link");
        throw LwError("Memory ran out in the pattern step");
    });
    ASSERT_EQ(failed, 0);
    EXPECT_EQ(ReadText(printed), "Error: Memory ran out in the pattern step\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(i0));

    const LwLDoubleMatrix plane = Ramp(3, 2);
    const int saved = FailInChild(printed, link, i0, [&](RunOutputs& outputs) {
        LwDocData doc;
        SavePlane(doc, plane, link);
        outputs.Finished(link);
        throw LwError("Memory ran out in the save of " + i0);
    });
    ASSERT_EQ(saved, 0);
    EXPECT_EQ(ReadText(printed), "Error: Memory ran out in the save of " + i0 + "; kept: " + link +
                                     " (saved whole); removed: " + i0 + " (not finished)\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadPlane(target).ColSize, 3);
}

// SIGTERM at some point of a save (a batch system's time limit): neither the
// output the run created nor the save's temporary file stays. The signal is
// sent from outside as soon as the temporary file shows in the folder with
// part of the image written.
TEST(RunOutputs, ASignalDuringASaveLeavesNoTemporaryFile)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img");
    // Large enough that its save takes a while: some 60 MB of text.
    const LwLDoubleMatrix plane = Ramp(4000, 2000);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RunOutputs outputs;
            outputs.Create(image);
            LwDocData doc;
            SavePlane(doc, plane, image);
            _exit(0);
        }
        bool seen = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!seen && std::chrono::steady_clock::now() < end) {
            // The save's temporary file with part of the image in it (not
            // the empty one of the check that Create makes).
            std::error_code ec;
            for (const std::string& name : Names(dir.File("")))
                seen = seen || (name.rfind(".lw", 0) == 0 && fs::file_size(dir.File(name), ec) > 0 && !ec);
            if (!seen)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            // The save ended before the signal came: try again.
            fs::remove(image);
            continue;
        }
        ASSERT_TRUE(seen);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(Names(dir.File("")), std::vector<std::string>{});
        return;
    }
    GTEST_SKIP() << "every save ended before the signal came";
}

// Memory runs out the moment the rename of a save has put an image in place
// (every allocation fails from there on, the data's teardown included).
// After the pattern image's rename the I0 image's save fails: the pattern is
// saved whole and stays, and the "Error:" line says it is kept. After the
// I0 image's rename nothing is left that may fail: the teardown of the
// saved documents allocates nothing, so the run ends as saved (an allocating
// teardown would throw out of a destructor and abort, code 255).
TEST(RunOutputs, AnImageIsFinishedTheMomentItsRenameSucceeds)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img"), i0 = dir.File("i0.xml_img"),
                      printed = dir.File("printed.txt");
    const LwLDoubleMatrix pattern = Ramp(9, 7), i0Plane = Ramp(5, 3);
    const struct
    {
        int renames;  // the failure comes after this many renames
        bool i0Kept;
    } rows[] = {{1, false}, {2, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.renames);
        fs::remove(image);
        fs::remove(i0);
        const int code = FailInChild(printed, image, i0, [&](RunOutputs& outputs) {
            gRenamesLeft = row.renames;
            SavePatternImages(pattern, &i0Plane, "AzimuthalEquidistant", image, i0, outputs);
        });
        const std::string line = ReadText(printed);
        if (row.i0Kept) {
            // 3: saved without a failure.
            EXPECT_EQ(code, 3) << line;
            EXPECT_EQ(line, "");
            EXPECT_EQ(ReadPlane(i0).ColSize, 5);
        } else {
            // 0: the failure reached main's "Error:" line.
            EXPECT_EQ(code, 0) << line;
            EXPECT_EQ(line.rfind("Error: ", 0), 0u) << line;
            EXPECT_NE(line.find("; kept: " + image + " (saved whole)"), std::string::npos) << line;
            EXPECT_NE(line.find("; removed: " + i0 + " (not finished)"), std::string::npos) << line;
            EXPECT_FALSE(fs::exists(i0));
        }
        const LwFloatMatrix saved = ReadPlane(image);
        ASSERT_EQ(saved.ColSize, 9);
        ASSERT_EQ(saved.RowSize, 7);
        EXPECT_EQ(saved(8, 6), static_cast<float>(0.25 * (8 + 9 * 6)));
        // No temporary file stays.
        std::vector<std::string> expected = {"i0.xml_img", "img.xml_img", "printed.txt"};
        if (!row.i0Kept)
            expected.erase(expected.begin());
        EXPECT_EQ(Names(dir.File("")), expected);
    }
}

// Memory runs out in the exit-time teardown of a run that has saved its
// outputs and printed its "Finished" line (a destructor that allocates, so
// that the C++ runtime aborts): the run still ends as it finished, with
// status 0, its line printed and no "Error:" line, its image kept.
TEST(RunOutputs, AFinishedRunEndsWithItsStatusWhenTheTeardownFails)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img"), printed = dir.File("printed.txt");
    const LwLDoubleMatrix plane = Ramp(3, 2);
    const int code = test_child::RunInChild([&] {
        if (!PrintTo(printed))
            return 4;
        {
            RunOutputs outputs;
            SetRunStep("the pattern step");
            outputs.Create(image);
            LwDocData doc;
            SavePlane(doc, plane, image);
            outputs.Finished(image);
            outputs.Keep();
            std::printf("Finished: Calcuation time(s)= 0\n");
            outputs.Succeeded();
        }
        // Registered after the outputs' own handler, so run before it.
        std::atexit([] {
            test_alloc::FailEveryAllocationFromNow();
            static std::string* held = new std::string(1000, 'x');
            std::printf("%s", held->c_str());
        });
        std::exit(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadText(printed), "Finished: Calcuation time(s)= 0\n");
    EXPECT_EQ(ReadPlane(image).ColSize, 3);
}

// Run A created its output; run B put its result under the name, which
// freed A's file; run C then put its own there, whose file may get the
// number A's had (the file system hands a freed number out again at once).
// A's failure leaves C's file alone and its line says so.
TEST(RunOutputs, AFailedRunLeavesAFileAloneThatGotTheNumberOfItsOwn)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img"), i0 = dir.File("i0.xml_img"),
                      printed = dir.File("printed.txt"), b = dir.File("b.tmp"), c = dir.File("c.tmp");
    const int code = FailInChild(printed, image, i0, [&](RunOutputs&) {
        struct stat own
        {};
        ::stat(image.c_str(), &own);
        std::ofstream(b) << "run B's image";
        fs::rename(b, image);
        // Run C's file, made again until it has the number of A's (if it
        // ever comes back).
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::ofstream(c) << "run C's image";
            struct stat made
            {};
            if (::stat(c.c_str(), &made) == 0 && made.st_ino == own.st_ino)
                break;
            fs::remove(c);
        }
        if (!fs::exists(c))
            std::ofstream(c) << "run C's image";
        fs::rename(c, image);
        throw LwError("Memory ran out in the save of " + image);
    });
    ASSERT_EQ(code, 0);
    ExpectTheOtherRunsImageLeftAlone(printed, image, i0, "run C's image");
}

// Another program wrote into the empty file a failing run had created for
// its output (a program that writes in place): those data are not the
// run's to remove, and its line says so.
TEST(RunOutputs, AnOutputAnotherProgramWroteIntoIsLeftAlone)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img"), i0 = dir.File("i0.xml_img"),
                      printed = dir.File("printed.txt");
    const int code = FailInChild(printed, image, i0, [&](RunOutputs&) {
        std::ofstream(image) << "another program's data";
        throw LwError("Memory ran out in the pattern step");
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadText(printed), "Error: Memory ran out in the pattern step; left alone: " + image +
                                     " (written by another program since this run created it); removed: " +
                                     i0 + " (not finished)\n");
    EXPECT_EQ(ReadText(image), "another program's data");
    EXPECT_FALSE(fs::exists(i0));
}

// The signals that a batch system's limits or a terminal send to end a run
// (a CPU time limit, Ctrl-\, the warnings of SGE and LSF before a kill
// among them) end it as SIGTERM does: the outputs it created go, and the
// signal ends the process.
TEST(RunOutputs, EverySignalThatEndsARunRemovesTheOutputsItCreated)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img"), i0 = dir.File("i0.xml_img");
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const int status = test_child::StatusOfChild([&] {
            // No core file of the signals that would leave one; the signal's
            // default action, whatever the test was started with.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::signal(signalNumber, SIG_DFL);
            RunOutputs outputs;
            outputs.Create(image);
            outputs.Create(i0);
            std::raise(signalNumber);
            return 0;
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(Names(dir.File("")), std::vector<std::string>{});
    }
}

// A signal the run was started with ignored (nohup for SIGHUP, a shell's
// background job for SIGINT and SIGQUIT) stays ignored: the run goes on,
// its outputs with it.
TEST(RunOutputs, ASignalIgnoredAtTheStartStaysIgnored)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img");
    for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const int code = test_child::RunInChild([&] {
            std::signal(signalNumber, SIG_IGN);
            RunOutputs outputs;
            outputs.Create(image);
            std::raise(signalNumber);
            return fs::exists(image) ? 7 : 8;
        });
        EXPECT_EQ(code, 7) << "-1: ended by the signal, 8: the output removed";
    }
}

// A signal that comes the moment an output has been created, before the
// run has taken note of it, still removes it.
TEST(RunOutputs, ASignalAtAnOutputsCreationRemovesIt)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img");
    const int status = test_child::StatusOfChild([&] {
        RunOutputs outputs;
        gSignalAfterCreating = "img.xml_img";
        outputs.Create(image);
        return 0;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(Names(dir.File("")), std::vector<std::string>{});
}

// A file size limit (ulimit -f) met in a save is a write failure like a
// full disk: the image saved before stays, the unfinished one and the
// save's temporary file go, and the run ends with its "Error:" line.
TEST(RunOutputs, AFileSizeLimitMetInASaveIsAWriteFailure)
{
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("img.xml_img"), i0 = dir.File("i0.xml_img"),
                      printed = dir.File("printed.txt");
    const LwLDoubleMatrix pattern = Ramp(3, 2), i0Plane = Ramp(200, 200);
    const int code = FailInChild(printed, image, i0, [&](RunOutputs& outputs) {
        const rlimit limit{20000, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        SavePatternImages(pattern, &i0Plane, "AzimuthalEquidistant", image, i0, outputs);
    });
    ASSERT_EQ(code, 0) << "-1: ended by the signal of the limit, 3: saved";
    EXPECT_EQ(ReadText(printed), "Error: FILE CANNOT WRITE:" + i0 + " (File too large); kept: " + image +
                                     " (saved whole); removed: " + i0 + " (not finished)\n");
    EXPECT_EQ(ReadPlane(image).ColSize, 3);
    EXPECT_EQ(Names(dir.File("")), (std::vector<std::string>{"img.xml_img", "printed.txt"}));
}

// The output folder renamed during a failing run (and another made under
// its name): the unfinished outputs go from the folder they were created
// in, wherever it is now, and nothing is touched in the new one.
TEST(RunOutputs, OutputsAreRemovedFromTheFolderTheyWereCreatedIn)
{
    barn_test::ScratchFolder dir;
    fs::create_directory(dir.File("out"));
    const std::string image = dir.File("out/img.xml_img"), i0 = dir.File("out/i0.xml_img"),
                      printed = dir.File("printed.txt");
    const int code = FailInChild(printed, image, i0, [&](RunOutputs&) {
        fs::rename(dir.File("out"), dir.File("moved"));
        fs::create_directory(dir.File("out"));
        std::ofstream(i0) << "another program's i0";
        throw LwError("Memory ran out in the pattern step");
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadText(printed), "Error: Memory ran out in the pattern step\n");
    EXPECT_EQ(Names(dir.File("moved")), std::vector<std::string>{});
    EXPECT_EQ(Names(dir.File("out")), std::vector<std::string>{"i0.xml_img"});
    EXPECT_EQ(ReadText(i0), "another program's i0");
}

// The output folder, a link, re-pointed during a run that then saves its
// images: they go where the link leads now, and the empty files the run
// created where it led before do not stay.
TEST(RunOutputs, ARunSavedThroughARePointedFolderLeavesNoEmptyFileBehind)
{
    barn_test::ScratchFolder dir;
    fs::create_directory(dir.File("first"));
    fs::create_directory(dir.File("second"));
    fs::create_directory_symlink("first", dir.File("out"));
    const std::string image = dir.File("out/img.xml_img"), i0 = dir.File("out/i0.xml_img");
    const LwLDoubleMatrix pattern = Ramp(3, 2), i0Plane = Ramp(2, 2);
    const int code = test_child::RunInChild([&] {
        RunOutputs outputs;
        outputs.Create(image);
        outputs.Create(i0);
        fs::remove(dir.File("out"));
        fs::create_directory_symlink("second", dir.File("out"));
        SavePatternImages(pattern, &i0Plane, "AzimuthalEquidistant", image, i0, outputs);
        outputs.Keep();
        return 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Names(dir.File("first")), std::vector<std::string>{});
    EXPECT_EQ(Names(dir.File("second")), (std::vector<std::string>{"i0.xml_img", "img.xml_img"}));
    EXPECT_EQ(ReadPlane(image).ColSize, 3);
}

// The same with the folder the link led to first made read-only, and the
// run without the right to override that (root drops to the user nobody):
// the empty files stay there, and the run says so before it ends.
TEST(RunOutputs, EmptyFilesLeftWhereARePointedFolderLedAreNamed)
{
    barn_test::ScratchFolder dir;
    fs::create_directory(dir.File("first"));
    fs::create_directory(dir.File("second"));
    fs::create_directory_symlink("first", dir.File("out"));
    ::chmod(dir.File("").c_str(), 0755);
    ::chmod(dir.File("second").c_str(), 0777);
    // A name with a line break is quoted, so that each warning stays one line.
    const std::string image = dir.File("out/img.xml_img"), i0 = dir.File("out/i0\nplane.xml_img"),
                      printed = dir.File("printed.txt");
    const LwLDoubleMatrix pattern = Ramp(3, 2), i0Plane = Ramp(2, 2);
    const int code = test_child::RunInChild([&] {
        if (!PrintTo(printed))
            return 4;
        RunOutputs outputs;
        outputs.Create(image);
        outputs.Create(i0);
        fs::remove(dir.File("out"));
        fs::create_directory_symlink("second", dir.File("out"));
        ::chmod(dir.File("first").c_str(), 0555);
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            return 5;
        SavePatternImages(pattern, &i0Plane, "AzimuthalEquidistant", image, i0, outputs);
        outputs.Keep();
        outputs.PrintLeftEmpty();
        return 0;
    });
    ASSERT_EQ(code, 0);
    const std::string stays = " stays in the folder that name led to when the run began (removing it failed: "
                              "Permission denied)\n";
    EXPECT_EQ(ReadText(printed), "Warning: the empty file this run created for " + image + stays +
                                     "Warning: the empty file this run created for " + QuotedName(i0) +
                                     stays);
    EXPECT_EQ(Names(dir.File("first")), (std::vector<std::string>{"i0\nplane.xml_img", "img.xml_img"}));
    EXPECT_EQ(ReadPlane(image).ColSize, 3);
}

// Outputs whose folder no longer lets them be removed are not said to be
// removed: the line says that they stay, empty, and why. The folder is made
// read-only and the run loses the right to override that (root drops to
// the user nobody).
TEST(RunOutputs, OutputsThatCannotBeRemovedAreNotSaidToBeRemoved)
{
    barn_test::ScratchFolder dir;
    fs::create_directory(dir.File("out"));
    const std::string image = dir.File("out/img.xml_img"), i0 = dir.File("out/i0.xml_img"),
                      printed = dir.File("printed.txt");
    const int code = FailInChild(printed, image, i0, [&](RunOutputs&) {
        ::chmod(dir.File("out").c_str(), 0555);
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            throw LwError("cannot drop root");
        throw LwError("Memory ran out in the pattern step");
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadText(printed), "Error: Memory ran out in the pattern step; left empty: " + image +
                                     " (not finished; removing it failed: Permission denied); left empty: " +
                                     i0 + " (not finished; removing it failed: Permission denied)\n");
    ::chmod(dir.File("out").c_str(), 0755);
    EXPECT_EQ(Names(dir.File("out")), (std::vector<std::string>{"i0.xml_img", "img.xml_img"}));
}

}  // namespace RunOutputsTestFile
}  // namespace
