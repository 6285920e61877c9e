#pragma once
// The mark of the windows that hold part of one result in the viewer: the
// facts of what each try left there, which LwSendTexts.h words. When each
// window is marked, and who starts a try and marks it whole, is in
// docs/developing.md ("Sending to the viewer"): the ending of a send
// (LwSendResultWhole.h) alone starts a try and marks it whole, and the
// result window (LwResultWindow.h) alone names a window made for the
// result. GUI thread only.

#include "core/LwInfoMap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class LwPluginFuncZyvra;
class LwViewerWindow;
class QString;
class QWidget;
struct LwResultTry;
struct LwSendEnding;

// The windows of one result in the viewer and their mark: the number key
// `key` ("__XFH.Partial" in velmora, "__RFA.Partial" in halvane), 1 from the
// first keys a window gets of the result, before anything else of it, until
// the whole result is sent, then 0. A window of a series window is its
// current entry. What the viewer refused is not counted as taken: a window
// whose mark 1 was refused holds nothing of the result, and one whose mark 0
// was refused holds the mark 1.
class LwResultMark
{
public:
    explicit LwResultMark(std::string key) : key_(std::move(key)) {}

    const std::string& Key() const { return key_; }
    // The number keys `numbers` with the mark 1 into `window` (one
    // request), the window's first request of the result: from here on the
    // window counts as holding part of the result, unless the viewer refuses
    // the request (LwViewerRefusal, passed on), which leaves the mark as it
    // was before it.
    void MarkPart(LwPluginFuncZyvra& client, std::int32_t window, LwInfoValueMap numbers);

    // The windows marked in this try, and whether they are marked whole.
    std::vector<std::int32_t> Windows() const;
    bool Whole() const { return whole_; }
    // Whether the try was cut while marking the windows whole: the windows
    // before the one that got no answer (or was refused) are marked 0; that
    // one and those after it may still be marked 1 (are, after a refusal).
    bool MarkingCut() const { return !whole_ && wholeMarks_ > 0; }
    // Whether the cut was the viewer's refusal of a mark 0: the mark is 1
    // for certain in MaybeStillMarked.
    bool WholeRefused() const { return MarkingCut() && wholeRefused_; }
    // The windows that may still be marked 1 after MarkingCut.
    std::vector<std::int32_t> MaybeStillMarked() const;
    // Whether the windows of the last try were marked on a connection known
    // to be lost (the viewer was closed or restarted since): they are named
    // as the lost viewer's, never as present.
    bool Lost() const;
    // The windows that an earlier try marked 1 and no try marked since, in
    // the order they were marked: those of connections known to be lost
    // (`lost`: a viewer connected again, or started again by the user,
    // numbers its windows anew, and the window of that number there is
    // another one), or the others.
    std::vector<std::int32_t> EarlierWindows(bool lost) const;

    // A window that the viewer made for the result and that has got no mark
    // yet (in any try): its id (-1 when there is none), its name ("window",
    // "series window"), and whether the connection it was made on is known
    // to be lost since.
    struct EmptyWindow
    {
        std::int32_t Id = -1;
        std::string Name;
        bool Lost = false;
    };
    EmptyWindow Empty() const;
    // The windows that the viewer may have made for the result while its
    // replies were out of step with the requests (in any try, a progress
    // image's included): the answer to the request that made each was lost,
    // so its id is known to nobody, no mark ever goes into it, and it stays
    // empty. In the order asked; Id is -1, Lost tells whether the connection
    // it was asked on is known to be lost since.
    std::vector<EmptyWindow> InDoubt() const;

    // The viewer said that `window` is gone (closed by the user: a window
    // of its kind is no longer under its id, and another was made): it is
    // no longer named as holding part of the result, nor as made and left
    // empty. A window of a lost connection keeps its words.
    void Gone(std::int32_t window);

private:
    // The ending's own (LwSendResultWhole.h): it starts each try and marks
    // it whole.
    friend void LwSendResultWhole(LwPluginFuncZyvra& client, QWidget* parent, const QString& question,
                                  LwResultMark* mark, const LwResultTry& send, const LwSendEnding& ending);
    friend void LwSendProgress(LwPluginFuncZyvra& client, LwResultMark& mark,
                               const std::function<void()>& parts, const LwSendEnding& ending);
    friend void LwSendPartWhole(LwPluginFuncZyvra& client, LwResultMark& mark,
                                const std::function<void()>& parts, const std::function<void()>& afterWhole);
    // The result window's own (LwResultWindow.h): it names the window it
    // made.
    friend std::int32_t LwResultWindow(LwPluginFuncZyvra& client, LwResultMark& mark, LwViewerWindow& window,
                                       const std::function<std::int32_t()>& make, bool* fresh);

    struct Marked
    {
        std::int32_t Window;
        LwInfoValueMap Numbers;
        std::uint64_t Connection;  // the client's ConnectionCount when the mark went out
    };

    // A new try of the send: no window marked yet in it. A window that the
    // try before left marked 1 stays among the earlier tries' windows
    // (EarlierWindows) until a try marks it again.
    void StartTry();
    // Every window marked in this try marked whole (its number keys with the
    // mark 0); one request each.
    void MarkWhole(LwPluginFuncZyvra& client);
    // The try's replies known to be its own (LwPluginFuncZyvra::ConfirmInStep):
    // the mark of the window marked last read back, as the try left it (0
    // once marked whole, else 1); a send that marked no window asks all the
    // same. When that fails, the try is not whole: the window marked last
    // may still be marked 1.
    void Confirm(LwPluginFuncZyvra& client);
    // The marks 0 went out, but the replies taken as their answers are not
    // known to be theirs (the replies were out of step before Confirm): the
    // try is not whole, and the window marked last may still be marked 1.
    void WholeInDoubt();
    // A window that the viewer of `client` made now for the result (`name`:
    // "window", "series window"), left empty until its first mark
    // (MarkPart, in any try). It takes the place of one made before that
    // got no mark: a window is made again only when the one held is gone
    // from the viewer.
    void Made(const LwPluginFuncZyvra& client, std::int32_t window, const std::string& name);
    // A request of `client` for a new window of the result (`name` as for
    // Made) whose answer the replies out of step lost (InDoubt).
    void MadeInDoubt(const LwPluginFuncZyvra& client, const std::string& name);
    // Whether `m` was marked on a connection known to be lost.
    bool IsLost(const Marked& m) const;

    std::string key_;
    std::string emptyName_;  // the name of the window from Made
    std::int32_t emptyId_ = -1;  // the window from Made while it has no mark, else -1
    std::uint64_t emptyConnection_ = 0;  // the client's ConnectionCount when it was made
    // InDoubt: the name of each window and the connection it was asked on.
    std::vector<std::pair<std::string, std::uint64_t>> inDoubt_;
    std::vector<Marked> marked_;
    std::vector<Marked> earlier_;  // marked 1 by an earlier try, not marked since
    const LwPluginFuncZyvra* client_ = nullptr;  // the client of the last mark
    std::size_t wholeMarks_ = 0;  // marks of 0 that MarkWhole began to send
    bool wholeRefused_ = false;  // the last of them was refused
    bool whole_ = false;
};
