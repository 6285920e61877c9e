#pragma once
// The window that a program holds for a result's part (LwViewerWindow),
// taken for a try of its send so that the mark knows what the viewer said
// of the one held before (docs/developing.md, "Sending to the viewer").
// GUI thread only.

#include <cstdint>
#include <functional>

class LwPluginFuncZyvra;
class LwResultMark;
class LwViewerWindow;

// The window `window` holds when the viewer still has it, else a new one
// from `make` (LwViewerWindow::Get), which `mark` names as made for the
// result and left empty until its first mark ("window", or "series window"
// for a holder of series windows). When a new one was made in place of a
// window held on the current connection, the viewer said that one is gone
// (the user closed it): `mark` no longer names it (LwResultMark::Gone).
// `fresh`, when given, tells whether the window was made now.
std::int32_t LwResultWindow(LwPluginFuncZyvra& client, LwResultMark& mark, LwViewerWindow& window,
                            const std::function<std::int32_t()>& make, bool* fresh = nullptr);
// LwResultWindow with ImageNewWindow as the maker.
std::int32_t LwResultImageWindow(LwPluginFuncZyvra& client, LwResultMark& mark, LwViewerWindow& window,
                                 bool* fresh = nullptr);
