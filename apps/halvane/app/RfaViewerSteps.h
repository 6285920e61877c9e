#pragma once
// The output of a halvane operation and its send to the viewer. A step that
// makes new windows reads its source (RfaSourceImage, or FocusedImageWindow
// and the image as the viewer holds it: RfaFocusedWindow.h), reads the
// source's keys and opens its log (RfaStepOutput), adds its records, closes
// the log (CloseLog), computes every result, and then sends them with the
// keys (Send into the windows an LwViewerWindow holds) inside RfaSendWhole.
// Where a step computes between these, and which requests it adds, stays its
// own: the order of its requests to the viewer is part of its contract.

#include "core/LwInfoMap.h"
#include "core/LwMatrix.h"
#include "fgraph/LwMessageBoxes.h"
#include "plugin/LwCmdPackUnpack.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerWindow.h"
#include "apps/halvane/app/RfaImageKeys.h"
#include "apps/halvane/app/RfaSourceImage.h"
#include "apps/halvane/engine/LwProcessLog.h"
#include "apps/halvane/engine/RfaParameters.h"
#include "apps/resultsend/LwResultWindow.h"
#include "apps/resultsend/LwSendResultWhole.h"
#include "apps/resultsend/LwSendTexts.h"

#include <QApplication>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// halvane's mark of a window that holds part of a result (LwResultMark;
// docs/developing.md, "Sending to the viewer").
inline const char* const kRfaPartialKey = "__RFA.Partial";
// The text of the cancel that ends an operation whose result was not sent.
inline const char* const kRfaNotSent = "The result was not sent to the image viewer";

// What a step sends with each image it makes: the source window's keys and
// the step's log, opened with the program version and the source's
// "InfinitePixels" record. The step adds its records to Log(); CloseLog then
// appends the log to the keys' "log" list, and every window sent after it
// gets those keys, marked as part of a result (kRfaPartialKey, Mark()).
class RfaStepOutput
{
public:
    // Reads the keys of `source` (two requests) and opens the log.
    RfaStepOutput(LwPluginFuncZyvra& client, std::int32_t source, const std::string& version,
                  int infinitePixels)
        : client_(client)
    {
        keys_.Read(client_, source);
        log_.LogOpen(version);
        LogInfinitePixels(log_, infinitePixels);
    }

    LwProcessLog& Log() { return log_; }
    LwPluginFuncZyvra& Client() const { return client_; }
    // The log's text, appended to the keys.
    std::string CloseLog()
    {
        log_.LogWrite(keys_.text);
        return keys_.text["log"].back();
    }
    // The keys marked as part of a result (kRfaPartialKey 1) into `window`,
    // then `image`, then the text keys (LwSendMarkedWindow). Three requests.
    void Send(std::int32_t window, const LwFloatMatrix& image)
    {
        LwSendMarkedWindow(client_, mark_, window, keys_.number, image, keys_.text);
    }
    // The image window `window` holds for the result, or a new one, named
    // as made for the result and left empty until its first mark, in place
    // of one the user closed, which the mark then no longer names
    // (LwResultImageWindow). `fresh` tells whether it was made now.
    std::int32_t Window(LwViewerWindow& window, bool* fresh = nullptr)
    {
        return LwResultImageWindow(client_, mark_, window, fresh);
    }
    // The mark of the windows sent to: each try started and marked whole by
    // the ending (RfaSendWhole).
    LwResultMark& Mark() { return mark_; }
    const LwResultMark& Mark() const { return mark_; }

private:
    LwPluginFuncZyvra& client_;
    RfaImageKeys keys_;
    LwProcessLog log_;
    LwResultMark mark_{kRfaPartialKey};
};

// The sends of an operation's results (`send`), which run only once every
// result is computed, through the one ending of a send (LwSendResultWhole):
// each try one result's send of `client`, a failed send keeping the results
// and offering Retry or Discard with `question`. With `output`, its mark is
// the result's (each try started, and marked whole once `send` has
// finished, before `afterWhole`).
//
// Results not sent end the operation with LwCancelled: quietly when nothing
// was tried (a quit signal before the sends). `unsent()` says what of the
// result is not whole and what the tries left in the viewer, or nothing;
// the ending adds a window the viewer made, or may make, late for it.
inline void RfaSendWhole(LwPluginFuncZyvra& client, const std::function<void()>& send,
                         const QString& question, RfaStepOutput* output,
                         const std::function<std::string()>& unsent,
                         const std::function<void()>& afterWhole = nullptr)
{
    const LwSendEnding ending{"halvane", kRfaNotSent, unsent, LwNothingLeftText("The result")};
    LwSendResultWhole(client, QApplication::activeWindow(), question,
                      output != nullptr ? &output->Mark() : nullptr, {send, true, afterWhole}, ending);
    // Sent whole after a try whose new window the replies out of step lost:
    // that window is known to nobody, and left empty.
    if (output != nullptr) {
        const std::string left = LwMarkEmptyText(output->Mark());
        if (!left.empty())
            ShowInformationBox("Information", left, QApplication::activeWindow());
    }
}

// RfaSendWhole of an operation whose windows `output` sends, ended as
// every marked result is (LwMarkedEnding): what is left is said as "The
// result was not sent whole to the image viewer: <left>.", with a window
// made for it and left empty on a line of its own; nothing when the tries
// left no window marked and none empty.
inline void
RfaSendWhole(RfaStepOutput& output, const std::function<void()>& send,
             const QString& question = "The computed image is kept. Send it to the image viewer again?")
{
    const LwSendEnding ending = LwMarkedEnding("halvane", "The result", kRfaNotSent, output.Mark());
    RfaSendWhole(output.Client(), send, question, &output, ending.Unsent);
}

// RfaSendWhole of a step without keyed windows (Adjust Screen's circle).
inline void RfaSendWhole(LwPluginFuncZyvra& client, const std::function<void()>& send,
                         const QString& question)
{
    RfaSendWhole(client, send, question, nullptr, [] { return std::string(); });
}
