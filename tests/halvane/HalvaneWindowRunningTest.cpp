// halvane's window while an operation runs: the parameters it started with,
// no second operation, the progress at once, closing from the title bar,
// the focus afterwards, and cancelling a fit.
#include "HalvaneWindowTest.h"

namespace {
namespace HalvaneWindowRunningTestFile {

using namespace halvanetest;

TEST_F(HalvaneWindowTest, AnOperationKeepsTheParametersItStartedWith)
{
    Seed(NumberedImage(64, 64));
    Start();
    Form().dspSx->setValue(32);
    Form().dspSy->setValue(32);
    standin::Faults faults;
    faults.delayMs = 300;
    Viewer().SetFaults(faults);
    ModalWatcher watcher;
    watcher.files = {Scratch() + "/during.rfa_bg"};
    // While the shift waits for the viewer, the form changes and "Save
    // Parameters" copies it into the record.
    QTimer::singleShot(100, [this] {
        Form().dspSx->setValue(10);
        started_->window->findChild<QAction*>("actionSave_Parameters")->trigger();
    });
    Form().pushButton_7->click();
    Viewer().SetFaults(standin::Faults());
    EXPECT_EQ(GetRfaParameters().Sx_, 10);
    EXPECT_EQ(watcher.fileDialogs, 1);
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    const standin::Window out = Newest();
    EXPECT_EQ(out.keyString.at("log").back(), LogText("<func><name>MoveToCenter</name>\n" + Item("Sx", "32") +
                                                      Item("Sy", "32") + "</func>\n"));
    EXPECT_EQ(out.image(0, 0), NumberedImage(64, 64)(0, 0));  // no shift
}

// The state of the window seen while the viewer keeps an operation waiting.
struct Snapshot
{
    bool taken = false;
    std::vector<std::string> enabled;  // operation buttons, "Cancel", "Load Parameters"
    std::string progressLabel;  // of the visible progress dialog
    bool progressCancel = false;  // it offers Cancel
    std::string boxes;  // after a second button was clicked
};

TEST_F(HalvaneWindowTest, WhileAnyOperationRunsNoOtherStartsAndTheProgressShowsAtOnce)
{
    Seed(NumberedImage(64, 64));
    Start();
    Form().dspSr->setValue(20);
    Form().spMargin->setValue(2);
    Form().spSizel->setValue(1);
    ModalWatcher watcher;
    watcher.answerYes = false;
    standin::Faults slow;
    slow.delayMs = 60;
    struct Case
    {
        QPushButton* button;
        const char* progress;  // empty: none
        bool cancel;
    };
    const Case cases[] = {
        {Form().pushButton_6, "", false},
        {Form().pushButton_7, "1) Move to center", false},
        {Form().pushButton_5, "2) Remove BG", true},
        {Form().pushButton, "3) Remove Az. BG", false},
        {Form().pushButton_2, "Adjust Screen", true},
        {Form().pushButton_10, "", false},
        {Form().pushButton_4, "", false},
        {Form().pushButton_9, "4) Mask MCP dip", false},
        {Form().pushButton_11, "5) Mask Outside", false},
        {Form().pushButton_12, "", false},
        {Form().pushButton_8, "", false},
    };
    QAction* load = started_->window->findChild<QAction*>("actionLoad_parameters");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button->text().toStdString());
        Viewer().SetFocused(1);
        Viewer().SetFaults(slow);
        watcher.boxes.clear();
        Snapshot seen;
        QTimer::singleShot(20, [&] {
            seen.taken = true;
            for (QPushButton* b : Form().centralWidget->findChildren<QPushButton*>())
                if (b->isEnabled())
                    seen.enabled.push_back(b->text().toStdString());
            if (load->isEnabled())
                seen.enabled.push_back("Load Parameters");
            for (QProgressDialog* d : started_->window->findChildren<QProgressDialog*>())
                if (d->isVisible()) {
                    seen.progressLabel = d->labelText().toStdString();
                    seen.progressCancel = d->findChild<QPushButton*>() != nullptr;
                }
            // A second operation asked for meanwhile does not start.
            Form().pushButton_6->click();
            Form().pushButton_3->click();
            seen.boxes = watcher.Texts();
        });
        k.button->click();
        Viewer().SetFaults(standin::Faults());
        ASSERT_TRUE(seen.taken);
        EXPECT_TRUE(seen.enabled.empty()) << seen.enabled.front();
        EXPECT_EQ(seen.progressLabel, k.progress);
        EXPECT_EQ(seen.progressCancel, k.cancel);
        EXPECT_EQ(seen.boxes, "");
        EXPECT_TRUE(started_->window->isVisible());
        // Every button is back afterwards.
        for (QPushButton* b : Form().centralWidget->findChildren<QPushButton*>())
            EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        EXPECT_TRUE(load->isEnabled());
    }
}

// The window closed from its title bar while an operation runs (the
// system's close, which QWindow::close delivers as the window manager
// does) asks first: No lets the operation end with its windows, Yes stops
// it as its Cancel does and closes the window once it has.
TEST_F(HalvaneWindowTest, ClosingFromTheTitleBarDuringAnOperationAsksFirst)
{
    const std::int32_t source = Seed(Screen());
    Start();
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(2);
    const std::string question = "An operation is running. Stop it and close the window?";
    ModalWatcher watcher;
    standin::Faults slow;
    slow.delayMs = 30;
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        watcher.answerYes = yes;
        watcher.boxes.clear();
        Viewer().SetFocused(source);
        Viewer().SetFaults(slow);
        const auto windows = Viewer().WindowIds().size();
        bool closedWhileRunning = false;
        QTimer::singleShot(5, [&] {
            closedWhileRunning = !Form().pushButton_5->isEnabled();
            started_->window->windowHandle()->close();
        });
        Form().pushButton_5->click();
        Viewer().SetFaults(standin::Faults());
        ASSERT_TRUE(closedWhileRunning);
        ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
        EXPECT_EQ(watcher.boxes[0].text, question);
        EXPECT_EQ(started_->window->isVisible(), !yes);
        EXPECT_EQ(Viewer().WindowIds().size(), yes ? windows : windows + 2);
    }
}

// A button pressed from the keyboard has the focus again when its
// operation ends (disabling it moved the focus on), so that the next Space
// presses it again instead of ticking or unticking the widget after it.
TEST_F(HalvaneWindowTest, TheFocusGoesBackToThePressedButtonWhenTheOperationEnds)
{
    const std::int32_t source = Seed(Screen());
    Start();
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(2);
    ModalWatcher watcher;
    // Activates the main window, as the window manager does when the
    // progress dialog closes, and presses Space on its focus widget.
    auto space = [this] {
        QApplication::setActiveWindow(started_->window.get());
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(target, &release);
    };
    for (QPushButton* button : {Form().pushButton_5, Form().pushButton_7, Form().pushButton_2}) {
        SCOPED_TRACE(button->text().toStdString());
        QApplication::setActiveWindow(started_->window.get());
        button->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), button);
        const bool azimuthal = Form().cbBgAz->isChecked();
        const bool spherical = Form().cbBgSh->isChecked();
        for (int press = 0; press < 2; ++press) {
            Viewer().SetFocused(source);
            Viewer().ClearRequests();
            space();
            const std::vector<std::string> commands = Viewer().Commands();
            EXPECT_NE(std::find(commands.begin(), commands.end(), "FIImageGetBySharedMemory"),
                      commands.end());
            EXPECT_EQ(started_->window->focusWidget(), button);
        }
        EXPECT_EQ(Form().cbBgAz->isChecked(), azimuthal);
        EXPECT_EQ(Form().cbBgSh->isChecked(), spherical);
        EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    }
}

// Cancels the progress dialog of the running operation once its bar has
// moved past `after`.
class ProgressCanceller
{
public:
    explicit ProgressCanceller(int after)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, after] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(w))
                    if (progress->value() > after && !progress->wasCanceled()) {
                        seen = std::max(seen, progress->value());
                        progress->cancel();
                    }
        });
        timer_.start(0);
    }
    int seen = -1;  // the bar's value when cancelled

private:
    QTimer timer_;
};

TEST_F(HalvaneWindowTest, CancellingTheFitOfRemoveBgAdjustScreenOrApplyCheckedChangesNothing)
{
    const std::int32_t source = Seed(Screen());
    Start();
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(6);
    Form().dsbThres->setValue(0.5);
    Form().cbShowTmp->setChecked(true);
    // Apply checked: the steps around the fit too, so that a cancel must
    // also keep the shift and the masks from reaching the viewer.
    for (QCheckBox* box :
         {Form().cbMoveCenter, Form().cbBgSh, Form().cbBgAz, Form().cbMaskMcpDip, Form().cbMaskOutside})
        box->setChecked(true);
    Form().dspSx->setValue(64);
    Form().dspSy->setValue(64);
    ModalWatcher watcher;
    const auto windows = Viewer().WindowIds();
    for (QPushButton* button : {Form().pushButton_5, Form().pushButton_2, Form().pushButton_8}) {
        SCOPED_TRACE(button->text().toStdString());
        Viewer().SetFocused(source);
        ProgressCanceller canceller(2);
        button->click();
        EXPECT_GT(canceller.seen, 2);
        EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
        EXPECT_EQ(Viewer().WindowIds(), windows);
        const standin::Window src = Viewer().GetWindow(source);
        EXPECT_TRUE(src.regions.empty());
        EXPECT_EQ(src.keyString.at("log"), std::vector<std::string>{"older"});
        EXPECT_TRUE(SameImage(src.image, Screen()));
        EXPECT_EQ(GetRfaParameters().Sx_, 64);
        EXPECT_EQ(GetRfaParameters().Sy_, 64);
        EXPECT_EQ(GetRfaParameters().Sr_, 40);
        EXPECT_EQ(Form().dspSr->value(), 40);
        EXPECT_TRUE(button->isEnabled());
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
            EXPECT_FALSE(progress->isVisible());
        }
}

}  // namespace HalvaneWindowRunningTestFile
}  // namespace
