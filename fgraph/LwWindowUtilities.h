#pragma once
// The sends of a result to the viewer from the windows of both graphical
// programs: the retry loop of a result that must not be lost to a failed
// send, the frame of a send that goes whole or not at all, and the report
// and exit status of a result that a quit signal left in the viewer not
// whole. GUI thread only.

#include "core/LwCancelled.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

// Runs `action` until it finishes or the user gives up: after each error the
// "ERROR" box shows the message, then an empty line and `question`, with the
// buttons Retry and Discard. For a result that must not be lost to a failed
// send (the caller keeps it while the box shows). Returns whether `action`
// finished; false at once, without a box, after a quit signal.
bool RunOfferingRetry(QWidget* parent, const QString& question, const std::function<void()>& action);

// The frame of the requests that hand one computed result over to the
// viewer (`send`), so that the viewer gets it whole or not at all from this
// try: after a quit signal (LwQuitOnSignals) nothing is sent and false is
// returned; a quit signal during `send` lets it finish
// (LwQuitOnSignals::Deferral); a failed `send` is offered again as
// RunOfferingRetry does. `send` must be safe to run again (reuse the windows
// it made). Returns whether `send` finished.
bool RunSendingWhole(QWidget* parent, const QString& question, const std::function<void()>& send);
// RunSendingWhole, where giving up (Discard, or a quit signal) throws
// LwCancelled with `what`, so that the window slot around it ends quietly
// (RunShowingErrorsQuietOn<LwCancelled>): the user chose it, and a second
// box would only repeat the first.
void SendWholeOrCancel(QWidget* parent, const QString& question, const std::function<void()>& send,
                       const std::string& what);

// A result that a quit signal left in the viewer not whole (the viewer
// silent past the grace time): `text` is said on standard error as
// "<program>: <text>" when it happens, and the program then ends with a
// status that is not 0 (LwNotSentWholeExitStatus).
void LwReportNotSentWhole(const std::string& program, const std::string& text);
// Whether LwReportNotSentWhole was called in this process.
bool& LwResultsLeftNotWhole();
// The program's exit status: the event loop's, or 1 when it is 0 and a
// result was left in the viewer not whole.
int LwNotSentWholeExitStatus(int loopStatus);
