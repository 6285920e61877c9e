#pragma once
// The scattering pattern matrix (engine/ScatteringPatternMatrix.h) sent to
// the image viewer.

#include "core/LwMatrix.h"
#include "apps/velmora/engine/ScatteringPatternMatrix.h"

class LwPluginFuncZyvra;
class LwResultMark;
class LwViewerWindow;

// The keys (axes, parameters), the image and the caption
// "xfh_spattern_<symbol>_<E eV>(eV)RadialExponent=<l>" into the image window
// of `window` (LwSendMarkedWindow, marked by `mark`), then an Update: the
// requests of one try of the send, which the ending runs and marks whole;
// the window is a new one at first, the same one when the send is tried again
// (Retry), so that a try cut short leaves no second window beside the result.
void SendScatteringPatternMatrix(LwPluginFuncZyvra& client, LwViewerWindow& window, LwResultMark& mark,
                                 const LwFloatMatrix& image, const ScatteringMatrixInputs& in);
