#pragma once
// The faults of the stand-in viewer that the trials of both programs set:
// a reply sent twice, a refusal in a chosen reply form, success in other
// words, success without the result asked for, replies in pieces.
#include "StandinViewer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// How the copy of a reply sent twice goes out: just before the viewer's
// next reply, in one write with it (BeforeNext); in one write with the
// reply itself (WithReply); as a write of its own a few milliseconds after
// the reply, while every reply leaves later still after its request, so
// that the copy comes before the next request's answer and, most often,
// after that request went out (Apart); or as a write of its own once the
// next request has come in, that request's reply leaving later (AtNextRequest:
// the order Apart most often gives, held whatever the client's pace).
enum class CopyTiming { None, BeforeNext, WithReply, Apart, AtNextRequest };

inline standin::Faults TwiceAs(CopyTiming timing, const char* command, int skip, int apartMs = 3,
                               int replyMs = 25)
{
    standin::Faults f = Twice(command, skip);
    if (timing == CopyTiming::BeforeNext || timing == CopyTiming::None)
        return f;
    f.twiceBeforeNext = false;
    f.delayMs = replyMs;
    if (timing == CopyTiming::Apart)
        f.twiceDelayMs = apartMs;
    f.twiceAtNextRequest = timing == CopyTiming::AtNextRequest;
    return f;
}

// Every reply is sent twice, its copy going out as `timing` says:
// BeforeNext, WithReply and AtNextRequest as above, each reply leaving at
// once after its request (Apart is left to the faults of one command).
inline standin::Faults EveryReplyTwice(CopyTiming timing)
{
    standin::Faults f;
    f.twiceCommand = "*";
    f.twiceBeforeNext = timing == CopyTiming::BeforeNext;
    f.twiceAtNextRequest = timing == CopyTiming::AtNextRequest;
    return f;
}

// How EveryReplyTwice sends the copy, in words for a test's name.
inline const char* EveryTwiceTimingName(CopyTiming timing)
{
    return timing == CopyTiming::WithReply    ? "the copy with its reply"
           : timing == CopyTiming::BeforeNext ? "the copy before the next reply"
                                              : "the copy at the next request";
}

// Whether `texts` name window `id`: "window <id>", or one of the ids of
// "windows <id>, <id> and <id>".
inline bool NamesWindow(const std::string& texts, std::int32_t id)
{
    for (std::size_t at = texts.find("window"); at != std::string::npos; at = texts.find("window", at + 1)) {
        std::size_t i = at + 6;
        if (i < texts.size() && texts[i] == 's')
            ++i;
        for (const char* separator = " "; texts.compare(i, std::strlen(separator), separator) == 0;) {
            i += std::strlen(separator);
            const std::size_t digits = i;
            while (i < texts.size() && std::isdigit(static_cast<unsigned char>(texts[i])))
                ++i;
            if (i == digits)
                break;
            if (texts.substr(digits, i - digits) == std::to_string(id))
                return true;
            separator = texts.compare(i, 2, ", ") == 0 ? ", " : " and ";
        }
    }
    return false;
}

// The reply to the request just before the last `final` of the requests of
// a plain run (`plain`, in order) is sent twice, the copy as `timing` says;
// false when there is no such pair.
inline bool TwiceBeforeLast(const std::vector<std::string>& plain, const char* final, CopyTiming timing,
                            standin::Faults& faults)
{
    const auto last = std::find(plain.rbegin(), plain.rend(), final);
    if (last == plain.rend() || last + 1 == plain.rend())
        return false;
    const std::string before = *(last + 1);
    faults = TwiceAs(timing, before.c_str(), static_cast<int>(std::count(last + 2, plain.rend(), before)));
    return true;
}

// The same, and that last `final` is refused.
inline bool TwiceBeforeRefusedLast(const std::vector<std::string>& plain, const char* final,
                                   CopyTiming timing, standin::Faults& faults)
{
    if (!TwiceBeforeLast(plain, final, timing, faults))
        return false;
    faults.refuseCommand = final;
    faults.refuseSkip = static_cast<int>(std::count(plain.begin(), plain.end(), final)) - 1;
    return true;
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
