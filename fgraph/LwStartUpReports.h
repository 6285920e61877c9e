#pragma once
// The start-up's reports of both graphical programs. GUI thread only.

#include <string>
#include <vector>

class QWidget;

// The start-up's reports (a refused "-P", an unwritable menu file) in one
// error box over `window`, one line each, once the event loop runs; nothing
// when there are none.
void ShowStartUpReports(const std::vector<std::string>& reports, QWidget* window);
