#pragma once
// The words of what a send given up on left in the viewer, built here and
// nowhere else (docs/developing.md, "Sending to the viewer").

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

// The words of LwResultMark on what a try left ("series window 2 of the
// image viewer holds ...", "the image viewer was lost; its ...") as a
// sentence of their own: "The" before a window, the first letter raised
// where the words begin with their own article, and a period.
std::string LwLeftSentence(const std::string& words);

// "<what> was not sent whole to the image viewer.": what a send given up
// on says after a quit signal when it left nothing in the viewer.
std::string LwNothingLeftText(const std::string& what);

// What a result given up on left in the viewer: "<notSent>: <left>." (left:
// what its mark left, LwResultMark::GivenUpText), then, on a line of its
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
// `mark` holds, named `name` ("output series window"): "The <name> <id>
// holds this image at index <index> in part, marked "<key>" 1."; once
// marked whole "... whole ("<key>" 0)." when `listed` (the index lists it
// once the viewer renews it), else "... whole ("<key>" 0), not listed in
// the index."; after LwResultMark::MarkingCut "... whole, not listed in the
// index; its "<key>" may still be 1." ("is still 1." after WholeRefused);
// when the mark's connection is lost (LwResultMark::Lost), the shared
// words as a sentence, "The image viewer was lost; its series window <id>
// held part of it at index <index>." ("all of it" once the mark 0 began;
// LwResultMark::EntryLeftText). Empty when the mark holds no window.
std::string LwEntryHeldText(const LwResultMark& mark, const std::string& name, std::int32_t index,
                            bool listed);

// The window that a send given up on may have left empty: one the viewer
// made late for a given-up ImageNewWindow ("The image viewer made window
// <id> late for this result and left it empty."), or, while its reply may
// still come, that a window it makes later is left empty; empty when
// neither. Sends nothing.
std::string LwLateWindowText(LwPluginFuncZyvra& client);

// The same for a series window (`name`: "output series window") asked for
// with SeriesNewWindow for `file` and `mode`: one the viewer made late
// ("The image viewer made series window <id> late for this result and left
// it empty."), or, while its reply may still come, "The image viewer did
// not answer the request for the <name>: if it made that window for
// <file>, or makes it later, the window is left empty; close it."; empty
// when neither. Sends nothing.
std::string LwLateSeriesWindowText(LwPluginFuncZyvra& client, const std::string& name,
                                   const std::string& file, const std::string& mode);
