// The background operations and Adjust Screen as viewer steps: the focused
// image fetched, the fit of the engine's RfaBackground.cpp or the edge
// search of its ScreenEdgeSearch.cpp run on it, and the results sent back to
// the viewer.
#include "core/LwError.h"
#include "core/LwMatrixArithmetic.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "apps/halvane/app/RfaFocusedWindow.h"
#include "apps/halvane/app/RfaOperations.h"
#include "apps/halvane/app/RfaViewerEllipse.h"
#include "apps/halvane/app/RfaViewerSteps.h"
#include "apps/halvane/engine/LwProcessLog.h"
#include "apps/halvane/engine/RfaParameters.h"

#include <cstdint>

namespace {

// The frame of the background operations: the focused image (pixels that
// are not finite as 0, the number of infinite ones logged) with its keys,
// its background by `fit`, one more log (`logRecord` adds the operation's
// record) after the source's, and the background and the source divided by
// it in two new windows.
template <class Fit>
void RemoveBackground(const RfaParameters& record, LwPluginFuncZyvra& client, Fit fit,
                      void (RfaParameters::*logRecord)(LwProcessLog&) const)
{
    const RfaSourceImage source = FocusedSourceImage(client);
    // The source's keys are read with its image, before the fit: a viewer
    // restarted during a long fit may hold a user's window under its id.
    RfaStepOutput output(client, source.window, record.Version_, source.infinitePixels);
    const LwFloatMatrix background = fit(source.image);
    (record.*logRecord)(output.Log());
    output.CloseLog();
    const LwFloatMatrix ratio = LwMatrixArithmetic().ElementDivide(source.image, background);
    LwViewerWindow backgroundWindow, ratioWindow;
    RfaSendWhole(
        output,
        [&] {
            output.Send(output.Window(backgroundWindow), background);
            output.Send(output.Window(ratioWindow), ratio);
            client.UpdateAll();
        },
        "The computed background and ratio are kept. Send them to the image viewer again?");
}

}  // namespace

void RemoveBgSh(const RfaParameters& record, LwPluginFuncZyvra& client, const RfaProgress& progress)
{
    if (!record.MappingIsAzM2_) {
        RemoveBgShByDegree(record, client);
        return;
    }
    record.CheckFitSettings(true);
    RemoveBackground(
        record, client, [&](const LwFloatMatrix& image) { return record.FitBackgroundSh(image, progress); },
        &RfaParameters::LogRfaBackground);
}

void RemoveBgShByDegree(const RfaParameters& record, LwPluginFuncZyvra& client)
{
    record.CheckFitSettings(!record.MappingIsGnomonic_);
    RemoveBackground(
        record, client, [&](const LwFloatMatrix& image) { return record.BackgroundShByDegree(image); },
        &RfaParameters::LogRfaBackgroundByDegree);
}

void RemoveBgAzimuthal(const RfaParameters& record, LwPluginFuncZyvra& client)
{
    RemoveBackground(
        record, client, [&](const LwFloatMatrix& image) { return record.AzimuthalBackground(image); },
        &RfaParameters::LogAverageAlong);
}

AdjustScreenResult AdjustScreen(RfaParameters& record, LwPluginFuncZyvra& client, const RfaProgress& progress,
                                const std::function<void(const RfaParameters&)>& keepFound)
{
    const RfaSourceImage source = FocusedSourceImage(client);
    const RfaParameters::ScreenEdge edge = record.FindScreenEdge(source.image, progress);
    if (!edge.found)
        throw LwError("Adjust Screen found no screen edge in the image");
    record.Sx_ = edge.x;
    record.Sy_ = edge.y;
    record.Sr_ = edge.radius;
    // Kept before the circle goes out, as the Retry box says: a Discard, a
    // lost viewer or a quit signal during the sends cannot take it back.
    if (keepFound)
        keepFound(record);
    const float size = static_cast<float>(2 * record.Sr_ - 1);
    // The circle goes on the source window only while the viewer has it on
    // the connection it was read on: under its id, a restarted viewer may
    // hold a user's window.
    LwViewerWindow sourceWindow;
    sourceWindow.Hold(client, source.window);
    bool sourceLost = false;
    LwViewerWindow clippedWindow;
    RfaSendWhole(
        client,
        [&] {
            sourceLost = !sourceWindow.IsUsable(client);
            if (sourceLost)
                return;
            ShowOnlyEllipse(client, source.window, edge.x, edge.y, size, size, true);
            if (record.IsShowTmp_) {
                bool fresh = true;
                const std::int32_t w = clippedWindow.GetImage(client, &fresh);
                client.ImageSet(w, edge.clipped);
                if (!fresh)
                    client.RegionClear(w);
                client.RegionAdd(w, "ELLIPSE", edge.x, edge.y, size, size, kRed, true);
                client.UpdateAll();
            }
        },
        "The screen found is kept. Show it in the image viewer again?");
    // The screen found is the image's, kept as the box says, whether or not
    // its circle could be drawn.
    return {source.infinitePixels, !sourceLost};
}
