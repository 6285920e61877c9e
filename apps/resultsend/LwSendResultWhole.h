#pragma once
// The one ending of a computed result's send to the image viewer, as both
// graphical programs end it. The rules of a send (the tries, the mark, the
// words, the exit status) are written once, in docs/developing.md
// ("Sending to the viewer"); this is the code that keeps them. Like
// QSaveFile, the ending owns each try: it opens the try's result scope
// (LwViewerResult) and starts the try of the mark, the caller writes its
// windows' part marks (LwResultMark::MarkPart) and requests, and the ending
// marks the result whole once the send finished complete; then one more
// read shows that the replies that closed the try were its own
// (LwResultMark::Confirm), or the try fails. GUI thread only.

#include "core/LwInfoMap.h"
#include "core/LwMatrix.h"
#include "apps/resultsend/LwResultMark.h"
#include "apps/resultsend/LwSendTexts.h"

#include <QString>

#include <functional>
#include <string>
#include <utility>

class LwPluginFuncZyvra;
class QWidget;

// How a send given up on is told.
struct LwSendEnding
{
    // The program's name, before a report on standard error.
    std::string Program;
    // The text of the LwCancelled that ends the slot.
    std::string Cancelled;
    // What of the result is not whole and what the tries left in the
    // viewer (LwUnsentText); empty when they left nothing there.
    std::function<std::string()> Unsent;
    // Said on standard error after a quit signal when Unsent() is empty.
    std::string NotSent;
};

// The ending of a result of which `notSent` says what is not whole
// ("The hologram was not sent whole to the image viewer", "The series
// stopped before every energy was saved: 12 keV not saved", without a
// period): Unsent is LwUnsentText of `notSent`, `left()` (what the tries
// left in the viewer) and `empty()` (a window made for the result and left
// empty), or, when both are empty, "<notSent>." when `always` (what is not
// whole holds whatever the viewer was left with) and empty otherwise;
// NotSent is "<notSent>.".
LwSendEnding LwUnsentEnding(const std::string& program, const std::string& notSent,
                            const std::string& cancelled, std::function<std::string()> left,
                            std::function<std::string()> empty, bool always);

// The ending of the result `what` ("The hologram") whose windows `mark`
// holds: Unsent is LwUnsentText of LwNotSentWholeText(what),
// LwMarkLeftText and LwMarkEmptyText of the mark; NotSent is "<what> was not sent whole to the
// image viewer." `mark` must outlive the ending.
LwSendEnding LwMarkedEnding(const std::string& program, const std::string& what, const std::string& cancelled,
                            const LwResultMark& mark);

// What a send given up on says: Unsent() and, on a line of its own,
// LwLateWindowText, but for an image window in doubt that `mark` (when
// given) names already (LwResultMark::InDoubt); empty when both are.
std::string LwGivenUpText(LwPluginFuncZyvra& client, const LwSendEnding& ending,
                          const LwResultMark* mark = nullptr);

// What one try sends: its requests (`Parts`: the part marks and the rest),
// whether the result is complete (its windows are then marked whole once
// Parts has finished), and the requests that go after the mark 0 (`AfterWhole`,
// a save of what is whole, so that no saved file holds the mark of a part).
struct LwResultTry
{
    LwResultTry(std::function<void()> parts, bool complete = true, std::function<void()> afterWhole = nullptr)
        : Parts(std::move(parts)), Complete(complete), AfterWhole(std::move(afterWhole))
    {}

    std::function<void()> Parts;
    bool Complete;
    std::function<void()> AfterWhole;
};

// The send of a computed result: each try one result scope of `client`
// (LwViewerResult) and one try of `mark` (none when null: a send that marks
// no window, such as a circle drawn into the source), tried as
// RunSendingWhole does. Returns when a try finished. Otherwise, when a try
// was made, LwGivenUpText goes to LwReportNotSentWhole after a quit signal
// (NotSent when it is empty) and to an information box after Discard
// (nothing when it is empty); then LwCancelled `ending.Cancelled` ends the
// slot quietly. An LwCancelled from the send passes on as it is.
void LwSendResultWhole(LwPluginFuncZyvra& client, QWidget* parent, const QString& question,
                       LwResultMark* mark, const LwResultTry& send, const LwSendEnding& ending);

// One window's part of a result, in the one order of every send: the
// number keys `numbers` with the mark 1 (LwResultMark::MarkPart), the image
// (none when it is empty), the text keys `texts` (none when empty) and the
// caption (none when empty). One request each.
void LwSendMarkedWindow(LwPluginFuncZyvra& client, LwResultMark& mark, std::int32_t window,
                        const LwInfoValueMap& numbers, const LwFloatMatrix& image,
                        const LwInfoStringMap& texts, const std::string& caption = std::string());

// A progress image of a result still computed: one result scope and one
// try of `mark`, never marked whole, not offered again. An error passes on;
// after a quit signal (the viewer silent) LwGivenUpText goes to
// LwReportNotSentWhole first, when it is not empty.
void LwSendProgress(LwPluginFuncZyvra& client, LwResultMark& mark, const std::function<void()>& parts,
                    const LwSendEnding& ending);

// A complete part of a result written again within a try of its send (a
// series entry saved before, into a series window made anew): a try of
// `mark` of its own, marked whole once `parts` has finished, then
// `afterWhole`.
void LwSendPartWhole(LwPluginFuncZyvra& client, LwResultMark& mark, const std::function<void()>& parts,
                     const std::function<void()>& afterWhole = nullptr);
