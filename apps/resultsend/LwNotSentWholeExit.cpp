/*
 * Notes a result left not whole, and makes a clean loop exit end with status 1.
 */
#include "apps/resultsend/LwNotSentWholeExit.h"

#include "fgraph/LwQuitOnSignals.h"

#include <iostream>

void LwReportNotSentWhole(const std::string& program, const std::string& text)
{
    LwQuitOnSignals::NoteResultLeftNotWhole();
    std::cerr << program << ": " << text << std::endl;
}

int LwNotSentWholeExitStatus(int loopStatus)
{
    // A nonzero loop status is kept as it is.
    return loopStatus == 0 && LwQuitOnSignals::IsResultLeftNotWhole() ? 1 : loopStatus;
}
