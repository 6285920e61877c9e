/*
 * Builds the English sentences that a given-up send to the image viewer shows about the viewer's
 * windows, from what LwResultMark and the client report. Helpers in the unnamed namespace hold the
 * shared wordings ("holds part", "was lost; its ... held", a try's leftovers). LwLeftText,
 * LwEntryLeftText, LwWithEarlierTries and LwEntryHeldText compose those wordings. LwMarkEmptyText
 * joins an empty window with the windows in doubt, grouped by kind, and LwUnsentText puts the
 * whole report together. The late-window texts read the client's state in a fixed order of checks,
 * and the first case that holds gives the words.
 */
#include "apps/resultsend/LwSendTexts.h"

#include "plugin/LwPluginFuncZyvra.h"
#include "apps/resultsend/LwResultMark.h"

#include <algorithm>
#include <utility>

std::string LwWindowsText(const std::vector<std::int32_t>& ids)
{
    // The prefix is singular only for exactly one id; an empty list yields "windows " alone, so
    // callers that must say nothing test for emptiness first.
    std::string text = ids.size() == 1 ? "window " : "windows ";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += i + 1 == ids.size() ? " and " : ", ";
        text += std::to_string(ids[i]);
    }
    return text;
}

std::string LwNotSentWholeText(const std::string& what)
{
    return what + " was not sent whole to the image viewer";
}

namespace {

// "<windows> of the image viewer hold(s) part of it<at>, marked "<key>" <mark>":
// the one wording of windows that hold part of a result.
std::string LwHoldsPartText(const std::string& windows, bool one, const std::string& at,
                            const std::string& key, bool whole)
{
    // `whole` picks the mark value printed after the key: 0 once the result was marked whole, 1
    // while only part marks went out.
    return windows + " of the image viewer " + (one ? "holds" : "hold") + " part of it" + at + ", marked \"" +
           key + "\" " + (whole ? "0" : "1");
}

// "the image viewer was lost; its <windows> held part (`all`: all) of it<at>".
std::string LwLostHeldText(const std::string& windows, const std::string& at, bool all)
{
    return "the image viewer was lost; its " + windows + " held " + (all ? "all" : "part") + " of it" + at;
}

// What the last try of `mark` left in `windows` (one window when `one`), at
// `at`, with `stillIn` where the mark may still be 1 after MarkingCut.
std::string LwTryLeftText(const LwResultMark& mark, const std::string& windows, bool one,
                          const std::string& at, const std::string& stillIn)
{
    // Lost is tested first, so a lost connection overrides MarkingCut; the lost windows held "all"
    // once the mark 0 had begun (Whole or MarkingCut), else "part".
    if (mark.Lost())
        return LwLostHeldText(windows, at, mark.Whole() || mark.MarkingCut());
    // MarkingCut means every part arrived but clearing the mark was cut short; WholeRefused turns
    // the doubt "may still be 1" into the certain "is still 1".
    if (mark.MarkingCut())
        return windows + " of the image viewer " + (one ? "holds" : "hold") + " all of it" + at + ", but \"" +
               mark.Key() + "\" " + (mark.WholeRefused() ? "is still 1 in " : "may still be 1 in ") + stillIn;
    return LwHoldsPartText(windows, one, at, mark.Key(), mark.Whole());
}

std::string LwAtIndex(std::int32_t index)
{
    return " at index " + std::to_string(index);
}

std::string LwSeriesWindowText(std::int32_t id)
{
    return "series window " + std::to_string(id);
}

}  // namespace

std::string LwLeftText(const LwResultMark& mark)
{
    const std::vector<std::int32_t> ids = mark.Windows();
    if (ids.empty())
        return std::string();
    // `stillIn` lists MaybeStillMarked, which only the MarkingCut branch of LwTryLeftText uses;
    // the verb is singular only for a single window.
    return LwTryLeftText(mark, LwWindowsText(ids), ids.size() == 1, std::string(),
                         LwWindowsText(mark.MaybeStillMarked()));
}

std::string LwEntryLeftText(const LwResultMark& mark, std::int32_t index)
{
    const std::vector<std::int32_t> ids = mark.Windows();
    if (ids.empty())
        return std::string();
    // A series entry is always named by the try's first window alone and worded in the singular,
    // with the index appended.
    return LwTryLeftText(mark, LwSeriesWindowText(ids.front()), true, LwAtIndex(index), "that entry");
}

std::string LwWithEarlierTries(const LwResultMark& mark, const std::string& left, std::int32_t index)
{
    // A negative index means image windows named by id list; a non-negative one means a single
    // series window entry at that index.
    const std::string at = index >= 0 ? LwAtIndex(index) : std::string();
    const auto windows = [index](const std::vector<std::int32_t>& ids) {
        return index >= 0 ? LwSeriesWindowText(ids.front()) : LwWindowsText(ids);
    };
    std::string text = left;
    // Each added clause is joined to what came before with "; ", and the first one stands alone
    // when `left` is empty.
    const auto add = [&text](const std::string& more) { text = text.empty() ? more : text + "; " + more; };
    // EarlierWindows(false) gives windows still on a live connection, EarlierWindows(true) those
    // on a lost one; both are worded as holding only part, with the mark 1.
    const std::vector<std::int32_t> present = mark.EarlierWindows(false), lost = mark.EarlierWindows(true);
    if (!present.empty())
        add(LwHoldsPartText(windows(present), present.size() == 1 || index >= 0, at, mark.Key(), false));
    if (!lost.empty())
        add(LwLostHeldText(windows(lost), at, false));
    return text;
}

std::string LwMarkLeftText(const LwResultMark& mark)
{
    return LwWithEarlierTries(mark, LwLeftText(mark));
}

std::string LwWindowInDoubtText(const std::string& name, std::size_t count, bool lost)
{
    // "window" is spelled out as "image window"; other kinds such as "series window" are used as
    // given. ("window", 2, false) gives "...asked for new image windows of this result: the 2
    // windows it made for it are left empty; close them."
    const std::string kind = name == "window" ? "image window" : name;
    const bool one = count == 1;
    const std::string many = std::to_string(count) + " windows";
    if (lost)
        return "The image viewer was lost; its replies were out of step with the requests when it was asked "
               "for " +
               (one ? "a new " + kind : "new " + kind + "s") + " of this result: " +
               (one ? "a window it made for it was" : "the " + many + " it made for it were") +
               " left empty.";
    return "The image viewer's replies were out of step with the requests when it was asked for " +
           (one ? "a new " + kind : "new " + kind + "s") + " of this result: " +
           (one ? "a window it made for it is left empty; close it."
                : "the " + many + " it made for it are left empty; close them.");
}

std::string LwMarkEmptyText(const LwResultMark& mark)
{
    std::string text;
    const LwResultMark::EmptyWindow empty = mark.Empty();
    // A negative Id means the mark knows of no window made for the result and left empty.
    if (empty.Id >= 0) {
        const std::string window = empty.Name + " " + std::to_string(empty.Id);
        text = empty.Lost ? LwLostEmptyWindowText(window) : LwEmptyWindowText(window, false);
    }
    const std::string inDoubt = LwMarkInDoubtText(mark);
    if (!inDoubt.empty())
        text += (text.empty() ? "" : "\n") + inDoubt;
    return text;
}

std::string LwMarkInDoubtText(const LwResultMark& mark)
{
    std::string text;
    // The windows whose ids the replies out of step lost, counted by kind
    // and by whether their viewer is lost since, in the order first asked.
    std::vector<std::pair<std::pair<std::string, bool>, std::size_t>> groups;
    // Groups are kept in first-seen order by (name, lost). InDoubt {window/live, series
    // window/live, window/live} gives two lines: two image windows, then one series window.
    for (const LwResultMark::EmptyWindow& w : mark.InDoubt()) {
        const std::pair<std::string, bool> group{w.Name, w.Lost};
        auto at = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == group; });
        if (at == groups.end())
            groups.push_back({group, 1});
        else
            ++at->second;
    }
    for (const auto& [group, count] : groups)
        text += (text.empty() ? "" : "\n") + LwWindowInDoubtText(group.first, count, group.second);
    return text;
}

std::string LwLeftSentence(const std::string& words)
{
    // The prefix test checks whether the words open with "the ", then raises its letter: "the
    // image viewer was lost; ..." becomes "The image viewer was lost; ....". Any other words get
    // "The " in front.
    if (words.rfind("the ", 0) == 0)
        return "T" + words.substr(1) + ".";
    return "The " + words + ".";
}

std::string LwNothingLeftText(const std::string& what)
{
    return LwNotSentWholeText(what) + ".";
}

std::string LwUnsentText(const std::string& notSent, const std::string& left, const std::string& empty)
{
    // An empty `left` leaves the text empty here. notSent "X" with left "L" gives "X: L."; with
    // left empty and empty "E" it gives "X.\nE"; with both empty it gives "".
    std::string text = left.empty() ? left : notSent + ": " + left + ".";
    if (!empty.empty())
        text = (text.empty() ? notSent + "." : text) + "\n" + empty;
    return text;
}

std::string LwEmptyWindowText(const std::string& window, bool late)
{
    return "The image viewer made " + window + (late ? " late" : "") + " for this result and left it empty.";
}

std::string LwLostEmptyWindowText(const std::string& window)
{
    return "The image viewer was lost; its " + window + " was made for this result and left empty.";
}

std::string LwEntryHeldText(const LwResultMark& mark, const std::string& name, std::int32_t index,
                            bool listed)
{
    const std::vector<std::int32_t> windows = mark.Windows();
    if (windows.empty())
        return std::string();
    // A lost connection, or a try neither whole nor cut while marking, is told with the shared
    // leftover words. Only a whole or marking-cut entry reaches the explicit sentence below.
    if (mark.Lost() || (!mark.Whole() && !mark.MarkingCut()))
        return LwLeftSentence(LwEntryLeftText(mark, index));
    const std::string key = "\"" + mark.Key() + "\"";
    // With key k, window 5, index 3, whole and listed: "The output series window 5 holds this
    // image at index 3 whole ("k" 0)."
    return "The " + name + " " + std::to_string(windows.front()) + " holds this image" + LwAtIndex(index) +
           (mark.Whole() ? " whole (" + key + " 0)" + (listed ? "." : ", not listed in the index.")
                         : std::string(listed ? " whole, perhaps not listed in the index; its "
                                              : " whole, not listed in the index; its ") +
                               key + " " + (mark.WholeRefused() ? "is still 1." : "may still be 1."));
}

namespace {

// A window the viewer made late for the result, on the current connection
// (a new connection forgets it): named as the lost viewer's once that
// connection was lost.
std::string LwLateEmptyWindowText(const LwPluginFuncZyvra& client, const std::string& window)
{
    // When the connection numbered by ConnectionCount is not up, the window belongs to a lost
    // viewer and gets the "was lost" wording.
    if (!client.IsConnectionUp(client.ConnectionCount()))
        return LwLostEmptyWindowText(window);
    return LwEmptyWindowText(window, true);
}

}  // namespace

std::string LwLateWindowText(LwPluginFuncZyvra& client)
{
    // The next request for a new image window on this connection takes the
    // late window (LwPluginFuncZyvra::ImageNewWindow): the words say so.
    const std::int32_t late = client.LateImageWindow();
    if (late >= 0) {
        const std::string text = LwLateEmptyWindowText(client, "window " + std::to_string(late));
        // A lost viewer's window is taken by nothing.
        if (!client.IsConnectionUp(client.ConnectionCount()))
            return text;
        // The final period is cut off so the clause about the next result can follow: "...made
        // window 4 late for this result and left it empty; the next result sent to a new image
        // window goes into it."
        return text.substr(0, text.size() - 1) + "; the next result sent to a new image window goes into it.";
    }
    // The checks run from the most certain case to the least (late window, in doubt, forsaken,
    // unanswered), and the first that holds gives the words.
    if (client.IsImageWindowInDoubt())
        return LwWindowInDoubtText("window", 1, false);
    if (client.IsImageWindowForsaken())
        return "The image viewer did not answer the request for a new image window of this result: a window "
               "it made for it, or makes later, is left empty; close it.";
    if (client.IsImageWindowUnanswered())
        return "The image viewer did not answer the request for a new image window of this result: a window "
               "it makes for it later is left empty until the next result sent to a new image window goes "
               "into it.";
    return std::string();
}

std::string LwLateSeriesWindowText(LwPluginFuncZyvra& client, const std::string& name,
                                   const std::string& file, const std::string& mode)
{
    // The series checks run in the same order as for image windows but have no forsaken case;
    // empty when none holds.
    const std::int32_t late = client.LateSeriesWindow(file, mode);
    if (late >= 0)
        return LwLateEmptyWindowText(client, "series window " + std::to_string(late));
    if (client.IsSeriesWindowInDoubt(file, mode))
        return "The image viewer's replies were out of step with the requests when it was asked for the " +
               name + ": a window it made for " + file + " is left empty; close it.";
    if (client.IsSeriesWindowUnanswered(file, mode))
        return "The image viewer did not answer the request for the " + name +
               ": if it made that window for " + file +
               ", or makes it later, the window is left empty; close it.";
    return std::string();
}
