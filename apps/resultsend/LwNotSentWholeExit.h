#pragma once
// The exit status of a program that a quit signal left with a result in the
// viewer not whole (docs/developing.md, "Sending to the viewer").

#include <string>

// `text` said on standard error as "<program>: <text>", and the result noted
// as left not whole (LwQuitOnSignals), so that the program ends with a
// status that is not 0.
void LwReportNotSentWhole(const std::string& program, const std::string& text);
// The program's exit status: the event loop's, or 1 when it is 0 and a
// result was left in the viewer not whole while the program's
// LwQuitOnSignals lives.
int LwNotSentWholeExitStatus(int loopStatus);
