/*
 * Runs the two calculation steps of a cmd_drev run on the members of the LwSimulationDocument
 * singleton. CalculateScattering sets up the scattering member and lets its own Calculate write
 * the scattered wave. CalculatePattern picks the pattern member of the projection, copies the
 * settings into it, builds and fills its grid and hands planes 0 and 1 to SavePatternImages. That
 * function saves each plane through SavePlane into one shared LwDocData and marks each file
 * finished in RunOutputs right after its save.
 */
#include "apps/cmd_drev/SimulationSteps.h"

#include "core/LwDocData.h"
#include "core/LwError.h"
#include "core/LwInfoMap.h"
#include "core/LwMatrixArithmetic.h"
#include "core/LwMemoryError.h"
#include "core/LwNotifyTerminate.h"
#include "core/LwQBarnFile.h"
#include "core/TextUtilities.h"
#include "pattern/LwProjection.h"
#include "apps/cmd_drev/LwSimulationDocument.h"
#include "apps/cmd_drev/RunOutputs.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <new>

void CalculateScattering(const std::string& scatteredWaveFileName, LwLong method)
{
    LwSimulationDocument& sim = LwSimulationDocument::Instance();
    LwDocScattering& scattering = *sim.Scattering;
    LwNotifyTerminateThreadCalculation stop;

    // The settings are written on each call: a convergence of 0.01, the chosen method and multiple
    // scattering on. The output name is set before Calculate because the calculation writes the
    // file itself.
    scattering.EPS = 0.01;
    scattering.Version = method;
    scattering.MultiScattering = 1;
    scattering.OutputFileName_ = scatteredWaveFileName;
    // Each progress line is flushed at once, so it shows before the long calculation even when
    // standard output is a pipe or a file.
    std::printf("Calculation start\n");
    std::fflush(stdout);
    scattering.Calculate(stop, sim.Cluster, sim.EmittedWave.ListEmitter, *sim.PhaseShift);
    std::printf("Calculation finished\n");
    std::fflush(stdout);
}

void SavePlane(LwDocData& image, const LwLDoubleMatrix& plane, const std::string& fileName)
{
    try {
        LwMatrixArithmetic convert;
        // The document holds only this plane. Clearing first drops the plane of an earlier save
        // made with the same LwDocData, since SavePatternImages saves two in a row.
        image.Images.clear();
        image.Images[image.CurrentChannel] = convert.ToFloatMatrix(plane);
        // File names are byte texts, written under exactly those bytes (a
        // QString cannot hold bytes that are not valid in the locale's
        // encoding).
        LwQBarnFile file(QFile::decodeName(QByteArray::fromStdString(fileName)), QStringLiteral("w"));
        file.SetNativeFileName(fileName);
        image.Serialize(file);
        file.Save();
    } catch (const LwMemoryError&) {
        // The float plane is a matrix, whose failure says nothing of where.
        image.Images.clear();
        throw LwError("Memory ran out in the save of " + QuotedName(fileName));
    } catch (const std::bad_alloc&) {
        // As with LwMemoryError, the images are dropped before the error is raised, so the float
        // copy is let go, and the message names the file.
        image.Images.clear();
        throw LwError("Memory ran out in the save of " + QuotedName(fileName));
    }
}

void CalculatePattern(double resolution_deg, double limitClusterSize_m, double lowerLimit_m,
                      const std::string& imageFileName, bool isI0, const std::string& i0FileName,
                      LwProjection projection, double meanFreePath_m, bool byEmitterDistance, bool byDepth,
                      RunOutputs& outputs)
{
    LwSimulationDocument& sim = LwSimulationDocument::Instance();
    LwNotifyTerminateThreadCalculation stop;

    // The pattern calculation ends quietly on its own errors; a negative
    // mean free path would leave an image of zeros behind a successful run.
    if (meanFreePath_m < 0)
        throw LwError("Mean free path must not be negative");

    if (!projection.IsSizedByResolution())
        throw LwError("Undefined mapping method");
    // Any other projection has already been turned away by IsSizedByResolution, so one of the two
    // members is always chosen.
    LwDocPattern* pattern = nullptr;
    if (projection == LwProjection::AzimuthalEquidistant) {
        sim.AzimuthalEquidistant.Resolution_deg_ = resolution_deg;
        pattern = &sim.AzimuthalEquidistant;
    } else {
        sim.EquidistantCylindrical.Resolution_deg_ = resolution_deg;
        pattern = &sim.EquidistantCylindrical;
    }

    LwDocScattering& scattering = *sim.Scattering;
    const int records = static_cast<int>(scattering.ListScatteringData.size());
    std::printf("Scattering data =%ld\n", static_cast<long>(records));
    pattern->SetRecordSelection(records, true);
    pattern->ClusterSizeLimit_m_ = limitClusterSize_m;
    pattern->LowerLimit_m_ = lowerLimit_m;
    pattern->MeanFreePath_m_ = meanFreePath_m;
    pattern->IsAttenuateByEmitterDistance_ = byEmitterDistance;
    pattern->IsAttenuateByDepth_ = byDepth;
    // Prepare builds the projection grid; the size alone is checked here, so
    // that a bad resolution fails before anything else is set up.
    int columns = 0, rows = 0;
    projection.GridSize(resolution_deg, columns, rows);

    std::printf("Start pattern calculation....\n");
    std::fflush(stdout);
    pattern->Prepare(scattering, sim.Fluctuation, sim.Debye);
    // Calculate fills the grid that Prepare built, so this order is required. Both read the same
    // fluctuation and Debye members.
    pattern->Calculate(stop, scattering, sim.Fluctuation, sim.Debye);

    std::printf("Save to file....\n");
    std::fflush(stdout);
    // Plane 0 holds the pattern and plane 1 the direct wave. Plane 1 is passed only when an I0
    // image is asked for.
    SavePatternImages(pattern->Grid.Planes[0], isI0 ? &pattern->Grid.Planes[1] : nullptr,
                      projection.GetName(), imageFileName, i0FileName, outputs);
}

void SavePatternImages(const LwLDoubleMatrix& pattern, const LwLDoubleMatrix* i0,
                       const std::string& projectionName, const std::string& imageFileName,
                       const std::string& i0FileName, RunOutputs& outputs)
{
    LwDocData image;
    // One LwDocData serves both saves. Its info string is set once and names the projection in
    // each file, while SavePlane replaces the image.
    SetInfoString(image.InfoString, "__SphereProjection.Name", projectionName);
    SavePlane(image, pattern, imageFileName);
    outputs.Finished(imageFileName);
    if (i0) {
        SavePlane(image, *i0, i0FileName);
        outputs.Finished(i0FileName);
    }
}
