#include "apps/resultsend/LwResultWindow.h"

#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerWindow.h"
#include "apps/resultsend/LwResultMark.h"

std::int32_t LwResultWindow(LwPluginFuncZyvra& client, LwResultMark& mark, LwViewerWindow& window,
                            const std::function<std::int32_t()>& make, bool* fresh)
{
    const std::int32_t held = window.Id();
    bool made = false;
    const std::int32_t id = window.Get(client, make, &made);
    // Gone names only a window of the current connection: one of a viewer
    // restarted since keeps its words as the lost viewer's.
    if (made && held >= 0)
        mark.Gone(held);
    if (made)
        mark.Made(client, id, window.GetKind() == LwViewerWindow::Kind::Series ? "series window" : "window");
    if (fresh != nullptr)
        *fresh = made;
    return id;
}

std::int32_t LwResultImageWindow(LwPluginFuncZyvra& client, LwResultMark& mark, LwViewerWindow& window,
                                 bool* fresh)
{
    return LwResultWindow(
        client, mark, window, [&client] { return client.ImageNewWindow(); }, fresh);
}
