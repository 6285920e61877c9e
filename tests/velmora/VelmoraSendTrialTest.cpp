// velmora's sends given up on in orders of events that the other send tests
// do not take: a window made and left empty whose viewer is then lost and
// started again with no window at all (Discard, or SIGINT at the box), and a
// new image window whose id arrives after Discard, before or during the next
// send. What the words say is checked against what the viewer holds.

#include "core/LwWaitObserver.h"
#include "fgraph/LwQuitOnSignals.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "HoldingObserver.h"
#include "PendingQuit.h"
#include "VelmoraAppTest.h"
#include "ViewerTestSupport.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {
namespace VelmoraSendTrialTestFile {

using namespace velmoratest;

// Only the questions that read no window's content, and the focus: what a
// restarted viewer may get from a send given up on.
void ExpectNoWrites(standin::StandinViewer& viewer)
{
    for (const standin::LoggedRequest& r : viewer.Requests())
        EXPECT_TRUE(r.command == "GetIsModeImage" || r.command == "GetIsModeSeries" ||
                    r.command == "WindowGetFocusedID")
            << r.command << " (window " << r.windowId << ")";
}

struct LostEmptyCase
{
    bool series;
    bool quit;  // SIGINT at the box instead of Discard
};

class VelmoraLostEmptyTrialTest : public VelmoraAppTest, public ::testing::WithParamInterface<LostEmptyCase>
{};

// The viewer refuses the mark 1 of the window it has just made for the
// hologram (or of the series window's entry), which is left empty. At the
// Retry box the viewer ends and the user starts it again without opening
// anything. Discard, or SIGINT, names the empty window as the lost viewer's
// (the window of its id is nothing now), and the restarted viewer gets no
// window and no request that writes.
TEST_P(VelmoraLostEmptyTrialTest, AWindowLeftEmptyIsTheLostViewersAfterARestartWithNoWindowOpen)
{
    const LostEmptyCase c = GetParam();
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    if (c.series)
        s.PhotonEnergyList_keV = {10.0, 12.0};
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 50);
    standin::Faults refuse;
    refuse.refuseCommand = "ImageKeyDoubleSet";
    refuse.refuseCount = -1;
    refuse.refuseCode = "Disk full";
    Viewer().SetFaults(refuse);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    standin::StandinViewerThread restarted;
    std::int32_t made = -1;
    bool raised = false;
    std::string said;
    int status = -1;
    std::vector<std::string> boxes;
    {
        LwQuitOnSignals quitOnSignals;
        ModalAnswerer answers;
        answers.QueueFile(Path("trial.xmlsrs"));
        answers.onBox = [&](QMessageBox* box) {
            if (box->button(QMessageBox::Discard) == nullptr)
                return box->accept();
            if (made >= 0 || raised)
                return;  // the box was met again before it closed
            made = Viewer().WindowIds().back();
            viewer_.Stop();
            EXPECT_TRUE(restarted.Start(0, kLocalName));
            for (int i = 0; i < 500 && client.IsConnectionUp(client.ConnectionCount()); ++i)
                viewertest::Spin(10);
            EXPECT_FALSE(client.IsConnectionUp(client.ConnectionCount()));
            if (c.quit)
                raised = std::raise(SIGINT) == 0;
            else
                box->button(QMessageBox::Discard)->click();
        };
        ::testing::internal::CaptureStderr();
        Calculate(dialog, 4);
        said = ::testing::internal::GetCapturedStderr();
        status = LwNotSentWholeExitStatus(0);
        boxes = answers.Texts();
    }

    ASSERT_EQ(made, 2);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find("The image viewer refused ImageKeyDoubleSet"), std::string::npos) << boxes[0];
    const std::string lost = std::string("The image viewer was lost; its ") + (c.series ? "series " : "") +
                             "window 2 was made for this result and left empty.";
    const std::string notSent =
        c.series ? "The series stopped before every energy was saved: 10, 12 keV not saved."
                 : "The hologram was not sent whole to the image viewer.";
    const std::string left = notSent + "\n" + lost;
    if (c.quit) {
        EXPECT_TRUE(raised);
        for (const std::string& b : boxes)
            EXPECT_EQ(b, boxes[0]);
        EXPECT_NE(said.find("velmora: " + left + "\n"), std::string::npos) << said;
        EXPECT_EQ(status, 1);
    } else {
        ASSERT_GE(boxes.size(), 2u);
        EXPECT_EQ(boxes.back(), left);
        EXPECT_EQ(status, 0);
    }
    for (const std::string& b : boxes)
        EXPECT_EQ(b.find("of the image viewer"), std::string::npos) << b;
    EXPECT_EQ(said.find("of the image viewer"), std::string::npos) << said;
    EXPECT_TRUE(restarted.Viewer().WindowIds().empty());
    ExpectNoWrites(restarted.Viewer());
    restarted.Stop();
    if (c.quit)
        ClearPendingQuit();
}

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraLostEmptyTrialTest,
                         ::testing::Values(LostEmptyCase{false, false}, LostEmptyCase{false, true},
                                           LostEmptyCase{true, false}, LostEmptyCase{true, true}),
                         [](const ::testing::TestParamInfo<LostEmptyCase>& info) {
                             return std::string(info.param.series ? "Series" : "Hologram") +
                                    (info.param.quit ? "Sigint" : "Discard");
                         });

class VelmoraLateWindowTrialTest : public VelmoraAppTest
{
protected:
    // A hologram whose new window's id comes late (each reply from there on
    // once the client has given up waiting for it), Discard at the Retry box
    // at once; the boxes, and the viewer answering at once again once every
    // late reply has gone out.
    std::vector<std::string> DiscardWhileTheViewerPauses(DlgHologram& dialog)
    {
        GetSimulationSettings().Cluster_ = SmallCluster();
        LwPluginFuncZyvra& client = window_->PluginClient();
        client.SetExchangeLimits(1, 50);
        HoldingObserver pause(client, Viewer(), "ImageNewWindow", HoldingObserver::Release::WhenGivenUp);
        client.SetWaitObserver(&pause);
        ModalAnswerer answers;
        answers.DiscardAtRetry();
        Calculate(dialog, 4);
        client.SetWaitObserver(nullptr);
        EXPECT_TRUE(pause.Held());
        pause.Stop();
        Viewer().SetFaults(standin::Faults());
        return answers.Texts();
    }
};

// The viewer made the hologram's window (2) and its id reached the program
// before Discard (read in the exchange of the request after
// ImageNewWindow), so the words name the window the viewer made late, as
// they do when the id comes in ImageNewWindow's own wait, and never as one
// the viewer may make later.
TEST_F(VelmoraLateWindowTrialTest, DiscardNamesTheWindowWhoseIdArrivedInALaterExchange)
{
    DlgHologram dialog(window_.get(), window_->IniWrites());
    const std::vector<std::string> boxes = DiscardWhileTheViewerPauses(dialog);
    ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
    const std::vector<standin::Window> made = NewImageWindows();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].image.ElementCount(), 0u);
    EXPECT_EQ(boxes[1], "The image viewer made window " + std::to_string(made[0].id) +
                            " late for this result and left it empty; the next result sent to a new image "
                            "window goes into it.");
}

// After that Discard and the late replies, the next hologram takes the
// window the viewer made late rather than leave it empty beside a second
// one, and goes whole into it: "Finished", marked 0, with its image and
// caption, and no other window made.
TEST_F(VelmoraLateWindowTrialTest, TheNextHologramAfterALateIdGoesWholeIntoTheWindowMadeLate)
{
    DlgHologram dialog(window_.get(), window_->IniWrites());
    const std::vector<std::string> first = DiscardWhileTheViewerPauses(dialog);
    ASSERT_EQ(first.size(), 2u) << ::testing::PrintToString(first);
    EXPECT_NE(first[1].find("late for this result and left it empty"), std::string::npos) << first[1];

    ModalAnswerer answers;
    Calculate(dialog, 4);
    ASSERT_EQ(answers.boxes.size(), 1u) << ::testing::PrintToString(answers.Texts());
    EXPECT_EQ(answers.boxes[0].text, "Finished");
    const std::vector<standin::Window> made = NewImageWindows();
    ASSERT_EQ(made.size(), 1u);
    const standin::Window& result = made[0];
    EXPECT_NE(first[1].find("window " + std::to_string(result.id) + " late"), std::string::npos) << first[1];
    EXPECT_EQ(result.keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
    EXPECT_GT(result.image.ElementCount(), 0u);
    EXPECT_EQ(result.caption, "Pattern");
}

enum class ResultSend { Hologram, Series, Matrix };

class VelmoraClosedThenLostTrialTest : public VelmoraAppTest, public ::testing::WithParamInterface<ResultSend>
{};

// The first try's image is refused (the viewer cannot attach the image
// blocks), which leaves the run's window marked 1; at the Retry box the
// user closes that window, and Retry makes a new one, whose image is
// refused again. At the second Retry box the viewer ends, the user starts it
// again with no window open, and SIGINT ends the run. Standard error names
// the new window as the lost viewer's, never the closed one and never as
// present; the restarted viewer gets no window and no request that writes.
TEST_P(VelmoraClosedThenLostTrialTest, SigintNamesOnlyTheNewWindowAsTheLostViewers)
{
    const ResultSend send = GetParam();
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    if (send == ResultSend::Series)
        s.PhotonEnergyList_keV = {10.0, 12.0};
    LwPluginFuncZyvra& client = window_->PluginClient();
    standin::Faults elsewhere;
    elsewhere.blocksElsewhere = true;
    Viewer().SetFaults(elsewhere);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    standin::StandinViewerThread restarted;
    std::int32_t closed = -1, fresh = -1;
    bool raised = false;
    std::string said;
    int status = -1;
    std::vector<std::string> boxes;
    {
        LwQuitOnSignals quitOnSignals;
        ModalAnswerer answers;
        answers.QueueFile(Path("closedlost.xmlsrs"));
        answers.onBox = [&](QMessageBox* box) {
            if (box->button(QMessageBox::Retry) == nullptr)
                return box->accept();
            if (raised)
                return;  // the box was met again before it closed
            if (closed < 0) {
                closed = Viewer().WindowIds().back();
                Viewer().CloseWindow(closed);
                return box->button(QMessageBox::Retry)->click();
            }
            fresh = Viewer().WindowIds().back();
            const standin::Window w = Viewer().GetWindow(fresh);
            EXPECT_EQ((w.isSeries ? w.entries.at(0).imageKeyDouble : w.keyDouble).at("__XFH.Partial"),
                      std::vector<double>{1.0});
            viewer_.Stop();
            EXPECT_TRUE(restarted.Start(0, kLocalName));
            for (int i = 0; i < 500 && client.IsConnectionUp(client.ConnectionCount()); ++i)
                viewertest::Spin(10);
            EXPECT_FALSE(client.IsConnectionUp(client.ConnectionCount()));
            raised = std::raise(SIGINT) == 0;
        };
        ::testing::internal::CaptureStderr();
        if (send == ResultSend::Matrix) {
            window_->Form().doubleSpinBox->setValue(1.5);
            window_->Form().doubleSpinBox_2->setValue(1.6);
            window_->Form().pushButton_4->click();
        } else {
            Calculate(dialog, 4);
        }
        said = ::testing::internal::GetCapturedStderr();
        status = LwNotSentWholeExitStatus(0);
        boxes = answers.Texts();
    }
    ClearPendingQuit();

    ASSERT_TRUE(raised) << ::testing::PrintToString(boxes);
    ASSERT_GT(closed, 0);
    ASSERT_GT(fresh, closed);
    EXPECT_EQ(status, 1);
    const std::string window = std::to_string(fresh);
    const std::string left =
        send == ResultSend::Hologram
            ? "The hologram was not sent whole to the image viewer: the image viewer was lost; its window " +
                  window + " held part of it."
        : send == ResultSend::Matrix
            ? "The scattering pattern matrix was not sent whole to the image viewer: the image viewer was "
              "lost; its window " +
                  window + " held part of it."
            : "The series stopped before every energy was saved: 10, 12 keV not saved: the image viewer was "
              "lost; its series window " +
                  window + " held part of it at index 0.";
    EXPECT_NE(said.find("velmora: " + left + "\n"), std::string::npos) << said;
    for (const char* stem : {" ", ".", ","})
        EXPECT_EQ(said.find("window " + std::to_string(closed) + stem), std::string::npos) << said;
    EXPECT_EQ(said.find("of the image viewer"), std::string::npos) << said;
    EXPECT_TRUE(restarted.Viewer().WindowIds().empty());
    ExpectNoWrites(restarted.Viewer());
    restarted.Stop();
}

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraClosedThenLostTrialTest,
                         ::testing::Values(ResultSend::Hologram, ResultSend::Series, ResultSend::Matrix),
                         [](const ::testing::TestParamInfo<ResultSend>& info) {
                             return std::string(info.param == ResultSend::Hologram ? "Hologram"
                                                : info.param == ResultSend::Series ? "Series"
                                                                                   : "Matrix");
                         });

}  // namespace VelmoraSendTrialTestFile
}  // namespace
