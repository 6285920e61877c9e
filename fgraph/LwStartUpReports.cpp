/*
 * Joins the reports with newlines into one error box, deferred by a zero-delay timer tied to
 * `window`, so that it shows once the event loop runs.
 */
#include "fgraph/LwStartUpReports.h"

#include "fgraph/LwMessageBoxes.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

void ShowStartUpReports(const std::vector<std::string>& reports, QWidget* window)
{
    if (reports.empty())
        return;
    std::string text;
    for (const std::string& r : reports)
        text += (text.empty() ? "" : "\n") + r;
    QPointer<QWidget> target(window);
    QTimer::singleShot(0, window, [text, target] { ShowErrorBox(text, target); });
}
