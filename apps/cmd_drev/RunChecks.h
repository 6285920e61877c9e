#pragma once
// What cmd_drev checks before its first step, and the output files a failed
// run must not leave behind.
//
// A run on a large cluster can compute for hours; every setting and file name
// that can be checked without computing is checked first, so that a mistake
// costs seconds.

#include "physics/LwClusterAtom.h"
#include "apps/cmd_drev/CommandLineParameters.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LwDebye;
class LwDocFluctuation;
class LwDocScattering;
struct LwMemoryFigures;

// The settings of the pattern step: the resolution gives an image the grid
// builders accept and whose calculation and save fit the memory the machine
// can give now, less the address space that the threads the calculation
// will start take beside it (AddressSpaceOfThreads); the cluster-size
// limit, the lower limit and the mean free path are finite and not
// negative. Throws LwError naming the option; a refused resolution names the
// thread count when it is above 1.
void CheckPatternSettings(const CommandLineParameters& p);
// The same under the given memory figures for a calculation on `threads`
// threads (the machine's figures and OMP_NUM_THREADS above).
void CheckPatternSettings(const CommandLineParameters& p, const LwMemoryFigures& figures, int threads);

// The stacks of the threads the calculation will start and what the C
// library and the OpenMP runtime take for them (AddressSpaceOfThreads) fit
// the address-space limit less what the process holds; LwError "The
// calculation's <n> threads (OMP_NUM_THREADS) need about <x> GB of address
// space for their stacks (OMP_STACKSIZE) and the runtime; <y> GB can be used
// here" otherwise ("The calculation needs about <x> GB of address space for
// the runtime; ..." on one thread). Without it a thread that cannot start
// ends the program in the OpenMP runtime. Checked before the pattern step's
// settings, so that a run refused for its threads alone is told so rather
// than to lower -R.
void CheckThreadsFit();
// The same under the given figures (their address-space limit and size
// alone) for a calculation on `threads` threads.
void CheckThreadsFit(const LwMemoryFigures& figures, int threads);

// The memory the run's data need at their peak, as the checks count it: the
// pattern step's (PatternMemoryBytes), 0 for the scattering step alone.
std::uint64_t RunMemoryBytes(const CommandLineParameters& p);

// Under an address-space limit, holds glibc's malloc arenas to those that
// fit beside the data (`needed` bytes) and the stacks of the threads to
// start: M_ARENA_MAX becomes 1 + MallocArenasThatFit of the address space
// left, so the arenas cannot take the room the data were granted. Without a
// limit nothing changes. Threads beyond the cap share arenas; an arena glibc
// cannot make leaves its thread to another arena or to mmap, so the cap
// bounds the address space the arenas take and the run's peak. Called after
// the checks and before any thread starts (glibc reads the cap once).
// Returns the arenas granted beside the main one, none without a limit.
std::optional<int> CapMallocArenas(std::uint64_t needed);

// No output names an input of the run ("Output file is also an input file:
// <output>") and no two outputs name one file, by path or by identity ("Two
// outputs name the same file: <output>").
void CheckOutputNames(const CommandLineParameters& p);

// The thermal model that the fluctuation settings choose can be applied to
// every atom of the run: the Debye model needs a Debye temperature for each
// element. The atoms are those of the cluster (both steps) or the sources of
// the scattered wave (pattern step alone). Throws the model's own LwError
// with ": <fluctuation file>" appended.
void CheckThermalModel(const LwCluster& cluster, const LwDocScattering& scattering, bool fromCluster,
                       const LwDocFluctuation& fluctuation, const LwDebye& debye,
                       const std::string& fluctuationFile);

// Bytes the pattern step needs at its peak for an image of columns x rows
// pixels: the calculation, then the save while the calculation's data still
// exist.
std::uint64_t PatternMemoryBytes(int columns, int rows);

// The output files of a run. Create proves each writable before any
// calculation (a new file is created empty, an existing one is left as it
// is); Finished marks one as completely written by its step. Unless the run
// ends with Keep, every file this run created and did not finish is removed
// again, so a failed run leaves no empty or partial file behind, and a file
// that existed before is never removed. The same happens when the run is
// ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE (an interrupted calculation, a
// closed terminal or pipe); the signal then ends the process as it would
// have. One object per process.
//
// A run can also end outside main: the OpenMP runtime calls exit when it
// cannot get memory or start a thread, and the C library aborts when it
// cannot get memory for a thread's own data. From the first Create on, such
// an end (an exit before this object was destroyed, or SIGABRT) removes the
// unfinished files too, prints "Error: The run ended in <step> without
// finishing: a library gave up (most often because memory ran out; its own
// message, if any, is above)" on standard output and ends with status 255,
// as every failed run does. <step> is the last text given to SetRunStep.
class RunOutputs
{
public:
    RunOutputs() = default;
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    void Create(const std::string& fileName);
    void Finished(const std::string& fileName);
    // The run succeeded: nothing is removed.
    void Keep();
    // Removes the created files that were not finished.
    void RemoveUnfinished();

private:
    struct Entry
    {
        std::string name;
        bool finished = false;
    };
    std::vector<Entry> created_;
};

// What the run is doing, in words ("the pattern step"), for a failure that
// does not say where it happened; kept where an end outside main (see
// RunOutputs) can read it. Call from the main thread.
void SetRunStep(const std::string& step);
// The last text given to SetRunStep ("the start" before the first); it
// asks for no memory, so a failure that ran out of it can still be named.
const char* RunStep();
