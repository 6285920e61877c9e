/*
 * Shows the programs' message boxes and runs actions so that their failures become boxes or offers
 * to retry. It frames the send of one result to the viewer, records a result left not whole for
 * the exit status, and converts texts and paths between QString and UTF-8 std::string. Every box
 * goes through ExecUnlessQuitting, so after a quit signal its text goes to Qt's warning output
 * instead of a modal wait. RunOfferingRetry and RunSendingWhole also stop at once then. A result
 * left not whole is kept in one process-wide flag that LwNotSentWholeExitStatus reads at the end.
 */
#include "fgraph/LwWindowUtilities.h"

#include "core/LwCancelled.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "fgraph/LwQuitOnSignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstring>
#include <exception>
#include <iostream>
#include <locale>
#include <utility>

const char* const kFileNameCtypeLocale = "C.UTF-8";

namespace {

// A box with the title and the text, one Ok button, application-modal.
std::unique_ptr<QMessageBox> MakeOkBox(const QString& title, const QString& text, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    // Application-modal, so no other window of the program takes input while the box waits.
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

// Shows the box, or after a quit signal writes its text to Qt's warning
// output: no box waits for a click that will not come while the program ends.
void ExecUnlessQuitting(QMessageBox& box)
{
    if (LwQuitOnSignals::IsQuitRequested()) {
        qWarning().noquote() << box.text();
        return;
    }
    box.exec();
}

}  // namespace

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text, QWidget* parent)
{
    return MakeOkBox("ERROR", text, parent);
}

QString UndefinedErrorText(const QString& message, LwUndefinedErrorStyle style)
{
    // Only NameEmpty fills an empty message: KeepEmpty gives "Undefined error:" and NameEmpty
    // gives "Undefined error:Undefined error"; no space follows the colon.
    QString text = message;
    if (text.isEmpty() && style == LwUndefinedErrorStyle::NameEmpty)
        text = "Undefined error";
    return QString("Undefined error:") + text;
}

void ShowErrorBox(const std::string& message, QWidget* parent)
{
    // The box lives in a temporary and is freed once exec returns or its text has been written.
    ExecUnlessQuitting(*MakeErrorBox(StdStringToQString(message), parent));
}

void ShowInformationBox(const std::string& title, const std::string& text, QWidget* parent)
{
    ExecUnlessQuitting(*MakeOkBox(StdStringToQString(title), StdStringToQString(text), parent));
}

void ShowUndefinedErrorBox(const QString& message, QWidget* parent, LwUndefinedErrorStyle style)
{
    ShowErrorBox(QStringToStdString(UndefinedErrorText(message, style)), parent);
}

bool RunShowingErrors(QWidget* parent, const std::function<void()>& action, const LwSlotErrorReport& report)
{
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

LwIniWriteReporter::LwIniWriteReporter(std::string addendum) : addendum_(std::move(addendum)) {}

bool LwIniWriteReporter::Write(QWidget* parent, const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const LwError& e) {
        // Every failure goes to the warning output, but only the first in this reporter's life
        // shows a box, with the addendum after the message.
        qWarning().noquote() << QString::fromStdString(e.Message());
        if (!shown_) {
            shown_ = true;
            ShowErrorBox(e.Message() + addendum_, parent);
        }
    }
    return false;
}

bool RunOfferingRetry(QWidget* parent, const QString& question, const std::function<void()>& action)
{
    // Each pass runs the action again; the loop ends only on success, a quit signal, or any answer
    // but Retry, closing the box included.
    while (true) {
        QString text;
        try {
            action();
            return true;
        } catch (const LwError& e) {
            text = StdStringToQString(e.Message());
        } catch (const std::exception& e) {
            text = UndefinedErrorText(QString::fromLocal8Bit(e.what()), LwUndefinedErrorStyle::KeepEmpty);
        } catch (...) {
            text = UndefinedErrorText(QString(), LwUndefinedErrorStyle::KeepEmpty);
        }
        // Checked after the failure, so a quit signal that came during the action ends the loop
        // without a box.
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
    // Checked before the Deferral exists, so after a quit signal no part of the result is sent.
    if (LwQuitOnSignals::IsQuitRequested())
        return false;
    // The Deferral spans every retry, so the waits of a retried send also go on after a quit
    // signal, up to the grace time.
    const LwQuitOnSignals::Deferral whole;
    return RunOfferingRetry(parent, question, send);
}

void SendWholeOrCancel(QWidget* parent, const QString& question, const std::function<void()>& send,
                       const std::string& what)
{
    if (!RunSendingWhole(parent, question, send))
        throw LwCancelled(what);
}

void LwReportNotSentWhole(const std::string& program, const std::string& text)
{
    // Sets the flag that LwNotSentWholeExitStatus reads, then writes the line and flushes it.
    LwResultsLeftNotWhole() = true;
    std::cerr << program << ": " << text << std::endl;
}

bool& LwResultsLeftNotWhole()
{
    // A function-local static: one flag for the whole process, false until set, and callers may
    // also set or clear it through the reference.
    static bool left = false;
    return left;
}

int LwNotSentWholeExitStatus(int loopStatus)
{
    // Only a clean exit is changed: 0 with the flag set gives 1, and any non-zero status passes as
    // it is, so 3 stays 3.
    return loopStatus == 0 && LwResultsLeftNotWhole() ? 1 : loopStatus;
}

void ShowStartUpReports(const std::vector<std::string>& reports, QWidget* window)
{
    if (reports.empty())
        return;
    std::string text;
    for (const std::string& r : reports)
        text += (text.empty() ? "" : "\n") + r;
    QPointer<QWidget> target(window);
    // The window is the timer's context, so the box is not shown at all if the window is gone
    // before the loop runs.
    QTimer::singleShot(0, window, [text, target] { ShowErrorBox(text, target); });
}

QString ReplaceExtensionQString(const QString& path, const QString& extension)
{
    // These path helpers go through UTF-8 std::string and back, so they share the two converters'
    // cut at a NUL.
    return StdStringToQString(ReplaceExtension(QStringToStdString(path), QStringToStdString(extension)));
}

QString GetFileNameQString(const QString& path)
{
    return StdStringToQString(GetFileName(QStringToStdString(path)));
}

QString GetDirectoryPartQString(const QString& path)
{
    return StdStringToQString(GetDirectoryPart(QStringToStdString(path)));
}

QString FileNameExtensionQString(const QString& path)
{
    return StdStringToQString(FileNameExtension(QStringToStdString(path)));
}

QString FileNameDirectoryQString(const QString& path)
{
    return StdStringToQString(FileNameDirectory(QStringToStdString(path)));
}

QString GetIniFileName(const QString& extension)
{
    // The global ctype locale is set first, then the executable's path gets the extension.
    SetGlobalLocaleJapanese();
    return ReplaceExtensionQString(QCoreApplication::applicationFilePath(), extension);
}

void SetGlobalLocaleJapanese()
{
    // Only the ctype category becomes kFileNameCtypeLocale, and the others keep the current global
    // locale's; std::locale throws std::runtime_error when that name is not available.
    std::locale::global(std::locale(std::locale(), kFileNameCtypeLocale, std::locale::ctype));
}

std::string QStringToStdString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // strnlen stops at the first NUL byte, so a text holding "ab", a NUL, then "c" comes out as
    // "ab".
    return std::string(bytes.constData(), strnlen(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString StdStringToQString(const std::string& text)
{
    // The same cut at the first NUL holds here, and the length is passed as an int.
    return QString::fromUtf8(text.c_str(), static_cast<int>(strnlen(text.c_str(), text.size())));
}
