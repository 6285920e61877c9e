/*
 * Repeats an action after each error until it finishes or the user picks Discard in the error box.
 * It also wraps a whole send so that a quit signal neither starts it nor cuts it.
 */
#include "apps/resultsend/LwRetryFrame.h"

#include "core/LwCancelled.h"
#include "core/LwError.h"
#include "fgraph/LwMessageBoxes.h"
#include "fgraph/LwQStringConversion.h"
#include "fgraph/LwQuitOnSignals.h"

#include <QMessageBox>

#include <exception>
#include <memory>

bool RunOfferingRetry(QWidget* parent, const QString& question, const std::function<void()>& action)
{
    while (true) {
        QString text;
        try {
            action();
            return true;
        } catch (const LwCancelled&) {
            throw;
        } catch (const LwError& e) {
            text = StdStringToQString(ErrorBoxWords(e.Message()));
        } catch (const std::exception& e) {
            text = UndefinedErrorText(QString::fromLocal8Bit(e.what()), LwUndefinedErrorStyle::KeepEmpty);
        } catch (...) {
            text = UndefinedErrorText(QString(), LwUndefinedErrorStyle::KeepEmpty);
        }
        // A quit that arrived during the failed attempt ends the loop without showing a box.
        if (LwQuitOnSignals::IsQuitRequested())
            return false;
        const std::unique_ptr<QMessageBox> box = MakeErrorBox(text + "\n\n" + question, parent);
        box->setStandardButtons(QMessageBox::Retry | QMessageBox::Discard);
        box->setDefaultButton(QMessageBox::Retry);
        if (box->exec() != QMessageBox::Retry)
            return false;
    }
}

bool RunSendingWhole(QWidget* parent, const QString& question, const std::function<void()>& send)
{
    // Checked before the deferral, so a send is never started after a quit.
    if (LwQuitOnSignals::IsQuitRequested())
        return false;
    // The deferral lives until RunOfferingRetry returns, so it also covers the error boxes between
    // attempts.
    const LwQuitOnSignals::Deferral whole;
    return RunOfferingRetry(parent, question, send);
}
