#include "apps/resultsend/LwResultWindow.h"

#include "core/LwError.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerWindow.h"
#include "apps/resultsend/LwResultMark.h"

#include <string>

std::int32_t LwResultWindow(LwPluginFuncZyvra& client, LwResultMark& mark, LwViewerWindow& window,
                            const std::function<std::int32_t()>& make, bool* fresh)
{
    const std::int32_t held = window.Id();
    const std::string name = window.GetKind() == LwViewerWindow::Kind::Series ? "series window" : "window";
    bool made = false;
    // A window request whose answer the replies out of step lost may have
    // made a window that nobody knows: the mark names it for the whole
    // result, beyond this send of it.
    const std::int32_t id = window.Get(
        client,
        [&] {
            const std::uint64_t before = client.WindowRequestsInDoubt();
            try {
                return make();
            } catch (const LwError&) {
                if (client.WindowRequestsInDoubt() != before)
                    mark.MadeInDoubt(client, name);
                throw;
            }
        },
        &made);
    // Gone names only a window of the current connection: one of a viewer
    // restarted since keeps its words as the lost viewer's.
    if (made && held >= 0)
        mark.Gone(held);
    if (made)
        mark.Made(client, id, name);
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
