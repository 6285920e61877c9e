#pragma once
// The two steps of a cmd_drev run, on the members of the simulation document.

#include "core/LwMatrix.h"
#include "core/LwTypes.h"
#include "pattern/LwProjection.h"

#include <string>

class LwDocData;
class RunOutputs;

// Runs the multiple-scattering calculation of the loaded cluster, emitted
// waves and phase shifts with the given method (0 single, 1 slow multiple,
// 2 multiple scattering); the calculation saves the scattered wave under
// `scatteredWaveFileName`.
void CalculateScattering(const std::string& scatteredWaveFileName, LwLong method);

// Computes the pattern of the scattering document in `projection` (azimuthal
// equidistant or equidistant cylindrical, the two sized by a resolution;
// LwError for another) and saves plane 0 (the pattern) and, when wanted,
// plane 1 (the direct wave alone, I0) as processed-image documents
// (SavePatternImages). Lengths in metres, resolution in degrees.
void CalculatePattern(double resolution_deg, double limitClusterSize_m, double lowerLimit_m,
                      const std::string& imageFileName, bool isI0, const std::string& i0FileName,
                      LwProjection projection, double meanFreePath_m, bool byEmitterDistance, bool byDepth,
                      RunOutputs& outputs);

// Saves `pattern` under `imageFileName` and then, when `i0` is given, `i0`
// under `i0FileName` (SavePlane), each an image of the projection named
// `projectionName`. Each file saved whole is marked finished in `outputs`
// at once, so that a failure in the save of the I0 image keeps the pattern
// image.
void SavePatternImages(const LwLDoubleMatrix& pattern, const LwLDoubleMatrix* i0,
                       const std::string& projectionName, const std::string& imageFileName,
                       const std::string& i0FileName, RunOutputs& outputs);

// Stores `plane` as the image of `image` and writes the document to
// `fileName`, saved explicitly so that a write error reaches the caller.
// Memory running out on the way throws "Memory ran out in the save of
// <fileName>".
void SavePlane(LwDocData& image, const LwLDoubleMatrix& plane, const std::string& fileName);
