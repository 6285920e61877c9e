#pragma once
// The words of what a send given up on left in the viewer, built here and
// nowhere else from the facts that the mark (LwResultMark.h) and the client
// keep (docs/developing.md, "Sending to the viewer").

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LwPluginFuncZyvra;
class LwResultMark;

// The windows of a result, as "window 2", "windows 2 and 3" or "windows 2,
// 3 and 4" (ids in the order given).
std::string LwWindowsText(const std::vector<std::int32_t>& ids);

// "<what> was not sent whole to the image viewer" ("The hologram", "Image 2
// of 3 of the series (a.img)").
std::string LwNotSentWholeText(const std::string& what);

// What the last try of `mark` left in the viewer when it did not end:
// "<windows> of the image viewer hold(s) part of it, marked "<key>" 1" (a
// viewer that fell silent as it took a mark sets it when it goes on); after
// LwResultMark::MarkingCut, "<windows> ... hold(s) all of it, but "<key>"
// may still be 1 in <windows>" ("is still 1 in" after WholeRefused); when
// Lost, "the image viewer was lost; its <windows> held part of it" ("all
// of it" once the mark 0 began); empty when it marked no window.
std::string LwLeftText(const LwResultMark& mark);
// The same for a series window's entry `index` (the windows of the try
// are that series window): "series window <id> of the image viewer holds
// part of it at index <index>, marked "<key>" 1"; after MarkingCut, "...
// holds all of it at index <index>, but "<key>" may still be 1 in that
// entry"; when Lost, "the image viewer was lost; its series window <id>
// held part of it at index <index>"; empty when it marked no window.
std::string LwEntryLeftText(const LwResultMark& mark, std::int32_t index);
// What the tries of the result left in the viewer, for a send given up on:
// `left` (LwLeftText or LwEntryLeftText of the last try), then "; " and
// the windows that an earlier try marked 1 and no try marked since
// (LwResultMark::EarlierWindows), "<windows> of the image viewer hold(s)
// part of it, marked "<key>" 1" (for a series window's entry `index` when
// it is not negative: "series window <id> of the image viewer holds part of
// it at index <index>, marked "<key>" 1"), then those of them marked on a
// connection known to be lost, "the image viewer was lost; its <windows>
// held part of it".
std::string LwWithEarlierTries(const LwResultMark& mark, const std::string& left, std::int32_t index = -1);
// LwWithEarlierTries of LwLeftText: what a send of image windows given up
// on names.
std::string LwMarkLeftText(const LwResultMark& mark);
// "The image viewer made <name> <id> for this result and left it empty."
// while a window the result window made for the result has got no mark
// (LwResultMark::Empty); once the connection it was made on is known to be
// lost, "The image viewer was lost; its <name> <id> was made for this
// result and left empty."; then, each on a line of its own, the windows the
// viewer may have made for the result while its replies were out of step
// (LwResultMark::InDoubt), by kind (LwWindowInDoubtText); empty when none of
// these.
std::string LwMarkEmptyText(const LwResultMark& mark);
// The second part of LwMarkEmptyText alone: the windows in doubt, each kind
// on a line of its own; empty when there is none.
std::string LwMarkInDoubtText(const LwResultMark& mark);
// `count` windows of the kind `name` ("window": "image window"; "series
// window") whose request's answer the replies out of step lost: "The image
// viewer's replies were out of step with the requests when it was asked for
// a new image window of this result: a window it made for it is left empty;
// close it." ("new image windows ...: the 2 windows it made for it are left
// empty; close them."); when their viewer is lost since, "The image viewer
// was lost; its replies were out of step with the requests when it was
// asked for a new image window of this result: a window it made for it was
// left empty."
std::string LwWindowInDoubtText(const std::string& name, std::size_t count, bool lost);

// The words on what a try left ("series window 2 of the image viewer holds
// ...", "the image viewer was lost; its ...") as a sentence of their own:
// "The" before a window, the first letter raised where the words begin
// with their own article, and a period.
std::string LwLeftSentence(const std::string& words);

// "<what> was not sent whole to the image viewer.": what a send given up
// on says after a quit signal when it left nothing in the viewer.
std::string LwNothingLeftText(const std::string& what);

// What a result given up on left in the viewer: "<notSent>: <left>." (left:
// what its mark left, LwMarkLeftText), then, on a line of its
// own, `empty` (a window made for it and left empty), after "<notSent>."
// when `left` is empty; empty when both are.
std::string LwUnsentText(const std::string& notSent, const std::string& left, const std::string& empty);

// "The image viewer made <window>[ late] for this result and left it
// empty.": the words for a window of a result that got nothing of it.
std::string LwEmptyWindowText(const std::string& window, bool late);
// "The image viewer was lost; its <window> was made for this result and
// left empty.": the same for a window of a connection known to be lost
// since (its id may name another window of a restarted viewer).
std::string LwLostEmptyWindowText(const std::string& window);

// What the tries of a series entry `index` left in the series window that
// `mark` holds, named `name` ("output series window"): held in part, or
// its connection lost (LwResultMark::Lost), the shared words as a sentence,
// "The series window <id> of the image viewer holds part of it at index
// <index>, marked "<key>" 1." or "The image viewer was lost; its series
// window <id> held part of it at index <index>." ("all of it" once the
// mark 0 began; LwEntryLeftText); once marked whole "The <name> <id> holds
// this image at index <index> whole ("<key>" 0)." when `listed` (the index
// lists it once the viewer renews it), else "... whole ("<key>" 0), not
// listed in the index."; after LwResultMark::MarkingCut "... whole, not
// listed in the index; its "<key>" may still be 1." ("is still 1." after
// WholeRefused; "perhaps not listed" when `listed`: the renewal of the index
// went out, and what became of it is not known). Empty when the mark holds
// no window.
std::string LwEntryHeldText(const LwResultMark& mark, const std::string& name, std::int32_t index,
                            bool listed);

// The window that a send given up on may have left empty: one the viewer
// made late for a given-up ImageNewWindow ("The image viewer made window
// <id> late for this result and left it empty; the next result sent to a new
// image window goes into it."), or, while its reply may still come, that a
// window it makes later is left empty until then, or, once that reply was
// given up for good (IsImageWindowForsaken), that a window it made or makes
// for it is left empty, or, when its answer was lost among replies out of
// step (IsImageWindowInDoubt), that a window it made for it is left empty;
// empty when none of these. Sends nothing.
std::string LwLateWindowText(LwPluginFuncZyvra& client);

// The same for a series window (`name`: "output series window") asked for
// with SeriesNewWindow for `file` and `mode`: one the viewer made late
// ("The image viewer made series window <id> late for this result and left
// it empty."), or, while its reply may still come, "The image viewer did
// not answer the request for the <name>: if it made that window for
// <file>, or makes it later, the window is left empty; close it."; or, when
// its answer was lost among replies out of step, "The image viewer's
// replies were out of step with the requests when it was asked for the
// <name>: a window it made for <file> is left empty; close it."; empty
// when none of these. Sends nothing.
std::string LwLateSeriesWindowText(LwPluginFuncZyvra& client, const std::string& name,
                                   const std::string& file, const std::string& mode);
