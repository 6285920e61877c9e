// cmd_drev: console simulator of photoelectron diffraction patterns.
//
// The scattering step reads a cluster, emitted waves and phase shifts, runs
// the multiple-scattering calculation and saves the scattered wave; the
// pattern step reads a fluctuation document (and the scattered wave, unless
// the scattering step has just computed it) and saves the pattern image.
// Every setting, output name and input document of both steps is checked
// before the first step starts; a failed run removes the outputs it created
// and did not save whole, and its "Error:" line says which it kept.

#include "core/LwADateTime.h"
#include "core/LwFileQt.h"
#include "core/TextUtilities.h"
#include "apps/cmd_drev/CommandLineParameters.h"
#include "apps/cmd_drev/LwInputChecks.h"
#include "apps/cmd_drev/LwSimulationDocument.h"
#include "apps/cmd_drev/MallocTuning.h"
#include "apps/cmd_drev/RunChecks.h"
#include "apps/cmd_drev/RunFailure.h"
#include "apps/cmd_drev/RunOutputs.h"
#include "apps/cmd_drev/RunStep.h"
#include "apps/cmd_drev/SimulationSteps.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The folder of the running program, with its final separator. argv[0]
// names it when the program was started with a path; started through PATH,
// argv[0] is a bare name and the kernel's link to the executable tells.
std::string ProgramDirectory(const char* argv0)
{
    const std::string dir = GetFileDirectory(argv0 ? argv0 : "");
    if (!dir.empty())
        return dir;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return dir;
    return exe.parent_path().string() + "/";
}

// The atomic weights lie beside the program.
void LoadAtomicWeights(const char* argv0)
{
    SetRunStep("the reading of the atomic weights");
    const std::string name = ProgramDirectory(argv0) + "AtomicWeight.txt";
    LwFileQt file(QFile::decodeName(QByteArray::fromStdString(name)), "r");
    std::string text;
    file.ReadAll(text);
    LwSimulationDocument::Instance().Debye.LoadAtomicWeight(text);
    CheckAtomicWeightValues(LwSimulationDocument::Instance().Debye, name);
}

// Everything that can be checked without computing is checked before the
// first step: the settings here, with the outputs (created here when new, so
// an unwritable one stops the run at once); the input documents with their
// values as they are read (LoadInputs).
void CheckSettingsAndCreateOutputs(const CommandLineParameters& p, RunOutputs& outputs)
{
    SetRunStep("the checks of the settings");
    CheckThreadsFit();
    if (p.IsPatternStep)
        CheckPatternSettings(p);
    CapMallocArenas(RunMemoryBytes(p));
    CheckOutputNames(p);
    if (p.IsScatteringStep)
        outputs.Create(p.ScatteredWaveFileName);
    if (p.IsPatternStep) {
        outputs.Create(p.PatternImageFileName);
        if (p.IsI0Image)
            outputs.Create(p.I0ImageFileName);
    }
}

// Reads the input documents of the steps asked for, then checks the thermal
// model against the atoms they hold.
void LoadInputs(const CommandLineParameters& p)
{
    LwSimulationDocument& sim = LwSimulationDocument::Instance();
    if (p.IsScatteringStep) {
        SetRunStep("the reading of " + QuotedName(p.ClusterFileName));
        LoadClusterFile(sim.Cluster, p.ClusterFileName);
        std::printf("Cluster loaded\n");
        SetRunStep("the reading of " + QuotedName(p.EmittedWaveFileName));
        LoadEmittedWaveFile(sim.EmittedWave, p.EmittedWaveFileName);
        std::printf("Emitter loaded\n");
        SetRunStep("the reading of " + QuotedName(p.PhaseShiftFileName));
        LoadPhaseShiftFile(*sim.PhaseShift, p.PhaseShiftFileName);
        std::printf("Phase shift loaded\n");
    }
    if (p.IsPatternStep) {
        SetRunStep("the reading of " + QuotedName(p.FluctuationFileName));
        LoadFluctuationFile(sim.Fluctuation, p.FluctuationFileName);
        std::printf("Fluctuation loaded\n");
        if (!p.IsScatteringStep) {
            std::printf("Loading scattering wave\n");
            std::fflush(stdout);
            SetRunStep("the reading of " + QuotedName(p.ScatteredWaveFileName));
            LoadScatteredWaveFile(*sim.Scattering, p.ScatteredWaveFileName);
            std::printf("Loaded..");
        }
        SetRunStep("the check of the thermal model");
        CheckThermalModel(sim.Cluster, *sim.Scattering, p.IsScatteringStep, sim.Fluctuation, sim.Debye,
                          p.FluctuationFileName);
    }
    std::fflush(stdout);
}

// The scattering step, then the pattern step, as asked; each output is
// marked finished as soon as it is saved whole.
void RunSteps(const CommandLineParameters& p, RunOutputs& outputs)
{
    if (p.IsScatteringStep) {
        SetRunStep("the scattering step and the save of " + QuotedName(p.ScatteredWaveFileName));
        CalculateScattering(p.ScatteredWaveFileName, p.ScatteringMethod);
        outputs.Finished(p.ScatteredWaveFileName);
    }
    if (p.IsPatternStep) {
        SetRunStep("the pattern step");
        CalculatePattern(p.Resolution_deg, p.LimitClusterSize_m, p.LowerLimit_m, p.PatternImageFileName,
                         p.IsI0Image, p.I0ImageFileName, p.Projection(), p.MeanFreePath_m,
                         p.IsMeanFreePathByEmitterDistance, p.IsMeanFreePathByDepth, outputs);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    KeepLargeBlocksInTheHeap();
    // Outlives the handlers below: a failed run removes the output files it
    // created and did not finish.
    RunOutputs outputs;
    // What the run is doing, for the message of a failure that does not say
    // so itself (memory running out).
    SetRunStep("the start");
    try {
        CommandLineParameters p;
        p.Parse(argc, argv);
        if (!p.Proceed) {
            PrintUsage();
            return 0;
        }
        LoadAtomicWeights(argv[0]);
        LwADateTime start, end;
        start.SetNow();
        CheckSettingsAndCreateOutputs(p, outputs);
        LoadInputs(p);
        RunSteps(p, outputs);
        outputs.Keep();
        outputs.PrintLeftEmpty();
        end.SetNow();
        std::printf("Finished: Calcuation time(s)= %ld\n",
                    static_cast<long>(static_cast<LwLong>(end.DiffSeconds(start))));
        // The teardown after main cannot undo what the run did.
        outputs.Succeeded();
        return 0;
    } catch (...) {
        PrintRunFailure(outputs);
        return -1;
    }
}
