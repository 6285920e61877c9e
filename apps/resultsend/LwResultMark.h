#pragma once
// The mark of the windows that hold part of one result in the viewer, and
// the words of what a try left there. When each window is marked, and who
// starts a try and marks it whole, is in docs/developing.md ("Sending to
// the viewer"): the ending of a send (LwSendResultWhole.h) alone calls
// StartTry and MarkWhole. GUI thread only.

#include "core/LwInfoMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class LwPluginFuncZyvra;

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
    // A new try of the send (the ending's own): no window marked yet in it.
    // A window that the try before left marked 1 stays among the earlier
    // tries' windows (WithEarlierTries) until a try marks it again.
    void StartTry();
    // The number keys `numbers` with the mark 1 into `window` (one
    // request), the window's first request of the result: from here on the
    // window counts as holding part of the result, unless the viewer refuses
    // the request (LwViewerRefusal, passed on), which leaves the mark as it
    // was before it.
    void MarkPart(LwPluginFuncZyvra& client, std::int32_t window, LwInfoValueMap numbers);
    // Every window marked in this try marked whole (its number keys with the
    // mark 0), once; one request each. The ending's own.
    void MarkWhole(LwPluginFuncZyvra& client);

    // A window that the viewer of `client` made now for the result (`name`:
    // "window", "series window"), left empty until its first mark
    // (MarkPart, in any try). It takes the place of one made before that
    // got no mark: a window is made again only when the one held is gone
    // from the viewer.
    void Made(const LwPluginFuncZyvra& client, std::int32_t window, const std::string& name = "window");
    // "The image viewer made <name> <id> for this result and left it
    // empty." while a window from Made has got no mark; once the connection
    // it was made on is known to be lost, "The image viewer was lost; its
    // <name> <id> was made for this result and left empty."; empty
    // otherwise.
    std::string EmptyText() const;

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
    // The viewer said that `window` is gone (closed by the user: a window
    // of its kind is no longer under its id, and another was made): it is
    // no longer named as holding part of the result, nor as made and left
    // empty. A window of a lost connection keeps its words.
    void Gone(std::int32_t window);
    // What the last try left in the viewer when it did not end: "<windows>
    // of the image viewer hold(s) part of it, marked "<key>" 1" (a viewer
    // that fell silent as it took a mark sets it when it goes on); after
    // MarkingCut, "<windows> ... hold(s) all of it, but "<key>" may still be
    // 1 in <windows>" ("is still 1 in" after WholeRefused); when Lost, "the
    // image viewer was lost; its <windows> held part of it" ("all of it"
    // once the mark 0 began); empty when it marked no window.
    std::string LeftText() const;
    // The same for a series window's entry `index` (the windows of the try
    // are that series window): "series window <id> of the image viewer
    // holds part of it at index <index>, marked "<key>" 1"; after
    // MarkingCut, "... holds all of it at index <index>, but "<key>" may
    // still be 1 in that entry"; when Lost, "the image viewer was lost; its
    // series window <id> held part of it at index <index>"; empty when it
    // marked no window.
    std::string EntryLeftText(std::int32_t index) const;
    // What the tries of the result left in the viewer, for a send given up
    // on: `left` (LeftText or EntryLeftText of the last try), then "; " and
    // the windows that an earlier try marked 1 and no try marked since,
    // "<windows> of the image viewer hold(s) part of it, marked "<key>" 1"
    // (for a series window's entry `index` when it is not negative: "series
    // window <id> of the image viewer holds part of it at index <index>,
    // marked "<key>" 1"), then those of them marked on a connection known
    // to be lost, "the image viewer was lost; its <windows> held part of
    // it": a viewer connected again, or started again by the user, numbers
    // its windows anew, and the window of that number there is another one.
    std::string WithEarlierTries(const std::string& left, std::int32_t index = -1) const;
    // WithEarlierTries of LeftText: what a send of image windows given up on
    // names.
    std::string GivenUpText() const { return WithEarlierTries(LeftText()); }

private:
    struct Marked
    {
        std::int32_t Window;
        LwInfoValueMap Numbers;
        std::uint64_t Connection;  // the client's ConnectionCount when the mark went out
    };

    // What is left in `windows` (one window when `one`), at `at`, with
    // `stillIn` where the mark may still be 1 after MarkingCut.
    std::string LeftText(const std::string& windows, bool one, const std::string& at,
                         const std::string& stillIn) const;
    // Whether `m` was marked on a connection known to be lost.
    bool IsLost(const Marked& m) const;
    // "the image viewer was lost; its <windows> held part (`all`: all) of
    // it<at>".
    static std::string LostText(const std::string& windows, const std::string& at, bool all);

    std::string key_;
    std::string empty_;  // the window from Made while it has no mark ("window 2"), else empty
    std::int32_t emptyId_ = -1;
    std::uint64_t emptyConnection_ = 0;  // the client's ConnectionCount when it was made
    std::vector<Marked> marked_;
    std::vector<Marked> earlier_;  // marked 1 by an earlier try, not marked since
    const LwPluginFuncZyvra* client_ = nullptr;  // the client of the last mark
    std::size_t wholeMarks_ = 0;  // marks of 0 that MarkWhole began to send
    bool wholeRefused_ = false;  // the last of them was refused
    bool whole_ = false;
};
