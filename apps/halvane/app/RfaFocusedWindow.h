#pragma once
// The window a halvane operation works on: the viewer's focused window.

#include "plugin/LwPluginFuncZyvra.h"
#include "apps/halvane/app/RfaSourceImage.h"

#include <cstdint>

// The focused window's id; with no window focused, LwError "Please select
// image window". One request.
std::int32_t FocusedWindow(LwPluginFuncZyvra& client);

// The image of the focused window (FocusedWindow) as RfaSourceImage reads
// it. Two requests.
RfaSourceImage FocusedSourceImage(LwPluginFuncZyvra& client);

// The focused window, when it is an image window; else LwError "Please
// select image window". Two requests.
std::int32_t FocusedImageWindow(LwPluginFuncZyvra& client);
