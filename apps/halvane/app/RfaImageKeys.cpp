/*
 * Copies a window's number keys and text keys into the two maps and back, number keys first in
 * each direction.
 */
#include "apps/halvane/app/RfaImageKeys.h"

void RfaImageKeys::Read(LwPluginFuncZyvra& client, std::int32_t window)
{
    client.ImageKeyDoubleGet(window, number);
    client.ImageKeyStringGet(window, text);
}

void RfaImageKeys::Write(LwPluginFuncZyvra& client, std::int32_t window) const
{
    client.ImageKeyDoubleSet(window, number);
    client.ImageKeyStringSet(window, text);
}
