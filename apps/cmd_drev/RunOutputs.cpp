#include "apps/cmd_drev/RunOutputs.h"

#include "core/LwAtomicFile.h"
#include "core/LwCreatedFiles.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "apps/cmd_drev/LwSimulationDocument.h"
#include "apps/cmd_drev/RunStep.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The outputs, for the handlers as for main. A handler may only call
// async-signal-safe functions and read lock-free data, so the names are
// copied into C strings when an output is taken on and never freed; an
// entry is complete before the count that exposes it grows. The files this
// run created are in the process's record of created files
// (LwCreatedFiles), which removes them and keeps what became of them.
struct Output
{
    char* name = nullptr;
    int created = -1;  // the entry in LwCreatedFiles of the file this run created, -1 for an existing file
    volatile std::sig_atomic_t finished = 0;  // saved whole
    // An existing device or FIFO whose save, written in place, has handed
    // it bytes: its reader has part of the document.
    volatile std::sig_atomic_t writtenInPart = 0;
    // What became of the created file when the output was finished and its
    // entry let go (Let go), and the errno of a failed removal.
    volatile std::sig_atomic_t fateWhenFinished = static_cast<int>(LwCreatedFiles::Fate::Held);
    volatile std::sig_atomic_t errorWhenFinished = 0;
};
constexpr int kMaxOutputs = 8;
Output gOutputs[kMaxOutputs];
volatile std::sig_atomic_t gCount = 0;
// Signals that end a run from outside: an interrupted calculation, a closed
// terminal or pipe, Ctrl-\, a batch system's time or CPU limit, the
// warnings before a kill of batch systems (SGE, LSF).
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2};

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

// Removes the files this run created for its outputs (once): a file that a
// save has since replaced, or that now holds another program's data, stays
// (LwCreatedFiles::Remove). A file created for a finished output that the
// save's rename did not replace (its folder moved or re-pointed in
// between) goes too: it is empty, and the result is elsewhere. A signal's
// handler removes the same and the temporary file of a save under way
// (LwCreatedFiles::RemoveAll).
void RemoveCreated()
{
    for (int i = 0; i < gCount; ++i)
        if (gOutputs[i].created >= 0)
            LwCreatedFiles::Remove(gOutputs[i].created);
}

void WriteFateOfOutputs(int fd)
{
    using Fate = LwCreatedFiles::Fate;
    bool anyToTell = false;
    for (int i = 0; i < gCount; ++i) {
        const Fate fate = LwCreatedFiles::FateOf(gOutputs[i].created);
        anyToTell = anyToTell || gOutputs[i].finished || gOutputs[i].writtenInPart ||
                    fate == Fate::Replaced || fate == Fate::Written || fate == Fate::Failed;
    }
    if (!anyToTell)
        return;
    for (int i = 0; i < gCount; ++i) {
        const Output& output = gOutputs[i];
        const Fate fate = LwCreatedFiles::FateOf(output.created);
        if (output.finished) {
            WriteAll(fd, "; kept: ");
            WriteName(fd, output.name);
            WriteAll(fd, " (saved whole)");
        } else if (output.created < 0 && output.writtenInPart) {
            WriteAll(fd, "; written in part: ");
            WriteName(fd, output.name);
            WriteAll(fd, " (not finished)");
        } else if (output.created < 0) {
            WriteAll(fd, "; left as it was: ");
            WriteName(fd, output.name);
            WriteAll(fd, " (not written)");
        } else if (fate == Fate::Replaced || fate == Fate::Written) {
            WriteAll(fd, "; left alone: ");
            WriteName(fd, output.name);
            WriteAll(fd, fate == Fate::Replaced
                             ? " (another program's file now, not the one this run created)"
                             : " (written by another program since this run created it)");
        } else if (fate == Fate::Failed) {
            WriteAll(fd, "; left empty: ");
            WriteName(fd, output.name);
            WriteAll(fd, " (not finished; removing it failed: ");
            const char* reason = strerrordesc_np(LwCreatedFiles::Error(output.created));
            WriteAll(fd, reason ? reason : "unknown error");
            WriteAll(fd, ")");
        } else {
            WriteAll(fd, "; removed: ");
            WriteName(fd, output.name);
            WriteAll(fd, " (not finished)");
        }
    }
}

// Async-signal-safe: removes the unfinished outputs, says in which step the
// run ended and what became of the outputs, and ends the run with the status
// of a failed run.
[[noreturn]] void EndOutsideMain()
{
    LwCreatedFiles::RemoveAll();
    WriteAll(STDOUT_FILENO, "Error: The run ended in ");
    WriteAll(STDOUT_FILENO, RunStep());
    WriteAll(STDOUT_FILENO, " without finishing: a library gave up (most often because memory ran out; its "
                            "own message, if any, is above)");
    WriteFateOfOutputs(STDOUT_FILENO);
    WriteAll(STDOUT_FILENO, "\n");
    ::_exit(255);
}

// The name of one of kCleanupSignals, without a library call.
const char* CleanupSignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    case SIGQUIT: return "SIGQUIT";
    case SIGXCPU: return "SIGXCPU";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    default: return "a signal";
    }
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
    LwCreatedFiles::RemoveAll();
    // A signal ends a run without a word, unless it came while a save
    // written in place (a bind-mounted file, a device, a FIFO, standard
    // output) had given its target part of the document: that file now
    // holds neither what it held nor the result, and the user must know.
    bool inPart = false;
    for (int i = 0; i < gCount; ++i)
        inPart = inPart || (gOutputs[i].created < 0 && gOutputs[i].writtenInPart && !gOutputs[i].finished);
    if (inPart) {
        WriteAll(STDOUT_FILENO, "Error: The run was ended by ");
        WriteAll(STDOUT_FILENO, CleanupSignalName(signalNumber));
        WriteAll(STDOUT_FILENO, " during a save");
        WriteFateOfOutputs(STDOUT_FILENO);
        WriteAll(STDOUT_FILENO, "\n");
    }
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

// Sets `flag` of the output named `fileName` (each spelling given is its
// own output).
void SetFlagOf(const char* fileName, volatile std::sig_atomic_t Output::*flag)
{
    for (int i = 0; i < gCount; ++i)
        if (std::strcmp(fileName, gOutputs[i].name) == 0)
            gOutputs[i].*flag = 1;
}

// Lets go of the file a finished output's run created: the save's rename
// has replaced it (it is left alone then), or put the result elsewhere (its
// folder moved or re-pointed), and then the empty file is removed. Its
// descriptors are closed at once, so that a removed file is not held for
// the rest of the run (keeping its inode, and its file system from being
// remounted read-only).
void LetGo(Output& output)
{
    const int entry = output.created;
    if (entry < 0)
        return;
    output.fateWhenFinished = static_cast<int>(LwCreatedFiles::Remove(entry));
    output.errorWhenFinished = LwCreatedFiles::Error(entry);
    output.created = -1;
    LwCreatedFiles::Release(entry);
}

// Marks an output written in part the moment its save, written in place,
// has handed its target the first bytes.
extern "C" void MarkWrittenInPart(const char* fileName)
{
    SetFlagOf(fileName, &Output::writtenInPart);
}

// Marks an output finished the moment the rename of its save has put it in
// place, before the save's data are torn down: a failure there (memory
// running out, even an abort) must not remove a file saved whole.
extern "C" void MarkFinished(const char* fileName)
{
    SetFlagOf(fileName, &Output::finished);
    for (int i = 0; i < gCount; ++i)
        if (gOutputs[i].finished)
            LetGo(gOutputs[i]);
}

// File descriptors a save takes beside those the run holds: the temporary
// file's folder, the temporary file and the copy the save writes through
// (LwAtomicFile).
constexpr int kDescriptorsOfASave = 3;

// Descriptors open in this process.
int OpenDescriptors()
{
    int count = 0;
    struct rlimit limit
    {};
    const rlim_t highest =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
    for (rlim_t fd = 0; fd < highest && fd < 65536; ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) >= 0)
            ++count;
    return count;
}

// Takes the descriptors a save will need beside those the run holds now
// (its outputs' files among them) and gives them back: a save that cannot
// get them would fail after the whole calculation. Throws LwError "File
// Cannot Write <file> (Too many open files: ...)" when they cannot be had.
void CheckDescriptorsForASave(const std::string& fileName)
{
    int taken[kDescriptorsOfASave];
    int count = 0;
    int error = 0;
    for (; count < kDescriptorsOfASave; ++count) {
        taken[count] = ::open("/", O_PATH | O_CLOEXEC);
        if (taken[count] < 0) {
            error = errno;
            break;
        }
    }
    for (int i = 0; i < count; ++i)
        ::close(taken[i]);
    if (error == 0)
        return;
    if (error != EMFILE)
        throw LwError("File Cannot Write " + QuotedName(fileName) + " (" + std::strerror(error) + ")");
    struct rlimit limit
    {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    throw LwError("File Cannot Write " + QuotedName(fileName) + " (" + std::strerror(EMFILE) +
                  ": a save needs " + IntToString(kDescriptorsOfASave) + " file descriptors beside the " +
                  IntToString(OpenDescriptors()) + " the run holds, and the limit (ulimit -n) is " +
                  IntToString(static_cast<int>(limit.rlim_cur)) + ")");
}

// Proves again that the save of every output taken on so far can make its
// temporary file, now that the empty files of the new ones exist: they take
// inodes too, and on a file system with few left a probe made before them
// passes for a save that then fails after the calculation. Throws LwError
// "File Cannot Write <file> (<reason>)".
void CheckSavesBesideTheEmptyFiles()
{
    for (int i = 0; i < gCount; ++i) {
        LwAtomicFile save(gOutputs[i].name);
        if (!save.Probe())
            throw LwError(save.WithReason("File Cannot Write " + QuotedName(gOutputs[i].name)));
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
        // A signal the run was started with ignored (nohup, a shell's
        // background job) or handled stays so: it does not end the run.
        for (int s : kCleanupSignals) {
            struct sigaction current
            {};
            if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
                std::signal(s, RemoveUnfinishedAndDie);
        }
        std::signal(SIGABRT, RemoveUnfinishedAndDie);
        // A file size limit (ulimit -f) met in a save makes the write fail
        // (EFBIG), as a full disk does, instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        std::atexit(EndedByExit);
        LwAtomicFile::SetCommitObserver(MarkFinished);
        LwAtomicFile::SetInPlaceObserver(MarkWrittenInPart);
    }
    // A run has three outputs at most.
    if (gCount >= kMaxOutputs)
        throw LwError("Too many outputs: " + QuotedName(fileName));
    char* name = strdup(fileName.c_str());
    if (name == nullptr)
        throw std::bad_alloc();
    int created = -1;
    try {
        CheckFileWritable(fileName, &created);
        CheckDescriptorsForASave(fileName);
    } catch (...) {
        if (created >= 0) {
            LwCreatedFiles::Remove(created);
            LwCreatedFiles::Release(created);
        }
        std::free(name);
        throw;
    }
    Output& output = gOutputs[gCount];
    output.name = name;
    output.created = created;
    output.finished = 0;
    output.writtenInPart = 0;
    output.fateWhenFinished = static_cast<int>(LwCreatedFiles::Fate::Held);
    output.errorWhenFinished = 0;
    gCount = gCount + 1;
    // Taken on: a refusal here removes its empty file with the others'.
    if (created >= 0)
        CheckSavesBesideTheEmptyFiles();
}

void RunOutputs::Finished(const std::string& fileName)
{
    MarkFinished(fileName.c_str());
}

void RunOutputs::Keep()
{
    // An unfinished output stays as it is, whatever ends the process now.
    for (int i = 0; i < gCount; ++i)
        if (gOutputs[i].created >= 0 && !gOutputs[i].finished) {
            LwCreatedFiles::Release(gOutputs[i].created);
            gOutputs[i].created = -1;
        }
    RemoveCreated();
}

void RunOutputs::Succeeded()
{
    // What the run printed stays printed however the process ends now.
    std::fflush(stdout);
    gSucceeded = 1;
}

void RunOutputs::RemoveUnfinished()
{
    RemoveCreated();
}

void RunOutputs::PrintLeftEmpty() const
{
    for (int i = 0; i < gCount; ++i)
        if (gOutputs[i].finished &&
            gOutputs[i].fateWhenFinished == static_cast<int>(LwCreatedFiles::Fate::Failed))
            std::printf(
                "Warning: the empty file this run created for %s stays in the folder that name led to when "
                "the run began (removing it failed: %s)\n",
                QuotedName(gOutputs[i].name).c_str(), std::strerror(gOutputs[i].errorWhenFinished));
}

void RunOutputs::WriteFate(int fd) const
{
    WriteFateOfOutputs(fd);
}
