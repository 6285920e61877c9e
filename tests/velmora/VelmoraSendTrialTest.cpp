// velmora's sends given up on in orders of events that the other send tests
// do not take: a window made and left empty whose viewer is then lost and
// started again with no window at all (Discard, or SIGINT at the box), and a
// new image window whose id arrives after Discard, before or during the next
// send. What the words say is checked against what the viewer holds.

#include "core/LwWaitObserver.h"
#include "fgraph/LwQuitOnSignals.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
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

// Holds the reply of the first ImageNewWindow for `holdMs`, past the
// client's wait: the viewer makes the window, its id arrives late.
class HoldNewWindow : public LwWaitObserver
{
public:
    HoldNewWindow(LwPluginFuncZyvra& client, standin::StandinViewer& viewer, int holdMs)
        : client_(client), viewer_(viewer), holdMs_(holdMs)
    {}
    void WaitStarted(const std::string&) override
    {
        if (!held_ && client_.RequestText().find("ImageNewWindow") != std::string::npos) {
            held_ = true;
            standin::Faults f;
            f.delayMs = holdMs_;
            viewer_.SetFaults(f);
        }
    }
    bool IsWaitCancelled(std::int64_t) override { return false; }
    void WaitEnded() override {}
    bool Held() const { return held_; }

private:
    LwPluginFuncZyvra& client_;
    standin::StandinViewer& viewer_;
    int holdMs_;
    bool held_ = false;
};

// The hologram's new window is made, its id held past the wait; at the
// Retry box the user discards before the id arrives, and the words say that
// a window the viewer makes later is left empty. The next hologram, started
// before the late reply arrives or after it, goes whole into a window of its
// own: "Finished", marked 0, the late window left empty and unmarked.
class VelmoraLateWindowTrialTest : public VelmoraAppTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(VelmoraLateWindowTrialTest, AnIdThatArrivesAfterDiscardNeverTakesTheNextHologram)
{
    const bool waitForTheReply = GetParam();
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 50);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    std::vector<std::string> first;
    {
        HoldNewWindow hold(client, Viewer(), 1500);
        client.SetWaitObserver(&hold);
        ModalAnswerer answers;
        answers.DiscardAtRetry();
        Calculate(dialog, 4);
        client.SetWaitObserver(nullptr);
        Viewer().SetFaults(standin::Faults());
        ASSERT_TRUE(hold.Held());
        first = answers.Texts();
    }
    ASSERT_EQ(first.size(), 2u) << ::testing::PrintToString(first);
    EXPECT_NE(first[0].find("Send it to the image viewer again?"), std::string::npos) << first[0];
    EXPECT_EQ(first[1],
              "The image viewer did not answer the request for a new image window of this result: a "
              "window it makes for it later is left empty.");
    if (waitForTheReply)
        SpinUntil([] { return false; }, 2500);

    ModalAnswerer answers;
    Calculate(dialog, 4);
    ASSERT_EQ(answers.boxes.size(), 1u) << ::testing::PrintToString(answers.Texts());
    EXPECT_EQ(answers.boxes[0].text, "Finished");
    SpinUntil([] { return false; }, waitForTheReply ? 100 : 2500);

    const std::vector<standin::Window> made = NewImageWindows();
    ASSERT_EQ(made.size(), 2u);
    const standin::Window& late = made[0];
    const standin::Window& result = made[1];
    EXPECT_EQ(late.image.ElementCount(), 0u);
    EXPECT_TRUE(late.keyDouble.empty());
    EXPECT_TRUE(late.keyString.empty());
    EXPECT_EQ(late.caption, "");
    EXPECT_EQ(result.keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
    EXPECT_GT(result.image.ElementCount(), 0u);
    EXPECT_EQ(result.caption, "Pattern");
}

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraLateWindowTrialTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AfterTheReply" : "BeforeTheReply");
                         });

}  // namespace VelmoraSendTrialTestFile
}  // namespace
