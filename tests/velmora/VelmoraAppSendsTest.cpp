// velmora's holograms sent to the stand-in viewer: one energy in every
// projection, a send the viewer does not answer, a restart at the Retry box,
// Discard, a failed or cancelled run, the wait dialog of a waiting send, and
// an image the viewer refuses.

#include "core/LwWaitObserver.h"
#include "fgraph/LwWaitDialog.h"
#include "VelmoraAppTest.h"
#include "ViewerTestSupport.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace VelmoraAppSendsTestFile {

using namespace velmoratest;

// One energy in each projection: the image window, its caption and keys, and
// the image equal to the engine's.
class VelmoraProjectionTest : public VelmoraAppTest, public ::testing::WithParamInterface<int>
{};

TEST_P(VelmoraProjectionTest, OneEnergyGivesOneImageWindowEqualToTheEngine)
{
    const int tab = GetParam();
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.ListElementRow_[0] = {"O", 0.05, 0.03, 0};
    s.ListElementRow_[1] = {"Fe", -1.5, 0.4, 0};
    s.IsUseAnomalous_ = true;
    s.BuildElementMap();
    Viewer().ClearRequests();

    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    Calculate(dialog, tab);

    ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes.front().text;
    EXPECT_EQ(answers.boxes[0].title, "Information");
    EXPECT_EQ(answers.boxes[0].text, "Finished");
    EXPECT_TRUE(dialog.Form().label_3->text().startsWith("TIME="));
    EXPECT_EQ(s.CurrentMapTabIndex_, tab);

    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    const standin::Window& w = windows[0];
    EXPECT_EQ(w.caption, "Pattern");
    EXPECT_EQ(w.keyDouble.at("__XFH.PhotonEnergy_eV"), std::vector<double>{12000.0});
    EXPECT_EQ(w.keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
    EXPECT_EQ(w.keyString.at("__SphereProjection.Name"), std::vector<std::string>{kProjectionNames[tab]});
    EXPECT_EQ(w.keyString.at("__XFH.Anormalous"),
              std::vector<std::string>{"[{\"element\":\"Fe\",\"f1\":-1.5,\"f2\":0.4},"
                                       "{\"element\":\"O\",\"f1\":0.05,\"f2\":0.03}]"});
    EXPECT_TRUE(SameImage(w.image, EngineImage(tab, s.Cluster_, 12000.0)));

    // The requests of one send, in order; at least the intermediate send at
    // the first poll and the final one. The final one marks its image
    // complete only after the pixels have gone, and reads the mark back.
    const std::vector<std::string> send = {
        "GetIsModeImage", "ImageKeyDoubleSet", "FIImageSetBySharedMemory", "ImageKeyStringSet", "SetCaption",
        "Update",         "ImageKeyDoubleSet", "ImageKeyDoubleGet"};
    const std::vector<std::string> log = Commands();
    ASSERT_GE(log.size(), 2 * send.size() - 1);
    EXPECT_EQ(log[0], "GetIsModeImage");
    EXPECT_EQ(log[1], "ImageNewWindow");
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(send.size()), log.end()), send);
    EXPECT_EQ(Count("ImageNewWindow"), 1);
    EXPECT_GE(Count("FIImageSetBySharedMemory"), 2);
    // The request text carries the keys as written.
    bool sawKeys = false;
    for (const standin::LoggedRequest& r : Viewer().Requests())
        if (r.command == "ImageKeyStringSet")
            sawKeys = r.text.find("__XFH.Anormalous") != std::string::npos &&
                      r.text.find("__SphereProjection.Name") != std::string::npos;
    EXPECT_TRUE(sawKeys);
    for (QPushButton* b : dialog.CalculateButtons())
        EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(s.IsCalculating_);
}

INSTANTIATE_TEST_SUITE_P(Projections, VelmoraProjectionTest, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kProjectionNames[info.param]);
                         });

// A viewer that does not answer the first send during a run costs neither
// the calculation nor its image: the run goes on, and the hologram arrives
// at the end in a new window.
TEST_F(VelmoraAppTest, AnUnansweredSendDuringTheRunCostsNoHologram)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.BuildElementMap();
    window_->PluginClient().SetExchangeLimits(1, 20);
    standin::Faults lost;
    lost.dropReplies = 1;
    Viewer().SetFaults(lost);
    Viewer().ClearRequests();

    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    Calculate(dialog, 4);

    ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes.front().text;
    EXPECT_EQ(answers.boxes[0].text, "Finished");
    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(SameImage(windows[0].image, EngineImage(4, s.Cluster_, 12000.0)));
    EXPECT_EQ(Commands().front(), "GetIsModeImage");  // the one left unanswered
}

// A long run on the equidistant-cylindrical tab: once its first progress
// image is in window 2, the viewer ends and Terminate is pressed. At the
// Retry box a new viewer starts under the same name and the user opens two
// images there (ids 1 and 2). Retry sends the hologram into a new window and
// leaves the user's window 2 as it was.
TEST_F(VelmoraAppTest, RetryAfterAViewerRestartNeverWritesIntoAUsersWindow)
{
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ShowLongRun(dialog);
    window_->PluginClient().SetExchangeLimits(1, 50);
    standin::StandinViewerThread restarted;
    std::int32_t runWindow = -1;
    std::vector<std::int32_t> userWindows;
    ModalAnswerer answers;
    answers.onBox = [&](QMessageBox* box) {
        if (box->button(QMessageBox::Retry) == nullptr)
            return box->accept();
        EXPECT_TRUE(restarted.Start(0, kLocalName));
        userWindows = OpenUsersImages(restarted.Viewer());
        box->button(QMessageBox::Retry)->click();
    };
    QTimer kill;
    QObject::connect(&kill, &QTimer::timeout, [&] {
        const std::vector<standin::Window> made = NewImageWindows();
        if (made.empty() || made[0].image.ElementCount() == 0 || window_->PluginClient().IsBusy())
            return;
        kill.stop();
        runWindow = made[0].id;
        viewer_.Stop();
        dialog.Form().pushButton_3->click();  // Terminate
    });
    kill.start(5);
    dialog.Form().pushButton_2->click();
    kill.stop();

    ASSERT_EQ(runWindow, 2);
    ASSERT_EQ(answers.boxes.size(), 2u) << answers.boxes.back().text;
    EXPECT_EQ(answers.boxes[0].text.rfind("The image viewer is not reachable", 0), 0u)
        << answers.boxes[0].text;
    EXPECT_EQ(answers.boxes[1].text, "Terminated");
    ASSERT_EQ(userWindows, (std::vector<std::int32_t>{1, 2}));
    standin::StandinViewer& viewer = restarted.Viewer();
    ExpectUsersImagesUntouched(viewer, userWindows);
    ASSERT_EQ(viewer.WindowIds(), (std::vector<std::int32_t>{1, 2, 3}));
    const standin::Window hologram = viewer.GetWindow(3);
    EXPECT_EQ(hologram.caption, "Pattern");
    EXPECT_EQ(hologram.image.ColSize, 1440);
    EXPECT_EQ(hologram.keyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
    restarted.Stop();
}

// With the viewer gone, Discard at the Retry box of the hologram and of the
// scattering pattern matrix ends the operation quietly: the Retry box is the
// only box, and nothing says "Finished".
TEST_F(VelmoraAppTest, DiscardEndsASendQuietly)
{
    GetSimulationSettings().Cluster_ = SmallCluster();
    window_->PluginClient().SetExchangeLimits(1, 20);
    viewer_.Stop();
    for (const bool hologram : {true, false}) {
        SCOPED_TRACE(hologram ? "hologram" : "scattering pattern matrix");
        DlgHologram dialog(window_.get(), window_->IniWrites());
        ModalAnswerer answers;
        answers.onBox = [](QMessageBox* box) {
            if (box->button(QMessageBox::Discard) != nullptr)
                box->button(QMessageBox::Discard)->click();
            else
                box->accept();
        };
        if (hologram) {
            Calculate(dialog, 4);
            EXPECT_EQ(dialog.Form().label_3->text(), QString("Failed"));
        } else {
            window_->Form().doubleSpinBox->setValue(1.5);
            window_->Form().doubleSpinBox_2->setValue(1.6);
            window_->Form().pushButton_4->click();
        }
        ASSERT_EQ(answers.boxes.size(), 1u)
            << answers.boxes.back().title << ": " << answers.boxes.back().text;
        EXPECT_EQ(answers.boxes[0].text.rfind("The image viewer is not reachable", 0), 0u)
            << answers.boxes[0].text;
        EXPECT_FALSE(GetSimulationSettings().IsCalculating_);
    }
}

// The viewer refuses the mark of the closing image, the first request the
// window it has just made for it meets (the progress images stopped by a
// lost reply, so that the closing send is the first to meet the window):
// Discard says that the window made for the result is left empty, with no
// mark, in the single hologram's send and in a series' send. A refused
// mark is no mark.
struct DiscardedEmptyCase
{
    bool series;
    const char* lost;  // the request whose reply is lost, ending the progress images
    const char* said;  // the information box, before the window's id
};
const DiscardedEmptyCase kDiscardedEmptyCases[] = {
    {false, "GetIsModeImage",
     "The hologram was not sent whole to the image viewer.\nThe image viewer made window "},
    {true, "SeriesImageIndexSet",
     "The series stopped before every energy was saved: 10, 12 keV not saved.\n"
     "The image viewer made series window "},
};

class VelmoraDiscardLeavingAnEmptyWindowTest : public VelmoraAppTest,
                                               public ::testing::WithParamInterface<DiscardedEmptyCase>
{};

TEST_P(VelmoraDiscardLeavingAnEmptyWindowTest, SaysTheWindowMadeForTheResultIsLeftEmpty)
{
    const DiscardedEmptyCase& c = GetParam();
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    if (c.series)
        s.PhotonEnergyList_keV = {10.0, 12.0};
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 100);
    struct Drop : LwWaitObserver
    {
        Drop(LwPluginFuncZyvra& cl, standin::StandinViewer& v, const char* l) : client(cl), viewer(v), lost(l)
        {}
        void WaitStarted(const std::string&) override
        {
            const std::string t = client.RequestText();
            if (dropped || t.find(lost) == std::string::npos)
                return;
            dropped = true;
            silent = true;
            standin::Faults f = viewer.GetFaults();
            f.dropReplies = 1;
            f.refuseCommand = "ImageKeyDoubleSet";
            f.refuseCount = -1;
            f.refuseCode = "Disk full";
            viewer.SetFaults(f);
        }
        bool IsWaitCancelled(std::int64_t) override { return false; }
        void WaitEnded() override {}
        LwPluginFuncZyvra& client;
        standin::StandinViewer& viewer;
        const char* lost;
        bool dropped = false;
        bool silent = false;
    } drop(client, Viewer(), c.lost);
    client.SetWaitObserver(&drop);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    answers.QueueFile(Path("discarded.xmlsrs"));
    answers.DiscardAtRetry();
    Calculate(dialog, 4);
    client.SetWaitObserver(nullptr);
    ASSERT_TRUE(drop.silent);
    const std::int32_t made = EmptyWindowMade(c.series);
    ASSERT_GE(made, 0);
    ASSERT_EQ(answers.boxes.size(), 2u) << answers.boxes.back().text;
    EXPECT_NE(answers.boxes[0].text.find("Send it to the image viewer again?"), std::string::npos)
        << answers.boxes[0].text;
    EXPECT_EQ(answers.boxes[1].text, c.said + std::to_string(made) + " for this result and left it empty.");
}

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraDiscardLeavingAnEmptyWindowTest,
                         ::testing::ValuesIn(kDiscardedEmptyCases));

// The viewer refuses the mark 1 of the window it has just made for the
// scattering pattern matrix, which is left empty; at the Retry box the
// viewer is lost, and the user starts it again and opens two images there
// (ids 1 and 2, the second under the empty window's id). Discard names the
// empty window as the lost viewer's, never as a window the viewer has now,
// and nothing reaches the user's images.
TEST_F(VelmoraAppTest, AWindowLeftEmptyOnALostViewerIsNamedAsTheLostViewers)
{
    GetSimulationSettings().Cluster_ = SmallCluster();
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 50);
    standin::Faults refuse;
    refuse.refuseCommand = "ImageKeyDoubleSet";
    refuse.refuseCode = "Disk full";
    Viewer().SetFaults(refuse);
    standin::StandinViewerThread restarted;
    std::int32_t made = -1;
    std::vector<std::int32_t> userWindows;
    ModalAnswerer answers;
    answers.onBox = [&](QMessageBox* box) {
        if (box->button(QMessageBox::Discard) == nullptr)
            return box->accept();
        if (made >= 0)
            return;  // the box was met again before it closed
        made = Viewer().WindowIds().back();
        viewer_.Stop();
        EXPECT_TRUE(restarted.Start(0, kLocalName));
        userWindows = OpenUsersImages(restarted.Viewer());
        // The program sees its viewer gone while the box waits.
        for (int i = 0; i < 500 && client.IsConnectionUp(client.ConnectionCount()); ++i)
            viewertest::Spin(10);
        EXPECT_FALSE(client.IsConnectionUp(client.ConnectionCount()));
        box->button(QMessageBox::Discard)->click();
    };
    window_->Form().doubleSpinBox->setValue(1.5);
    window_->Form().doubleSpinBox_2->setValue(1.6);
    window_->Form().pushButton_4->click();
    ASSERT_EQ(made, 2);
    ASSERT_EQ(answers.boxes.size(), 2u) << answers.boxes.back().text;
    EXPECT_NE(answers.boxes[0].text.find("The image viewer refused ImageKeyDoubleSet (window 2): Disk full"),
              std::string::npos)
        << answers.boxes[0].text;
    EXPECT_EQ(answers.boxes[1].text,
              "The scattering pattern matrix was not sent whole to the image viewer.\nThe "
              "image viewer was lost; its window 2 was made for this result and left empty.");
    ASSERT_EQ(userWindows, (std::vector<std::int32_t>{1, 2}));
    ExpectUsersImagesUntouched(restarted.Viewer(), userWindows);
    restarted.Stop();
}

// A viewer that answers ImageNewWindow without a window id (with a
// "ReturnCode" text or none): the request is refused before anything is
// written to window -1, the box gives the viewer's words, and Discard names
// no window -1.
TEST_F(VelmoraAppTest, AWindowRequestAnsweredWithoutAWindowIsRefusedBeforeAnyWrite)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.BuildElementMap();
    for (const std::string& code : {std::string(), std::string("Too many windows")}) {
        SCOPED_TRACE(code);
        standin::Faults f;
        f.refuseCommand = "ImageNewWindow";
        f.refuseCount = -1;
        f.refuseCode = code;
        Viewer().SetFaults(f);
        Viewer().ClearRequests();
        DlgHologram dialog(window_.get(), window_->IniWrites());
        ModalAnswerer answers;
        answers.DiscardAtRetry();
        Calculate(dialog, 4);
        Viewer().SetFaults(standin::Faults());
        const std::string refusal =
            "The image viewer refused ImageNewWindow: " + (code.empty() ? "its reply names no window" : code);
        bool told = false;
        for (const auto& box : answers.boxes) {
            told = told || box.text.find(refusal) != std::string::npos;
            EXPECT_EQ(box.text.find("window -1"), std::string::npos) << box.text;
            EXPECT_NE(box.text, "Finished");
        }
        EXPECT_TRUE(told);
        for (const char* write :
             {"ImageKeyDoubleSet", "ImageKeyStringSet", "SetCaption", "FIImageSetBySharedMemory"})
            EXPECT_EQ(Count(write), 0) << write;
    }
}

// A viewer that says success in other words ("OK", or an empty
// "ReturnCode") takes the hologram: "Finished", the window marked whole.
TEST_F(VelmoraAppTest, SuccessInAnyLetterCaseOrAnEmptyCodeFinishes)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.BuildElementMap();
    for (const std::string& code : {std::string(), std::string("OK")}) {
        SCOPED_TRACE(code);
        standin::Faults f;
        f.sayOk = true;
        f.successCode = code;
        Viewer().SetFaults(f);
        DlgHologram dialog(window_.get(), window_->IniWrites());
        ModalAnswerer answers;
        Calculate(dialog, 4);
        Viewer().SetFaults(standin::Faults());
        ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes.back().text;
        EXPECT_EQ(answers.boxes[0].text, "Finished");
        const standin::Window w = Viewer().GetWindow(Viewer().WindowIds().back());
        EXPECT_EQ(w.keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
        EXPECT_GT(w.image.ElementCount(), 0);
    }
}

// A run that fails shows the worker's error, sends no image and does not
// say "Finished"; neither does a series whose file dialog is cancelled.
TEST_F(VelmoraAppTest, FailedOrCancelledRunSendsNoImageAndIsNotFinished)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_.assign(1,
                      LwStructure{Atom("O", 1.9, 0, 0), Atom("Fe", 0, 0, 1.0)});  // no emitter at the origin
    Viewer().ClearRequests();
    {
        DlgHologram dialog(window_.get(), window_->IniWrites());
        ModalAnswerer answers;
        Calculate(dialog, 4);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].title, "Warning");
        EXPECT_EQ(answers.boxes[0].text, "Center atom (0,0,0) is not exist. Please check cluster file.");
        EXPECT_EQ(dialog.Form().label_3->text(), QString("Failed"));
    }
    EXPECT_TRUE(NewImageWindows().empty());
    EXPECT_EQ(Count("FIImageSetBySharedMemory"), 0);
    EXPECT_FALSE(s.IsCalculating_);

    s.Cluster_ = SmallCluster();
    s.PhotonEnergyList_keV = {10.0, 12.0};
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;  // no file queued: the file dialog is cancelled
    Calculate(dialog, 4);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
    EXPECT_TRUE(Commands().empty());
}

// A send waiting on a viewer that does not answer: a second click on the
// operation reaches nothing (so the client's refusal of a nested call stays
// out of the user's reach), the wait dialog shows with the main window
// disabled, and its Cancel ends the send; the computed image is offered again,
// and Discard says that a window the viewer makes for it later is left empty.
TEST_F(VelmoraAppTest, AWaitingSendShowsTheWaitDialogAndItsCancelEndsTheSend)
{
    GetSimulationSettings().Cluster_ = SmallCluster();
    Ui_MainWindow& f = window_->Form();
    f.doubleSpinBox->setValue(1.5);
    f.doubleSpinBox_2->setValue(1.6);
    f.doubleSpinBox_3->setValue(0.03);
    window_->show();
    LwWaitDialog wait;
    wait.SetShowAfterMs(200);
    window_->PluginClient().SetWaitObserver(&wait);
    standin::Faults slow;
    slow.delayMs = 5000;
    Viewer().SetFaults(slow);
    int clicks = 0;
    QObject::connect(f.pushButton_4, &QPushButton::clicked, [&clicks] { ++clicks; });

    int phase = 0;
    bool mainEnabledDuringWait = true;
    QString waitText;
    std::vector<std::string> boxes;
    std::string late;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (phase == 0 && wait.Dialog() != nullptr && wait.Dialog()->isVisible()) {
            mainEnabledDuringWait = window_->isEnabled();
            waitText = wait.Dialog()->labelText();
            const QPoint centre = f.pushButton_4->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(f.pushButton_4, &press);
            QApplication::sendEvent(f.pushButton_4, &release);
            wait.Dialog()->findChild<QPushButton*>()->click();  // Cancel
            phase = 1;
        } else if (phase == 1) {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            boxes.push_back(box->text().toStdString());
            box->button(QMessageBox::Discard)->click();
            phase = 2;
        } else if (phase == 2) {
            // After Discard: the words on the window the viewer may yet make.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            late = box->text().toStdString();
            box->accept();
            phase = 3;
        }
    });
    answer.start(20);
    f.pushButton_4->click();
    answer.stop();
    window_->PluginClient().SetWaitObserver(nullptr);

    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(mainEnabledDuringWait);
    EXPECT_EQ(waitText.toStdString(), "Waiting for the image viewer (local socket " +
                                          kLocalName.toStdString() + ") to answer ImageNewWindow ...");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Sending to the image viewer was cancelled (local socket " +
                                 kLocalName.toStdString() + ")\nCANCELED\n\n",
                             0),
              0u)
        << boxes[0];
    EXPECT_NE(boxes[0].find("Send it to the image viewer again?"), std::string::npos) << boxes[0];
    // The client's function chain goes to the log, not into the box.
    EXPECT_EQ(boxes[0].find("LwPluginFuncZyvra::"), std::string::npos) << boxes[0];
    EXPECT_EQ(late, "The image viewer did not answer the request for a new image window of this result: a "
                    "window it makes for it later is left empty until the next result sent to a new image "
                    "window goes into it.");
    EXPECT_TRUE(window_->isEnabled());
    EXPECT_EQ(wait.Dialog(), nullptr);
}

// A viewer that cannot attach the image blocks (started with another TMPDIR)
// refuses every image: the send of the hologram, of a series entry and of
// the scattering pattern matrix fails in the viewer's words at the Retry box,
// again on Retry; Discard ends the run without "Finished", and the window is
// left marked as no result and named.
enum class RefusedSend { Hologram, Series, Matrix };
class VelmoraRefusedImageTest : public VelmoraAppTest, public ::testing::WithParamInterface<RefusedSend>
{
protected:
    // The run of the parameter's send against a viewer with `faults`, which
    // refuses every image block.
    void RunRefused(const standin::Faults& faults);
};

TEST_P(VelmoraRefusedImageTest, IsOfferedAgainAndNeverFinished)
{
    standin::Faults elsewhere;
    elsewhere.blocksElsewhere = true;
    RunRefused(elsewhere);
}

// The same refusal in the reply form without the call element "i0" (its
// code directly under "vra") is read as a refusal, never as a success.
TEST_P(VelmoraRefusedImageTest, IsARefusalInTheReplyFormWithoutTheCallElement)
{
    standin::Faults elsewhere;
    elsewhere.blocksElsewhere = true;
    elsewhere.form = standin::Faults::Form::NoCallElement;
    elsewhere.formCommand = "FIImageSetBySharedMemory";
    RunRefused(elsewhere);
}

void VelmoraRefusedImageTest::RunRefused(const standin::Faults& faults)
{
    const RefusedSend send = GetParam();
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    if (send == RefusedSend::Series)
        s.PhotonEnergyList_keV = {10.0, 12.0};
    Viewer().SetFaults(faults);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    answers.QueueFile(Path("refused.xmlsrs"));
    int retries = 0;
    answers.onBox = [&](QMessageBox* box) {
        if (box->button(QMessageBox::Retry) == nullptr)
            return box->accept();
        if (retries++ == 0)
            return box->button(QMessageBox::Retry)->click();
        box->button(QMessageBox::Discard)->click();
    };
    if (send == RefusedSend::Matrix) {
        window_->Form().doubleSpinBox->setValue(1.5);
        window_->Form().doubleSpinBox_2->setValue(1.6);
        window_->Form().pushButton_4->click();
    } else {
        Calculate(dialog, 4);
    }
    ASSERT_EQ(retries, 2) << ::testing::PrintToString(answers.Texts());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(
            answers.boxes[i].text.rfind("The image viewer refused FIImageSetBySharedMemory (window ", 0), 0u)
            << answers.boxes[i].text;
        EXPECT_NE(answers.boxes[i].text.find("): Cannot attach IMAGESET"), std::string::npos)
            << answers.boxes[i].text;
    }
    EXPECT_FALSE(answers.HasText("Finished")) << ::testing::PrintToString(answers.Texts());
    EXPECT_FALSE(dialog.Form().label_3->text().startsWith("TIME="))
        << dialog.Form().label_3->text().toStdString();
    EXPECT_FALSE(s.IsCalculating_);
    if (send == RefusedSend::Series) {
        EXPECT_TRUE(answers.HasText("The series stopped before every energy was saved: 10, 12 keV not saved"))
            << ::testing::PrintToString(answers.Texts());
        const std::int32_t series = SeriesWindowId();
        ASSERT_GE(series, 0);
        for (const standin::SeriesEntry& e : Viewer().GetWindow(series).entries)
            EXPECT_FALSE(e.saved);
        return;
    }
    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].image.ElementCount(), 0);
    EXPECT_EQ(windows[0].keyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
    // Discard names the window left with part of the result.
    ASSERT_EQ(answers.boxes.size(), 3u) << ::testing::PrintToString(answers.Texts());
    EXPECT_EQ(answers.boxes[2].title, "Information");
    EXPECT_EQ(answers.boxes[2].text,
              std::string(send == RefusedSend::Hologram ? "The hologram" : "The scattering pattern matrix") +
                  " was not sent whole to the image viewer: window " + std::to_string(windows[0].id) +
                  " of the image viewer holds part of it, marked \"__XFH.Partial\" 1.");
}

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraRefusedImageTest,
                         ::testing::Values(RefusedSend::Hologram, RefusedSend::Series, RefusedSend::Matrix),
                         [](const ::testing::TestParamInfo<RefusedSend>& info) {
                             return info.param == RefusedSend::Hologram ? "Hologram"
                                    : info.param == RefusedSend::Series ? "Series"
                                                                        : "Matrix";
                         });

using namespace velmoratest;
// The viewer falls silent at the first image of the hologram (a progress
// image, after its mark "__XFH.Partial" 1 went out) and stays silent; the
// closing send fails at its first request and is answered Discard: the
// window left marked 1 is named in the information box.
TEST_F(VelmoraAppTest, DiscardAfterAProgressImageLeftItsMarkNamesThatWindow)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 100);
    struct Drop : LwWaitObserver
    {
        Drop(LwPluginFuncZyvra& cl, standin::StandinViewer& v) : client(cl), viewer(v) {}
        void WaitStarted(const std::string&) override
        {
            if (done || client.RequestText().find("ImageSet") == std::string::npos ||
                client.RequestText().find("ImageKey") != std::string::npos)
                return;
            done = true;
            standin::Faults f = viewer.GetFaults();
            f.dropReplies = 100000;
            viewer.SetFaults(f);
        }
        bool IsWaitCancelled(std::int64_t) override { return false; }
        void WaitEnded() override {}
        LwPluginFuncZyvra& client;
        standin::StandinViewer& viewer;
        bool done = false;
    } drop(client, Viewer());
    client.SetWaitObserver(&drop);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    answers.DiscardAtRetry();
    Calculate(dialog, 4);
    client.SetWaitObserver(nullptr);
    Viewer().SetFaults(standin::Faults());
    ASSERT_TRUE(drop.done);
    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(windows[0].keyDouble.count("__XFH.Partial"), 1u);
    EXPECT_EQ(windows[0].keyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
    std::string all;
    for (const auto& b : answers.boxes)
        all += "[" + b.text + "]\n";
    EXPECT_NE(answers.boxes.back().text.find("window " + std::to_string(Viewer().WindowIds().back())),
              std::string::npos)
        << all;
}

using namespace velmoratest;
// A series: the viewer falls silent at the first progress image's image,
// after the entry's mark "__XFH.Partial" 1 went out; the closing send fails
// at its first request and is answered Discard: the information box names
// the series window and the entry left marked 1.
TEST_F(VelmoraAppTest, SeriesDiscardAfterAProgressImageLeftItsMarkNamesTheSeriesWindow)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.PhotonEnergyList_keV = {10.0, 12.0};
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 100);
    struct Drop : LwWaitObserver
    {
        Drop(LwPluginFuncZyvra& cl, standin::StandinViewer& v) : client(cl), viewer(v) {}
        void WaitStarted(const std::string&) override
        {
            const std::string t = client.RequestText();
            if (done || t.find("ImageSet") == std::string::npos || t.find("ImageKey") != std::string::npos ||
                t.find("IndexSet") != std::string::npos)
                return;
            done = true;
            standin::Faults f = viewer.GetFaults();
            f.dropReplies = 100000;
            viewer.SetFaults(f);
        }
        bool IsWaitCancelled(std::int64_t) override { return false; }
        void WaitEnded() override {}
        LwPluginFuncZyvra& client;
        standin::StandinViewer& viewer;
        bool done = false;
    } drop(client, Viewer());
    client.SetWaitObserver(&drop);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    answers.QueueFile(Path("probe.xmlsrs"));
    answers.DiscardAtRetry();
    Calculate(dialog, 4);
    client.SetWaitObserver(nullptr);
    Viewer().SetFaults(standin::Faults());
    ASSERT_TRUE(drop.done);
    const std::int32_t series = SeriesWindowId();
    ASSERT_GE(series, 0);
    const standin::Window w = Viewer().GetWindow(series);
    ASSERT_EQ(w.entries.size(), 1u);
    ASSERT_EQ(w.entries[0].imageKeyDouble.count("__XFH.Partial"), 1u);
    EXPECT_EQ(w.entries[0].imageKeyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
    ASSERT_FALSE(answers.boxes.empty());
    EXPECT_NE(answers.boxes.back().text.find("series window " + std::to_string(series)), std::string::npos)
        << answers.boxes.back().text;
}

}  // namespace VelmoraAppSendsTestFile
}  // namespace
