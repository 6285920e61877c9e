// Move to centre and the masks as viewer steps, and the mask ellipse read
// back from the viewer.
#include "core/LwError.h"
#include "imageops/LwInt32Matrix.h"
#include "plugin/LwCmdPackUnpack.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "apps/halvane/app/RfaFocusedWindow.h"
#include "apps/halvane/app/RfaOperations.h"
#include "apps/halvane/app/RfaViewerEllipse.h"
#include "apps/halvane/app/RfaViewerSteps.h"
#include "apps/halvane/engine/LwProcessLog.h"
#include "apps/halvane/engine/RfaParameters.h"

#include <cmath>
#include <cstdint>
#include <string>

// Gives the focused image its keys and a log holding the move's record, shifts it with
// ShiftToCenter and sends it to its own window, marked with two red ellipses around the image
// centre.
void MoveToCenter(const RfaParameters& record, LwPluginFuncZyvra& client)
{
    const RfaSourceImage source = FocusedSourceImage(client);
    RfaStepOutput output(client, source.window, record.Version_, source.infinitePixels);
    record.LogMoveToCenter(output.Log());
    output.CloseLog();
    const LwFloatMatrix shifted = record.ShiftToCenter(source.image);
    // Integer division comes before the cast, so 513 columns give a centre of 256.0.
    const float cx = static_cast<float>(source.image.ColSize / 2);
    const float cy = static_cast<float>(source.image.RowSize / 2);
    // These are diameters, 2r+1; with Sr_ 100 and SMargin_ 10, the screen is 201 wide and the fit
    // circle 181. UpdateMaskFromRegion reverses the same rule.
    const float screen = static_cast<float>(2 * record.Sr_ + 1);
    const float fit = static_cast<float>(2 * (record.Sr_ - record.SMargin_) + 1);
    LwViewerWindow window;
    // The send lambda can run again on a retry, so it must rebuild the whole window each time.
    RfaSendWhole(output, [&] {
        bool fresh = true;
        const std::int32_t w = output.Window(window, &fresh);
        output.Send(w, shifted);
        // A window left from an earlier try (fresh false) loses its old regions after the image is
        // sent again, so only the two new ellipses remain.
        if (!fresh)
            client.RegionClear(w);
        client.RegionAdd(w, "ELLIPSE", cx, cy, screen, screen, kRed, false);
        client.RegionAdd(w, "ELLIPSE", cx, cy, fit, fit, kRed, false);
        client.UpdateAll();
    });
}

namespace {

// The frame of both masks: the focused image window as the viewer holds it
// (no pixel counted as infinite), `mask` applied, the result in a new window
// with the keys and the log with the mask's record.
void MaskIntoNewWindow(const RfaParameters& record, LwPluginFuncZyvra& client,
                       void (RfaParameters::*logRecord)(LwProcessLog&) const,
                       void (RfaParameters::*mask)(LwFloatMatrix&) const)
{
    // The pixels are taken as the viewer holds them, so the infinite-pixel count passed to the
    // output is 0.
    const std::int32_t id = FocusedImageWindow(client);
    LwFloatMatrix image;
    client.ImageGetBySharedMemory(id, image);
    RefuseEmptyImage(image);
    RfaStepOutput output(client, id, record.Version_, 0);
    (record.*logRecord)(output.Log());
    (record.*mask)(image);
    // The log is closed only after the mask has run, so a mask that throws leaves the viewer
    // untouched.
    output.CloseLog();
    LwViewerWindow window;
    RfaSendWhole(output, [&] { output.Send(output.Window(window), image); });
}

}  // namespace

void MaskMcpDip(const RfaParameters& record, LwPluginFuncZyvra& client)
{
    MaskIntoNewWindow(record, client, &RfaParameters::LogMaskMcpDip, &RfaParameters::ApplyDipMask);
}

void MaskOutside(const RfaParameters& record, LwPluginFuncZyvra& client)
{
    MaskIntoNewWindow(record, client, &RfaParameters::LogMaskOutside, &RfaParameters::ApplyOutsideMask);
}

// Needs exactly one region on the focused window. Its centre and size are taken as the mask
// ellipse.
void UpdateMaskFromRegion(RfaParameters& record, LwPluginFuncZyvra& client)
{
    std::int32_t id = client.WindowGetFocusedID();
    if (id < 0)
        throw LwError("Please select image window");

    LwInt32Matrix ids;
    client.Call(LwCmdPackUnpack::CmdRegionGetIDList, &id, nullptr,
                [&](LwCmdPackUnpack& reply) { reply.PackUnpackIDList(ids); });
    if (ids.ElementCount() == 0)
        throw LwError("Please make singe region for mask");
    // An ID list that is neither one row nor one column is refused before the count check below.
    if (ids.ColSize != 1 && ids.RowSize != 1)
        throw LwError("This is not vector");
    if (ids.ElementCount() != 1)
        throw LwError("Please make singe region for mask");
    std::int32_t regionId = ids.Buffer()[0];
    if (regionId < 0)
        throw LwError("Region is not found");

    std::string type, name;
    float cx = 0, cy = 0, w = 0, h = 0;
    LwColorRgb color;
    bool movable = false;
    client.Call(
        LwCmdPackUnpack::CmdRegionGet, &id,
        [&](LwCmdPackUnpack& request) { request.Packer().PackUnpackInt32("RegionID", regionId); },
        [&](LwCmdPackUnpack& reply) { reply.PackUnpackRegion(type, cx, cy, w, h, color, movable, name); });
    // This check comes before any field is set, so a refused region leaves the record unchanged.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(w) || !std::isfinite(h))
        throw LwError("Region is not a finite ellipse");
    record.MaskCx_ = cx;
    record.MaskCy_ = cy;
    // Turns the full width back into a radius: a width of 201 gives MaskRx_ 100.
    record.MaskRx_ = static_cast<double>(w - 1.0f) * 0.5;
    record.MaskRy_ = static_cast<double>(h - 1.0f) * 0.5;
}
