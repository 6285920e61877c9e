#pragma once
// The user gave up: an action that the user stopped (Cancel in a progress
// box, Discard at a Retry box) and that ends quietly, the user having asked
// for it. The window slots of both graphical programs end on it without a
// box (RunShowingErrorsQuietOn<LwCancelled>); its text says what was left
// undone, for a log or a test, and is never shown as an error.
//
// A cancel is no error: LwCancelled is not an LwError, so that no handler
// of errors takes it for one (an "ERROR" box, a Retry box offering the
// cancelled action again, a message wrapped with where it passed).

#include <string>
#include <utility>

class LwCancelled
{
public:
    explicit LwCancelled(std::string what) : what_(std::move(what)) {}

    // What was left undone.
    const std::string& Message() const { return what_; }

private:
    std::string what_;
};
