/*
 * Ends a send of one result to the viewer. Each try runs under the retry frame in a fixed order: a
 * fresh try of the mark, the parts, the marks 0 when the send is complete, the after-whole step,
 * then a check that the replies were the try's own. When the user gives up, or a quit comes, the
 * mark and the client supply the words for what was left behind. Those words are shown in a box or
 * written to standard error, and LwCancelled ends the caller's work. Progress sends and part-whole
 * sends drive the same mark in shorter orders, without the retry frame.
 */
#include "apps/resultsend/LwSendResultWhole.h"

#include "core/LwCancelled.h"
#include "core/LwError.h"
#include "fgraph/LwMessageBoxes.h"
#include "fgraph/LwQuitOnSignals.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "apps/resultsend/LwRetryFrame.h"
#include "apps/resultsend/LwSendTexts.h"

#include <algorithm>
#include <vector>

LwSendEnding LwUnsentEnding(const std::string& program, const std::string& notSent,
                            const std::string& cancelled, std::function<std::string()> left,
                            std::function<std::string()> empty, bool always)
{
    const std::string sentence = notSent + ".";
    return {program, cancelled,
            [notSent, sentence, left = std::move(left), empty = std::move(empty), always] {
                const std::string text = LwUnsentText(notSent, left(), empty());
                // When `always` is set and nothing is left to name, the bare sentence is used
                // instead: notSent "X not sent whole" gives "X not sent whole.".
                return text.empty() && always ? sentence : text;
            },
            sentence};
}

LwSendEnding LwMarkedEnding(const std::string& program, const std::string& what, const std::string& cancelled,
                            const LwResultMark& mark)
{
    // Both lambdas hold `mark` by reference, so the ending must not be called once the mark is
    // destroyed.
    return LwUnsentEnding(
        program, LwNotSentWholeText(what), cancelled, [&mark] { return LwMarkLeftText(mark); },
        [&mark] { return LwMarkEmptyText(mark); }, false);
}

std::string LwGivenUpText(LwPluginFuncZyvra& client, const LwSendEnding& ending, const LwResultMark* mark)
{
    // An ending without an Unsent function starts from an empty text.
    std::string text = ending.Unsent ? ending.Unsent() : std::string();
    std::string late = LwLateWindowText(client);
    // An image window of this send whose answer the replies out of step
    // lost, made through the result window, is the mark's to name (with
    // those of the result's earlier sends), and is named once.
    if (mark != nullptr && client.IsImageWindowInDoubt() && late == LwWindowInDoubtText("window", 1, false)) {
        // The client's line is dropped only when the mark itself names a window in doubt;
        // otherwise the client's sentence stays.
        const std::vector<LwResultMark::EmptyWindow> inDoubt = mark->InDoubt();
        if (std::any_of(inDoubt.begin(), inDoubt.end(),
                        [](const LwResultMark::EmptyWindow& w) { return w.Name == "window"; }))
            late.clear();
    }
    if (!late.empty())
        text += (text.empty() ? "" : "\n") + late;
    return text;
}

void LwSendResultWhole(LwPluginFuncZyvra& client, QWidget* parent, const QString& question,
                       LwResultMark* mark, const LwResultTry& send, const LwSendEnding& ending)
{
    // This stays false when a quit came before the first try; then nothing is shown, and only
    // LwCancelled is thrown.
    bool tried = false;
    const bool sent = RunSendingWhole(parent, question, [&] {
        tried = true;
        const LwViewerResult result(client);
        // The try is started first, so windows that the try before left marked 1 move to the
        // earlier tries' windows.
        if (mark != nullptr)
            mark->StartTry();
        send.Parts();
        // An incomplete send leaves its windows marked 1.
        if (mark != nullptr && send.Complete)
            mark->MarkWhole(client);
        try {
            if (send.AfterWhole)
                send.AfterWhole();
        } catch (const LwError&) {
            // Replies out of step before the try was confirmed: the answers
            // taken as the marks 0's may have been other requests'.
            if (mark != nullptr && client.WasOutOfStepInSend())
                mark->WholeInDoubt();
            // The error is rethrown so that the retry frame shows it and offers the try again.
            throw;
        }
        // Only a later exchange shows that the replies that closed the send
        // were its own.
        if (mark != nullptr)
            mark->Confirm(client);
        else
            client.ConfirmInStep();
    });
    if (sent)
        return;
    if (tried) {
        const std::string text = LwGivenUpText(client, ending, mark);
        // After a quit, the text goes to standard error and the exit status becomes nonzero. When
        // the text is empty, NotSent is written instead.
        if (LwQuitOnSignals::IsQuitRequested())
            LwReportNotSentWhole(ending.Program, text.empty() ? ending.NotSent : text);
        else if (!text.empty())
            ShowInformationBox("Information", text, parent);
    }
    // Every give-up ends here, whether or not any words were shown.
    throw LwCancelled(ending.Cancelled);
}

void LwSendMarkedWindow(LwPluginFuncZyvra& client, LwResultMark& mark, std::int32_t window,
                        const LwInfoValueMap& numbers, const LwFloatMatrix& image,
                        const LwInfoStringMap& texts, const std::string& caption)
{
    // The mark goes out before the image, texts and caption. If it is refused, the exception
    // passes on and none of them are sent.
    mark.MarkPart(client, window, numbers);
    // An empty image is not sent.
    if (image.ElementCount() > 0)
        client.ImageSet(window, image);
    if (!texts.empty())
        client.ImageKeyStringSet(window, texts);
    if (!caption.empty())
        client.SetCaption(window, caption);
}

void LwSendProgress(LwPluginFuncZyvra& client, LwResultMark& mark, const std::function<void()>& parts,
                    const LwSendEnding& ending)
{
    try {
        const LwViewerResult result(client);
        mark.StartTry();
        parts();
    } catch (const LwError&) {
        // Without a quit, the error just passes on to the caller, which has its own words to show.
        if (LwQuitOnSignals::IsQuitRequested()) {
            const std::string left = LwGivenUpText(client, ending, &mark);
            if (!left.empty())
                LwReportNotSentWhole(ending.Program, left);
        }
        throw;
    }
}

void LwSendPartWhole(LwPluginFuncZyvra& client, LwResultMark& mark, const std::function<void()>& parts,
                     const std::function<void()>& afterWhole)
{
    // No retry frame and no Confirm here: any exception from the parts or the marks passes
    // straight to the caller.
    mark.StartTry();
    parts();
    mark.MarkWhole(client);
    if (afterWhole)
        afterWhole();
}
