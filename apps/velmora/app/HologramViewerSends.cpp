#include "apps/velmora/app/HologramViewerSends.h"

#include "core/LwError.h"
#include "core/LwMatrixArithmetic.h"
#include "core/TextUtilities.h"
#include "fgraph/LwQuitOnSignals.h"
#include "fgraph/LwWindowUtilities.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "apps/velmora/app/SimulationSettings.h"
#include "apps/velmora/engine/HologramRequest.h"

LwPluginFuncZyvra& HologramViewerClient()
{
    LwPluginFuncZyvra* client = GetSimulationSettings().Plugin_;
    if (client == nullptr)
        throw LwError("Socket is not active");
    return *client;
}

HologramImage CurrentHologramImage(bool partial)
{
    const SimulationSettings& s = GetSimulationSettings();
    HologramImage image;
    image.Energy_eV = s.Calculation_.PhotonEnergy_eV;
    image.Partial = partial;
    image.Projection = s.CurrentDoc_->Grid.Name;
    image.Anomalous = AnomalousTermsJson(s.Calculation_.ElementMap);
    if (!s.CurrentDoc_->Grid.Planes.empty()) {
        LwLDoubleMatrix plane;
        s.Calculation_.CopyImage(*s.CurrentDoc_, plane);
        image.Plane = LwMatrixArithmetic().ToFloatMatrix(plane);
    }
    return image;
}

void SendHologramImage(std::int32_t id, const HologramImage& image)
{
    LwPluginFuncZyvra& client = HologramViewerClient();
    const LwViewerResult result(client);
    client.SetCaption(id, "Pattern");
    LwPluginFuncZyvra::DoubleMap numbers;
    numbers["__XFH.PhotonEnergy_eV"] = {image.Energy_eV};
    numbers["__XFH.Partial"] = {1.0};
    LwPluginFuncZyvra::StringMap texts;
    texts["__SphereProjection.Name"] = {image.Projection};
    texts["__XFH.Anormalous"] = {image.Anomalous};
    client.ImageKeyDoubleSet(id, numbers);
    client.ImageKeyStringSet(id, texts);
    client.UpdateAll();
    if (image.Plane.ElementCount() == 0)
        return;
    client.ImageSet(id, image.Plane);
    client.UpdateAll();
    if (!image.Partial) {
        numbers["__XFH.Partial"] = {0.0};
        client.ImageKeyDoubleSet(id, numbers);
    }
}

void SendToImageWindow(LwViewerWindow& window, const HologramImage& image)
{
    LwPluginFuncZyvra& client = HologramViewerClient();
    const LwViewerResult result(client);
    // With no window held yet the viewer is asked about window -1 all the
    // same: a question that may be sent again goes first, so that the
    // request that makes the window (sent once) goes to a viewer that
    // answers.
    if (window.Id() < 0)
        client.GetIsModeImage(-1);
    SendHologramImage(window.GetImage(client), image);
}

void SendResultWholeOrCancel(QWidget* parent, const QString& question, const std::function<void()>& send,
                             const std::string& what, const std::string& name, const LwViewerWindow& window)
{
    bool tried = false;
    if (RunSendingWhole(parent, question, [&] {
            tried = true;
            send();
        }))
        return;
    if (tried && LwQuitOnSignals::IsQuitRequested()) {
        std::string text = name + " was not sent whole to the image viewer";
        if (window.Id() >= 0)
            text += ": window " + std::to_string(window.Id()) +
                    " of the image viewer holds part of it, marked \"__XFH.Partial\" 1";
        LwReportNotSentWhole("velmora", text + ".");
    }
    throw LwCancelled(what);
}

EnergySeries::EnergySeries(const std::string& path) : path_(path), base_(ReplaceExtension(path, "")) {}

void EnergySeries::EnsureWindow()
{
    LwPluginFuncZyvra& client = HologramViewerClient();
    const LwViewerResult result(client);
    bool fresh = false;
    window_.Get(
        client,
        [&] {
            const std::int32_t id = client.SeriesNewWindow(path_, "image", LwLateSeriesWindow::AnyFile);
            if (id < 0)
                throw LwError("The image viewer made no series window for " + path_);
            return id;
        },
        &fresh);
    if (fresh) {
        selected_ = -1;
        filled_ = saved_.empty();
    }
    if (filled_)
        return;
    for (const Entry& e : saved_)
        WriteEntry(e.Index, e.Image);
    client.SeriesSave(window_.Id(), path_);
    filled_ = true;
}

void EnergySeries::Select(std::int32_t index)
{
    const LwViewerResult result(HologramViewerClient());
    EnsureWindow();
    SelectInWindow(index);
}

void EnergySeries::ShowProgress(const HologramImage& image)
{
    const LwViewerResult result(HologramViewerClient());
    if (!window_.IsUsable(HologramViewerClient()))
        throw LwError("The image viewer no longer has the series window of " + path_);
    SendHologramImage(window_.Id(), image);
}

void EnergySeries::Show(std::int32_t index, const HologramImage& image)
{
    const LwViewerResult result(HologramViewerClient());
    Select(index);
    SendHologramImage(window_.Id(), image);
}

void EnergySeries::Save(std::int32_t index, const HologramImage& image)
{
    const LwViewerResult result(HologramViewerClient());
    EnsureWindow();
    WriteEntry(index, image);
    LwPluginFuncZyvra& client = HologramViewerClient();
    client.SeriesSave(window_.Id(), path_);
    client.UpdateAll();
    saved_.push_back({index, image});
}

void EnergySeries::SelectInWindow(std::int32_t index)
{
    if (selected_ != index)
        HologramViewerClient().SeriesImageIndexSet(window_.Id(), index);
    selected_ = index;
}

void EnergySeries::WriteEntry(std::int32_t index, const HologramImage& image)
{
    LwPluginFuncZyvra& client = HologramViewerClient();
    SelectInWindow(index);
    SendHologramImage(window_.Id(), image);
    client.SeriesImageSave(window_.Id(), index, SeriesImageFileName(base_, image.Energy_eV));
    client.SeriesIndexKeyDoubleSet(window_.Id(), index, {{"X", {image.Energy_eV}}});
}
