#pragma once
// The scattering pattern matrix (engine/ScatteringPatternMatrix.h) sent to
// the image viewer.

#include "core/LwMatrix.h"
#include "apps/velmora/engine/ScatteringPatternMatrix.h"

class LwPluginFuncZyvra;
class LwViewerWindow;

// The image, its axis and parameter keys and the caption
// "xfh_spattern_<symbol>_<E eV>(eV)RadialExponent=<l>" into the image window
// of `window`: a new one at first, the same one when the send is tried again
// (Retry), so that a try cut short leaves no second window beside the result.
void SendScatteringPatternMatrix(LwPluginFuncZyvra& client, LwViewerWindow& window,
                                 const LwFloatMatrix& image, const ScatteringMatrixInputs& in);
