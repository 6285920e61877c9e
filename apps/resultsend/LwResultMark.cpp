#include "apps/resultsend/LwResultMark.h"

#include "core/LwError.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerRefusal.h"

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
    if (window == emptyId_)
        emptyId_ = -1;
    whole_ = false;
    try {
        client.ImageKeyDoubleSet(window, numbers);
    } catch (const LwViewerRefusal&) {
        marked_ = marked;
        earlier_ = earlier;
        emptyId_ = emptyId;
        whole_ = whole;
        client_ = client0;
        throw;
    }
}

void LwResultMark::Made(const LwPluginFuncZyvra& client, std::int32_t window, const std::string& name)
{
    emptyName_ = name;
    emptyId_ = window;
    emptyConnection_ = client.ConnectionCount();
    client_ = &client;
}

void LwResultMark::MadeInDoubt(const LwPluginFuncZyvra& client, const std::string& name)
{
    inDoubt_.emplace_back(name, client.ConnectionCount());
    client_ = &client;
}

std::vector<LwResultMark::EmptyWindow> LwResultMark::InDoubt() const
{
    std::vector<EmptyWindow> windows;
    for (const auto& [name, connection] : inDoubt_)
        windows.push_back({-1, name, client_ != nullptr && !client_->IsConnectionUp(connection)});
    return windows;
}

LwResultMark::EmptyWindow LwResultMark::Empty() const
{
    if (emptyId_ < 0)
        return {};
    return {emptyId_, emptyName_, client_ != nullptr && !client_->IsConnectionUp(emptyConnection_)};
}

void LwResultMark::MarkWhole(LwPluginFuncZyvra& client)
{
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

void LwResultMark::Confirm(LwPluginFuncZyvra& client)
{
    if (marked_.empty()) {
        client.ConfirmInStep();
        return;
    }
    try {
        client.ConfirmInStep(marked_.back().Window, key_, whole_ ? 0.0 : 1.0);
    } catch (const LwError&) {
        // The last mark 0 was sent, and what became of it is not known.
        WholeInDoubt();
        throw;
    }
}

void LwResultMark::WholeInDoubt()
{
    if (whole_) {
        whole_ = false;
        wholeMarks_ = marked_.size();
    }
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
    if (window == emptyId_)
        emptyId_ = -1;
}

std::vector<std::int32_t> LwResultMark::EarlierWindows(bool lost) const
{
    std::vector<std::int32_t> ids;
    for (const Marked& m : earlier_)
        if (IsLost(m) == lost)
            ids.push_back(m.Window);
    return ids;
}

bool LwResultMark::IsLost(const Marked& m) const
{
    return client_ != nullptr && !client_->IsConnectionUp(m.Connection);
}
