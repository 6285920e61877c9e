#pragma once
// What a cmd_drev run is doing, in words ("the pattern step"), for a failure
// that does not say where it happened: memory that ran out, a library that
// ended the run outside main (RunOutputs).

#include <string>

// Sets the step. Call from the main thread.
void SetRunStep(const std::string& step);

// The last text given to SetRunStep ("the start" before the first). It asks
// for no memory and may be read from a signal handler, so a failure that ran
// out of memory can still be named.
const char* RunStep();
