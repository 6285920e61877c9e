#pragma once
// The viewer side of the hologram dialog: a computed hologram as it goes to
// the image viewer (HologramImage), its send into a window with its caption
// and keys, the image window of a one-energy run, and the series window of
// an energy series with every energy saved into it (EnergySeries).
//
// Each run holds its windows in LwViewerWindow: a window is used again only
// while the viewer keeps it on the connection it was made on, so that a
// restarted viewer, which numbers its windows anew, never gets a hologram in
// a window that a user opened there. The sends below are the requests of a
// send; the ending of a send (apps/resultsend/LwSendResultWhole.h) runs
// them, as docs/developing.md ("Sending to the viewer") says.

#include "core/LwMatrix.h"
#include "plugin/LwViewerWindow.h"
#include "apps/resultsend/LwSendResultWhole.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class LwPluginFuncZyvra;

// velmora's mark of a window that holds part of a result (LwResultMark).
inline const char* const kVelmoraPartialKey = "__XFH.Partial";

// The main window's viewer client (SimulationSettings::Plugin_); LwError
// "Socket is not active" when there is none.
LwPluginFuncZyvra& HologramViewerClient();

// `send` as one result's send of the client (LwViewerResult): for the sends
// outside the one ending (a progress image, the series window and the
// selection of its entry), so that a viewer restarted during one gets none
// of the rest of it.
void SendAsOneResult(LwPluginFuncZyvra& client, const std::function<void()>& send);

// A hologram image as it goes to the viewer: plane 0 of the document as
// floats and its keys, kept apart from the document so that it can be sent
// again after the document has gone on to the next energy.
struct HologramImage
{
    LwFloatMatrix Plane;  // empty when the document has no plane
    double Energy_eV = 0;
    bool Partial = true;
    std::string Projection;
    std::string Anomalous;
};

// The current document's image and keys (SimulationSettings::CurrentDoc_);
// `partial` for an image of a run that has not completed.
HologramImage CurrentHologramImage(bool partial);

// The image into window `id` (LwSendMarkedWindow): the number keys marked
// as part of a result by `mark` (kVelmoraPartialKey 1), the pixels, the text
// keys and the caption "Pattern", then an Update. The ending marks it whole.
void SendHologramImage(std::int32_t id, const HologramImage& image, LwResultMark& mark);

// The image into the run's image window: the one held while the viewer keeps
// it, else a new one, named as made and left empty until it is marked
// (LwResultImageWindow).
void SendToImageWindow(LwViewerWindow& window, const HologramImage& image, LwResultMark& mark);

// An energy series in the viewer: the series window under one series file,
// and every energy saved into it with its image kept. A viewer that no
// longer has the window (it was closed, or the viewer was restarted) gets a
// new series window under the same file, which holds every saved energy
// again before the next one goes in. A series window that the viewer made
// late for an earlier, given-up series is taken whatever its file: the
// series file is set by every save.
class EnergySeries
{
public:
    explicit EnergySeries(const std::string& path);

    // The series window with every saved energy in it, made (again) when
    // there is none or the viewer does not have it.
    void EnsureWindow();
    // Entry `index` selected, for the images of the energy that runs.
    void Select(std::int32_t index);
    // A progress image of the running energy into the selected entry, not
    // saved; LwError when the viewer no longer has the series window (the
    // energy's closing send makes it again).
    void ShowProgress(const HologramImage& image);
    // The image into entry `index` (the series window made again when the
    // viewer no longer has it); not saved until SaveEntry.
    void Show(std::int32_t index, const HologramImage& image);
    // Entry `index`, sent whole, saved with its file and index key, then
    // the series file; the energy counts as saved once all of it has gone.
    void SaveEntry(std::int32_t index, const HologramImage& image);
    // The mark of the series window's entries (LwResultMark).
    LwResultMark& Mark() { return mark_; }
    // What the last send into the series window left there when it did not
    // end: "series window <id> of the image viewer holds part of it at index
    // <index>, marked "__XFH.Partial" 1" (LwEntryLeftText of the selected
    // entry, with LwWithEarlierTries); empty when it marked
    // nothing, or marked the entry whole (the whole image is there; its save
    // is what failed).
    std::string LeftText() const;
    // "The image viewer made series window <id> for this result and left it
    // empty." while the series window made last has no entry marked yet
    // (LwMarkEmptyText); empty otherwise.
    std::string EmptyText() const { return LwMarkEmptyText(mark_); }

private:
    struct Entry
    {
        std::int32_t Index;
        HologramImage Image;
    };

    void SelectInWindow(std::int32_t index);
    // The entry's file and index key, once the entry is whole.
    void SaveInWindow(std::int32_t index, const HologramImage& image);

    std::string path_;
    std::string base_;
    LwViewerWindow window_{LwViewerWindow::Kind::Series};
    LwResultMark mark_{kVelmoraPartialKey};
    std::int32_t selected_ = -1;
    bool filled_ = true;  // the window holds every saved energy
    std::vector<Entry> saved_;
};
