#include "fgraph/LwWaitDialog.h"

#include "fgraph/LwQuitOnSignals.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QWidget>
#include <QWindow>

namespace {

// The events by which a user starts something.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close: return true;
    default: return false;
    }
}

QString Label(const QString& what)
{
    return "Waiting for " + what + " ...";
}

}  // namespace

LwWaitDialog::LwWaitDialog() = default;

LwWaitDialog::~LwWaitDialog()
{
    if (waiting_)
        WaitEnded();
}

void LwWaitDialog::WaitStarted(const std::string& what)
{
    what_ = QString::fromStdString(what);
    waiting_ = true;
    // The client runs the application's events while it waits: from here on
    // a click on another operation must not reach its button.
    qApp->installEventFilter(this);
}

bool LwWaitDialog::IsWaitCancelled(std::int64_t elapsedMs)
{
    if (LwQuitOnSignals::StopsWaits(elapsedMs))
        return true;
    if (!dialog_ && elapsedMs >= showAfterMs_) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isEnabled()) {
                w->setEnabled(false);
                disabled_.emplace_back(w);
            }
        }
        dialog_ = std::make_unique<QProgressDialog>(Label(what_), "Cancel", 0, 0);
        // Long words (a late reply owed before the next request) are broken
        // into lines, so that the dialog and its Cancel fit on the screen.
        auto* label = new QLabel(Label(what_));
        label->setWordWrap(true);
        dialog_->setLabel(label);
        dialog_->setWindowTitle("Waiting");
        // Not modal: the window system drops a close of a window that a
        // modal one blocks, so a main window's close would never be asked
        // about. The other windows are disabled and their input held off.
        dialog_->setWindowModality(Qt::NonModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->show();
    }
    return dialog_ && dialog_->wasCanceled();
}

void LwWaitDialog::WaitEnded()
{
    qApp->removeEventFilter(this);
    waiting_ = false;
    dialog_.reset();
    for (const QPointer<QWidget>& w : disabled_)
        if (w)
            w->setEnabled(true);
    disabled_.clear();
}

void LwWaitDialog::WaitRenamed(const std::string& what)
{
    what_ = QString::fromStdString(what);
    if (dialog_)
        dialog_->setLabelText(Label(what_));
}

bool LwWaitDialog::IsInDialog(const QObject* object) const
{
    const QWidget* const shownNow[] = {dialog_.get(), question_.data()};
    for (const QWidget* shown : shownNow) {
        if (shown == nullptr)
            continue;
        if (const auto* w = qobject_cast<const QWidget*>(object)) {
            if (w == shown || shown->isAncestorOf(w))
                return true;
        } else if (const auto* window = qobject_cast<const QWindow*>(object)) {
            if (window == shown->windowHandle())
                return true;
        }
    }
    return false;
}

void LwWaitDialog::AskToQuit(QWidget* window)
{
    QMessageBox box(QMessageBox::Question, window->windowTitle(),
                    "Waiting for " + what_ +
                        ".\nQuit the program? The send then ends as it does when the "
                        "program is told to quit.",
                    QMessageBox::Yes | QMessageBox::No, window);
    box.setDefaultButton(QMessageBox::No);
    question_ = &box;
    const bool quit = box.exec() == QMessageBox::Yes;
    question_ = nullptr;
    if (quit)
        LwQuitOnSignals::RequestQuit();
}

bool LwWaitDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A main window's close reaches its widget (from its window as well),
    // where it is asked about, not dropped in silence.
    if (waiting_ && event->type() == QEvent::Close && !IsInDialog(watched)) {
        if (watched->isWindowType())
            return QObject::eventFilter(watched, event);
        if (auto* main = qobject_cast<QMainWindow*>(watched)) {
            event->ignore();
            if (question_ == nullptr)
                AskToQuit(main);
            return true;
        }
    }
    if (waiting_ && IsUserInput(event->type()) && (watched->isWidgetType() || watched->isWindowType()) &&
        !IsInDialog(watched)) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
