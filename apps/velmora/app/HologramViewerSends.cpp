/*
 * Turns the current document's hologram into images for the image viewer and sends them either
 * into one image window or into an energy series window. Every send first gets the viewer client
 * from the simulation settings, so each one throws LwError when no client is active. EnergySeries
 * keeps each saved entry with its image, so that a series window made again can be refilled before
 * anything new goes in. Callers use Select or Show to make sure the window exists; ShowProgress
 * only sends into a window the viewer still has.
 */
#include "apps/velmora/app/HologramViewerSends.h"

#include "core/LwError.h"
#include "core/LwMatrixArithmetic.h"
#include "core/TextUtilities.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "apps/resultsend/LwResultWindow.h"
#include "apps/velmora/app/SimulationSettings.h"
#include "apps/velmora/engine/HologramRequest.h"

LwPluginFuncZyvra& HologramViewerClient()
{
    LwPluginFuncZyvra* client = GetSimulationSettings().Plugin_;
    if (client == nullptr)
        throw LwError("Socket is not active");
    return *client;
}

void SendAsOneResult(LwPluginFuncZyvra& client, const std::function<void()>& send)
{
    // The result object lives until `send` returns, so everything `send` does counts as one result
    // of the client.
    const LwViewerResult result(client);
    send();
}

HologramImage CurrentHologramImage(bool partial)
{
    const SimulationSettings& s = GetSimulationSettings();
    HologramImage image;
    image.Energy_eV = s.Calculation_.PhotonEnergy_eV;
    image.Partial = partial;
    image.Projection = s.CurrentDoc_->Grid.Name;
    image.Anomalous = AnomalousTermsJson(s.Calculation_.ElementMap);
    // The image is copied only when the grid has planes; otherwise Plane stays empty.
    if (!s.CurrentDoc_->Grid.Planes.empty()) {
        LwLDoubleMatrix plane;
        s.Calculation_.CopyImage(*s.CurrentDoc_, plane);
        image.Plane = LwMatrixArithmetic().ToFloatMatrix(plane);
    }
    return image;
}

void SendHologramImage(std::int32_t id, const HologramImage& image, LwResultMark& mark)
{
    LwPluginFuncZyvra& client = HologramViewerClient();
    LwInfoValueMap numbers;
    numbers["__XFH.PhotonEnergy_eV"] = {image.Energy_eV};
    LwPluginFuncZyvra::StringMap texts;
    texts["__SphereProjection.Name"] = {image.Projection};
    texts["__XFH.Anormalous"] = {image.Anomalous};
    LwSendMarkedWindow(client, mark, id, numbers, image.Plane, texts, "Pattern");
    client.UpdateAll();
}

void SendToImageWindow(LwViewerWindow& window, const HologramImage& image, LwResultMark& mark)
{
    LwPluginFuncZyvra& client = HologramViewerClient();
    // With no window held yet the viewer is asked about window -1 all the
    // same: a question that may be sent again goes first, so that the
    // request that makes the window (sent once) goes to a viewer that
    // answers.
    if (window.Id() < 0)
        client.GetIsModeImage(-1);
    SendHologramImage(LwResultImageWindow(client, mark, window), image, mark);
}

EnergySeries::EnergySeries(const std::string& path) : path_(path), base_(ReplaceExtension(path, "")) {}

void EnergySeries::EnsureWindow()
{
    LwPluginFuncZyvra& client = HologramViewerClient();
    bool fresh = false;
    LwResultWindow(
        client, mark_, window_,
        [&] { return client.SeriesNewWindow(path_, "image", LwLateSeriesWindow::AnyFile); }, &fresh);
    if (fresh) {
        // A fresh window has nothing selected and none of the saved entries; with nothing saved it
        // already counts as full.
        selected_ = -1;
        filled_ = saved_.empty();
    }
    if (filled_)
        return;
    // Each entry goes in two steps: its selection and image first, then its file and index key.
    // For example, after a restart with two energies saved, both are sent again and then the
    // series file is saved.
    for (const Entry& e : saved_)
        LwSendPartWhole(
            client, mark_,
            [&] {
                SelectInWindow(e.Index);
                SendHologramImage(window_.Id(), e.Image, mark_);
            },
            [&] { SaveInWindow(e.Index, e.Image); });
    client.SeriesSave(window_.Id(), path_);
    // This is set only after every entry and the series save have gone, so a throw makes the next
    // call send all of them again.
    filled_ = true;
}

void EnergySeries::Select(std::int32_t index)
{
    EnsureWindow();
    SelectInWindow(index);
}

void EnergySeries::ShowProgress(const HologramImage& image)
{
    if (!window_.IsUsable(HologramViewerClient()))
        throw LwError("The image viewer no longer has the series window of " + path_);
    SendHologramImage(window_.Id(), image, mark_);
}

void EnergySeries::Show(std::int32_t index, const HologramImage& image)
{
    Select(index);
    SendHologramImage(window_.Id(), image, mark_);
}

void EnergySeries::SaveEntry(std::int32_t index, const HologramImage& image)
{
    SaveInWindow(index, image);
    LwPluginFuncZyvra& client = HologramViewerClient();
    client.SeriesSave(window_.Id(), path_);
    client.UpdateAll();
    // The entry is kept only after its save and the update succeed; an entry that threw is not
    // sent again on refill.
    saved_.push_back({index, image});
}

std::string EnergySeries::LeftText() const
{
    // An entry marked whole holds the whole image: what failed is its save,
    // which the energies not saved tell.
    return LwWithEarlierTries(mark_, mark_.Whole() ? std::string() : LwEntryLeftText(mark_, selected_),
                              selected_);
}

void EnergySeries::SelectInWindow(std::int32_t index)
{
    // Selecting index 3 twice sends one request, because selected_ is already 3 the second time.
    if (selected_ != index)
        HologramViewerClient().SeriesImageIndexSet(window_.Id(), index);
    selected_ = index;
}

void EnergySeries::SaveInWindow(std::int32_t index, const HologramImage& image)
{
    LwPluginFuncZyvra& client = HologramViewerClient();
    // The file name comes from the series path without its extension plus the energy.
    client.SeriesImageSave(window_.Id(), index, SeriesImageFileName(base_, image.Energy_eV));
    client.SeriesIndexKeyDoubleSet(window_.Id(), index, {{"X", {image.Energy_eV}}});
}
