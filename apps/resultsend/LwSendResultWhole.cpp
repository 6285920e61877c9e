#include "apps/resultsend/LwSendResultWhole.h"

#include "core/LwCancelled.h"
#include "core/LwError.h"
#include "fgraph/LwMessageBoxes.h"
#include "fgraph/LwQuitOnSignals.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "apps/resultsend/LwRetryFrame.h"
#include "apps/resultsend/LwSendTexts.h"

LwSendEnding LwUnsentEnding(const std::string& program, const std::string& notSent,
                            const std::string& cancelled, std::function<std::string()> left,
                            std::function<std::string()> empty, bool always)
{
    const std::string sentence = notSent + ".";
    return {program, cancelled,
            [notSent, sentence, left = std::move(left), empty = std::move(empty), always] {
                const std::string text = LwUnsentText(notSent, left(), empty());
                return text.empty() && always ? sentence : text;
            },
            sentence};
}

LwSendEnding LwMarkedEnding(const std::string& program, const std::string& what, const std::string& cancelled,
                            const LwResultMark& mark)
{
    return LwUnsentEnding(
        program, LwNotSentWholeText(what), cancelled, [&mark] { return LwMarkLeftText(mark); },
        [&mark] { return LwMarkEmptyText(mark); }, false);
}

std::string LwGivenUpText(LwPluginFuncZyvra& client, const LwSendEnding& ending)
{
    std::string text = ending.Unsent ? ending.Unsent() : std::string();
    const std::string late = LwLateWindowText(client);
    if (!late.empty())
        text += (text.empty() ? "" : "\n") + late;
    return text;
}

void LwSendResultWhole(LwPluginFuncZyvra& client, QWidget* parent, const QString& question,
                       LwResultMark* mark, const LwResultTry& send, const LwSendEnding& ending)
{
    bool tried = false;
    // The tries given up on whose new image window was lost among replies
    // out of step: the window each made is left empty whatever the next try
    // does, and the try after it asks for a window of its own.
    int emptyBefore = 0;
    const bool sent = RunSendingWhole(parent, question, [&] {
        if (tried && client.IsImageWindowInDoubt())
            ++emptyBefore;
        tried = true;
        const LwViewerResult result(client);
        if (mark != nullptr)
            mark->StartTry();
        send.Parts();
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
            throw;
        }
        // Only a later exchange shows that the replies that closed the send
        // were its own.
        if (mark != nullptr)
            mark->Confirm(client);
        else
            client.ConfirmInStep();
    });
    if (sent) {
        if (emptyBefore > 0)
            ShowInformationBox("Information", LwWindowsInDoubtText(emptyBefore), parent);
        return;
    }
    if (tried) {
        std::string text = LwGivenUpText(client, ending);
        if (emptyBefore > 0) {
            // With the last try's own window lost too, one sentence counts them all.
            const std::string last = LwWindowsInDoubtText(1);
            const std::size_t at = text.find(last);
            if (at != std::string::npos)
                text.replace(at, last.size(), LwWindowsInDoubtText(emptyBefore + 1));
            else
                text += (text.empty() ? "" : "\n") + LwWindowsInDoubtText(emptyBefore);
        }
        if (LwQuitOnSignals::IsQuitRequested())
            LwReportNotSentWhole(ending.Program, text.empty() ? ending.NotSent : text);
        else if (!text.empty())
            ShowInformationBox("Information", text, parent);
    }
    throw LwCancelled(ending.Cancelled);
}

void LwSendMarkedWindow(LwPluginFuncZyvra& client, LwResultMark& mark, std::int32_t window,
                        const LwInfoValueMap& numbers, const LwFloatMatrix& image,
                        const LwInfoStringMap& texts, const std::string& caption)
{
    mark.MarkPart(client, window, numbers);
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
        if (LwQuitOnSignals::IsQuitRequested()) {
            const std::string left = LwGivenUpText(client, ending);
            if (!left.empty())
                LwReportNotSentWhole(ending.Program, left);
        }
        throw;
    }
}

void LwSendPartWhole(LwPluginFuncZyvra& client, LwResultMark& mark, const std::function<void()>& parts,
                     const std::function<void()>& afterWhole)
{
    mark.StartTry();
    parts();
    mark.MarkWhole(client);
    if (afterWhole)
        afterWhole();
}
