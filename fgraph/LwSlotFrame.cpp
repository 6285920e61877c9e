/*
 * Runs a window slot's action inside one try, so that an LwError, any other std::exception or
 * anything else thrown ends in a box, or in nothing when SayNothing answers true; the result says
 * whether the action finished.
 */
#include "fgraph/LwSlotFrame.h"

#include "core/LwError.h"

#include <QString>

#include <exception>

bool RunShowingErrors(QWidget* parent, const std::function<void()>& action, const LwSlotErrorReport& report)
{
    // An empty SayNothing counts as false, and it is asked only after a throw.
    const auto sayNothing = [&report] { return report.SayNothing && report.SayNothing(); };
    try {
        action();
        return true;
    } catch (const LwError& e) {
        if (!sayNothing())
            ShowErrorBox(e.Message(), parent);
    } catch (const std::exception& e) {
        if (!sayNothing())
            ShowUndefinedErrorBox(report.ShowWhat ? QString::fromLocal8Bit(e.what()) : QString(), parent,
                                  report.Style);
    } catch (...) {
        if (!sayNothing())
            ShowUndefinedErrorBox(QString(), parent, report.Style);
    }
    return false;
}
