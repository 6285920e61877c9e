// Quit signals in velmora: during the closing send, while the viewer is
// silent in a send, and during a calculation.

#include "core/LwWaitObserver.h"
#include "fgraph/LwQuitOnSignals.h"
#include "fgraph/LwWaitDialog.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "PendingQuit.h"
#include "SilencingObserver.h"
#include "VelmoraAppTest.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {
namespace VelmoraAppQuitTestFile {

using namespace velmoratest;

// A quit signal while the viewer is slow to take the closing image: the send
// goes on to its end (image, keys, the mark of a complete image), and only
// then does the run end, without a box. (The first window request is
// refused, so that no progress image goes out and the closing send is the
// only one.)
TEST_F(VelmoraAppTest, AQuitSignalDuringTheClosingSendLetsItFinishWhole)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.BuildElementMap();
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 100);
    LwWaitDialog wait;
    client.SetWaitObserver(&wait);
    standin::Faults slow;
    slow.refuseCommand = "ImageNewWindow";
    slow.refuseCode = "Too many windows";
    slow.delayMs = 150;
    Viewer().SetFaults(slow);
    Viewer().ClearRequests();
    LwQuitOnSignals quitOnSignals;
    bool raised = false;
    QTimer signal;
    QObject::connect(&signal, &QTimer::timeout, [&] {
        if (!raised && client.IsBusy() &&
            client.RequestText().find("FIImageSetBySharedMemory") != std::string::npos) {
            raised = true;
            std::raise(SIGTERM);
        }
    });
    signal.start(0);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    Calculate(dialog, 4);
    signal.stop();
    client.SetWaitObserver(nullptr);

    EXPECT_TRUE(raised);
    EXPECT_TRUE(LwQuitOnSignals::IsQuitRequested());
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].caption, "Pattern");
    EXPECT_TRUE(SameImage(windows[0].image, EngineImage(4, s.Cluster_, 12000.0)));
    EXPECT_EQ(windows[0].keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
    EXPECT_EQ(Count("FIImageSetBySharedMemory"), 1);
    EXPECT_FALSE(s.IsCalculating_);
    ClearPendingQuit();
}

// A quit signal while the viewer is silent in the send of a result: after
// the grace time the send is given up without a box, what is in the viewer
// is marked as no result ("__XFH.Partial" 1), standard error says what was
// not sent whole, and the program's status is not 0. (The hologram's first
// reply is lost, so that no progress image goes out and the closing send is
// the one that meets the silence; in a long run the silence meets the first
// progress image, and the quit stops the run before any closing send.)
enum class SilencedSend { Matrix, Hologram, Series, ProgressImage, SeriesProgressImage };
struct SilencedSendCase
{
    SilencedSend send;
    const char* command;  // the request that meets the silence
    int occurrence;
    const char* said;  // before the window's id; the series' text ends with its file
    const char* left;  // after the window's id (none for the series' closing send)
};
const char* const kLeftInWindow = " of the image viewer holds part of it, marked \"__XFH.Partial\" 1.\n";
const SilencedSendCase kSilencedSends[] = {
    {SilencedSend::Matrix, "FIImageSetBySharedMemory", 1,
     "velmora: The scattering pattern matrix was not sent whole to the image viewer: window ", kLeftInWindow},
    {SilencedSend::Hologram, "FIImageSetBySharedMemory", 1,
     "velmora: The hologram was not sent whole to the image viewer: window ", kLeftInWindow},
    {SilencedSend::Series, "SeriesImageSave", 2,
     "velmora: The series stopped before every energy was saved: 12 keV not saved (10 keV saved in ", ""},
    {SilencedSend::ProgressImage, "FIImageSetBySharedMemory", 1,
     "velmora: The hologram was not sent whole to the image viewer: window ", kLeftInWindow},
    {SilencedSend::SeriesProgressImage, "FIImageSetBySharedMemory", 1,
     "velmora: The series stopped before every energy was saved: 10, 12 keV not saved: series window ",
     " of the image viewer holds part of it at index 0, marked \"__XFH.Partial\" 1.\n"},
};

class VelmoraQuitWhileSilentTest : public VelmoraAppTest, public ::testing::WithParamInterface<int>
{};

TEST_P(VelmoraQuitWhileSilentTest, LeavesAMarkedPartSaysWhatAndEndsWithAStatusThatIsNotZero)
{
    const SilencedSendCase& c = kSilencedSends[GetParam()];
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.BuildElementMap();
    if (c.send == SilencedSend::Series || c.send == SilencedSend::SeriesProgressImage)
        s.PhotonEnergyList_keV = {10.0, 12.0};
    LwPluginFuncZyvra& client = window_->PluginClient();
    if (c.send == SilencedSend::Hologram) {
        client.SetExchangeLimits(1, 100);
        standin::Faults lost;
        lost.dropReplies = 1;
        Viewer().SetFaults(lost);
    }
    LwWaitDialog wait;
    wait.SetShowAfterMs(static_cast<int>(LwQuitOnSignals::kDeferralGraceMs));
    SilencingObserver silence(client, Viewer(), wait, c.command, c.occurrence);
    client.SetWaitObserver(&silence);
    const QString seriesPath = Path("run.xmlsrs");
    std::string said;
    {
        LwQuitOnSignals quitOnSignals;
        DlgHologram dialog(window_.get(), window_->IniWrites());
        ModalAnswerer answers;
        answers.QueueFile(seriesPath);
        ::testing::internal::CaptureStderr();
        if (c.send == SilencedSend::Matrix) {
            window_->Form().doubleSpinBox->setValue(1.5);
            window_->Form().doubleSpinBox_2->setValue(1.6);
            window_->Form().pushButton_4->click();
        } else if (c.send == SilencedSend::ProgressImage || c.send == SilencedSend::SeriesProgressImage) {
            ShowLongRun(dialog);
            dialog.Form().pushButton_2->click();
            EXPECT_LT(s.Calculation_.ColumnsDone.load(), s.DocEquidistantCylindrical_.Grid.Planes[0].ColSize);
            EXPECT_EQ(Count("FIImageSetBySharedMemory"), 1);
        } else {
            Calculate(dialog, 4);
        }
        said = ::testing::internal::GetCapturedStderr();
        client.SetWaitObserver(nullptr);
        EXPECT_TRUE(LwQuitOnSignals::IsQuitRequested());
        EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
        EXPECT_FALSE(s.IsCalculating_);
        // The program's status, kept by its LwQuitOnSignals.
        EXPECT_EQ(LwNotSentWholeExitStatus(0), 1);
        EXPECT_EQ(LwNotSentWholeExitStatus(3), 3);
    }
    if (c.send == SilencedSend::Series) {
        EXPECT_NE(said.find(c.said + seriesPath.toStdString() + ").\n"), std::string::npos) << said;
    } else {
        std::vector<std::int32_t> made;
        for (std::int32_t id : Viewer().WindowIds())
            if (id != focused_)
                made.push_back(id);
        ASSERT_EQ(made.size(), 1u);
        const standin::Window part = Viewer().GetWindow(made[0]);
        if (c.send == SilencedSend::SeriesProgressImage) {
            ASSERT_TRUE(part.isSeries);
            ASSERT_FALSE(part.entries.empty());
            EXPECT_EQ(part.currentIndex, 0);
            EXPECT_EQ(part.entries[0].imageKeyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
            EXPECT_FALSE(part.entries[0].saved);
        } else {
            EXPECT_EQ(part.keyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
        }
        EXPECT_NE(said.find(c.said + std::to_string(made[0]) + c.left), std::string::npos) << said;
    }
    // Gone with it.
    EXPECT_EQ(LwNotSentWholeExitStatus(0), 0);
    ClearPendingQuit();
}

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraQuitWhileSilentTest, ::testing::Values(0, 1, 2, 3, 4));

// A quit signal in the first progress image's send, the viewer silent at
// the request named: the window made for the image (late, when the viewer
// makes it as it goes on after its request was given up on) gets nothing of
// it, and is said to be left empty; a window whose mark went out, the
// window's first request, is said to hold part of it, marked. The program's
// status is not 0.
struct EmptyWindowCase
{
    bool series;
    const char* command;  // the request that meets the silence
    const char* said;  // before the window's id; none for the late window
    const char* after;  // after the window's id
};
const EmptyWindowCase kEmptyWindowCases[] = {
    {false, "ImageNewWindow", "", ""},
    {false, "ImageKeyDoubleSet", "velmora: The hologram was not sent whole to the image viewer: window ",
     " of the image viewer holds part of it, marked \"__XFH.Partial\" 1.\n"},
    {true, "ImageKeyDoubleSet",
     "velmora: The series stopped before every energy was saved: 10, 12 keV not saved: series window ",
     " of the image viewer holds part of it at index 0, marked \"__XFH.Partial\" 1.\n"},
};

class VelmoraQuitLeavingAnEmptyWindowTest : public VelmoraAppTest,
                                            public ::testing::WithParamInterface<EmptyWindowCase>
{};

TEST_P(VelmoraQuitLeavingAnEmptyWindowTest, SaysItIsLeftEmptyAndEndsWithAStatusThatIsNotZero)
{
    const EmptyWindowCase& c = GetParam();
    LwPluginFuncZyvra& client = window_->PluginClient();
    LwWaitDialog wait;
    wait.SetShowAfterMs(static_cast<int>(LwQuitOnSignals::kDeferralGraceMs));
    SilencingObserver silence(client, Viewer(), wait, c.command);
    client.SetWaitObserver(&silence);
    std::string said;
    {
        LwQuitOnSignals quitOnSignals;
        DlgHologram dialog(window_.get(), window_->IniWrites());
        ModalAnswerer answers;
        answers.QueueFile(Path("empty.xmlsrs"));
        ShowLongRun(dialog);
        if (c.series)
            GetSimulationSettings().PhotonEnergyList_keV = {10.0, 12.0};
        ::testing::internal::CaptureStderr();
        dialog.Form().pushButton_2->click();
        said = ::testing::internal::GetCapturedStderr();
        client.SetWaitObserver(nullptr);
        EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
        EXPECT_EQ(LwNotSentWholeExitStatus(0), 1) << said;
    }
    // The window whose mark went out holds it once the viewer goes on.
    const bool marked = std::string(c.command) == "ImageKeyDoubleSet";
    const std::int32_t made = marked ? Viewer().WindowIds().back() : EmptyWindowMade(c.series);
    ASSERT_GE(made, 0);
    if (std::string(c.said).empty()) {
        EXPECT_NE(said.find("velmora: "), std::string::npos) << said;
        EXPECT_NE(said.find("left empty"), std::string::npos) << said;
    } else {
        EXPECT_NE(said.find(c.said + std::to_string(made) + c.after), std::string::npos) << said;
    }
    ClearPendingQuit();
}

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraQuitLeavingAnEmptyWindowTest, ::testing::ValuesIn(kEmptyWindowCases));

// A quit signal during a calculation stops it at once and nothing more goes
// to the viewer: no closing image, no box; what went before says partial.
TEST_F(VelmoraAppTest, AQuitSignalStopsTheCalculationBeforeAnyFurtherSend)
{
    SimulationSettings& s = GetSimulationSettings();
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ShowLongRun(dialog);
    LwQuitOnSignals quitOnSignals;
    ModalAnswerer answers;
    std::size_t sentBeforeSignal = 0;
    QTimer signal;
    QObject::connect(&signal, &QTimer::timeout, [&] {
        // Between two sends, once the first column is there.
        if (s.Calculation_.ColumnsDone.load() < 1 || window_->PluginClient().IsBusy())
            return;
        signal.stop();
        sentBeforeSignal = Commands().size();
        std::raise(SIGTERM);
    });
    signal.start(20);
    QElapsedTimer clock;
    clock.start();
    dialog.Form().pushButton_2->click();
    const qint64 ms = clock.elapsed();

    EXPECT_TRUE(LwQuitOnSignals::IsQuitRequested());
    ASSERT_GT(sentBeforeSignal, 0u);
    EXPECT_EQ(Commands().size(), sentBeforeSignal);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
    EXPECT_LT(s.Calculation_.ColumnsDone.load(), s.DocEquidistantCylindrical_.Grid.Planes[0].ColSize);
    EXPECT_LT(ms, 60000);
    for (const standin::Window& w : NewImageWindows())
        EXPECT_EQ(w.keyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
    EXPECT_FALSE(s.IsCalculating_);
    ClearPendingQuit();
}

using namespace velmoratest;
// A progress image loses a reply after its mark "__XFH.Partial" 1 went out
// (the progress images stop); the closing send meets a silent viewer at its
// first request and a quit signal comes: standard error names the window
// left marked 1, and the status is 1.
TEST_F(VelmoraAppTest, AQuitAtTheClosingSendNamesTheWindowAProgressImageLeftMarked)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 100);
    LwWaitDialog wait;
    wait.SetShowAfterMs(static_cast<int>(LwQuitOnSignals::kDeferralGraceMs));
    struct Obs : LwWaitObserver
    {
        Obs(LwPluginFuncZyvra& cl, standin::StandinViewer& v, LwWaitObserver& w)
            : client(cl), viewer(v), wait(w)
        {}
        void WaitStarted(const std::string& what) override
        {
            const std::string t = client.RequestText();
            if (stage == 0 && t.find("ImageSet") != std::string::npos &&
                t.find("ImageKey") == std::string::npos) {
                stage = 1;
                standin::Faults f = viewer.GetFaults();
                f.dropReplies = 1;
                viewer.SetFaults(f);
            } else if (stage == 1 && t.find("GetIsModeImage") != std::string::npos) {
                stage = 2;
                standin::Faults f = viewer.GetFaults();
                f.dropReplies = 1000;
                viewer.SetFaults(f);
                ::raise(SIGTERM);
            }
            wait.WaitStarted(what);
        }
        bool IsWaitCancelled(std::int64_t ms) override { return wait.IsWaitCancelled(ms); }
        void WaitEnded() override { wait.WaitEnded(); }
        LwPluginFuncZyvra& client;
        standin::StandinViewer& viewer;
        LwWaitObserver& wait;
        int stage = 0;
    } obs(client, Viewer(), wait);
    client.SetWaitObserver(&obs);
    std::string said;
    int status = -1;
    {
        LwQuitOnSignals quitOnSignals;
        DlgHologram dialog(window_.get(), window_->IniWrites());
        ModalAnswerer answers;
        answers.DiscardAtRetry();
        ::testing::internal::CaptureStderr();
        Calculate(dialog, 4);
        said = ::testing::internal::GetCapturedStderr();
        client.SetWaitObserver(nullptr);
        status = LwNotSentWholeExitStatus(0);
    }
    Viewer().SetFaults(standin::Faults());
    ASSERT_EQ(obs.stage, 2);
    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(windows[0].keyDouble.count("__XFH.Partial"), 1u);
    EXPECT_EQ(windows[0].keyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("window " + std::to_string(Viewer().WindowIds().back())), std::string::npos) << said;
    ClearPendingQuit();
}

}  // namespace VelmoraAppQuitTestFile
}  // namespace
