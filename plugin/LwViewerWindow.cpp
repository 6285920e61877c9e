/*
 * Ties a viewer window id to the connection it was made on. IsUsable asks the viewer for the
 * window's kind, then compares ConnectionCount, and drops a stale id to -1. Get reuses the held
 * id, or calls the maker and passes the new id to Hold. Hold stores the id with the connection
 * count current at that moment.
 */
#include "plugin/LwViewerWindow.h"

#include "core/LwError.h"
#include "plugin/LwPluginFuncZyvra.h"

bool LwViewerWindow::IsUsable(LwPluginFuncZyvra& client)
{
    if (id_ < 0)
        return false;
    // The kind is asked first: the request connects again to a restarted
    // viewer, so that the connection compared below is the current one.
    const bool ofKind = kind_ == Kind::Image ? client.GetIsModeImage(id_) : client.GetIsModeSeries(id_);
    if (ofKind && connection_ == client.ConnectionCount())
        return true;
    id_ = -1;
    return false;
}

std::int32_t LwViewerWindow::Get(LwPluginFuncZyvra& client, const std::function<std::int32_t()>& make,
                                 bool* fresh)
{
    const bool keep = IsUsable(client);
    if (fresh != nullptr)
        *fresh = !keep;
    if (keep)
        return id_;
    const std::int32_t id = make();
    Hold(client, id);
    return id;
}

std::int32_t LwViewerWindow::GetImage(LwPluginFuncZyvra& client, bool* fresh)
{
    if (kind_ != Kind::Image)
        throw LwError("LwViewerWindow::GetImage: the holder keeps a series window");
    return Get(
        client, [&client] { return client.ImageNewWindow(); }, fresh);
}

void LwViewerWindow::Hold(const LwPluginFuncZyvra& client, std::int32_t id)
{
    // Every negative id, such as -5 from a maker, is stored as -1, so IsUsable later skips its
    // request.
    id_ = id < 0 ? -1 : id;
    connection_ = client.ConnectionCount();
}
