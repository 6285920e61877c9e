#pragma once
// The send of one computed result to the image viewer, as both graphical
// programs end it: whole or not at all, a failed send offered again, and a
// send given up on told in words.
//
// - Each try of a send is one result's send of the client (LwViewerResult):
//   once one of its requests has read or written a window, none after it
//   connects again, so that a viewer restarted during the try gets none of
//   the rest of it.
// - A quit signal during a try lets it finish (LwQuitOnSignals::Deferral);
//   after a quit signal no try starts.
// - A failed try (a lost or silent viewer, a write the viewer refused in
//   its "ReturnCode") shows its error in the "ERROR" box with Retry and
//   Discard; the caller keeps the result while the box shows, and Retry
//   sends it again (into the windows the caller holds).
// - Every window of the result carries the program's mark (LwResultMark):
//   the number key 1 written before the window's image, so that no window
//   holds part of a result unmarked, and 0 once the result is whole.
// - A send given up on (Discard, or a quit signal) names what it left in the
//   viewer, a window the viewer made for it that got nothing of it (made
//   late, or made and left empty: LwResultMark::Made) included: after
//   Discard in an information box (none when it left nothing), after a quit
//   signal on standard error (LwReportNotSentWhole),
//   and the program then ends with a status that is not 0
//   (LwNotSentWholeExitStatus). The window slot around it then ends quietly
//   on LwCancelled.
//
// This library sits above the window utilities (fgraph) and the viewer
// client (plugin), which know nothing of each other; both programs link it.
// GUI thread only.

#include "core/LwInfoMap.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class LwPluginFuncZyvra;
class QWidget;

// Runs `action` until it finishes or the user gives up: after each error the
// "ERROR" box shows the message, then an empty line and `question`, with the
// buttons Retry and Discard. An LwCancelled from `action` (the user gave up
// inside it) passes on at once, without a box. Returns whether `action`
// finished; false at once, without a box, after a quit signal.
bool RunOfferingRetry(QWidget* parent, const QString& question, const std::function<void()>& action);

// The frame of the requests that hand one computed result over to the
// viewer (`send`): after a quit signal (LwQuitOnSignals) nothing is sent and
// false is returned; a quit signal during `send` lets it finish
// (LwQuitOnSignals::Deferral); a failed `send` is offered again as
// RunOfferingRetry does. `send` must be safe to run again (reuse the windows
// it made). Returns whether `send` finished.
bool RunSendingWhole(QWidget* parent, const QString& question, const std::function<void()>& send);

// A result that a quit signal left in the viewer not whole (the viewer
// silent past the grace time): `text` is said on standard error as
// "<program>: <text>" when it happens, and the program then ends with a
// status that is not 0 (LwNotSentWholeExitStatus).
void LwReportNotSentWhole(const std::string& program, const std::string& text);
// The program's exit status: the event loop's, or 1 when it is 0 and a
// result was left in the viewer not whole while the program's
// LwQuitOnSignals lives.
int LwNotSentWholeExitStatus(int loopStatus);

// The windows of a result, as "window 2", "windows 2 and 3" or "windows 2,
// 3 and 4" (ids in the order given).
std::string LwWindowsText(const std::vector<std::int32_t>& ids);

// The windows of one result in the viewer and their mark: the number key
// `key` ("__XFH.Partial" in velmora, "__RFA.Partial" in halvane), 1 from the
// first keys a window gets of the result, before its image, until the whole
// result is sent, then 0. A send cut short (a quit signal while the viewer
// is silent, Discard, a refused image) leaves 1, so that what is left in the
// viewer is never taken for a result. A window of a series window is its
// current entry.
class LwResultMark
{
public:
    explicit LwResultMark(std::string key) : key_(std::move(key)) {}

    const std::string& Key() const { return key_; }
    // A new try of the send: no window marked yet in it. A window that the
    // try before left marked 1 stays among the earlier tries' windows
    // (WithEarlierTries) until a try marks it again.
    void StartTry();
    // The number keys `numbers` with the mark 1 into `window` (one
    // request), the window's first request of the result's keys, before its
    // image: from here on the window counts as holding part of the result.
    void MarkPart(LwPluginFuncZyvra& client, std::int32_t window, LwInfoValueMap numbers);
    // Every window marked in this try marked whole (its number keys with the
    // mark 0), once; one request each.
    void MarkWhole(LwPluginFuncZyvra& client);

    // A window that the viewer made now for the result (`name`: "window",
    // "series window"), left empty until its first mark (MarkPart, in any
    // try). It takes the place of one made before that got no mark: a
    // window is made again only when the one held is gone from the viewer.
    void Made(std::int32_t window, const std::string& name = "window");
    // "The image viewer made <name> <id> for this result and left it
    // empty." while a window from Made has got no mark; empty otherwise.
    std::string EmptyText() const;

    // The windows marked in this try, and whether they are marked whole.
    std::vector<std::int32_t> Windows() const;
    bool Whole() const { return whole_; }
    // Whether the try was cut while marking the windows whole: the windows
    // before the one that got no answer are marked 0; that one (the viewer
    // may yet take it) and those after it may still be marked 1.
    bool MarkingCut() const { return !whole_ && wholeMarks_ > 0; }
    // The windows that may still be marked 1 after MarkingCut.
    std::vector<std::int32_t> MaybeStillMarked() const;
    // What the last try left in the viewer when it did not end: "<windows>
    // of the image viewer hold(s) part of it, marked "<key>" 1" (a viewer
    // that fell silent as it took a mark sets it when it goes on); after
    // MarkingCut, "<windows> ... hold(s) all of it, but "<key>" may still be
    // 1 in <windows>"; empty when it marked no window.
    std::string LeftText() const;
    // The same for a series window's entry `index` (the windows of the try
    // are that series window): "series window <id> of the image viewer
    // holds part of it at index <index>, marked "<key>" 1"; after
    // MarkingCut, "... holds all of it at index <index>, but "<key>" may
    // still be 1 in that entry"; empty when it marked no window.
    std::string EntryLeftText(std::int32_t index) const;
    // What the tries of the result left in the viewer, for a send given up
    // on: `left` (LeftText or EntryLeftText of the last try), then "; " and
    // the windows that an earlier try marked 1 and no try marked since,
    // "<windows> of the image viewer hold(s) part of it, marked "<key>" 1"
    // (for a series window's entry `index` when it is not negative: "series
    // window <id> of the image viewer holds part of it at index <index>,
    // marked "<key>" 1"). A window marked on an earlier connection than the
    // client's current one is not named: a viewer connected again may be
    // another one, which numbers its windows anew.
    std::string WithEarlierTries(const std::string& left, std::int32_t index = -1) const;

private:
    struct Marked
    {
        std::int32_t Window;
        LwInfoValueMap Numbers;
        std::uint64_t Connection;  // the client's ConnectionCount when the mark went out
    };

    // What is left in `windows` (one window when `one`), at `at`, with
    // `stillIn` where the mark may still be 1 after MarkingCut.
    std::string LeftText(const std::string& windows, bool one, const std::string& at,
                         const std::string& stillIn) const;

    std::string key_;
    std::string empty_;  // the window from Made while it has no mark ("window 2"), else empty
    std::int32_t emptyId_ = -1;
    std::vector<Marked> marked_;
    std::vector<Marked> earlier_;  // marked 1 by an earlier try, not marked since
    const LwPluginFuncZyvra* client_ = nullptr;  // the client of the last mark
    std::size_t wholeMarks_ = 0;  // marks of 0 that MarkWhole began to send
    bool whole_ = false;
};

// The window that a send given up on may have left empty: one the viewer
// made late for a given-up ImageNewWindow ("The image viewer made window
// <id> late for this result and left it empty."), or, while its reply may
// still come, that a window it makes later is left empty; empty when
// neither. Sends nothing.
std::string LwLateWindowText(LwPluginFuncZyvra& client);

// "The image viewer made <window>[ late] for this result and left it
// empty.": the words for a window of a result that got nothing of it.
std::string LwEmptyWindowText(const std::string& window, bool late);

// How a send given up on is told (LwSendResultWhole).
struct LwSendEnding
{
    // The program's name, before a report on standard error.
    std::string Program;
    // The text of the LwCancelled that ends the slot.
    std::string Cancelled;
    // What of the result is not whole and what the last try left in the
    // viewer; empty when the tries left nothing there.
    std::function<std::string()> Unsent;
    // Said on standard error after a quit signal when Unsent() is empty.
    std::string NotSent;
};

// What a send given up on says: Unsent() and, on a line of its own,
// LwLateWindowText; empty when both are.
std::string LwGivenUpText(LwPluginFuncZyvra& client, const LwSendEnding& ending);

// The one ending of a computed result's send: `send` tried as
// RunSendingWhole does, each try one result's send of `client`
// (LwViewerResult). Returns when a try finished. Otherwise, when a try was
// made, LwGivenUpText goes to LwReportNotSentWhole after a quit signal
// (NotSent when it is empty) and to an information box after Discard
// (nothing when it is empty);
// then LwCancelled `ending.Cancelled` ends the slot quietly. An LwCancelled
// from `send` passes on as it is.
void LwSendResultWhole(LwPluginFuncZyvra& client, QWidget* parent, const QString& question,
                       const std::function<void()>& send, const LwSendEnding& ending);
