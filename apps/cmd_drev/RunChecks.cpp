#include "apps/cmd_drev/RunChecks.h"

#include "core/LwConstants.h"
#include "core/LwError.h"
#include "core/LwUsableMemory.h"
#include "core/TextUtilities.h"
#include "physics/LwAtomName.h"
#include "physics/LwDebye.h"
#include "physics/LwDocFluctuation.h"
#include "physics/LwDocScattering.h"
#include "physics/LwVectorFreeElectron.h"
#include "pattern/LwProjection.h"
#include "apps/cmd_drev/LwSimulationDocument.h"

#include <omp.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

// Memory of the pattern step per pixel, its save included (the plane as
// floats and as text on its way to the file, while the grid still exists).
// Measured on the copper example: the rise of the peak address space
// (VmPeak) from -R 0.1 to -R 0.065 over that of the pixel count is 160 bytes
// per pixel, alike on 1 and on 8 threads and in both projections (AE from
// -R 0.1 to 0.065, EC from -R 0.2 to 0.1). The estimate allows 10% more,
// some 120 MB at -R 0.065; the threads' stacks and the runtime's reserve
// are counted apart.
constexpr std::uint64_t kPatternBytesPerPixel = 176;

void CheckLength(double value, const char* what)
{
    if (!std::isfinite(value) || value < 0)
        throw LwError(std::string(what) + " must be a finite number >= 0 (read " +
                      DoubleToString(value / LwConst::Angstrom_m) + ")");
}

}  // namespace

std::uint64_t PatternMemoryBytes(int columns, int rows)
{
    return static_cast<std::uint64_t>(std::max(columns, 0)) * static_cast<std::uint64_t>(std::max(rows, 0)) *
           kPatternBytesPerPixel;
}

std::uint64_t RunMemoryBytes(const CommandLineParameters& p)
{
    if (!p.IsPatternStep)
        return 0;
    int columns = 0, rows = 0;
    p.Projection().GridSize(p.Resolution_deg, columns, rows);
    return PatternMemoryBytes(columns, rows);
}

void CheckPatternSettings(const CommandLineParameters& p)
{
    CheckPatternSettings(p, MachineMemoryFigures(), omp_get_max_threads());
}

void CheckPatternSettings(const CommandLineParameters& p, const LwMemoryFigures& figures, int threads)
{
    int columns = 0, rows = 0;
    p.Projection().GridSize(p.Resolution_deg, columns, rows);
    const std::uint64_t needed = PatternMemoryBytes(columns, rows);
    // The calculation's threads do not exist yet; their stacks will take
    // address space from what can be used now. Their malloc arenas are held
    // to what is left (CapMallocArenas).
    const std::uint64_t usable = UsableMemoryBytes(figures, AddressSpaceOfThreads(threads));
    if (needed > usable)
        throw LwError("Illegal resolution: -R " + DoubleToString(p.Resolution_deg) + " gives an image of " +
                      IntToString(columns) + " x " + IntToString(rows) +
                      " pixels, whose calculation needs about " + GigabytesText(needed, usable) +
                      " of memory; " + GigabytesText(usable, needed) + " can be used here" +
                      (threads > 1 ? " with " + IntToString(threads) + " threads (OMP_NUM_THREADS)" : ""));
    CheckLength(p.LimitClusterSize_m, "Cluster-size limit -L");
    CheckLength(p.LowerLimit_m, "Lower limit -LL");
    if (std::isnan(p.MeanFreePath_m) || p.MeanFreePath_m < 0)
        throw LwError("Mean free path must not be negative");
    CheckLength(p.MeanFreePath_m, "Mean free path -MFPE/-MFPS/-MFPES");
}

namespace {

// The address-space limit and size of `machine` alone: only they bound what
// threads reserve without filling it.
LwMemoryFigures AddressSpaceFigures(const LwMemoryFigures& machine)
{
    LwMemoryFigures addressSpace;
    addressSpace.addressSpaceLimit = machine.addressSpaceLimit;
    addressSpace.addressSpaceUsed = machine.addressSpaceUsed;
    return addressSpace;
}

}  // namespace

void CheckThreadsFit()
{
    CheckThreadsFit(MachineMemoryFigures(), omp_get_max_threads());
}

void CheckThreadsFit(const LwMemoryFigures& figures, int threads)
{
    const std::uint64_t reserved = AddressSpaceOfThreads(threads);
    const std::uint64_t usable = UsableMemoryBytes(AddressSpaceFigures(figures));
    if (reserved > usable) {
        // One thread starts no other: all of it is the runtime's reserve.
        const std::string who = threads > 1 ? "The calculation's " + IntToString(threads) +
                                                  " threads (OMP_NUM_THREADS) need about "
                                            : std::string("The calculation needs about ");
        const std::string what = threads > 1
                                     ? " of address space for their stacks (OMP_STACKSIZE) and the runtime; "
                                     : " of address space for the runtime; ";
        throw LwError(who + GigabytesText(reserved, usable) + what + GigabytesText(usable, reserved) +
                      " can be used here");
    }
}

std::optional<int> CapMallocArenas(std::uint64_t needed)
{
    const int threads = omp_get_max_threads();
    const std::optional<std::uint64_t> headroom =
        AddressSpaceHeadroom(AddressSpaceFigures(MachineMemoryFigures()), AddressSpaceOfThreads(threads));
    if (!headroom)
        return std::nullopt;
    const std::uint64_t room = *headroom > needed ? *headroom - needed : 0;
    const int arenas =
        MallocArenasThatFit(room, MallocArenaBytes(), threads, std::getenv("MALLOC_ARENA_MAX"));
#ifdef __GLIBC__
    // Read by glibc when a thread first asks for an arena: this call must
    // come before the first thread starts.
    mallopt(M_ARENA_MAX, 1 + arenas);
#endif
    return arenas;
}

void CheckThermalModel(const LwCluster& cluster, const LwDocScattering& scattering, bool fromCluster,
                       const LwDocFluctuation& fluctuation, const LwDebye& debye,
                       const std::string& fluctuationFile)
{
    // Only the Debye model can fail on an atom; the cluster's own U and the
    // Einstein model take precedence over it.
    if (fluctuation.IsUseUisoInCluster_ || fluctuation.IsUseUisoEinsteinModel_ ||
        !fluctuation.IsUseUisoDebyeModel_)
        return;
    std::set<LwLong> elements;
    if (fromCluster) {
        for (const LwStructure& structure : cluster)
            for (const LwClusterAtom& atom : structure) {
                LwAtomName name;
                name.SetAtomName(atom.Atom_);
                elements.insert(name.GetAtomicNumber());
            }
    } else {
        for (const LwScatteringData& record : scattering.ListScatteringData)
            for (const LwPartialWaveSource& source : record.ListScatterer.Sources())
                elements.insert(source.GetAtomicNumber());
    }
    // One source per element through the model itself, so the check and the
    // pattern step cannot disagree.
    LwVectorFreeElectron probe;
    for (LwLong z : elements) {
        LwPartialWaveSource source;
        source.SetAtomicNumber(z);
        probe.Sources().push_back(source);
    }
    try {
        SetDebyeModel(fluctuation, probe, debye);
    } catch (const LwError& e) {
        throw LwError(e.Message() + ": " + fluctuationFile);
    }
}

void CheckOutputNames(const CommandLineParameters& p)
{
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    if (p.IsScatteringStep) {
        inputs = {p.ClusterFileName, p.EmittedWaveFileName, p.PhaseShiftFileName};
        for (const auto& in : inputs)
            CheckNotSameFile(p.ScatteredWaveFileName, in);
        outputs.push_back(p.ScatteredWaveFileName);
    }
    if (p.IsPatternStep) {
        inputs.push_back(p.FluctuationFileName);
        inputs.push_back(p.ScatteredWaveFileName);
        for (const auto& in : inputs) {
            CheckNotSameFile(p.PatternImageFileName, in);
            if (p.IsI0Image)
                CheckNotSameFile(p.I0ImageFileName, in);
        }
        outputs.push_back(p.PatternImageFileName);
        if (p.IsI0Image)
            outputs.push_back(p.I0ImageFileName);
    }
    // The later of two outputs would silently replace the earlier one.
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (IsSameFile(outputs[i], outputs[j]))
                throw LwError("Two outputs name the same file: " + outputs[j]);
}

namespace {

// The files a signal handler removes. A handler may only call
// async-signal-safe functions and read lock-free data, so the names are
// copied into C strings when a file is created and never freed; an entry is
// complete before the count that exposes it grows.
constexpr int kMaxOutputs = 8;
char* gCreatedNames[kMaxOutputs] = {};
volatile std::sig_atomic_t gUnfinished[kMaxOutputs] = {};
volatile std::sig_atomic_t gCreatedCount = 0;
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The run's step for an end outside main, NUL-terminated (SetRunStep), and
// whether main has ended (the RunOutputs object destroyed).
char gStepText[512] = "the start";
volatile std::sig_atomic_t gEndedThroughMain = 0;

void WriteAll(const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    while (n > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, text, n);
        if (written <= 0)
            return;
        text += written;
        n -= static_cast<std::size_t>(written);
    }
}

// Async-signal-safe: removes the unfinished outputs, says in which step the
// run ended and ends it with the status of a failed run.
[[noreturn]] void EndOutsideMain()
{
    for (int i = 0; i < gCreatedCount; ++i)
        if (gUnfinished[i])
            ::unlink(gCreatedNames[i]);
    WriteAll("Error: The run ended in ");
    WriteAll(gStepText);
    WriteAll(" without finishing: a library gave up (most often because memory ran out; its own message, if "
             "any, is above)\n");
    ::_exit(255);
}

extern "C" void RemoveUnfinishedAndDie(int signalNumber)
{
    if (signalNumber == SIGABRT)
        EndOutsideMain();
    for (int i = 0; i < gCreatedCount; ++i)
        if (gUnfinished[i])
            ::unlink(gCreatedNames[i]);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

extern "C" void EndedByExit()
{
    if (gEndedThroughMain)
        return;
    std::fflush(stdout);
    EndOutsideMain();
}

}  // namespace

void SetRunStep(const std::string& step)
{
    const std::size_t n = std::min(step.size(), sizeof gStepText - 1);
    std::memcpy(gStepText, step.data(), n);
    gStepText[n] = '\0';
}

const char* RunStep()
{
    return gStepText;
}

RunOutputs::~RunOutputs()
{
    gEndedThroughMain = 1;
    RemoveUnfinished();
}

void RunOutputs::Create(const std::string& fileName)
{
    if (gCreatedCount == 0) {
        for (int s : kCleanupSignals)
            std::signal(s, RemoveUnfinishedAndDie);
        std::signal(SIGABRT, RemoveUnfinishedAndDie);
        std::atexit(EndedByExit);
    }
    if (!CheckFileWritable(fileName))
        return;
    created_.push_back({fileName, false});
    if (gCreatedCount < kMaxOutputs) {
        gCreatedNames[gCreatedCount] = strdup(fileName.c_str());
        gUnfinished[gCreatedCount] = gCreatedNames[gCreatedCount] != nullptr;
        gCreatedCount = gCreatedCount + 1;
    }
}

void RunOutputs::Finished(const std::string& fileName)
{
    for (Entry& e : created_)
        if (e.name == fileName)
            e.finished = true;
    for (int i = 0; i < gCreatedCount; ++i)
        if (gCreatedNames[i] && fileName == gCreatedNames[i])
            gUnfinished[i] = 0;
}

void RunOutputs::Keep()
{
    for (int i = 0; i < gCreatedCount; ++i)
        gUnfinished[i] = 0;
    created_.clear();
}

void RunOutputs::RemoveUnfinished()
{
    for (int i = 0; i < gCreatedCount; ++i)
        gUnfinished[i] = 0;
    for (const Entry& e : created_)
        if (!e.finished)
            std::remove(e.name.c_str());
    created_.clear();
}
