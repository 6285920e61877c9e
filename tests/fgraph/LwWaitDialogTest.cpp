// The wait dialog driven as the viewer client drives it: a short wait shows
// nothing and lets no click through; a long one shows the dialog, disables
// the other windows, and its Cancel ends the wait.
#include "fgraph/LwQuitOnSignals.h"
#include "fgraph/LwWaitDialog.h"
#include "PendingQuit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {
namespace LwWaitDialogTestFile {

// A program window with an operation button, shown.
struct ProgramWindow
{
    ProgramWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton("Calculate", &window);
        layout->addWidget(button);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }
    QWidget window;
    QPushButton* button = nullptr;
    bool exposed = false;
};

// The client's wait loop: polls every 10 ms, running the events, until the
// observer cancels or `limitMs` have passed; whether it was cancelled.
bool WaitLikeTheClient(LwWaitDialog& dialog, int limitMs)
{
    dialog.WaitStarted("the image viewer (port 14112)");
    QElapsedTimer clock;
    clock.start();
    bool cancelled = false;
    while (clock.elapsed() < limitMs) {
        if (dialog.IsWaitCancelled(clock.elapsed())) {
            cancelled = true;
            break;
        }
        QThread::msleep(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    dialog.WaitEnded();
    return cancelled;
}

TEST(LwWaitDialog, AShortWaitShowsNothingAndLetsNoClickThrough)
{
    ProgramWindow program;
    ASSERT_TRUE(program.exposed);
    QSignalSpy clicks(program.button, &QPushButton::clicked);
    LwWaitDialog dialog;
    bool enabledDuringWait = false;
    QTimer::singleShot(50, [&] {
        enabledDuringWait = program.window.isEnabled();
        // A second click on the operation while the first waits.
        QTest::mouseClick(program.button, Qt::LeftButton);
        QTest::keyClick(program.button, Qt::Key_Space);
    });
    EXPECT_FALSE(WaitLikeTheClient(dialog, 200));
    EXPECT_TRUE(enabledDuringWait);  // no flicker for a short wait
    EXPECT_EQ(dialog.Dialog(), nullptr);
    EXPECT_EQ(clicks.count(), 0);

    QTest::mouseClick(program.button, Qt::LeftButton);  // after the wait it works again
    EXPECT_EQ(clicks.count(), 1);
}

TEST(LwWaitDialog, ALongWaitShowsTheDialogDisablesTheWindowsAndCancelEndsIt)
{
    ProgramWindow program;
    ASSERT_TRUE(program.exposed);
    QWidget alreadyDisabled;
    alreadyDisabled.setEnabled(false);
    alreadyDisabled.show();
    QSignalSpy clicks(program.button, &QPushButton::clicked);
    LwWaitDialog dialog;
    dialog.SetShowAfterMs(100);
    QString label;
    QString renamed;
    bool buttonEnabled = true;
    std::function<void()> cancelWhenShown = [&] {
        QProgressDialog* shown = dialog.Dialog();
        if (shown == nullptr || !shown->isVisible()) {
            QTimer::singleShot(20, cancelWhenShown);
            return;
        }
        label = shown->labelText();
        // The wait goes on for something else: the shown words follow.
        dialog.WaitRenamed("the image viewer (port 14112) to answer Update");
        renamed = shown->labelText();
        buttonEnabled = program.button->isEnabled();
        QTest::mouseClick(program.button, Qt::LeftButton);
        QPushButton* cancel = shown->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QString("Cancel"));
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
    QTimer::singleShot(0, cancelWhenShown);
    EXPECT_TRUE(WaitLikeTheClient(dialog, 10000));
    EXPECT_EQ(label, QString("Waiting for the image viewer (port 14112) ..."));
    EXPECT_EQ(renamed, QString("Waiting for the image viewer (port 14112) to answer Update ..."));
    EXPECT_FALSE(buttonEnabled);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(dialog.Dialog(), nullptr);
    EXPECT_TRUE(program.button->isEnabled());
    EXPECT_FALSE(alreadyDisabled.isEnabled());  // left as it was
}

// The words of a long wait (a late reply owed before the next request, on
// a viewer with a long socket name) are broken into lines: the dialog and
// its Cancel fit on the screen, at its start and once renamed.
TEST(LwWaitDialog, ALongWaitsWordsFitOnTheScreen)
{
    ProgramWindow program;
    ASSERT_TRUE(program.exposed);
    const std::string what =
        "the image viewer (local socket " + std::string(40, 's') +
        ") to send its late reply to ImageKeyDoubleSet for window 2, which must come in before "
        "FIImageSetBySharedMemory goes out, so that none is read as its answer (Cancel gives them up)";
    LwWaitDialog dialog;
    dialog.SetShowAfterMs(0);
    dialog.WaitStarted(what);
    ASSERT_FALSE(dialog.IsWaitCancelled(0));
    ASSERT_NE(dialog.Dialog(), nullptr);
    const int screen = program.window.screen()->availableGeometry().width();
    for (const std::string& words : {what, what + " " + what}) {
        dialog.WaitRenamed(words);
        QCoreApplication::processEvents();
        QProgressDialog& shown = *dialog.Dialog();
        EXPECT_TRUE(shown.labelText().toStdString().find(words) != std::string::npos);
        EXPECT_LE(shown.frameGeometry().width(), screen);
        auto* cancel = shown.findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_LE(cancel->mapTo(&shown, QPoint(cancel->width(), 0)).x(), shown.width());
    }
    dialog.WaitEnded();
}

// Closing the main window while the program waits asks whether to quit:
// No keeps the window and the wait; Yes is taken as a quit signal, which
// ends the wait. The close comes as a window manager's does, through the
// window system, before the wait dialog shows and while it shows.
TEST(LwWaitDialog, ClosingTheMainWindowDuringAWaitAsksWhetherToQuit)
{
    for (const int showAfterMs : {10000, 0}) {
        SCOPED_TRACE(showAfterMs);
        QMainWindow main;
        main.setWindowTitle("RFA");
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        LwQuitOnSignals quit;
        LwWaitDialog dialog;
        dialog.SetShowAfterMs(showAfterMs);
        std::vector<std::string> asked;
        bool keptAfterNo = false;
        bool closedWhileShown = false;
        // The window is closed as the wait runs, again after the first
        // answer; the question box is answered when it shows: No, then Yes.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr &&
                asked.size() < 2) {
                closedWhileShown = closedWhileShown || dialog.Dialog() != nullptr;
                main.windowHandle()->close();
            }
        });
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            asked.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            box->button(asked.size() == 1 ? QMessageBox::No : QMessageBox::Yes)->click();
        });
        QObject::connect(&closer, &QTimer::timeout, [&] { keptAfterNo = keptAfterNo || asked.size() == 1; });
        closer.start(20);
        answer.start(20);
        EXPECT_TRUE(WaitLikeTheClient(dialog, 8000));
        closer.stop();
        answer.stop();
        EXPECT_TRUE(LwQuitOnSignals::IsQuitRequested());
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0],
                  "RFA: Waiting for the image viewer (port 14112).\nQuit the program? The send then "
                  "ends as it does when the program is told to quit.");
        EXPECT_TRUE(keptAfterNo);
        EXPECT_EQ(closedWhileShown, showAfterMs == 0);
        EXPECT_TRUE(main.isVisible());
        ClearPendingQuit();
    }
}

}  // namespace LwWaitDialogTestFile
}  // namespace
