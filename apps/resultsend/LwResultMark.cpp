#include "apps/resultsend/LwResultMark.h"

#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerRefusal.h"
#include "apps/resultsend/LwSendTexts.h"

#include <algorithm>

void LwResultMark::StartTry()
{
    // The windows the try before may have left marked 1 stay known: a try
    // cut before its first mark names them all the same.
    if (!whole_) {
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
    wholeRefused_ = false;
    whole_ = false;
}

void LwResultMark::MarkPart(LwPluginFuncZyvra& client, std::int32_t window, LwInfoValueMap numbers)
{
    // The window counts as marked once its mark has gone out: a viewer that
    // falls silent as it takes the request sets it when it goes on.
    numbers[key_] = {1.0};
    // A refused mark leaves the window as it was: what was known of it
    // before holds.
    const std::vector<Marked> marked = marked_, earlier = earlier_;
    const std::string empty = empty_;
    const std::int32_t emptyId = emptyId_;
    const bool whole = whole_;
    const LwPluginFuncZyvra* client0 = client_;
    client_ = &client;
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
    try {
        client.ImageKeyDoubleSet(window, numbers);
    } catch (const LwViewerRefusal&) {
        marked_ = marked;
        earlier_ = earlier;
        empty_ = empty;
        emptyId_ = emptyId;
        whole_ = whole;
        client_ = client0;
        throw;
    }
}

void LwResultMark::Made(const LwPluginFuncZyvra& client, std::int32_t window, const std::string& name)
{
    empty_ = name + " " + std::to_string(window);
    emptyId_ = window;
    emptyConnection_ = client.ConnectionCount();
    client_ = &client;
}

std::string LwResultMark::EmptyText() const
{
    if (empty_.empty())
        return empty_;
    if (client_ != nullptr && !client_->IsConnectionUp(emptyConnection_))
        return LwLostEmptyWindowText(empty_);
    return LwEmptyWindowText(empty_, false);
}

void LwResultMark::MarkWhole(LwPluginFuncZyvra& client)
{
    if (whole_)
        return;
    wholeMarks_ = 0;
    wholeRefused_ = false;
    for (const Marked& m : marked_) {
        ++wholeMarks_;
        LwInfoValueMap numbers = m.Numbers;
        numbers[key_] = {0.0};
        try {
            client.ImageKeyDoubleSet(m.Window, numbers);
        } catch (const LwViewerRefusal&) {
            wholeRefused_ = true;
            throw;
        }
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
    if (wholeMarks_ == 0)
        return ids;
    return std::vector<std::int32_t>(ids.begin() + static_cast<std::ptrdiff_t>(wholeMarks_ - 1), ids.end());
}

std::string LwResultMark::LeftText() const
{
    const std::vector<std::int32_t> ids = Windows();
    if (ids.empty())
        return std::string();
    if (IsLost(marked_.front()))
        return LostText(LwWindowsText(ids), std::string(), whole_ || MarkingCut());
    return LeftText(LwWindowsText(ids), ids.size() == 1, std::string(), LwWindowsText(MaybeStillMarked()));
}

std::string LwResultMark::EntryLeftText(std::int32_t index) const
{
    const std::vector<std::int32_t> ids = Windows();
    if (ids.empty())
        return std::string();
    const std::string window = "series window " + std::to_string(ids.front());
    const std::string at = " at index " + std::to_string(index);
    if (IsLost(marked_.front()))
        return LostText(window, at, whole_ || MarkingCut());
    return LeftText(window, true, at, "that entry");
}

bool LwResultMark::Lost() const
{
    return !marked_.empty() && IsLost(marked_.front());
}

void LwResultMark::Gone(std::int32_t window)
{
    // Only a window of the current connection: the viewer's answer is about
    // its own windows, and one of a lost viewer keeps its words.
    const auto gone = [this, window](const Marked& m) {
        return m.Window == window && client_ != nullptr && m.Connection == client_->ConnectionCount();
    };
    earlier_.erase(std::remove_if(earlier_.begin(), earlier_.end(), gone), earlier_.end());
    if (wholeMarks_ == 0)
        marked_.erase(std::remove_if(marked_.begin(), marked_.end(), gone), marked_.end());
    if (window == emptyId_) {
        empty_.clear();
        emptyId_ = -1;
    }
}

std::string LwResultMark::WithEarlierTries(const std::string& left, std::int32_t index) const
{
    std::vector<std::int32_t> present, lost;
    for (const Marked& m : earlier_)
        (IsLost(m) ? lost : present).push_back(m.Window);
    const std::string at = index >= 0 ? " at index " + std::to_string(index) : std::string();
    const auto windows = [index](const std::vector<std::int32_t>& ids) {
        return index >= 0 ? "series window " + std::to_string(ids.front()) : LwWindowsText(ids);
    };
    std::string text = left;
    const auto add = [&text](const std::string& more) { text = text.empty() ? more : text + "; " + more; };
    if (!present.empty()) {
        const bool one = present.size() == 1 || index >= 0;
        add(windows(present) + " of the image viewer " + (one ? "holds" : "hold") + " part of it" + at +
            ", marked \"" + key_ + "\" 1");
    }
    if (!lost.empty())
        add(LostText(windows(lost), at, false));
    return text;
}

bool LwResultMark::IsLost(const Marked& m) const
{
    return client_ != nullptr && !client_->IsConnectionUp(m.Connection);
}

std::string LwResultMark::LostText(const std::string& windows, const std::string& at, bool all)
{
    return "the image viewer was lost; its " + windows + " held " + (all ? "all" : "part") + " of it" + at;
}

std::string LwResultMark::LeftText(const std::string& windows, bool one, const std::string& at,
                                   const std::string& stillIn) const
{
    const std::string hold = one ? "holds" : "hold";
    if (MarkingCut())
        return windows + " of the image viewer " + hold + " all of it" + at + ", but \"" + key_ + "\" " +
               (wholeRefused_ ? "is still 1 in " : "may still be 1 in ") + stillIn;
    return windows + " of the image viewer " + hold + " part of it" + at + ", marked \"" + key_ + "\" " +
           (whole_ ? "0" : "1");
}
