// A window of a send that the viewer no longer has, and a send given up on
// after it: the viewer lost part-way and restarted by the user at the "not
// reachable" box with images of their own under the ids the run's windows
// had (what the words name, and what reaches the restarted viewer), or the
// window closed by the user at the Retry box (the words no longer name it).

#include "fgraph/LwQuitOnSignals.h"
#include "fgraph/LwWaitDialog.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "PendingQuit.h"
#include "VelmoraAppTest.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {
namespace VelmoraAppGoneWindowTestFile {

using namespace velmoratest;

enum class ResultSend { Hologram, Series, Matrix };
struct LostViewerCase
{
    ResultSend send;
    bool quit;  // a quit signal at the box instead of Discard
    const char* left;  // the words on what the send left, after Discard or on standard error
};
const char* const kLostHologram = "The hologram was not sent whole to the image viewer: the image viewer was "
                                  "lost; its window 2 held part of it.";
const char* const kLostSeries = "The series stopped before every energy was saved: 10, 12 keV not saved: the "
                                "image viewer was lost; its series window 2 held part of it at index 0.";
const char* const kLostMatrix = "The scattering pattern matrix was not sent whole to the image viewer: the "
                                "image viewer was lost; its window 2 held part of it.";
const LostViewerCase kLostViewerCases[] = {
    {ResultSend::Hologram, false, kLostHologram}, {ResultSend::Hologram, true, kLostHologram},
    {ResultSend::Series, false, kLostSeries},     {ResultSend::Series, true, kLostSeries},
    {ResultSend::Matrix, false, kLostMatrix},     {ResultSend::Matrix, true, kLostMatrix},
};

class VelmoraLostViewerTest : public VelmoraAppTest, public ::testing::WithParamInterface<int>
{};

// The run's window 2 holds part of the result, marked 1, when the viewer
// ends (the hologram and the series after their first progress image, then
// Terminate; the matrix with its image in the window, before its keys). At
// the "not reachable" box a new viewer starts under the same name and the
// user opens two images there, ids 1 and 2. Discard, or a quit signal, at
// that box names window 2 as the lost viewer's, never as a window of the
// image viewer that holds part of it: the window 2 there is the user's. The
// restarted viewer gets no request that writes, and its windows are the
// user's, as they were.
TEST_P(VelmoraLostViewerTest, GivingUpAtTheBoxNamesTheLostViewersWindowAndWritesNothingIntoTheRestartedOne)
{
    const LostViewerCase& c = kLostViewerCases[GetParam()];
    SimulationSettings& s = GetSimulationSettings();
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 50);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    standin::StandinViewerThread restarted;
    std::vector<std::int32_t> userWindows;
    std::int32_t runWindow = -1;
    std::vector<std::string> boxes;
    bool raised = false;
    std::string said;
    int status = -1;
    {
        LwQuitOnSignals quitOnSignals;
        LwWaitDialog wait;
        wait.SetShowAfterMs(100);
        ModalAnswerer answers;
        answers.QueueFile(Path("lost.xmlsrs"));
        answers.onDialog = [](QWidget*) {};  // the wait dialog of the matrix's send stays
        answers.onBox = [&](QMessageBox* box) {
            if (box->button(QMessageBox::Discard) == nullptr)
                return box->accept();
            if (!userWindows.empty() || raised)
                return;  // the box was met again before it closed
            EXPECT_TRUE(restarted.Start(0, kLocalName));
            userWindows = OpenUsersImages(restarted.Viewer());
            if (c.quit)
                raised = std::raise(SIGTERM) == 0;
            else
                box->button(QMessageBox::Discard)->click();
        };
        // The viewer ends once the run's window holds part of the result.
        QTimer kill;
        QObject::connect(&kill, &QTimer::timeout, [&] {
            std::int32_t id = -1;
            if (c.send == ResultSend::Series) {
                id = SeriesWindowId();
                const standin::Window w = Viewer().GetWindow(id);
                if (id < 0 || w.entries.empty() || w.entries[0].image.ElementCount() == 0 || client.IsBusy())
                    return;
            } else if (c.send == ResultSend::Hologram) {
                const std::vector<standin::Window> made = NewImageWindows();
                if (made.empty() || made[0].image.ElementCount() == 0 || client.IsBusy())
                    return;
                id = made[0].id;
            } else {
                // Mid-send: the matrix's image is in, its wait shown.
                const std::vector<standin::Window> made = NewImageWindows();
                if (wait.Dialog() == nullptr || !wait.Dialog()->isVisible() || made.empty() ||
                    made[0].image.ElementCount() == 0)
                    return;
                id = made[0].id;
            }
            kill.stop();
            runWindow = id;
            viewer_.Stop();
            if (c.send != ResultSend::Matrix)
                dialog.Form().pushButton_3->click();  // Terminate
        });
        ::testing::internal::CaptureStderr();
        if (c.send == ResultSend::Matrix) {
            SetFeMatrixInputs();
            window_->show();
            client.SetWaitObserver(&wait);
            standin::Faults slow;
            slow.delayMs = 400;
            Viewer().SetFaults(slow);
            kill.start(20);
            window_->Form().pushButton_4->click();
        } else {
            if (c.send == ResultSend::Series)
                s.PhotonEnergyList_keV = {10.0, 12.0};
            ShowLongRun(dialog);
            kill.start(5);
            dialog.Form().pushButton_2->click();
        }
        kill.stop();
        said = ::testing::internal::GetCapturedStderr();
        client.SetWaitObserver(nullptr);
        status = LwNotSentWholeExitStatus(0);
        boxes = answers.Texts();
    }

    ASSERT_EQ(runWindow, 2);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].rfind("The image viewer is not reachable", 0), 0u) << boxes[0];
    const std::string present = "window 2 of the image viewer";
    if (c.quit) {
        EXPECT_TRUE(raised);
        // No box but the Retry box (met again by the answerer before it closed).
        for (const std::string& b : boxes)
            EXPECT_EQ(b, boxes[0]);
        EXPECT_NE(said.find(std::string("velmora: ") + c.left + "\n"), std::string::npos) << said;
        EXPECT_EQ(said.find(present), std::string::npos) << said;
        EXPECT_EQ(status, 1);
    } else {
        ASSERT_GE(boxes.size(), 2u);
        EXPECT_EQ(boxes[1], c.left);
        for (const std::string& b : boxes)
            EXPECT_EQ(b.find(present), std::string::npos) << b;
        EXPECT_EQ(status, 0);
    }
    EXPECT_FALSE(s.IsCalculating_);

    // The restarted viewer: the user's two windows as they were, nothing
    // else, and no request that writes.
    ASSERT_EQ(userWindows, (std::vector<std::int32_t>{1, 2}));
    standin::StandinViewer& viewer = restarted.Viewer();
    EXPECT_EQ(viewer.WindowIds(), userWindows);
    ExpectUsersImagesUntouched(viewer, userWindows);
    for (const standin::LoggedRequest& r : viewer.Requests())
        EXPECT_TRUE(r.command == "GetIsModeImage" || r.command == "GetIsModeSeries" ||
                    r.command == "WindowGetFocusedID")
            << r.command << " (window " << r.windowId << ")";
    restarted.Stop();
    if (c.quit)
        ClearPendingQuit();
}

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraLostViewerTest, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const LostViewerCase& c = kLostViewerCases[info.param];
                             const char* send = c.send == ResultSend::Hologram ? "Hologram"
                                                : c.send == ResultSend::Series ? "Series"
                                                                               : "Matrix";
                             return std::string(send) + (c.quit ? "QuitSignal" : "Discard");
                         });

// The image of the first try is refused (the viewer cannot attach the
// image blocks), which leaves the run's window marked 1; at the Retry box
// the user closes that window. Retry makes a new window (a new series
// window for the series), whose image is refused again; Discard names what
// the new window took, never the closed one.
class VelmoraClosedWindowTest : public VelmoraAppTest, public ::testing::WithParamInterface<ResultSend>
{};

TEST_P(VelmoraClosedWindowTest, AWindowTheUserClosedAtTheRetryBoxIsNotNamedAfterDiscard)
{
    const ResultSend send = GetParam();
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    if (send == ResultSend::Series)
        s.PhotonEnergyList_keV = {10.0, 12.0};
    standin::Faults elsewhere;
    elsewhere.blocksElsewhere = true;
    Viewer().SetFaults(elsewhere);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    answers.QueueFile(Path("closed.xmlsrs"));
    std::int32_t closed = -1;
    answers.onBox = [&](QMessageBox* box) {
        if (box->button(QMessageBox::Retry) == nullptr)
            return box->accept();
        if (closed >= 0)
            return box->button(QMessageBox::Discard)->click();
        closed = Viewer().WindowIds().back();
        const standin::Window w = Viewer().GetWindow(closed);
        EXPECT_EQ(w.isSeries, send == ResultSend::Series);
        EXPECT_EQ((w.isSeries ? w.entries.at(0).imageKeyDouble : w.keyDouble).at("__XFH.Partial"),
                  std::vector<double>{1.0});
        Viewer().CloseWindow(closed);
        box->button(QMessageBox::Retry)->click();
    };
    if (send == ResultSend::Matrix) {
        window_->Form().doubleSpinBox->setValue(1.5);
        window_->Form().doubleSpinBox_2->setValue(1.6);
        window_->Form().pushButton_4->click();
    } else {
        Calculate(dialog, 4);
    }
    Viewer().SetFaults(standin::Faults());

    ASSERT_GE(closed, 0);
    EXPECT_FALSE(Viewer().HasWindow(closed));
    const std::int32_t fresh = Viewer().WindowIds().back();
    ASSERT_GT(fresh, closed);
    ASSERT_EQ(answers.boxes.size(), 3u) << ::testing::PrintToString(answers.Texts());  // two Retry boxes
    const std::string& said = answers.boxes[2].text;
    const std::string window = std::to_string(fresh);
    const std::string left =
        send == ResultSend::Hologram
            ? "The hologram was not sent whole to the image viewer: window " + window +
                  " of the image viewer holds part of it, marked \"__XFH.Partial\" 1."
        : send == ResultSend::Matrix
            ? "The scattering pattern matrix was not sent whole to the image viewer: window " + window +
                  " of the image viewer holds part of it, marked \"__XFH.Partial\" 1."
            : "The series stopped before every energy was saved: 10, 12 keV not saved: series window " +
                  window + " of the image viewer holds part of it at index 0, marked \"__XFH.Partial\" 1.";
    EXPECT_EQ(said, left);
    EXPECT_EQ(said.find("window " + std::to_string(closed) + " "), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraClosedWindowTest,
                         ::testing::Values(ResultSend::Hologram, ResultSend::Series, ResultSend::Matrix),
                         [](const ::testing::TestParamInfo<ResultSend>& info) {
                             return info.param == ResultSend::Hologram ? "Hologram"
                                    : info.param == ResultSend::Series ? "Series"
                                                                       : "Matrix";
                         });

}  // namespace VelmoraAppGoneWindowTestFile
}  // namespace
