#pragma once
// The red ellipses that halvane draws on a viewer window: the screen found
// and the fits.

#include "plugin/LwPluginFuncZyvra.h"

#include <cstdint>

// The colour of the screen and fit ellipses drawn on a viewer window.
inline const LwColorRgb kRed{255, 0, 0};

// The regions of `window` replaced by one red ellipse around (cx, cy) of
// full width and height `width` x `height` pixels, movable by the user or
// not, then the viewer's windows redrawn. Three requests.
void ShowOnlyEllipse(LwPluginFuncZyvra& client, std::int32_t window, float cx, float cy, float width,
                     float height, bool movable);
