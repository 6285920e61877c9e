#include "apps/halvane/app/RfaSourceImage.h"

#include "core/LwError.h"

#include <cmath>

// Sets infinite pixels to 0 and counts them; turns a window into a checked source image; records
// the count in an operation's log.
int ClearInfinitePixels(LwFloatMatrix& image)
{
    int count = 0;
    float* p = image.Buffer();
    // Only infinities are counted. NaN pixels pass this test untouched.
    for (int i = 0; i < image.ElementCount(); ++i)
        if (std::isinf(p[i])) {
            p[i] = 0;
            ++count;
        }
    return count;
}

void RefuseEmptyImage(const LwFloatMatrix& image)
{
    if (image.ElementCount() <= 0)
        throw LwError("The image has no pixels");
}

RfaSourceImage::RfaSourceImage(LwPluginFuncZyvra& client, std::int32_t id) : window(id)
{
    client.ImageGet(window, image, true);
    // The refusal comes before counting, so an empty image never reaches the scan.
    RefuseEmptyImage(image);
    infinitePixels = ClearInfinitePixels(image);
}

void LogInfinitePixels(LwProcessLog& log, int count)
{
    // A zero count adds no record, so an operation's log stays unchanged for finite images.
    if (count == 0)
        return;
    log.LogOpenFunction("InfinitePixels");
    log.LogAddInt("Count", count);
}
