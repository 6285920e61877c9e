#pragma once
// What cmd_drev checks before its first step.
//
// A run on a large cluster can compute for hours; every setting and file name
// that can be checked without computing is checked first, so that a mistake
// costs seconds.

#include "physics/LwClusterAtom.h"
#include "apps/cmd_drev/CommandLineParameters.h"

#include <cstdint>
#include <string>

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
