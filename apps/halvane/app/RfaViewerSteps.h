#pragma once
// The output of a halvane operation and its send to the viewer. A step that
// makes new windows reads its source (RfaSourceImage, or FocusedImageWindow
// and the image as the viewer holds it: RfaFocusedWindow.h), reads the
// source's keys and opens its log (RfaStepOutput), adds its records, closes
// the log (CloseLog), computes every result, and then sends them with the
// keys (Send into the windows an LwViewerWindow holds) inside RfaSendWhole.
// Where a step computes between these, and which requests it adds, stays its
// own: the order of its requests to the viewer is part of its contract.

#include "core/LwError.h"
#include "core/LwInfoMap.h"
#include "core/LwMatrix.h"
#include "fgraph/LwMessageBoxes.h"
#include "fgraph/LwQuitOnSignals.h"
#include "fgraph/LwWindowUtilities.h"
#include "plugin/LwCmdPackUnpack.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerWindow.h"
#include "apps/halvane/app/RfaImageKeys.h"
#include "apps/halvane/app/RfaSourceImage.h"
#include "apps/halvane/engine/LwProcessLog.h"
#include "apps/halvane/engine/RfaParameters.h"

#include <QApplication>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The number key that marks a window holding part of a result: 1 from the
// first keys a step writes to it until every window of the result is sent,
// then 0. A send cut short (a quit signal while the viewer is silent, a
// Discard) leaves 1, so that what is left in the viewer is never taken for
// a result.
inline const char* const kRfaPartialKey = "__RFA.Partial";

// The windows of a result, as "window 2" or "windows 2 and 3" (ids in the
// order given).
inline std::string WindowsText(const std::vector<std::int32_t>& ids)
{
    std::string text = ids.size() == 1 ? "window " : "windows ";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += i + 1 == ids.size() ? " and " : ", ";
        text += std::to_string(ids[i]);
    }
    return text;
}

// What a step sends with each image it makes: the source window's keys and
// the step's log, opened with the program version and the source's
// "InfinitePixels" record. The step adds its records to Log(); CloseLog then
// appends the log to the keys' "log" list, and every window sent after it
// gets the image with those keys, marked as part of a result (kRfaPartialKey
// 1) until MarkWhole.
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
    void StartTry()
    {
        sent_.clear();
        marked_ = 0;
        wholeMarks_ = 0;
        whole_ = false;
    }
    // `image` into `window`, then the keys, marked as part of a result.
    // Three requests.
    void Send(std::int32_t window, const LwFloatMatrix& image)
    {
        if (std::find(sent_.begin(), sent_.end(), window) == sent_.end())
            sent_.push_back(window);
        client_.ImageSet(window, image);
        ++marked_;
        WriteNumberKeys(window, 1);
        client_.ImageKeyStringSet(window, keys_.text);
    }
    // Every window sent to in this try marked whole (kRfaPartialKey 0), once;
    // one request each.
    void MarkWhole()
    {
        if (whole_)
            return;
        for (const std::int32_t window : sent_) {
            ++wholeMarks_;
            WriteNumberKeys(window, 0);
        }
        whole_ = true;
    }
    // The windows sent to in this try, and whether they are marked whole.
    const std::vector<std::int32_t>& Windows() const { return sent_; }
    bool Whole() const { return whole_; }
    // Whether the try sent every image and key and was cut while marking
    // the windows whole: the windows before the one that got no answer are
    // marked 0; that one (the viewer may yet take it) and those after it
    // may still be marked 1.
    bool MarkingCut() const { return !whole_ && wholeMarks_ > 0; }
    // The windows that may still be marked 1 after MarkingCut.
    std::vector<std::int32_t> MaybeStillMarked() const
    {
        return std::vector<std::int32_t>(sent_.begin() + static_cast<std::ptrdiff_t>(wholeMarks_ - 1),
                                         sent_.end());
    }
    // What the last try left in the viewer when it did not end: "<windows>
    // of the image viewer hold(s) part of it", and ", marked "__RFA.Partial"
    // 1" once the keys of every one of them went out (a viewer that fell
    // silent as it took them sets them when it goes on); after MarkingCut,
    // "<windows> ... hold(s) all of it, but "__RFA.Partial" may still be 1
    // in <windows>"; empty when it sent to no window.
    std::string LeftText() const
    {
        if (sent_.empty())
            return std::string();
        if (MarkingCut())
            return WindowsText(sent_) + " of the image viewer " + (sent_.size() == 1 ? "holds" : "hold") +
                   " all of it, but \"" + kRfaPartialKey + "\" may still be 1 in " +
                   WindowsText(MaybeStillMarked());
        std::string text = WindowsText(sent_) + " of the image viewer " +
                           (sent_.size() == 1 ? "holds" : "hold") + " part of it";
        if (marked_ >= sent_.size())
            text += std::string(", marked \"") + kRfaPartialKey + "\" " + (whole_ ? "0" : "1");
        return text;
    }

private:
    void WriteNumberKeys(std::int32_t window, int partial) const
    {
        LwInfoValueMap number = keys_.number;
        number[kRfaPartialKey] = {static_cast<double>(partial)};
        client_.ImageKeyDoubleSet(window, number);
    }

    LwPluginFuncZyvra& client_;
    RfaImageKeys keys_;
    LwProcessLog log_;
    std::vector<std::int32_t> sent_;
    std::size_t marked_ = 0;  // Send calls that sent their mark
    std::size_t wholeMarks_ = 0;  // marks of 0 that MarkWhole began to send
    bool whole_ = false;
};

// Results that a quit signal left in the viewer not whole: each is said on
// standard error as it happens ("halvane: " and `text`), and the program then
// ends with a status that is not 0 (HalvaneExitStatus).
inline bool& RfaResultsLeftNotWhole()
{
    return LwResultsLeftNotWhole();
}
inline void ReportNotSentWhole(const std::string& text)
{
    LwReportNotSentWhole("halvane", text);
}

// The sends of an operation's results (`send`), which run only once every
// result is computed: as a whole or not at all (RunSendingWhole), each try
// one result's send of `client` (LwViewerResult), so that a viewer restarted
// during a try gets none of the rest of it. A failed
// send keeps the results and offers Retry or Discard with `question`. With
// `output`, each try starts with RfaStepOutput::StartTry and its windows are
// marked whole (MarkWhole) once `send` has finished.
//
// Results not sent end the operation with RfaCancelled: quietly when nothing
// was tried (a quit signal before the sends). `unsent()` says what of the
// result is not whole and what the last try left in the viewer, or nothing.
// When a try was cut short by a quit signal (the viewer silent past the
// grace time, or the Retry box ended by the signal), that text goes to
// ReportNotSentWhole; when the user chose Discard, an information box shows
// it (none when it is empty).
inline void RfaSendWhole(LwPluginFuncZyvra& client, const std::function<void()>& send,
                         const QString& question, RfaStepOutput* output,
                         const std::function<std::string()>& unsent)
{
    bool tried = false;
    const bool sent = RunSendingWhole(QApplication::activeWindow(), question, [&] {
        tried = true;
        const LwViewerResult result(client);
        if (output != nullptr)
            output->StartTry();
        send();
        if (output != nullptr)
            output->MarkWhole();
    });
    if (sent)
        return;
    if (tried) {
        const std::string text = unsent();
        if (LwQuitOnSignals::IsQuitRequested()) {
            ReportNotSentWhole(text.empty() ? "The result was not sent whole to the image viewer" : text);
        } else if (!text.empty()) {
            ShowInformationBox("Information", text, QApplication::activeWindow());
        }
    }
    throw RfaCancelled("The result was not sent to the image viewer");
}

// RfaSendWhole of an operation whose windows `output` sends: what is left
// is said as "The result was not sent whole to the image viewer: <LeftText>."
// (nothing when the try sent to no window).
inline void
RfaSendWhole(RfaStepOutput& output, const std::function<void()>& send,
             const QString& question = "The computed image is kept. Send it to the image viewer again?")
{
    RfaSendWhole(output.Client(), send, question, &output, [&output] {
        const std::string left = output.LeftText();
        return left.empty() ? left : "The result was not sent whole to the image viewer: " + left + ".";
    });
}

// RfaSendWhole of a step without keyed windows (Adjust Screen's circle).
inline void RfaSendWhole(LwPluginFuncZyvra& client, const std::function<void()>& send,
                         const QString& question)
{
    RfaSendWhole(client, send, question, nullptr, [] { return std::string(); });
}
