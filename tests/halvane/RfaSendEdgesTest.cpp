// The sends at their edges: a viewer restarted at a Retry box, with a
// user's windows opened under the ids of the old ones, never gets the kept
// result in a user's window, nor (restarted during a fit) the keys of one in
// the result; a Discard while the windows were being marked whole says which
// marks may still be 1; a window whose id came late, or a window of a viewer
// lost since, is named as what it is.
#include "core/LwWaitObserver.h"
#include "fgraph/LwQuitOnSignals.h"
#include "apps/halvane/app/RfaViewerSteps.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "HalvaneTestSupport.h"
#include "HoldingObserver.h"
#include "PendingQuit.h"
#include "RestartAfterObserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace RfaSendEdgesTestFile {

using namespace halvanetest;

// As the `occurrence`-th request holding `command` goes out, the viewer
// drops the replies of the next `drops` requests: the client gives up and
// the Retry box shows.
class DroppingObserver : public LwWaitObserver
{
public:
    DroppingObserver(LwPluginFuncZyvra& client, std::function<standin::StandinViewer&()> viewer,
                     std::string command, int occurrence = 1, int drops = 2)
        : client_(client), viewer_(std::move(viewer)), command_(std::move(command)), occurrence_(occurrence),
          drops_(drops)
    {}
    void WaitStarted(const std::string&) override
    {
        if (client_.RequestText().find(command_) != std::string::npos && ++seen_ == occurrence_) {
            standin::Faults f = viewer_().GetFaults();
            f.dropReplies = drops_;
            viewer_().SetFaults(f);
        }
    }
    bool IsWaitCancelled(std::int64_t) override { return false; }
    void WaitEnded() override {}

private:
    LwPluginFuncZyvra& client_;
    std::function<standin::StandinViewer&()> viewer_;
    std::string command_;
    int occurrence_;
    int drops_;
    int seen_ = 0;
};

class RfaSendEdgesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(IniPath());
        GetRfaParameters() = RfaParameters();
        ASSERT_TRUE(viewer_->Start(0, "halvanerestart"));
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
    void Restart()
    {
        viewer_->Stop();
        viewer_ = std::make_unique<standin::StandinViewerThread>();
        ASSERT_TRUE(viewer_->Start(port_, ""));
    }

    void DiscardAdjustScreenAtTheRetryBox(bool restart);

    std::unique_ptr<standin::StandinViewerThread> viewer_ = std::make_unique<standin::StandinViewerThread>();
    std::uint16_t port_ = 0;
    std::unique_ptr<StartedWindow> window_;
};

// Adjust Screen's circle fails to go out; at the Retry box, which says that
// the screen found is kept, the viewer restarts and the user opens two
// images (ids 1 and 2, the first the old source's id). Retry draws on
// neither and makes no window; the screen found is taken into the form, as
// the box said, and the next box says so and that its circle is not drawn.
TEST_F(RfaSendEdgesTest, AdjustScreenNeverDrawsOnAUsersWindowAfterARestart)
{
    const std::int32_t source = Viewer().AddImageWindow(Screen());
    Viewer().SetFocused(source);
    Form().cbShowTmp->setChecked(true);
    Form().dspSx->setValue(11);
    DroppingObserver drop(
        Client(), [this]() -> standin::StandinViewer& { return Viewer(); }, "RegionClear");
    Client().SetWaitObserver(&drop);
    ModalWatcher watcher;
    watcher.retry = [&](const std::string&) {
        Restart();
        EXPECT_EQ(Viewer().AddImageWindow(NumberedImage(16, 16)), source);
        Viewer().AddImageWindow(NumberedImage(16, 16));
        return true;
    };
    Form().pushButton_2->click();
    Client().SetWaitObserver(nullptr);
    ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
    EXPECT_NE(watcher.boxes[0].text.find("The screen found is kept"), std::string::npos) << watcher.Texts();
    EXPECT_EQ(watcher.boxes[1].text,
              "The screen found is taken. The image viewer no longer has the image window of the screen (was "
              "it closed, or the viewer restarted?), so its circle is not drawn.");
    EXPECT_EQ(Viewer().WindowIds(), (std::vector<std::int32_t>{1, 2}));
    for (const std::int32_t id : Viewer().WindowIds())
        EXPECT_TRUE(Viewer().GetWindow(id).regions.empty()) << "window " << id;
    // The screen of the source image, as the search finds it, is in the
    // record and the form.
    ExpectScreenFoundKept(Form(), 11.0f);
}

// Adjust Screen's circle fails to go out; at the Retry box, which says "The
// screen found is kept", the viewer restarts (or not) and the user presses
// Discard: the screen found is what the record and the form hold afterwards,
// and the other settings are as they were.
void RfaSendEdgesTest::DiscardAdjustScreenAtTheRetryBox(bool restart)
{
    const std::int32_t source = Viewer().AddImageWindow(Screen());
    Viewer().SetFocused(source);
    Form().cbShowTmp->setChecked(true);
    Form().dspSx->setValue(11);
    Form().spMargin->setValue(7);
    DroppingObserver drop(
        Client(), [this]() -> standin::StandinViewer& { return Viewer(); }, "RegionClear");
    Client().SetWaitObserver(&drop);
    ModalWatcher watcher;
    watcher.retry = [&](const std::string&) {
        if (restart)
            Restart();
        return false;  // Discard
    };
    Form().pushButton_2->click();
    Client().SetWaitObserver(nullptr);
    ASSERT_FALSE(watcher.boxes.empty());
    ASSERT_NE(watcher.boxes[0].text.find("The screen found is kept"), std::string::npos) << watcher.Texts();
    ExpectScreenFoundKept(Form(), 11.0f);
    EXPECT_EQ(GetRfaParameters().SMargin_, 7);
    EXPECT_EQ(Form().spMargin->value(), 7);
    EXPECT_TRUE(Form().cbShowTmp->isChecked());
}

TEST_F(RfaSendEdgesTest, AdjustScreenDiscardAfterARestartKeepsTheScreenFoundAsTheBoxSays)
{
    DiscardAdjustScreenAtTheRetryBox(true);
}

TEST_F(RfaSendEdgesTest, AdjustScreenDiscardWithoutARestartKeepsTheScreenFoundAsTheBoxSays)
{
    DiscardAdjustScreenAtTheRetryBox(false);
}

// A series of three whose first entry fails to go out; at the Retry box the
// viewer restarts and the user opens a series of their own under the
// source's id. Retry saves the first entry; the series then stops with a
// word, and nothing of the user's series is read into it or moved.
TEST_F(RfaSendEdgesTest, ASeriesNeverReadsAUsersSeriesAfterARestart)
{
    const QString in = QDir::currentPath() + "/xin", out = QDir::currentPath() + "/xout",
                  other = QDir::currentPath() + "/xother";
    for (const QString& folder : {in, out, other})
        QDir().mkpath(folder);
    const std::vector<standin::SeriesEntry> entries = NumberedSeries(3, in, "e"),
                                            users = NumberedSeries(3, other, "u");
    const std::int32_t source = Viewer().AddSeriesWindow(entries, "xin.xmlsrs");
    SetMaskOutsideOnly(Form());
    standin::Faults fast;
    fast.loadPolls = 1;
    Viewer().SetFaults(fast);
    DroppingObserver drop(
        Client(), [this]() -> standin::StandinViewer& { return Viewer(); }, "SeriesNewWindow");
    Client().SetWaitObserver(&drop);
    ModalWatcher watcher;
    const QString index = out + "/_index.xmlsrs";
    watcher.files = {index};
    watcher.retry = [&](const std::string&) {
        Restart();
        Viewer().SetFaults(fast);
        EXPECT_EQ(Viewer().AddSeriesWindow(users, "users.xmlsrs"), source);
        return true;
    };
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    Client().SetWaitObserver(nullptr);
    ASSERT_FALSE(watcher.boxes.empty());
    EXPECT_EQ(watcher.boxes.back().text,
              "Image 2 of 3 of the series:\nThe image viewer no longer has the source series window (was "
              "it closed, or the viewer restarted?).\nImage 1 is saved with " +
                  index.toStdString() + "; this image and the ones after it are not.")
        << watcher.Texts();
    const standin::Window user = Viewer().GetWindow(source);
    EXPECT_EQ(user.currentIndex, 0);
    EXPECT_EQ(user.entries.size(), 3u);
    const standin::Window series = Viewer().GetWindow(Viewer().WindowIds().back());
    ASSERT_TRUE(series.isSeries);
    ASSERT_EQ(series.entries.size(), 1u);
    EXPECT_EQ(series.entries[0].fileName, "e0");
    EXPECT_EQ(series.renewCount, 1);
}

// A series of three that loses the viewer while the second image's source
// is read (its keys go unanswered): the error names the image, then says
// what is saved with the series file and that the rest is not, as a restart
// between two requests says it.
TEST_F(RfaSendEdgesTest, ASeriesThatLosesTheViewerWhileReadingASourceSaysWhatIsSaved)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString in = folder.filePath("in"), out = folder.filePath("out");
    for (const QString& f : {in, out})
        QDir().mkpath(f);
    const std::int32_t source = Viewer().AddSeriesWindow(NumberedSeries(3, in, "k"), "in.xmlsrs");
    SetMaskOutsideOnly(Form());
    standin::Faults fast;
    fast.loadPolls = 1;
    Viewer().SetFaults(fast);
    DroppingObserver drop(
        Client(), [this]() -> standin::StandinViewer& { return Viewer(); }, "SeriesIndexKeyDoubleGet", 2, 4);
    Client().SetWaitObserver(&drop);
    ModalWatcher watcher;
    const QString index = out + "/_index.xmlsrs";
    watcher.files = {index};
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    Client().SetWaitObserver(nullptr);
    ASSERT_FALSE(watcher.boxes.empty());
    const std::string said = watcher.boxes.back().text;
    const std::string named = "Image 2 of 3 of the series (" + in.toStdString() + "/k1):\n";
    const std::string saved =
        "\nImage 1 is saved with " + index.toStdString() + "; this image and the ones after it are not.";
    EXPECT_EQ(said.rfind(named, 0), 0u) << said;
    ASSERT_GT(said.size(), named.size() + saved.size()) << said;
    EXPECT_EQ(said.substr(said.size() - saved.size()), saved) << said;
    const standin::Window series = Viewer().GetWindow(Viewer().WindowIds().back());
    ASSERT_TRUE(series.isSeries);
    ASSERT_EQ(series.entries.size(), 1u);
    EXPECT_TRUE(series.entries[0].saved);
}

// The viewer restarts while Remove BG fits the background, and the user opens
// an image of their own under the source's id. The result carries the keys
// and the log of the source it was computed from, never the user's, and the
// user's window is left as it was.
TEST_F(RfaSendEdgesTest, ARestartDuringTheFitNeverTakesAUsersKeysIntoTheResult)
{
    const LwFloatMatrix image = Screen();
    const std::int32_t source = Viewer().AddImageWindow(image, {{"E", {12.5}}}, {{"log", {"older"}}});
    Viewer().SetFocused(source);
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(8);
    bool restarted = false;
    QTimer restart;
    QObject::connect(&restart, &QTimer::timeout, [&] {
        for (QProgressDialog* d : window_->window->findChildren<QProgressDialog*>())
            if (!restarted && d->isVisible() && d->value() > 0 && d->value() < d->maximum() / 2) {
                restarted = true;
                Restart();
                EXPECT_EQ(
                    Viewer().AddImageWindow(NumberedImage(16, 16), {{"E", {99.0}}}, {{"log", {"users"}}}),
                    source);
            }
    });
    restart.start(0);
    ModalWatcher watcher;
    Form().pushButton_5->click();
    restart.stop();
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    const standin::Window user = Viewer().GetWindow(source);
    EXPECT_EQ(user.keyDouble, (LwInfoValueMap{{"E", {99.0}}}));
    EXPECT_EQ(user.keyString, (LwInfoStringMap{{"log", {"users"}}}));
    ASSERT_EQ(Viewer().WindowIds(), (std::vector<std::int32_t>{1, 2, 3}));
    for (const std::int32_t id : {2, 3}) {
        SCOPED_TRACE(id);
        const standin::Window w = Viewer().GetWindow(id);
        EXPECT_EQ(w.keyDouble.at("E"), std::vector<double>{12.5});
        EXPECT_EQ(w.keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
        ASSERT_EQ(w.keyString.at("log").size(), 2u);
        EXPECT_EQ(w.keyString.at("log")[0], "older");
    }
}

// A series whose output series window the viewer makes without answering;
// Discard: the box says that the window asked for may be left empty in the
// viewer, so that the user closes it (the next series, saved with another
// index file, makes its own).
TEST_F(RfaSendEdgesTest, DiscardNamesTheOutputSeriesWindowTheViewerMayLeaveEmpty)
{
    const QString in = QDir::currentPath() + "/yin", out = QDir::currentPath() + "/yout";
    for (const QString& folder : {in, out})
        QDir().mkpath(folder);
    const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "e");
    const std::int32_t source = Viewer().AddSeriesWindow(entries, "yin.xmlsrs");
    SetMaskOutsideOnly(Form());
    standin::Faults fast;
    fast.loadPolls = 1;
    Viewer().SetFaults(fast);
    DroppingObserver drop(
        Client(), [this]() -> standin::StandinViewer& { return Viewer(); }, "SeriesNewWindow", 1, 1);
    Client().SetWaitObserver(&drop);
    ModalWatcher watcher;
    const QString index = out + "/_index.xmlsrs";
    watcher.files = {index};
    watcher.retry = [](const std::string&) { return false; };
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    Client().SetWaitObserver(nullptr);
    ASSERT_EQ(watcher.boxes.size(), 3u) << watcher.Texts();  // Process all, Retry, what is left
    EXPECT_EQ(watcher.boxes[2].text,
              "Image 1 of 2 of the series (" + entries[0].fileName +
                  ") was not sent whole to the image viewer.\nNo image is saved with " + index.toStdString() +
                  "; the index does not list this image or the ones after it.\nThe image viewer did not "
                  "answer the request for the output series window: if it made that window for " +
                  index.toStdString() + ", or makes it later, the window is left empty; close it.")
        << watcher.Texts();
    // The viewer did make it, and it is empty.
    const standin::Window left = Viewer().GetWindow(Viewer().WindowIds().back());
    ASSERT_TRUE(left.isSeries);
    EXPECT_TRUE(left.entries.empty());
}

// Remove BG's images and keys all go out, and the viewer gives no answer
// as a window is marked whole (it takes the request all the same); Discard:
// the box says the windows hold all of the result and names those whose
// mark may still be 1, and every window it does not name is marked 0.
TEST_F(RfaSendEdgesTest, DiscardWhileMarkingWholeNamesTheMarksThatMayStillBe1)
{
    const std::int32_t source = Viewer().AddImageWindow(Screen());
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(2);
    struct Case
    {
        int markRequest;  // which ImageKeyDoubleSet of the operation gets no answer
        std::string text;
        bool backgroundNamed;  // whether the box names the background's window
    };
    const Case cases[] = {
        {3,
         "The result was not sent whole to the image viewer: windows 2 and 3 of the image viewer hold all "
         "of it, but \"__RFA.Partial\" may still be 1 in windows 2 and 3.",
         true},
        {4,
         "The result was not sent whole to the image viewer: windows 4 and 5 of the image viewer hold all "
         "of it, but \"__RFA.Partial\" may still be 1 in window 5.",
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.markRequest);
        DroppingObserver drop(
            Client(), [this]() -> standin::StandinViewer& { return Viewer(); }, "ImageKeyDoubleSet",
            k.markRequest);
        Client().SetWaitObserver(&drop);
        ModalWatcher watcher;
        watcher.retry = [](const std::string&) { return false; };
        Viewer().SetFocused(source);
        Form().pushButton_5->click();
        Client().SetWaitObserver(nullptr);
        ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
        EXPECT_EQ(watcher.boxes[1].text, k.text);
        if (!k.backgroundNamed) {
            const std::int32_t background = Viewer().WindowIds().back() - 1;
            EXPECT_EQ(Viewer().GetWindow(background).keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
        }
    }
}

// A viewer that cannot attach the image blocks (one started with another
// TMPDIR) refuses the image of a result (Remove BG's background) and of a
// series entry: the Retry box gives the viewer's words, and after Discard
// the window, or the entry, holds the mark of no result and is named.
TEST_F(RfaSendEdgesTest, ARefusedImageIsOfferedAgainAndLeftMarkedAsNoResult)
{
    standin::Faults elsewhere;
    elsewhere.blocksElsewhere = true;
    elsewhere.loadPolls = 1;
    const std::string refused = "The image viewer refused FIImageSetBySharedMemory (window ";
    {
        SCOPED_TRACE("a result");
        const std::int32_t source = Viewer().AddImageWindow(Screen());
        Form().dspSr->setValue(40);
        Form().spMargin->setValue(5);
        Form().spSizel->setValue(2);
        Viewer().SetFaults(elsewhere);
        ModalWatcher watcher;
        watcher.retry = [](const std::string&) { return false; };
        Viewer().SetFocused(source);
        Form().pushButton_5->click();
        ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
        const std::int32_t background = source + 1;
        EXPECT_EQ(watcher.boxes[0].text.rfind(
                      refused + std::to_string(background) + "): Cannot attach IMAGESET", 0),
                  0u)
            << watcher.Texts();
        EXPECT_EQ(watcher.boxes[1].text,
                  "The result was not sent whole to the image viewer: window " + std::to_string(background) +
                      " of the image viewer holds part of it, marked \"__RFA.Partial\" 1.");
        const standin::Window left = Viewer().GetWindow(background);
        EXPECT_EQ(left.image.ElementCount(), 0);
        EXPECT_EQ(left.keyDouble.at("__RFA.Partial"), std::vector<double>{1.0});
        Viewer().SetFaults(standin::Faults());
    }
    {
        SCOPED_TRACE("a series entry");
        const QString in = QDir::currentPath() + "/rin", out = QDir::currentPath() + "/rout";
        for (const QString& folder : {in, out})
            QDir().mkpath(folder);
        const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "r");
        const std::int32_t source = Viewer().AddSeriesWindow(entries, "rin.xmlsrs");
        SetMaskOutsideOnly(Form());
        Viewer().SetFaults(elsewhere);
        ModalWatcher watcher;
        watcher.files = {out + "/_index.xmlsrs"};
        watcher.retry = [](const std::string&) { return false; };
        Viewer().SetFocused(source);
        Form().pushButton_8->click();
        ASSERT_EQ(watcher.boxes.size(), 3u) << watcher.Texts();  // Process all, Retry, what is left
        const std::int32_t output = Viewer().WindowIds().back();
        EXPECT_EQ(
            watcher.boxes[1].text.rfind(refused + std::to_string(output) + "): Cannot attach IMAGESET", 0),
            0u)
            << watcher.Texts();
        EXPECT_EQ(watcher.boxes[2].text.rfind("Image 1 of 2 of the series (" + entries[0].fileName +
                                                  ") was not sent whole to the image viewer.",
                                              0),
                  0u)
            << watcher.Texts();
        const standin::Window series = Viewer().GetWindow(output);
        ASSERT_TRUE(series.isSeries);
        ASSERT_EQ(series.entries.size(), 1u);
        EXPECT_FALSE(series.entries[0].saved);
        EXPECT_EQ(series.entries[0].imageKeyDouble.at("__RFA.Partial"), std::vector<double>{1.0});
    }
}

// Remove BG's final mark 0 (of window 3) is refused, and Discard is
// chosen: the box names the refusal and the mark left at 1. `faults` set
// the refusal.
void ExpectTheRefusedFinalMarkIsNamed(Ui_MainWindow& form, standin::StandinViewer& viewer,
                                      const standin::Faults& faults)
{
    const std::int32_t source = viewer.AddImageWindow(Screen());
    form.dspSr->setValue(40);
    form.spMargin->setValue(5);
    form.spSizel->setValue(2);
    viewer.SetFaults(faults);
    ModalWatcher watcher;
    watcher.retry = [](const std::string&) { return false; };
    viewer.SetFocused(source);
    form.pushButton_5->click();
    ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
    EXPECT_NE(watcher.boxes[0].text.find("The image viewer refused ImageKeyDoubleSet (window 3): Disk full"),
              std::string::npos)
        << watcher.Texts();
    EXPECT_EQ(watcher.boxes[1].text,
              "The result was not sent whole to the image viewer: windows 2 and 3 of the image viewer hold "
              "all of it, but \"__RFA.Partial\" is still 1 in window 3.");
    EXPECT_EQ(viewer.GetWindow(3).keyDouble.at("__RFA.Partial"), std::vector<double>{1.0});
    EXPECT_EQ(viewer.GetWindow(2).keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
}

// A refusal of the final mark in the reply form without the call element
// "i0" (its code directly under "vra") is a refusal, never a whole send.
TEST_F(RfaSendEdgesTest, ARefusedFinalMarkWithoutTheCallElementIsNamed)
{
    standin::Faults f;
    f.refuseCommand = "ImageKeyDoubleSet";
    f.refuseSkip = 3;
    f.refuseCode = "Disk full";
    f.form = standin::Faults::Form::NoCallElement;
    f.formOnRefusals = true;
    ExpectTheRefusedFinalMarkIsNamed(Form(), Viewer(), f);
}

// The viewer stalls on the first mark past the client's wait, so that the
// client sends it again, and then answers both: the second answer is never
// read as a later request's, and the refused final mark is still named.
TEST_F(RfaSendEdgesTest, AMarkSentAgainAfterTheWaitLeavesNoReplyBehind)
{
    // Once the viewer holds both answers of the mark, the first goes out;
    // the second as the next request's wait begins.
    class Resend : public LwWaitObserver
    {
    public:
        explicit Resend(standin::StandinViewer& viewer) : viewer_(viewer) {}
        void WaitStarted(const std::string&) override
        {
            if (resent && viewer_.IsHolding())
                viewer_.ReleaseHeld();
        }
        bool IsWaitCancelled(std::int64_t) override
        {
            if (!resent && viewer_.HeldReplies() == 2) {
                resent = true;
                viewer_.ReleaseHeld(1);
            }
            return false;
        }
        void WaitEnded() override {}
        bool resent = false;

    private:
        standin::StandinViewer& viewer_;
    } resend(Viewer());
    Client().SetExchangeLimits(2, 30);
    Client().SetWaitObserver(&resend);
    standin::Faults f;
    f.refuseCommand = "ImageKeyDoubleSet";
    f.refuseSkip = 4;  // the first mark is handled twice
    f.refuseCode = "Disk full";
    f.holdCommand = "ImageKeyDoubleSet";
    ExpectTheRefusedFinalMarkIsNamed(Form(), Viewer(), f);
    EXPECT_TRUE(resend.resent);
}

// The viewer refuses a mark (its "ReturnCode" says "Disk full"), then
// Discard: a window whose mark 1 was refused holds nothing of the result and
// is named as made for it and left empty, never as holding part of it; one
// whose mark 0 was refused holds the mark 1 for certain. Remove BG's two
// windows, New Image's one, and a series entry.
TEST_F(RfaSendEdgesTest, DiscardAfterARefusedMarkSaysWhatTheViewerTook)
{
    const auto refuse = [this](int skip) {
        standin::Faults f;
        f.refuseCommand = "ImageKeyDoubleSet";
        f.refuseSkip = skip;
        f.refuseCode = "Disk full";
        f.loadPolls = 1;
        Viewer().SetFaults(f);
    };
    {
        const std::int32_t source = Viewer().AddImageWindow(Screen());
        Form().dspSr->setValue(40);
        Form().spMargin->setValue(5);
        Form().spSizel->setValue(2);
        struct Case
        {
            QPushButton* button;
            int skip;  // the ImageKeyDoubleSet requests of the operation answered before the refused one
            std::string text;
        };
        const Case cases[] = {
            {Form().pushButton_5, 1,
             "The result was not sent whole to the image viewer: window 2 of the image viewer holds part "
             "of it, marked \"__RFA.Partial\" 1.\nThe image viewer made window 3 for this result and left it "
             "empty."},
            {Form().pushButton_5, 3,
             "The result was not sent whole to the image viewer: windows 4 and 5 of the image viewer hold "
             "all of it, but \"__RFA.Partial\" is still 1 in window 5."},
            {Form().pushButton_8, 0,
             "The result was not sent whole to the image viewer.\nThe image viewer made window 6 for this "
             "result and left it empty."},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.text);
            refuse(k.skip);
            if (k.button == Form().pushButton_8)
                SetMaskOutsideOnly(Form());
            ModalWatcher watcher;
            watcher.retry = [](const std::string&) { return false; };
            Viewer().SetFocused(source);
            k.button->click();
            ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
            EXPECT_NE(watcher.boxes[0].text.find("The image viewer refused ImageKeyDoubleSet (window "),
                      std::string::npos)
                << watcher.Texts();
            EXPECT_EQ(watcher.boxes[1].text, k.text);
            const std::int32_t last = Viewer().WindowIds().back();
            if (k.skip != 3)
                EXPECT_EQ(Viewer().GetWindow(last).keyDouble.count("__RFA.Partial"), 0u);
            else
                EXPECT_EQ(Viewer().GetWindow(last).keyDouble.at("__RFA.Partial"), std::vector<double>{1.0});
            Viewer().SetFaults(standin::Faults());
        }
    }
    const QString in = QDir::currentPath() + "/kin", out = QDir::currentPath() + "/kout";
    for (const QString& folder : {in, out})
        QDir().mkpath(folder);
    const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "k");
    const std::int32_t source = Viewer().AddSeriesWindow(entries, "kin.xmlsrs");
    SetMaskOutsideOnly(Form());
    struct Case
    {
        int skip;
        std::string said;  // in the last box
        std::string unsaid;  // not in it
    };
    const Case cases[] = {
        {0, "was not sent whole", "holds this image at index 0"},
        {1, "holds this image at index 0 whole, not listed in the index; its \"__RFA.Partial\" is still 1.",
         "may still be 1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.skip);
        refuse(k.skip);
        ModalWatcher watcher;
        watcher.files = {out + "/_index" + QString::number(k.skip) + ".xmlsrs"};
        watcher.retry = [](const std::string&) { return false; };
        Viewer().SetFocused(source);
        Form().pushButton_8->click();
        ASSERT_EQ(watcher.boxes.size(), 3u) << watcher.Texts();  // Process all, Retry, what is left
        EXPECT_NE(watcher.boxes[2].text.find(k.said), std::string::npos) << watcher.Texts();
        EXPECT_EQ(watcher.boxes[2].text.find(k.unsaid), std::string::npos) << watcher.Texts();
        // The output series window was made for the entry: with its mark 1
        // refused it holds nothing of it, and is named as made and left so.
        const std::int32_t made = Viewer().WindowIds().back();
        ASSERT_TRUE(Viewer().GetWindow(made).isSeries);
        const std::string empty = "\nThe image viewer made series window " + std::to_string(made) +
                                  " for this result and left it empty.";
        EXPECT_EQ(watcher.boxes[2].text.find(empty) != std::string::npos, k.skip == 0) << watcher.Texts();
        Viewer().SetFaults(standin::Faults());
    }
}

// A series entry whose first try left it marked 1 (its image refused), and
// whose Retry is cut at its first write (the index refused), then Discard:
// the entry the first try marked is named, as the shared words name what
// an earlier try left.
TEST_F(RfaSendEdgesTest, ASeriesRetryCutAtItsFirstWriteThenDiscardNamesTheEntryMarkedBefore)
{
    const QString in = QDir::currentPath() + "/ein", out = QDir::currentPath() + "/eout";
    for (const QString& folder : {in, out})
        QDir().mkpath(folder);
    const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "e");
    const std::int32_t source = Viewer().AddSeriesWindow(entries, "ein.xmlsrs");
    SetMaskOutsideOnly(Form());
    standin::Faults elsewhere;
    elsewhere.blocksElsewhere = true;
    elsewhere.loadPolls = 1;
    Viewer().SetFaults(elsewhere);
    ModalWatcher watcher;
    watcher.files = {out + "/_index.xmlsrs"};
    int boxes = 0;
    watcher.retry = [&](const std::string&) {
        if (++boxes > 1)
            return false;
        standin::Faults cut;
        cut.refuseCommand = "SeriesImageIndexSet";
        cut.refuseCount = -1;
        cut.loadPolls = 1;
        Viewer().SetFaults(cut);
        return true;
    };
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    Viewer().SetFaults(standin::Faults());
    ASSERT_EQ(watcher.boxes.size(), 4u) << watcher.Texts();  // Process all, two Retry boxes, what is left
    const std::int32_t output = Viewer().WindowIds().back();
    EXPECT_NE(watcher.boxes[2].text.find("The image viewer refused SeriesImageIndexSet"), std::string::npos)
        << watcher.Texts();
    EXPECT_NE(watcher.boxes[3].text.find("The series window " + std::to_string(output) +
                                         " of the image viewer holds part of it at index 0, marked "
                                         "\"__RFA.Partial\" 1."),
              std::string::npos)
        << watcher.Texts();
    EXPECT_EQ(Viewer().GetWindow(output).entries.at(0).imageKeyDouble.at("__RFA.Partial"),
              std::vector<double>{1.0});
}

// The viewer refuses the renewal of the series' index (a read-only
// folder), then Discard: the words say it was refused, not unanswered, and
// the index does not list the entry.
TEST_F(RfaSendEdgesTest, ARefusedIndexRenewalIsToldAsRefused)
{
    const QString in = QDir::currentPath() + "/nin", out = QDir::currentPath() + "/nout";
    for (const QString& folder : {in, out})
        QDir().mkpath(folder);
    const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "n");
    const std::int32_t source = Viewer().AddSeriesWindow(entries, "nin.xmlsrs");
    SetMaskOutsideOnly(Form());
    standin::Faults refused;
    refused.refuseCommand = "SeriesSaveRenew";
    refused.refuseCount = -1;
    refused.refuseCode = "Read-only folder";
    refused.loadPolls = 1;
    Viewer().SetFaults(refused);
    ModalWatcher watcher;
    watcher.files = {out + "/_index.xmlsrs"};
    watcher.retry = [](const std::string&) { return false; };
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    Viewer().SetFaults(standin::Faults());
    ASSERT_EQ(watcher.boxes.size(), 3u) << watcher.Texts();  // Process all, Retry, what is left
    EXPECT_NE(watcher.boxes[1].text.find("The image viewer refused SeriesSaveRenew"), std::string::npos)
        << watcher.Texts();
    const std::string& left = watcher.boxes[2].text;
    EXPECT_NE(left.find("is saved as n0"), std::string::npos) << left;
    EXPECT_NE(
        left.find(", but the image viewer refused the renewal of " + (out + "/_index.xmlsrs").toStdString() +
                  ": the index lists no image before it, not this image; the ones after it are not saved."),
        std::string::npos)
        << left;
    EXPECT_EQ(left.find("did not answer"), std::string::npos) << left;
    EXPECT_EQ(left.find("once the image viewer renews it"), std::string::npos) << left;
}

// The viewer restarts between two requests of Remove BG's sends (after the
// background's window got its image and keys, before the ratio's window is
// asked for), and the user opens two images under the ids of the source and
// of the background. The rest of the send reaches neither user window: the
// Retry box shows, and Retry puts the background and the ratio, marked
// whole, into two new windows of the new viewer.
TEST_F(RfaSendEdgesTest, ARestartBetweenTwoSendsNeverReachesAUsersWindowAndRetrySendsTheResultWhole)
{
    const std::int32_t source = Viewer().AddImageWindow(Screen(), {{"E", {12.5}}}, {{"log", {"older"}}});
    Viewer().SetFocused(source);
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(2);
    const LwInfoValueMap userNumbers{{"E", {99.0}}};
    const LwInfoStringMap userTexts{{"log", {"users"}}};
    RestartAfterObserver restart(Client(), "ImageKeyStringSet", [&] {
        Restart();
        for (std::int32_t id : {1, 2})
            EXPECT_EQ(Viewer().AddImageWindow(NumberedImage(16, 16), userNumbers, userTexts), id);
    });
    Client().SetWaitObserver(&restart);
    ModalWatcher watcher;
    watcher.retry = [](const std::string&) { return true; };
    Form().pushButton_5->click();
    Client().SetWaitObserver(nullptr);
    ASSERT_TRUE(restart.Done());
    for (const std::int32_t id : {1, 2}) {
        SCOPED_TRACE(id);
        const standin::Window user = Viewer().GetWindow(id);
        EXPECT_TRUE(SameImage(user.image, NumberedImage(16, 16)));
        EXPECT_EQ(user.keyDouble, userNumbers);
        EXPECT_EQ(user.keyString, userTexts);
    }
    ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
    EXPECT_NE(
        watcher.boxes[0].text.find("The image viewer was closed or restarted since window 2 was opened"),
        std::string::npos)
        << watcher.Texts();
    // Two new windows hold the background and the ratio, whatever order
    // they were made in, and nothing else is made.
    ASSERT_EQ(Viewer().WindowIds(), (std::vector<std::int32_t>{1, 2, 3, 4}));
    for (const std::int32_t id : {3, 4}) {
        SCOPED_TRACE(id);
        const standin::Window w = Viewer().GetWindow(id);
        EXPECT_EQ(w.image.ElementCount(), 128 * 128);
        EXPECT_EQ(w.keyDouble.at("E"), std::vector<double>{12.5});
        EXPECT_EQ(w.keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
        ASSERT_EQ(w.keyString.at("log").size(), 2u);
        EXPECT_EQ(w.keyString.at("log")[0], "older");
    }
}

// Remove BG's first try leaves the background's window marked 1 (its image
// refused: the viewer cannot attach the image blocks); at the Retry box the
// user closes that window in the viewer. Retry makes a new window for the
// background, and the viewer refuses again (the image, or the new window's
// mark); Discard names only what the new window took, never the closed one.
TEST_F(RfaSendEdgesTest, AWindowTheUserClosedAtTheRetryBoxIsNotNamedAfterDiscard)
{
    const std::int32_t source = Viewer().AddImageWindow(Screen());
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(2);
    struct Case
    {
        const char* second;  // what the viewer refuses in the second try
        bool markRefused;
        // What Discard says, given the window the second try made.
        std::function<std::string(const std::string&)> left;
    };
    const Case cases[] = {
        {"the image", false,
         [](const std::string& window) {
             return "The result was not sent whole to the image viewer: " + window +
                    " of the image viewer holds part of it, marked \"__RFA.Partial\" 1.";
         }},
        {"the mark", true,
         [](const std::string& window) {
             return "The result was not sent whole to the image viewer.\nThe image viewer made " + window +
                    " for this result and left it empty.";
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.second);
        standin::Faults elsewhere;
        elsewhere.blocksElsewhere = true;
        Viewer().SetFaults(elsewhere);
        std::int32_t closed = -1;
        ModalWatcher watcher;
        watcher.retry = [&](const std::string&) {
            if (closed >= 0)
                return false;  // Discard
            closed = Viewer().WindowIds().back();
            EXPECT_NE(closed, source);
            EXPECT_EQ(Viewer().GetWindow(closed).keyDouble.at("__RFA.Partial"), std::vector<double>{1.0});
            Viewer().CloseWindow(closed);
            if (k.markRefused) {
                standin::Faults refused;
                refused.refuseCommand = "ImageKeyDoubleSet";
                refused.refuseCount = -1;
                refused.refuseCode = "Disk full";
                Viewer().SetFaults(refused);
            }
            return true;
        };
        Viewer().SetFocused(source);
        Form().pushButton_5->click();
        Viewer().SetFaults(standin::Faults());
        ASSERT_EQ(watcher.boxes.size(), 3u) << watcher.Texts();  // two Retry boxes, what is left
        ASSERT_GE(closed, 0);
        const std::int32_t fresh = Viewer().WindowIds().back();
        EXPECT_GT(fresh, closed);
        EXPECT_FALSE(Viewer().HasWindow(closed));
        const std::string& said = watcher.boxes[2].text;
        EXPECT_EQ(said, k.left("window " + std::to_string(fresh)));
        EXPECT_EQ(said.find("window " + std::to_string(closed) + " "), std::string::npos) << said;
    }
}

// The viewer ends in Remove BG's send once the background's window holds
// its mark 1 and image. At the Retry box a new viewer starts on the same
// port and the user opens two images there, under the ids of the source and
// of the background's window. Discard, or a quit signal, at that box names
// the background's window as the lost viewer's, never as a window of the
// image viewer that holds part of it (the window of that id there is the
// user's); the restarted viewer gets no request that writes.
TEST_F(RfaSendEdgesTest, GivingUpAfterARestartAtTheRetryBoxNamesTheLostViewersWindow)
{
    const std::int32_t source = Viewer().AddImageWindow(Screen());
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(2);
    const std::int32_t background = source + 1;
    const std::string left =
        "The result was not sent whole to the image viewer: the image viewer was lost; its "
        "window " +
        std::to_string(background) + " held part of it.";
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "a quit signal" : "Discard");
        RestartAfterObserver lose(Client(), "FIImageSetBySharedMemory", [this] { viewer_->Stop(); });
        Client().SetWaitObserver(&lose);
        const LwInfoValueMap userNumbers{{"E", {99.0}}};
        std::vector<std::string> boxes;
        bool answered = false;
        std::string said;
        int status = -1;
        {
            LwQuitOnSignals quitOnSignals;
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr || (!boxes.empty() && boxes.back() == box->text().toStdString()))
                    return;
                boxes.push_back(box->text().toStdString());
                if (box->button(QMessageBox::Retry) == nullptr)
                    return box->done(QMessageBox::Ok);
                if (answered)
                    return;
                answered = true;
                Restart();
                for (const std::int32_t id : {source, background})
                    EXPECT_EQ(Viewer().AddImageWindow(NumberedImage(16, 16), userNumbers), id);
                if (quit)
                    ::raise(SIGTERM);
                else
                    box->button(QMessageBox::Discard)->click();
            });
            answer.start(10);
            ::testing::internal::CaptureStderr();
            Form().pushButton_5->click();
            said = ::testing::internal::GetCapturedStderr();
            answer.stop();
            Client().SetWaitObserver(nullptr);
            status = LwNotSentWholeExitStatus(0);
        }
        ASSERT_TRUE(lose.Done());
        ASSERT_TRUE(answered);
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes[0].find("Send them to the image viewer again?"), std::string::npos) << boxes[0];
        const std::string present = "window " + std::to_string(background) + " of the image viewer";
        if (quit) {
            EXPECT_EQ(boxes.size(), 1u) << boxes.back();
            EXPECT_NE(said.find("halvane: " + left + "\n"), std::string::npos) << said;
            EXPECT_EQ(said.find(present), std::string::npos) << said;
            EXPECT_EQ(status, 1);
            ClearPendingQuit();
        } else {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1], left);
            EXPECT_EQ(status, 0);
        }
        // The restarted viewer: the user's two windows as they were, and no
        // request that writes.
        EXPECT_EQ(Viewer().WindowIds(), (std::vector<std::int32_t>{source, background}));
        for (const std::int32_t id : {source, background}) {
            SCOPED_TRACE(id);
            const standin::Window user = Viewer().GetWindow(id);
            EXPECT_TRUE(SameImage(user.image, NumberedImage(16, 16)));
            EXPECT_EQ(user.keyDouble, userNumbers);
            EXPECT_TRUE(user.keyString.empty());
        }
        for (const standin::LoggedRequest& r : Viewer().Requests())
            EXPECT_TRUE(r.command == "GetIsModeImage" || r.command == "GetIsModeSeries" ||
                        r.command == "WindowGetFocusedID")
                << r.command << " (window " << r.windowId << ")";
        // The next round starts from a viewer with the source alone.
        Restart();
        ASSERT_EQ(Viewer().AddImageWindow(Screen()), source);
        Viewer().SetFocused(source);
    }
}

// The same in a series: the first entry's image is refused, and at the
// Retry box the user closes the output series window that holds the entry
// marked 1. Retry makes a new output series window, whose image is refused
// again; Discard names the entry in the new series window only.
TEST_F(RfaSendEdgesTest, AnOutputSeriesWindowTheUserClosedAtTheRetryBoxIsNotNamedAfterDiscard)
{
    const QString in = QDir::currentPath() + "/cin", out = QDir::currentPath() + "/cout";
    for (const QString& folder : {in, out})
        QDir().mkpath(folder);
    const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "c");
    const std::int32_t source = Viewer().AddSeriesWindow(entries, "cin.xmlsrs");
    SetMaskOutsideOnly(Form());
    standin::Faults elsewhere;
    elsewhere.blocksElsewhere = true;
    elsewhere.loadPolls = 1;
    Viewer().SetFaults(elsewhere);
    std::int32_t closed = -1;
    ModalWatcher watcher;
    watcher.files = {out + "/_index.xmlsrs"};
    watcher.retry = [&](const std::string&) {
        if (closed >= 0)
            return false;  // Discard
        closed = Viewer().WindowIds().back();
        const standin::Window w = Viewer().GetWindow(closed);
        EXPECT_TRUE(w.isSeries);
        EXPECT_EQ(w.entries.at(0).imageKeyDouble.at("__RFA.Partial"), std::vector<double>{1.0});
        Viewer().CloseWindow(closed);
        return true;
    };
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    Viewer().SetFaults(standin::Faults());
    ASSERT_EQ(watcher.boxes.size(), 4u) << watcher.Texts();  // Process all, two Retry boxes, what is left
    ASSERT_GE(closed, 0);
    const std::int32_t fresh = Viewer().WindowIds().back();
    ASSERT_GT(fresh, closed);
    ASSERT_TRUE(Viewer().GetWindow(fresh).isSeries);
    EXPECT_FALSE(Viewer().HasWindow(closed));
    const std::string& said = watcher.boxes[3].text;
    EXPECT_EQ(said.rfind("Image 1 of 2 of the series (" + entries[0].fileName +
                             ") was not sent whole to the image viewer.",
                         0),
              0u)
        << said;
    EXPECT_NE(said.find("The series window " + std::to_string(fresh) +
                        " of the image viewer holds part of it at index 0, marked \"__RFA.Partial\" 1."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("window " + std::to_string(closed) + " "), std::string::npos) << said;
}

// The viewer ends in the send of a series' first entry once the output
// series window holds its mark 1 and image. At the Retry box a new viewer
// starts on the same port and the user opens series there, under the ids of
// the source and of the output series window. Discard there, or Retry into
// a new output series window whose image the new viewer refuses and Discard
// then, names the entry the lost viewer held as the lost viewer's, never as
// held by a window of the new viewer; the user's series get no request.
TEST_F(RfaSendEdgesTest, ASeriesGivenUpAfterARestartAtTheRetryBoxNamesTheLostViewersEntry)
{
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "Retry, then Discard" : "Discard");
        const QString tag = retry ? "r" : "d";
        const QString in = QDir::currentPath() + "/lin" + tag, out = QDir::currentPath() + "/lout" + tag,
                      other = QDir::currentPath() + "/lother" + tag;
        for (const QString& folder : {in, out, other})
            QDir().mkpath(folder);
        const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "l"),
                                                users = NumberedSeries(2, other, "u");
        const std::int32_t source = Viewer().AddSeriesWindow(entries, "lin.xmlsrs");
        SetMaskOutsideOnly(Form());
        standin::Faults fast;
        fast.loadPolls = 1;
        Viewer().SetFaults(fast);
        RestartAfterObserver lose(Client(), "FIImageSetBySharedMemory", [this] { viewer_->Stop(); });
        Client().SetWaitObserver(&lose);
        std::int32_t output = -1;
        std::vector<std::int32_t> userWindows;
        ModalWatcher watcher;
        watcher.files = {out + "/_index.xmlsrs"};
        watcher.retry = [&](const std::string&) {
            if (output >= 0)
                return false;  // Discard at the second box
            output = Viewer().WindowIds().back();
            Restart();
            for (std::int32_t id = 1; id <= output; ++id)
                userWindows.push_back(Viewer().AddSeriesWindow(users, "users.xmlsrs"));
            standin::Faults elsewhere = fast;
            elsewhere.blocksElsewhere = true;
            Viewer().SetFaults(elsewhere);
            Viewer().ClearRequests();
            return retry;
        };
        Viewer().SetFocused(source);
        Form().pushButton_8->click();
        Client().SetWaitObserver(nullptr);
        Viewer().SetFaults(standin::Faults());
        ASSERT_TRUE(lose.Done());
        // Process all, the Retry box(es), what is left.
        ASSERT_EQ(watcher.boxes.size(), retry ? 4u : 3u) << watcher.Texts();
        ASSERT_GT(output, source);
        const std::string& said = watcher.boxes.back().text;
        EXPECT_EQ(said.rfind("Image 1 of 2 of the series (" + entries[0].fileName +
                                 ") was not sent whole to the image viewer.",
                             0),
                  0u)
            << said;
        EXPECT_NE(said.find("\nThe image viewer was lost; its series window " + std::to_string(output) +
                            " held part of it at index 0."),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("series window " + std::to_string(output) + " holds"), std::string::npos) << said;
        EXPECT_EQ(said.find("The the"), std::string::npos) << said;
        if (retry) {
            // The new output series window, after the user's, holds the
            // entry marked 1 (its image refused), and is named so.
            const std::int32_t made = Viewer().WindowIds().back();
            ASSERT_GT(made, output);
            EXPECT_NE(
                said.find("The series window " + std::to_string(made) +
                          " of the image viewer holds part of it at index 0, marked \"__RFA.Partial\" 1."),
                std::string::npos)
                << said;
        }
        ASSERT_EQ(userWindows.size(), static_cast<std::size_t>(output));
        for (const std::int32_t id : userWindows) {
            SCOPED_TRACE(id);
            const standin::Window user = Viewer().GetWindow(id);
            EXPECT_EQ(user.seriesPath, "users.xmlsrs");
            EXPECT_EQ(user.currentIndex, 0);
            ASSERT_EQ(user.entries.size(), 2u);
            for (const standin::SeriesEntry& e : user.entries)
                EXPECT_TRUE(e.imageKeyDouble.empty() && e.indexKeyDouble.empty());
            EXPECT_EQ(user.saveCount, 0);
            EXPECT_EQ(user.renewCount, 0);
        }
        for (const standin::LoggedRequest& r : Viewer().Requests())
            EXPECT_TRUE(r.windowId < 1 || r.windowId > output || r.command == "GetIsModeImage" ||
                        r.command == "GetIsModeSeries")
                << r.command << " (window " << r.windowId << ")";
        // The next round starts from a new viewer.
        Restart();
    }
}

// ---- What the words name after a late reply or a lost viewer ----------------

// Runs the event loop until the program's client sees that its viewer has
// gone, as it does while a box waits and the user starts the viewer again.
void SeeTheViewerLost(LwPluginFuncZyvra& client)
{
    QElapsedTimer t;
    t.start();
    while (client.IsConnectionUp(client.ConnectionCount()) && t.elapsed() < 5000)
        viewertest::Spin(10);
    ASSERT_FALSE(client.IsConnectionUp(client.ConnectionCount()));
}

// The viewer makes the output series window but holds its reply past the
// client's wait; at the Retry box the reply arrives. Discard, and a quit
// signal at the Retry box, name the window the viewer made late by its
// number, as a late image window is named, and no longer as a window it
// may have made.
TEST_F(RfaSendEdgesTest, ALateOutputSeriesWindowIsNamedByItsNumberOnceItsIdHasArrived)
{
    Client().SetExchangeLimits(2, 20);
    enum class End { Discard, QuitSignal, LostThenDiscard };
    for (const End end : {End::Discard, End::QuitSignal, End::LostThenDiscard}) {
        const bool quitSignal = end == End::QuitSignal;
        const bool lost = end == End::LostThenDiscard;
        SCOPED_TRACE(quitSignal ? "a quit signal" : lost ? "the viewer lost, then Discard" : "Discard");
        const QString folder = QDir::currentPath() + (quitSignal ? "/lateq" : lost ? "/latel" : "/lated");
        const QString in = folder + "/in", out = folder + "/out";
        for (const QString& f : {in, out})
            QDir().mkpath(f);
        const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "l");
        const std::int32_t source = Viewer().AddSeriesWindow(entries, "lin.xmlsrs");
        SetMaskOutsideOnly(Form());
        standin::Faults fast;
        fast.loadPolls = 1;
        Viewer().SetFaults(fast);
        HoldingObserver hold(Client(), Viewer(), "SeriesNewWindow", HoldingObserver::Release::OnStop);
        Client().SetWaitObserver(&hold);
        auto quit = std::make_unique<LwQuitOnSignals>();
        ModalWatcher watcher;
        const QString index = out + "/_index.xmlsrs";
        watcher.files = {index};
        std::int32_t made = -1;
        bool wasEmpty = false;
        watcher.retry = [&](const std::string&) {
            hold.Stop();  // the held reply arrives
            Viewer().SetFaults(fast);
            made = Viewer().WindowIds().back();
            const standin::Window late = Viewer().GetWindow(made);
            wasEmpty = late.isSeries && late.entries.empty();
            if (lost) {
                Restart();
                SeeTheViewerLost(Client());
            }
            if (quitSignal)
                ::raise(SIGTERM);
            return false;
        };
        Viewer().SetFocused(source);
        ::testing::internal::CaptureStderr();
        Form().pushButton_8->click();
        const std::string said = ::testing::internal::GetCapturedStderr();
        Client().SetWaitObserver(nullptr);
        ASSERT_TRUE(hold.Held());
        ASSERT_GT(made, 0);
        EXPECT_TRUE(wasEmpty);
        const std::string window = "series window " + std::to_string(made);
        const std::string left =
            "Image 1 of 2 of the series (" + entries[0].fileName +
            ") was not sent whole to the image viewer.\nNo image is saved with " + index.toStdString() +
            "; the index does not list this image or the ones after it.\n" +
            (lost ? "The image viewer was lost; its " + window + " was made for this result and left empty."
                  : "The image viewer made " + window + " late for this result and left it empty.");
        if (quitSignal) {
            ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();  // Process all, Retry
            EXPECT_NE(said.find("halvane: " + left + "\n"), std::string::npos) << said;
            EXPECT_EQ(LwNotSentWholeExitStatus(0), 1);
            quit.reset();
            ClearPendingQuit();
        } else {
            ASSERT_EQ(watcher.boxes.size(), 3u) << watcher.Texts();  // Process all, Retry, what is left
            EXPECT_EQ(watcher.boxes[2].text, left);
        }
    }
}

// The viewer refuses the mark 1 of a window made for the result, which is
// left empty; at the Retry box the viewer is lost, and the user starts it
// again and opens images of their own up to that window's id. Discard
// names the empty window as the lost viewer's, never as one the viewer has
// now: New Image's window, and a series' output series window.
TEST_F(RfaSendEdgesTest, AWindowLeftEmptyOnALostViewerIsNamedAsTheLostViewers)
{
    const QString in = QDir::currentPath() + "/min", out = QDir::currentPath() + "/mout";
    for (const QString& folder : {in, out})
        QDir().mkpath(folder);
    for (const bool series : {false, true}) {
        SCOPED_TRACE(series ? "a series" : "New Image");
        standin::Faults refuse;
        refuse.refuseCommand = "ImageKeyDoubleSet";
        refuse.loadPolls = 1;
        Viewer().SetFaults(refuse);
        const std::vector<standin::SeriesEntry> entries = NumberedSeries(2, in, "m");
        const std::int32_t source =
            series ? Viewer().AddSeriesWindow(entries, "min.xmlsrs") : Viewer().AddImageWindow(Screen());
        SetMaskOutsideOnly(Form());
        ModalWatcher watcher;
        const QString index = out + "/_index.xmlsrs";
        watcher.files = {index};
        std::int32_t made = -1;
        watcher.retry = [&](const std::string&) {
            made = Viewer().WindowIds().back();
            Restart();
            for (std::int32_t id = 1; id <= made; ++id)
                EXPECT_EQ(Viewer().AddImageWindow(NumberedImage(16, 16)), id);
            SeeTheViewerLost(Client());
            return false;
        };
        Viewer().SetFocused(source);
        Form().pushButton_8->click();
        ASSERT_EQ(watcher.boxes.size(), series ? 3u : 2u) << watcher.Texts();
        EXPECT_NE(watcher.boxes[series ? 1 : 0].text.find("The image viewer refused ImageKeyDoubleSet"),
                  std::string::npos)
            << watcher.Texts();
        const std::string lost = "The image viewer was lost; its " + std::string(series ? "series " : "") +
                                 "window " + std::to_string(made) +
                                 " was made for this result and left empty.";
        const std::string notSent =
            series ? "Image 1 of 2 of the series (" + entries[0].fileName +
                         ") was not sent whole to the image viewer.\nNo image is saved with " +
                         index.toStdString() + "; the index does not list this image or the ones after it."
                   : "The result was not sent whole to the image viewer.";
        EXPECT_EQ(watcher.boxes.back().text, notSent + "\n" + lost);
        EXPECT_TRUE(Viewer().GetWindow(made).keyDouble.empty());
    }
}

}  // namespace RfaSendEdgesTestFile
}  // namespace
