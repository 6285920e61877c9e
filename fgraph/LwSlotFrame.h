#pragma once
// The frame of a window slot or event handler of both graphical programs,
// so that no exception reaches Qt's event loop: each one ends the slot in
// the box its program shows (LwMessageBoxes), or quietly where the caller
// says so. GUI thread only.

#include "fgraph/LwMessageBoxes.h"

#include <functional>

class QWidget;

// A program's way with the exceptions that end a window slot
// (RunShowingErrors). The defaults are velmora's and fgraph's.
struct LwSlotErrorReport
{
    // The undefined-error box's treatment of an empty text.
    LwUndefinedErrorStyle Style = LwUndefinedErrorStyle::KeepEmpty;
    // Whether a std::exception's what() follows "Undefined error:"; halvane's
    // box names no cause.
    bool ShowWhat = true;
    // Asked once the action has thrown: true leaves the box out. For a window
    // that the user chose to close while the action ran: it closes as soon as
    // the slot ends, and a box would only hold the close up.
    std::function<bool()> SayNothing;
};

// Runs `action` for a window slot or event handler, so that no exception
// reaches Qt's event loop: an LwError is shown with ShowErrorBox, any other
// exception with ShowUndefinedErrorBox, both as `report` says. Returns
// whether `action` finished.
bool RunShowingErrors(QWidget* parent, const std::function<void()>& action,
                      const LwSlotErrorReport& report = {});

// RunShowingErrors, where an exception of type Quiet (a cancel by the user,
// after which nothing has changed) ends `action` without a box. Returns
// whether `action` finished.
template <class Quiet>
bool RunShowingErrorsQuietOn(QWidget* parent, const std::function<void()>& action,
                             const LwSlotErrorReport& report = {})
{
    bool finished = false;
    RunShowingErrors(
        parent,
        [&] {
            try {
                action();
                finished = true;
            } catch (const Quiet&) {}
        },
        report);
    return finished;
}
