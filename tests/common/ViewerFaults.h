#pragma once
// The faults of the stand-in viewer that the trials of both programs set:
// a reply sent twice, a refusal in a chosen reply form, success in other
// words, success without the result asked for, replies in pieces.
#include "StandinViewer.h"

// The reply to the first `command` after `skip` of them is sent twice, the
// copy written apart, just before the viewer's next reply.
inline standin::Faults Twice(const char* command, int skip = 0)
{
    standin::Faults f;
    f.twiceCommand = command;
    f.twiceSkip = skip;
    f.twiceCount = 1;
    f.twiceBeforeNext = true;
    return f;
}

// Every `command` is refused ("Cannot attach"), the refusal laid out in `form`.
inline standin::Faults RefusedIn(const char* command, standin::Faults::Form form)
{
    standin::Faults f;
    f.refuseCommand = command;
    f.refuseCount = -1;
    f.refuseCode = "Cannot attach";
    f.form = form;
    f.formOnRefusals = true;
    return f;
}

// The same, the first `skip` of them answered as usual.
inline standin::Faults RefusedAfter(const char* command, int skip, standin::Faults::Form form)
{
    standin::Faults f = RefusedIn(command, form);
    f.refuseSkip = skip;
    return f;
}

// The viewer says success to every `command` but sends nothing of what was
// asked.
inline standin::Faults NoResult(const char* command)
{
    standin::Faults f;
    f.refuseCommand = command;
    f.refuseCount = -1;
    f.refuseCode = "ok";
    return f;
}

// Success is said with the code `code`.
inline standin::Faults SaysSuccessAs(const char* code)
{
    standin::Faults f;
    f.sayOk = true;
    f.successCode = code;
    return f;
}

// Replies go out in pieces of `bytes` bytes.
inline standin::Faults SplitInto(int bytes)
{
    standin::Faults f;
    f.splitBytes = bytes;
    f.splitPauseMs = 1;
    return f;
}
