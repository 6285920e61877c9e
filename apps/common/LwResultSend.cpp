/*
 * Sends a result to the image viewer as a whole, or reports what of it was left behind.
 * RunOfferingRetry repeats an action until it succeeds, is cancelled, or is discarded in an error
 * box. RunSendingWhole runs those tries under a LwQuitOnSignals deferral. LwSendResultWhole wraps
 * each try in an LwViewerResult and turns a send that was not made into LwCancelled, after telling
 * what was given up. LwResultMark keeps, across tries, the windows whose key it set to 1 and how
 * far resetting them to 0 got, and builds the texts that name them.
 */
#include "apps/common/LwResultSend.h"

#include "core/LwCancelled.h"
#include "core/LwError.h"
#include "fgraph/LwMessageBoxes.h"
#include "fgraph/LwQStringConversion.h"
#include "fgraph/LwQuitOnSignals.h"
#include "plugin/LwPluginFuncZyvra.h"

#include <QMessageBox>

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>

bool RunOfferingRetry(QWidget* parent, const QString& question, const std::function<void()>& action)
{
    while (true) {
        QString text;
        try {
            action();
            // LwCancelled passes out untouched. Any other exception becomes the box's text, and an
            // LwError supplies its own message.
            return true;
        } catch (const LwCancelled&) {
            throw;
        } catch (const LwError& e) {
            text = StdStringToQString(e.Message());
        } catch (const std::exception& e) {
            text = UndefinedErrorText(QString::fromLocal8Bit(e.what()), LwUndefinedErrorStyle::KeepEmpty);
        } catch (...) {
            text = UndefinedErrorText(QString(), LwUndefinedErrorStyle::KeepEmpty);
        }
        if (LwQuitOnSignals::IsQuitRequested())
            return false;
        const std::unique_ptr<QMessageBox> box = MakeErrorBox(text + "\n\n" + question, parent);
        box->setStandardButtons(QMessageBox::Retry | QMessageBox::Discard);
        box->setDefaultButton(QMessageBox::Retry);
        // Retry, the default button, runs the action again. Discard or closing the box gives up
        // with false, as does a requested quit, which shows no box.
        if (box->exec() != QMessageBox::Retry)
            return false;
    }
}

bool RunSendingWhole(QWidget* parent, const QString& question, const std::function<void()>& send)
{
    if (LwQuitOnSignals::IsQuitRequested())
        return false;
    // The deferral is held across every try and every error box.
    const LwQuitOnSignals::Deferral whole;
    return RunOfferingRetry(parent, question, send);
}

void LwReportNotSentWhole(const std::string& program, const std::string& text)
{
    LwQuitOnSignals::NoteResultLeftNotWhole();
    std::cerr << program << ": " << text << std::endl;
}

int LwNotSentWholeExitStatus(int loopStatus)
{
    // Only a clean status changes: 0 becomes 1 once a result was left not whole.
    return loopStatus == 0 && LwQuitOnSignals::IsResultLeftNotWhole() ? 1 : loopStatus;
}

std::string LwWindowsText(const std::vector<std::int32_t>& ids)
{
    // The ids are joined with commas and a final "and": {3, 5, 7} gives "windows 3, 5 and 7", and
    // {4} gives "window 4".
    std::string text = ids.size() == 1 ? "window " : "windows ";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += i + 1 == ids.size() ? " and " : ", ";
        text += std::to_string(ids[i]);
    }
    return text;
}

void LwResultMark::StartTry()
{
    // The windows the try before may have left marked 1 stay known: a try
    // cut before its first mark names them all the same.
    if (!whole_) {
        // MarkWhole counts a window before setting it to 0. So if it was cut after k counts, the
        // windows from index k-1 on may still read 1. With three marked and k = 2, the second and
        // third windows move to earlier_, each replacing any older entry for its window.
        const std::size_t from = wholeMarks_ == 0 ? 0 : wholeMarks_ - 1;
        for (std::size_t i = from; i < marked_.size(); ++i) {
            const std::int32_t window = marked_[i].Window;
            earlier_.erase(std::remove_if(earlier_.begin(), earlier_.end(),
                                          [window](const Marked& m) { return m.Window == window; }),
                           earlier_.end());
            earlier_.push_back(marked_[i]);
        }
    }
    marked_.clear();
    wholeMarks_ = 0;
    whole_ = false;
}

void LwResultMark::MarkPart(LwPluginFuncZyvra& client, std::int32_t window, LwInfoValueMap numbers)
{
    // The window counts as marked once its mark has gone out: a viewer that
    // falls silent as it takes the request sets it when it goes on.
    numbers[key_] = {1.0};
    client_ = &client;
    // This try now holds the window. Its entry keeps the connection count, so WithEarlierTries can
    // tell whether a mark was made over the connection still in use.
    earlier_.erase(std::remove_if(earlier_.begin(), earlier_.end(),
                                  [window](const Marked& m) { return m.Window == window; }),
                   earlier_.end());
    bool known = false;
    for (Marked& m : marked_)
        if (m.Window == window) {
            m.Numbers = numbers;
            m.Connection = client.ConnectionCount();
            known = true;
        }
    if (!known)
        marked_.push_back({window, numbers, client.ConnectionCount()});
    if (window == emptyId_) {
        empty_.clear();
        emptyId_ = -1;
    }
    whole_ = false;
    client.ImageKeyDoubleSet(window, numbers);
}

void LwResultMark::Made(std::int32_t window, const std::string& name)
{
    empty_ = name + " " + std::to_string(window);
    emptyId_ = window;
}

std::string LwResultMark::EmptyText() const
{
    return empty_.empty() ? empty_ : LwEmptyWindowText(empty_, false);
}

void LwResultMark::MarkWhole(LwPluginFuncZyvra& client)
{
    if (whole_)
        return;
    wholeMarks_ = 0;
    for (const Marked& m : marked_) {
        // wholeMarks_ rises before each send, so after a throw it shows how far the reset got.
        // whole_ is set only after every window got its 0.
        ++wholeMarks_;
        LwInfoValueMap numbers = m.Numbers;
        numbers[key_] = {0.0};
        client.ImageKeyDoubleSet(m.Window, numbers);
    }
    whole_ = true;
}

std::vector<std::int32_t> LwResultMark::Windows() const
{
    std::vector<std::int32_t> ids;
    for (const Marked& m : marked_)
        ids.push_back(m.Window);
    return ids;
}

std::vector<std::int32_t> LwResultMark::MaybeStillMarked() const
{
    const std::vector<std::int32_t> ids = Windows();
    // With windows {3, 5, 7} and wholeMarks_ at 2, the result is {5, 7}. With 0 no reset began, so
    // every window may still be 1.
    if (wholeMarks_ == 0)
        return ids;
    return std::vector<std::int32_t>(ids.begin() + static_cast<std::ptrdiff_t>(wholeMarks_ - 1), ids.end());
}

std::string LwResultMark::LeftText() const
{
    const std::vector<std::int32_t> ids = Windows();
    if (ids.empty())
        return std::string();
    return LeftText(LwWindowsText(ids), ids.size() == 1, std::string(), LwWindowsText(MaybeStillMarked()));
}

std::string LwResultMark::EntryLeftText(std::int32_t index) const
{
    const std::vector<std::int32_t> ids = Windows();
    if (ids.empty())
        return std::string();
    return LeftText("series window " + std::to_string(ids.front()), true,
                    " at index " + std::to_string(index), "that entry");
}

std::string LwResultMark::WithEarlierTries(const std::string& left, std::int32_t index) const
{
    std::vector<std::int32_t> ids;
    for (const Marked& m : earlier_)
        if (client_ != nullptr && m.Connection == client_->ConnectionCount())
            ids.push_back(m.Window);
    if (ids.empty())
        return left;
    const bool one = ids.size() == 1 || index >= 0;
    const std::string windows =
        index >= 0 ? "series window " + std::to_string(ids.front()) : LwWindowsText(ids);
    const std::string at = index >= 0 ? " at index " + std::to_string(index) : std::string();
    const std::string earlier = windows + " of the image viewer " + (one ? "holds" : "hold") + " part of it" +
                                at + ", marked \"" + key_ + "\" 1";
    return left.empty() ? earlier : left + "; " + earlier;
}

std::string LwResultMark::LeftText(const std::string& windows, bool one, const std::string& at,
                                   const std::string& stillIn) const
{
    const std::string hold = one ? "holds" : "hold";
    // When MarkingCut holds, the windows have the whole result but the key may still be 1 in
    // stillIn. Otherwise the key reads 0 after a whole marking and 1 before it.
    if (MarkingCut())
        return windows + " of the image viewer " + hold + " all of it" + at + ", but \"" + key_ +
               "\" may still be 1 in " + stillIn;
    return windows + " of the image viewer " + hold + " part of it" + at + ", marked \"" + key_ + "\" " +
           (whole_ ? "0" : "1");
}

std::string LwEmptyWindowText(const std::string& window, bool late)
{
    return "The image viewer made " + window + (late ? " late" : "") + " for this result and left it empty.";
}

std::string LwLateWindowText(LwPluginFuncZyvra& client)
{
    const std::int32_t late = client.LateImageWindow();
    // A window made late is named first, then an unanswered window request. Otherwise the text is
    // empty.
    if (late >= 0)
        return LwEmptyWindowText("window " + std::to_string(late), true);
    if (client.IsImageWindowUnanswered())
        return "The image viewer did not answer the request for a new image window of this result: a window "
               "it makes for it later is left empty.";
    return std::string();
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
                       const std::function<void()>& send, const LwSendEnding& ending)
{
    bool tried = false;
    const bool sent = RunSendingWhole(parent, question, [&] {
        // tried records that at least one try started. Each try holds its own LwViewerResult
        // around send.
        tried = true;
        const LwViewerResult result(client);
        send();
    });
    if (sent)
        return;
    if (tried) {
        const std::string text = LwGivenUpText(client, ending);
        // Under a requested quit the loss is noted and printed on standard error, falling back to
        // NotSent when the text is empty. Otherwise only a non-empty text is shown in a box.
        // Either way the send ends with LwCancelled.
        if (LwQuitOnSignals::IsQuitRequested())
            LwReportNotSentWhole(ending.Program, text.empty() ? ending.NotSent : text);
        else if (!text.empty())
            ShowInformationBox("Information", text, parent);
    }
    throw LwCancelled(ending.Cancelled);
}
