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
#include "apps/cmd_drev/ThreadAddressSpace.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <set>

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
        throw LwError(e.Message() + ": " + QuotedName(fluctuationFile));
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
                throw LwError("Two outputs name the same file: " + QuotedName(outputs[j]));
}
