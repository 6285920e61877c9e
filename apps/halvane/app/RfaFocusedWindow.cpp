/*
 * Resolves the viewer's focused window into the id an operation works on, throwing "Please select
 * image window" when none qualifies.
 */
#include "apps/halvane/app/RfaFocusedWindow.h"

#include "core/LwError.h"

std::int32_t FocusedWindow(LwPluginFuncZyvra& client)
{
    const std::int32_t id = client.WindowGetFocusedID();
    if (id < 0)
        throw LwError("Please select image window");
    return id;
}

RfaSourceImage FocusedSourceImage(LwPluginFuncZyvra& client)
{
    // The window is resolved before the image is fetched, so a missing focus throws before any
    // image request.
    return RfaSourceImage(client, FocusedWindow(client));
}

std::int32_t FocusedImageWindow(LwPluginFuncZyvra& client)
{
    const std::int32_t id = client.WindowGetFocusedID();
    if (!client.GetIsModeImage(id))
        throw LwError("Please select image window");
    return id;
}
