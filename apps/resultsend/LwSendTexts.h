#pragma once
// The words of what a send given up on left in the viewer, built here and
// nowhere else (docs/developing.md, "Sending to the viewer").

#include <cstdint>
#include <string>
#include <vector>

class LwPluginFuncZyvra;

// The windows of a result, as "window 2", "windows 2 and 3" or "windows 2,
// 3 and 4" (ids in the order given).
std::string LwWindowsText(const std::vector<std::int32_t>& ids);

// "<what> was not sent whole to the image viewer" ("The hologram", "Image 2
// of 3 of the series (a.img)").
std::string LwNotSentWholeText(const std::string& what);

// What a result given up on left in the viewer: "<notSent>: <left>." (left:
// what its mark left, LwResultMark::GivenUpText), then, on a line of its
// own, `empty` (a window made for it and left empty), after "<notSent>."
// when `left` is empty; empty when both are.
std::string LwUnsentText(const std::string& notSent, const std::string& left, const std::string& empty);

// "The image viewer made <window>[ late] for this result and left it
// empty.": the words for a window of a result that got nothing of it.
std::string LwEmptyWindowText(const std::string& window, bool late);

// The window that a send given up on may have left empty: one the viewer
// made late for a given-up ImageNewWindow ("The image viewer made window
// <id> late for this result and left it empty."), or, while its reply may
// still come, that a window it makes later is left empty; empty when
// neither. Sends nothing.
std::string LwLateWindowText(LwPluginFuncZyvra& client);
