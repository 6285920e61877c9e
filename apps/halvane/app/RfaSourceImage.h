#pragma once
// The source image of a halvane operation as the viewer holds it: refused
// when it has no pixels, its infinite pixels made pixels without data, and
// their count in the operation's log.

#include "core/LwMatrix.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "apps/halvane/engine/LwProcessLog.h"

#include <cstdint>

// Every pixel that is +infinity or -infinity set to 0, the mark of a pixel
// without data, as a NaN pixel is set when the image is fetched, so that
// the fits, averages and divisions leave it out; returns how many were set.
int ClearInfinitePixels(LwFloatMatrix& image);

// LwError "The image has no pixels" for an image without pixels (an empty
// window, such as one a paused viewer made late), before any operation
// reads a size or a centre from it.
void RefuseEmptyImage(const LwFloatMatrix& image);

// The image of a window with every pixel that is not a finite number as a
// pixel without data, and the number of infinite ones (NaN pixels are the
// viewer's usual mark of no data and go uncounted). One request.
struct RfaSourceImage
{
    std::int32_t window;
    LwFloatMatrix image;
    int infinitePixels;

    RfaSourceImage(LwPluginFuncZyvra& client, std::int32_t id);
};

// The record "InfinitePixels" with their "Count", added to an operation's
// log when its source had any, ahead of the operation's own records.
void LogInfinitePixels(LwProcessLog& log, int count);
