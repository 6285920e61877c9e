// halvane's sends given up on in orders of events that the other send tests
// do not take: the user closes the result's window at the Retry box, Retry
// makes a new one, and then the viewer is lost and started again with no
// window open, and SIGINT ends the program at the box (Remove BG, New Image
// and a series of Apply checked operations). What the words say is checked
// against what the viewers held.

#include "core/LwWaitObserver.h"
#include "fgraph/LwQuitOnSignals.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "HalvaneTestSupport.h"
#include "HoldingObserver.h"
#include "PendingQuit.h"

#include <QDir>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace HalvaneSendTrialTestFile {

using namespace halvanetest;

class HalvaneSendTrialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(IniPath());
        GetRfaParameters() = RfaParameters();
        ASSERT_TRUE(viewer_->Start(0, "halvanetrial"));
        port_ = viewer_->Viewer().Port();
        window_ = std::make_unique<StartedWindow>(std::vector<std::string>{"-P", std::to_string(port_)});
        Client().SetExchangeLimits(2, 300);
    }
    void TearDown() override
    {
        Client().SetWaitObserver(nullptr);
        window_.reset();
        QFile::remove(IniPath());
    }
    standin::StandinViewer& Viewer() { return viewer_->Viewer(); }
    LwPluginFuncZyvra& Client() { return window_->window->Client(); }
    Ui_MainWindow& Form() { return window_->Form(); }
    // The viewer ends and starts again on the same port with no window; the
    // program sees its connection closed.
    void RestartEmpty()
    {
        viewer_->Stop();
        viewer_ = std::make_unique<standin::StandinViewerThread>();
        ASSERT_TRUE(viewer_->Start(port_, ""));
        for (int i = 0; i < 500 && Client().IsConnectionUp(Client().ConnectionCount()); ++i)
            Spin(10);
        ASSERT_FALSE(Client().IsConnectionUp(Client().ConnectionCount()));
    }

    std::unique_ptr<standin::StandinViewerThread> viewer_ = std::make_unique<standin::StandinViewerThread>();
    std::uint16_t port_ = 0;
    std::unique_ptr<StartedWindow> window_;
};

enum class Operation { RemoveBg, NewImage, Series };

class HalvaneClosedThenLostTrialTest : public HalvaneSendTrialTest,
                                       public ::testing::WithParamInterface<Operation>
{};

// The first try leaves the result's window marked 1 (its image refused: the
// viewer cannot attach the image blocks); at the Retry box the user closes
// that window, and Retry makes a new one, whose image is refused again. At
// the second Retry box the viewer ends, the user starts it again without
// opening anything, and SIGINT ends the program. Standard error names the
// new window as the lost viewer's, never the closed one and never as
// present; the restarted viewer gets no window and no request that writes.
TEST_P(HalvaneClosedThenLostTrialTest, SigintNamesOnlyTheNewWindowAsTheLostViewers)
{
    const Operation op = GetParam();
    const QString in = QDir::currentPath() + "/trin", out = QDir::currentPath() + "/trout";
    for (const QString& folder : {in, out})
        QDir().mkpath(folder);
    const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "t");
    std::int32_t source = -1;
    if (op == Operation::Series) {
        source = Viewer().AddSeriesWindow(entries, "trin.xmlsrs");
        SetMaskOutsideOnly(Form());
    } else {
        source = Viewer().AddImageWindow(Screen());
        if (op == Operation::RemoveBg) {
            Form().dspSr->setValue(40);
            Form().spMargin->setValue(5);
            Form().spSizel->setValue(2);
        } else {
            SetMaskOutsideOnly(Form());
        }
    }
    standin::Faults elsewhere;
    elsewhere.blocksElsewhere = true;
    elsewhere.loadPolls = 1;
    Viewer().SetFaults(elsewhere);
    std::int32_t closed = -1, fresh = -1;
    bool raised = false;
    std::string said;
    int status = -1;
    std::vector<std::int32_t> restartedWindows;
    std::vector<standin::LoggedRequest> restartedRequests;
    ModalWatcher watcher;
    {
        LwQuitOnSignals quitOnSignals;
        watcher.files = {out + "/_index.xmlsrs"};
        watcher.retry = [&](const std::string&) {
            if (closed < 0) {
                closed = Viewer().WindowIds().back();
                const standin::Window w = Viewer().GetWindow(closed);
                EXPECT_EQ(w.isSeries, op == Operation::Series);
                EXPECT_EQ((w.isSeries ? w.entries.at(0).imageKeyDouble : w.keyDouble).at("__RFA.Partial"),
                          std::vector<double>{1.0});
                Viewer().CloseWindow(closed);
                return true;
            }
            if (fresh >= 0)
                return false;
            fresh = Viewer().WindowIds().back();
            const standin::Window w = Viewer().GetWindow(fresh);
            EXPECT_EQ((w.isSeries ? w.entries.at(0).imageKeyDouble : w.keyDouble).at("__RFA.Partial"),
                      std::vector<double>{1.0});
            RestartEmpty();
            raised = std::raise(SIGINT) == 0;
            return false;
        };
        Viewer().SetFocused(source);
        ::testing::internal::CaptureStderr();
        (op == Operation::RemoveBg ? Form().pushButton_5 : Form().pushButton_8)->click();
        said = ::testing::internal::GetCapturedStderr();
        status = LwNotSentWholeExitStatus(0);
        restartedWindows = Viewer().WindowIds();
        restartedRequests = Viewer().Requests();
    }
    ClearPendingQuit();

    ASSERT_TRUE(raised) << watcher.Texts();
    ASSERT_GT(closed, source);
    ASSERT_GT(fresh, closed);
    EXPECT_EQ(status, 1);
    const std::string lost =
        op == Operation::Series
            ? "The image viewer was lost; its series window " + std::to_string(fresh) +
                  " held part of it at index 0."
            : "The result was not sent whole to the image viewer: the image viewer was lost; its window " +
                  std::to_string(fresh) + " held part of it.";
    EXPECT_NE(said.find(lost), std::string::npos) << said;
    if (op == Operation::Series)
        EXPECT_NE(said.find("halvane: Image 1 of 2 of the series (" + entries[0].fileName +
                            ") was not sent whole to the image viewer.\n"),
                  std::string::npos)
            << said;
    else
        EXPECT_NE(said.find("halvane: " + lost + "\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("window " + std::to_string(closed) + " "), std::string::npos) << said;
    EXPECT_EQ(said.find("window " + std::to_string(closed) + "."), std::string::npos) << said;
    EXPECT_EQ(said.find("of the image viewer"), std::string::npos) << said;
    EXPECT_EQ(said.find(" holds "), std::string::npos) << said;
    // No box after the second Retry box: the words went to standard error.
    for (const ModalWatcher::Box& b : watcher.boxes)
        EXPECT_EQ(b.text.find("was lost; its"), std::string::npos) << b.text;
    EXPECT_TRUE(restartedWindows.empty());
    for (const standin::LoggedRequest& r : restartedRequests)
        EXPECT_TRUE(r.command == "GetIsModeImage" || r.command == "GetIsModeSeries" ||
                    r.command == "WindowGetFocusedID")
            << r.command << " (window " << r.windowId << ")";
}

INSTANTIATE_TEST_SUITE_P(Operations, HalvaneClosedThenLostTrialTest,
                         ::testing::Values(Operation::RemoveBg, Operation::NewImage, Operation::Series),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param == Operation::RemoveBg   ? "RemoveBg"
                                                : info.param == Operation::NewImage ? "NewImage"
                                                                                    : "Series");
                         });

class HalvaneNothingLeftTrialTest : public HalvaneSendTrialTest,
                                    public ::testing::WithParamInterface<Operation>
{};

// The viewer refuses to make the result's window ("No room"), so nothing of
// the result reaches it; SIGINT at the Retry box ends the program. Standard
// error says that the result was not sent whole, each line a sentence with
// its period, and names no window; the viewer holds the user's windows
// alone, untouched.
TEST_P(HalvaneNothingLeftTrialTest, SigintAtTheRetryBoxSaysTheResultWasNotSentWholeInSentences)
{
    const Operation op = GetParam();
    const QString in = QDir::currentPath() + "/nlin", out = QDir::currentPath() + "/nlout";
    for (const QString& folder : {in, out})
        QDir().mkpath(folder);
    const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "n");
    std::int32_t source = -1;
    if (op == Operation::Series) {
        source = Viewer().AddSeriesWindow(entries, "nlin.xmlsrs");
        SetMaskOutsideOnly(Form());
    } else {
        source = Viewer().AddImageWindow(Screen());
        if (op == Operation::RemoveBg) {
            Form().dspSr->setValue(40);
            Form().spMargin->setValue(5);
            Form().spSizel->setValue(2);
        } else {
            SetMaskOutsideOnly(Form());
        }
    }
    standin::Faults refuse;
    refuse.refuseCommand = op == Operation::Series ? "SeriesNewWindow" : "ImageNewWindow";
    refuse.refuseCount = -1;
    refuse.refuseCode = "No room";
    refuse.loadPolls = 1;
    Viewer().SetFaults(refuse);
    bool raised = false;
    std::string said;
    int status = -1;
    ModalWatcher watcher;
    {
        LwQuitOnSignals quitOnSignals;
        watcher.files = {out + "/_index.xmlsrs"};
        watcher.retry = [&](const std::string&) {
            raised = std::raise(SIGINT) == 0;
            return false;
        };
        Viewer().SetFocused(source);
        ::testing::internal::CaptureStderr();
        (op == Operation::RemoveBg ? Form().pushButton_5 : Form().pushButton_8)->click();
        said = ::testing::internal::GetCapturedStderr();
        status = LwNotSentWholeExitStatus(0);
    }
    ClearPendingQuit();
    Viewer().SetFaults(standin::Faults());

    ASSERT_TRUE(raised) << watcher.Texts();
    EXPECT_EQ(status, 1);
    const std::string first = op == Operation::Series
                                  ? "halvane: Image 1 of 2 of the series (" + entries[0].fileName +
                                        ") was not sent whole to the image viewer.\n"
                                  : "halvane: The result was not sent whole to the image viewer.\n";
    const std::size_t at = said.find("halvane: ");
    ASSERT_NE(at, std::string::npos) << said;
    // The report, to the end of what was written: sentences, no window.
    const std::string rest = op == Operation::Series
                                 ? "No image is saved with " + (out + "/_index.xmlsrs").toStdString() +
                                       "; the index does not list this image or the ones after it.\n"
                                 : std::string();
    EXPECT_EQ(said.substr(at), first + rest);
    EXPECT_EQ(Viewer().WindowIds(), std::vector<std::int32_t>{source});
}

INSTANTIATE_TEST_SUITE_P(Operations, HalvaneNothingLeftTrialTest,
                         ::testing::Values(Operation::RemoveBg, Operation::NewImage, Operation::Series),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param == Operation::RemoveBg   ? "RemoveBg"
                                                : info.param == Operation::NewImage ? "NewImage"
                                                                                    : "Series");
                         });

// The output series window is made, its id comes late; Discard at once at
// the Retry box, before the id has come, and the words say that a window
// the viewer made or makes for the index is left empty. The next series
// into the same index takes that window once its id has come, and goes
// whole into it: no empty window is left.
TEST_F(HalvaneSendTrialTest, ASeriesAfterALateOutputSeriesWindowGoesWholeAndTheWordsHold)
{
    Client().SetExchangeLimits(1, 20);
    const QString in = QDir::currentPath() + "/lsin", out = QDir::currentPath() + "/lsout";
    for (const QString& folder : {in, out})
        QDir().mkpath(folder);
    const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "s");
    const std::int32_t source = Viewer().AddSeriesWindow(entries, "lsin.xmlsrs");
    SetMaskOutsideOnly(Form());
    standin::Faults fast;
    fast.loadPolls = 1;
    Viewer().SetFaults(fast);
    const QString index = out + "/_index.xmlsrs";
    std::vector<std::string> first;
    {
        HoldingObserver pause(Client(), Viewer(), "SeriesNewWindow", HoldingObserver::Release::OnStop);
        Client().SetWaitObserver(&pause);
        ModalWatcher watcher;
        watcher.files = {index};
        watcher.retry = [](const std::string&) { return false; };
        Viewer().SetFocused(source);
        Form().pushButton_8->click();
        Client().SetWaitObserver(nullptr);
        ASSERT_TRUE(pause.Held());
        for (const ModalWatcher::Box& b : watcher.boxes)
            first.push_back(b.text);
    }  // the held reply arrives
    Viewer().SetFaults(fast);
    ASSERT_EQ(first.size(), 3u) << ::testing::PrintToString(first);  // Process all, Retry, what is left
    EXPECT_EQ(first[2],
              "Image 1 of 2 of the series (" + entries[0].fileName +
                  ") was not sent whole to the image viewer.\nNo image is saved with " + index.toStdString() +
                  "; the index does not list this image or the ones after it.\nThe image viewer did "
                  "not answer the request for the output series window: if it made that window for " +
                  index.toStdString() + ", or makes it later, the window is left empty; close it.");
    std::int32_t late = -1;
    for (const std::int32_t id : Viewer().WindowIds())
        if (id != source)
            late = id;
    ASSERT_GT(late, source);
    ASSERT_TRUE(Viewer().GetWindow(late).isSeries);
    EXPECT_TRUE(Viewer().GetWindow(late).entries.empty());

    ModalWatcher watcher;
    watcher.files = {index};
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();  // Process all, and no error
    // The window made late took the series: no empty window is left.
    EXPECT_EQ(Viewer().WindowIds(), (std::vector<std::int32_t>{source, late}));
    const standin::Window output = Viewer().GetWindow(late);
    EXPECT_EQ(output.seriesPath, index.toStdString());
    ASSERT_EQ(output.entries.size(), 2u);
    for (const standin::SeriesEntry& e : output.entries)
        EXPECT_EQ(e.imageKeyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
}

}  // namespace HalvaneSendTrialTestFile
}  // namespace
