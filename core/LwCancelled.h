#pragma once
// The user gave up: an action that the user stopped (Cancel in a progress
// box, Discard at a Retry box) and that ends quietly, the user having asked
// for it. The window slots of both graphical programs end on it without a
// box (RunShowingErrorsQuietOn<LwCancelled>); its text says what was left
// undone, for a log or a test, and is never shown as an error.

#include "core/LwError.h"

class LwCancelled : public LwError
{
public:
    using LwError::LwError;
};
