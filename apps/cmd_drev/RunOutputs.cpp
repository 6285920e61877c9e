#include "apps/cmd_drev/RunOutputs.h"

#include "core/LwAtomicFile.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "apps/cmd_drev/LwSimulationDocument.h"
#include "apps/cmd_drev/RunStep.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The outputs, for the handlers as for main. A handler may only call
// async-signal-safe functions and read lock-free data, so the names are
// copied into C strings when a file is created and never freed; an entry is
// complete before the count that exposes it grows.
constexpr int kMaxOutputs = 8;
char* gNames[kMaxOutputs] = {};
// The file each name leads to (its links followed), which is the file this
// run created and removes: a link given as an output stays.
char* gPaths[kMaxOutputs] = {};
volatile std::sig_atomic_t gCreated[kMaxOutputs] = {};  // made by this run
volatile std::sig_atomic_t gFinished[kMaxOutputs] = {};  // saved whole
volatile std::sig_atomic_t gRemovable[kMaxOutputs] = {};  // created, unfinished, the run not kept
volatile std::sig_atomic_t gOthers[kMaxOutputs] = {};  // found to be another program's file, left alone
// The device and inode of each file this run created: only that very file
// is ever removed. Written before the count exposes the entry.
dev_t gDevices[kMaxOutputs] = {};
ino_t gInodes[kMaxOutputs] = {};
volatile std::sig_atomic_t gCount = 0;
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Whether main has ended (the RunOutputs object destroyed).
volatile std::sig_atomic_t gEndedThroughMain = 0;
// Whether the run has succeeded (Succeeded): its outputs saved, its last
// line printed.
volatile std::sig_atomic_t gSucceeded = 0;

void WriteBytes(int fd, const char* bytes, std::size_t n)
{
    while (n > 0) {
        const ssize_t written = ::write(fd, bytes, n);
        if (written <= 0)
            return;
        bytes += written;
        n -= static_cast<std::size_t>(written);
    }
}

void WriteAll(int fd, const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    WriteBytes(fd, text, n);
}

// A file name, quoted when it holds a line break or another control
// character (PutOneLineText).
void WriteName(int fd, const char* name)
{
    PutOneLineText(name, true,
                   [fd](const char* piece, std::size_t length) { WriteBytes(fd, piece, length); });
}

// Async-signal-safe: whether the name of output i leads to another file than
// the one this run created (another run, started later with the same output
// name, may have put its finished result there). A name that leads nowhere
// is no one's file.
bool IsAnotherFile(int i)
{
    struct stat info
    {};
    return ::lstat(gPaths[i], &info) == 0 && (info.st_dev != gDevices[i] || info.st_ino != gInodes[i]);
}

// Async-signal-safe: removes the created outputs that are not finished, once,
// and the temporary file of a save under way; a name that now leads to
// another program's file is left alone.
void RemoveRemovable()
{
    LwAtomicFile::RemoveTemporaryFiles();
    for (int i = 0; i < gCount; ++i)
        if (gRemovable[i]) {
            gRemovable[i] = 0;
            if (IsAnotherFile(i))
                gOthers[i] = 1;
            else
                ::unlink(gPaths[i]);
        }
}

void WriteFateOfOutputs(int fd)
{
    // Another program's file under a name this run created is left alone,
    // whether the removal has run yet or not.
    bool anyToTell = false;
    for (int i = 0; i < gCount; ++i) {
        if (gRemovable[i] && IsAnotherFile(i))
            gOthers[i] = 1;
        anyToTell = anyToTell || gFinished[i] || gOthers[i];
    }
    if (!anyToTell)
        return;
    for (int i = 0; i < gCount; ++i) {
        const bool finished = gFinished[i];
        if (!finished && gOthers[i]) {
            WriteAll(fd, "; left alone: ");
            WriteName(fd, gNames[i]);
            WriteAll(fd, " (another program's file now, not the one this run created)");
            continue;
        }
        WriteAll(fd, finished ? "; kept: " : gCreated[i] ? "; removed: " : "; left as it was: ");
        WriteName(fd, gNames[i]);
        WriteAll(fd, finished ? " (saved whole)" : gCreated[i] ? " (not finished)" : " (not written)");
    }
}

// Async-signal-safe: removes the unfinished outputs, says in which step the
// run ended and what became of the outputs, and ends the run with the status
// of a failed run.
[[noreturn]] void EndOutsideMain()
{
    RemoveRemovable();
    WriteAll(STDOUT_FILENO, "Error: The run ended in ");
    WriteAll(STDOUT_FILENO, RunStep());
    WriteAll(STDOUT_FILENO, " without finishing: a library gave up (most often because memory ran out; its "
                            "own message, if any, is above)");
    WriteFateOfOutputs(STDOUT_FILENO);
    WriteAll(STDOUT_FILENO, "\n");
    ::_exit(255);
}

extern "C" void RemoveUnfinishedAndDie(int signalNumber)
{
    // An abort after the run has succeeded (memory running out in the
    // exit-time teardown) changes nothing of what it did: it ends as it
    // finished.
    if (signalNumber == SIGABRT && gSucceeded)
        ::_exit(0);
    if (signalNumber == SIGABRT)
        EndOutsideMain();
    RemoveRemovable();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

extern "C" void EndedByExit()
{
    if (gEndedThroughMain || gSucceeded)
        return;
    std::fflush(stdout);
    EndOutsideMain();
}

// Marks an output finished the moment the rename of its save has put it in
// place, before the save's data are torn down: a failure there (memory
// running out, even an abort) must not remove a file saved whole.
extern "C" void MarkFinished(const char* fileName)
{
    for (int i = 0; i < gCount; ++i)
        if (std::strcmp(fileName, gNames[i]) == 0) {
            gRemovable[i] = 0;
            gFinished[i] = 1;
        }
}

}  // namespace

RunOutputs::~RunOutputs()
{
    gEndedThroughMain = 1;
    RemoveUnfinished();
}

void RunOutputs::Create(const std::string& fileName)
{
    if (gCount == 0) {
        for (int s : kCleanupSignals)
            std::signal(s, RemoveUnfinishedAndDie);
        std::signal(SIGABRT, RemoveUnfinishedAndDie);
        std::atexit(EndedByExit);
        LwAtomicFile::SetCommitObserver(MarkFinished);
    }
    // A run has three outputs at most.
    if (gCount >= kMaxOutputs)
        throw LwError("Too many outputs: " + fileName);
    char* name = strdup(fileName.c_str());
    char* path = strdup(LwAtomicFile::Target(fileName).c_str());
    if (name == nullptr || path == nullptr) {
        std::free(name);
        std::free(path);
        throw std::bad_alloc();
    }
    bool created = false;
    struct stat identity
    {};
    try {
        created = CheckFileWritable(fileName, &identity);
    } catch (...) {
        std::free(name);
        std::free(path);
        throw;
    }
    gNames[gCount] = name;
    gPaths[gCount] = path;
    gDevices[gCount] = identity.st_dev;
    gInodes[gCount] = identity.st_ino;
    gOthers[gCount] = 0;
    gCreated[gCount] = created;
    gFinished[gCount] = 0;
    gRemovable[gCount] = created;
    gCount = gCount + 1;
}

void RunOutputs::Finished(const std::string& fileName)
{
    MarkFinished(fileName.c_str());
}

void RunOutputs::Keep()
{
    for (int i = 0; i < gCount; ++i)
        gRemovable[i] = 0;
}

void RunOutputs::Succeeded()
{
    // What the run printed stays printed however the process ends now.
    std::fflush(stdout);
    gSucceeded = 1;
}

void RunOutputs::RemoveUnfinished()
{
    RemoveRemovable();
}

void RunOutputs::WriteFate(int fd) const
{
    WriteFateOfOutputs(fd);
}
