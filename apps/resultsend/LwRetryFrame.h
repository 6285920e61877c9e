#pragma once
// The retry frame of a send: an action run until it finishes or the user
// gives up in the "ERROR" box, and the frame of the requests that hand one
// result over to the viewer. The rules of a send are in docs/developing.md
// ("Sending to the viewer"). GUI thread only.

#include <QString>

#include <functional>

class QWidget;

// Runs `action` until it finishes or the user gives up: after each error the
// "ERROR" box shows the message, then an empty line and `question`, with the
// buttons Retry and Discard. An LwCancelled from `action` (the user gave up
// inside it) passes on at once, without a box. Returns whether `action`
// finished; false at once, without a box, after a quit signal.
bool RunOfferingRetry(QWidget* parent, const QString& question, const std::function<void()>& action);

// `send` offered again as RunOfferingRetry does, not started after a quit
// signal (false), and not cut by one (LwQuitOnSignals::Deferral). `send`
// must be safe to run again (reuse the windows it made). Returns whether
// `send` finished.
bool RunSendingWhole(QWidget* parent, const QString& question, const std::function<void()>& send);
