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
#include "plugin/LwCmdPackUnpack.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerWindow.h"
#include "apps/common/LwResultSend.h"
#include "apps/halvane/app/RfaImageKeys.h"
#include "apps/halvane/app/RfaSourceImage.h"
#include "apps/halvane/engine/LwProcessLog.h"
#include "apps/halvane/engine/RfaParameters.h"

#include <QApplication>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// halvane's mark of a window that holds part of a result (LwResultMark):
// 1 from the first keys a step writes to a window, before its image, until
// every window of the result is sent, then 0. A send cut short (a quit
// signal while the viewer is silent, a Discard, a refused image) leaves 1,
// so that what is left in the viewer is never taken for a result.
inline const char* const kRfaPartialKey = "__RFA.Partial";

// What a step sends with each image it makes: the source window's keys and
// the step's log, opened with the program version and the source's
// "InfinitePixels" record. The step adds its records to Log(); CloseLog then
// appends the log to the keys' "log" list, and every window sent after it
// gets those keys, marked as part of a result (kRfaPartialKey 1, before the
// image) until MarkWhole.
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
    // A new try of the sends (RfaSendWhole): no window sent to yet.
    void StartTry() { mark_.StartTry(); }
    // The keys marked as part of a result (kRfaPartialKey 1) into `window`,
    // then `image`, then the text keys. Three requests.
    void Send(std::int32_t window, const LwFloatMatrix& image)
    {
        mark_.MarkPart(client_, window, keys_.number);
        client_.ImageSet(window, image);
        client_.ImageKeyStringSet(window, keys_.text);
    }
    // Every window sent to in this try marked whole (kRfaPartialKey 0), once;
    // one request each.
    void MarkWhole() { mark_.MarkWhole(client_); }
    // The windows sent to in this try, whether they are marked whole, whether
    // the try was cut while marking them whole, and what it left in the
    // viewer (LwResultMark).
    std::vector<std::int32_t> Windows() const { return mark_.Windows(); }
    bool Whole() const { return mark_.Whole(); }
    bool MarkingCut() const { return mark_.MarkingCut(); }
    std::string LeftText() const { return mark_.LeftText(); }
    // LeftText and the windows an earlier try left marked 1
    // (LwResultMark::WithEarlierTries): what a send given up on names.
    std::string GivenUpText() const { return mark_.WithEarlierTries(mark_.LeftText()); }

private:
    LwPluginFuncZyvra& client_;
    RfaImageKeys keys_;
    LwProcessLog log_;
    LwResultMark mark_{kRfaPartialKey};
};

// The sends of an operation's results (`send`), which run only once every
// result is computed, through the one ending of a send (LwSendResultWhole):
// as a whole or not at all, each try one result's send of `client`, a failed
// send keeping the results and offering Retry or Discard with `question`.
// With `output`, each try starts with RfaStepOutput::StartTry and its
// windows are marked whole (MarkWhole) once `send` has finished.
//
// Results not sent end the operation with LwCancelled: quietly when nothing
// was tried (a quit signal before the sends). `unsent()` says what of the
// result is not whole and what the last try left in the viewer, or nothing;
// the ending adds a window the viewer made, or may make, late for it. After
// a quit signal that goes to standard error ("halvane: ..."), after Discard
// to an information box.
inline void RfaSendWhole(LwPluginFuncZyvra& client, const std::function<void()>& send,
                         const QString& question, RfaStepOutput* output,
                         const std::function<std::string()>& unsent)
{
    const auto eachTry = [&] {
        if (output != nullptr)
            output->StartTry();
        send();
        if (output != nullptr)
            output->MarkWhole();
    };
    const LwSendEnding ending{"halvane", "The result was not sent to the image viewer", unsent,
                              "The result was not sent whole to the image viewer"};
    LwSendResultWhole(client, QApplication::activeWindow(), question, eachTry, ending);
}

// RfaSendWhole of an operation whose windows `output` sends: what is left
// is said as "The result was not sent whole to the image viewer: <LeftText>."
// (nothing when the try sent to no window).
inline void
RfaSendWhole(RfaStepOutput& output, const std::function<void()>& send,
             const QString& question = "The computed image is kept. Send it to the image viewer again?")
{
    RfaSendWhole(output.Client(), send, question, &output, [&output] {
        const std::string left = output.GivenUpText();
        return left.empty() ? left : "The result was not sent whole to the image viewer: " + left + ".";
    });
}

// RfaSendWhole of a step without keyed windows (Adjust Screen's circle).
inline void RfaSendWhole(LwPluginFuncZyvra& client, const std::function<void()>& send,
                         const QString& question)
{
    RfaSendWhole(client, send, question, nullptr, [] { return std::string(); });
}
