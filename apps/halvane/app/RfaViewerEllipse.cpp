#include "apps/halvane/app/RfaViewerEllipse.h"

void ShowOnlyEllipse(LwPluginFuncZyvra& client, std::int32_t window, float cx, float cy, float width,
                     float height, bool movable)
{
    // The window's regions are cleared first, so the new ellipse replaces whatever regions were
    // there.
    client.RegionClear(window);
    client.RegionAdd(window, "ELLIPSE", cx, cy, width, height, kRed, movable);
    client.UpdateAll();
}
