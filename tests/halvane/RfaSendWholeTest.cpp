// The sends of an operation's results (RfaSendWhole): whole or not at all.
// A viewer paused with SIGSTOP (or ended) during a send: the computed
// results are kept, offered again with Retry, and the viewer is left no
// empty window. A quit signal during the fit stops the operation before any
// send; one during the sends lets them finish, and a series entry is saved
// whole; Adjust Screen's word after one goes to the warning output.
#include "core/LwMatrixArithmetic.h"
#include "core/LwWaitObserver.h"
#include "fgraph/LwQuitOnSignals.h"
#include "fgraph/LwWaitDialog.h"
#include "apps/halvane/app/RfaViewerSteps.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "HalvaneTestSupport.h"
#include "PendingQuit.h"
#include "ProgramLines.h"
#include "SilencingObserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {
namespace RfaSendWholeTestFile {

using namespace halvanetest;

// The form set for a small spherical-harmonics fit of Screen().
void SetSmallFit(Ui_MainWindow& f, int degree = 2)
{
    f.dspSr->setValue(40);
    f.spMargin->setValue(5);
    f.spSizel->setValue(degree);
}

// ---- A paused or ended viewer ---------------------------------------------

// Watches the client's exchanges: before the `occurrence`-th request whose
// text holds `command` goes out, `act` runs (it pauses or ends the viewer);
// the wait of that request is then cancelled after 300 ms, as a user's
// Cancel in the wait dialog would.
class InterruptingObserver : public LwWaitObserver
{
public:
    InterruptingObserver(LwPluginFuncZyvra& client, std::string command, int occurrence,
                         std::function<void()> act)
        : client_(client), command_(std::move(command)), occurrence_(occurrence), act_(std::move(act))
    {}
    void WaitStarted(const std::string&) override
    {
        interrupted_ = false;
        if (client_.RequestText().find(command_) != std::string::npos && ++seen_ == occurrence_) {
            act_();
            interrupted_ = true;
        }
    }
    bool IsWaitCancelled(std::int64_t elapsedMs) override { return interrupted_ && elapsedMs >= 300; }
    void WaitEnded() override {}

private:
    LwPluginFuncZyvra& client_;
    std::string command_;
    int occurrence_;
    std::function<void()> act_;
    int seen_ = 0;
    bool interrupted_ = false;
};

// Passes every wait to `wait`; as the `occurrence`-th request holding
// `command` for an image of its own (the client's last image key) goes out,
// a quit signal comes.
class QuittingObserver : public LwWaitObserver
{
public:
    QuittingObserver(LwPluginFuncZyvra& client, LwWaitObserver& wait, std::string command, int occurrence)
        : client_(client), wait_(wait), command_(std::move(command)), occurrence_(occurrence)
    {}
    void WaitStarted(const std::string& what) override
    {
        if (client_.RequestText().find(command_) != std::string::npos && client_.LastImageKey() != lastKey_) {
            lastKey_ = client_.LastImageKey();
            if (++seen_ == occurrence_) {
                raised = true;
                ::raise(SIGTERM);
            }
        }
        wait_.WaitStarted(what);
    }
    bool IsWaitCancelled(std::int64_t elapsedMs) override { return wait_.IsWaitCancelled(elapsedMs); }
    void WaitEnded() override { wait_.WaitEnded(); }

    bool raised = false;

private:
    LwPluginFuncZyvra& client_;
    LwWaitObserver& wait_;
    std::string command_;
    int occurrence_;
    std::string lastKey_;
    int seen_ = 0;
};

// Answers the Retry box: records its text, runs `beforeRetry`, then presses
// Retry. Any other box is recorded in `others` and closed.
class RetryAnswerer
{
public:
    explicit RetryAnswerer(std::function<void()> beforeRetry) : beforeRetry_(std::move(beforeRetry))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            if (box->button(QMessageBox::Retry) == nullptr) {
                others += box->text().toStdString() + "\n";
                box->done(QMessageBox::Ok);
                return;
            }
            texts.push_back(box->text().toStdString());
            beforeRetry_();
            box->button(QMessageBox::Retry)->click();
        });
        timer_.start(20);
    }
    std::vector<std::string> texts;
    std::string others;

private:
    std::function<void()> beforeRetry_;
    QTimer timer_;
};

class RfaSendWholeViewerProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(IniPath());
        GetRfaParameters() = RfaParameters();
        viewer_ = std::make_unique<viewertest::ViewerProcess>(LW_STANDIN_VIEWER_EXE, "halvanesend",
                                                              QStringList{"-S", "128"});
        ASSERT_NE(viewer_->Port(), 0);
        port_ = std::to_string(viewer_->Port());
        window_ = std::make_unique<StartedWindow>(std::vector<std::string>{"-P", port_});
        // Every check of an image window answers at once; only the
        // interrupted wait lasts.
        Client().SetExchangeLimits(1, 1000);
    }
    void TearDown() override
    {
        Client().SetWaitObserver(nullptr);
        window_.reset();
        viewer_.reset();
        QFile::remove(IniPath());
    }
    LwPluginFuncZyvra& Client() { return window_->window->Client(); }
    pid_t Pid() const { return static_cast<pid_t>(viewer_->Pid()); }

    // The image of viewer window `id`, read through the program's client;
    // empty when the window is none.
    LwFloatMatrix ImageOf(std::int32_t id)
    {
        LwFloatMatrix m;
        if (Client().GetIsModeImage(id))
            Client().ImageGetBySharedMemory(id, m);
        return m;
    }

    // How many times the viewer has been asked `command` in this test.
    int Asked(const std::string& command)
    {
        std::istringstream report(viewer_->Report());
        int n = 0;
        for (std::string word; report >> word;)
            n += word == command;
        return n;
    }
    // Waits until the viewer, going on after a pause, has handled `count`
    // of `command`: the late reply it wrote then has come in.
    void WaitUntilAsked(const std::string& command, int count)
    {
        ASSERT_TRUE(viewertest::WaitUntil([&] { return Asked(command) >= count; }, 30000))
            << command << " " << count;
    }

    std::unique_ptr<viewertest::ViewerProcess> viewer_;
    std::string port_;
    std::unique_ptr<StartedWindow> window_;
};

// The seeded screen is window 1. Each operation, its button and the windows
// it makes; the viewer is paused as it is asked for the first, and for the
// last, of them.
TEST_F(RfaSendWholeViewerProcessTest, APausedViewerLeavesNoEmptyWindowAndTheResultGoesOnRetry)
{
    Ui_MainWindow& f = window_->Form();
    struct Case
    {
        const char* name;
        QPushButton* button;
        int windows;
        int pauseAt;  // which ImageNewWindow
    };
    const Case cases[] = {
        {"Move to center", f.pushButton_7, 1, 1},
        {"Remove BG, first window", f.pushButton_5, 2, 1},
        {"Remove BG, second window", f.pushButton_5, 2, 2},
        {"New Image", f.pushButton_8, 1, 1},
        {"Mask Outside", f.pushButton_11, 1, 1},
    };
    SetSmallFit(f);
    f.dspSx->setValue(72);  // the seeded screen's centre
    f.dspSy->setValue(64);
    for (QCheckBox* box : {f.cbBgSh, f.cbBgAz, f.cbMaskMcpDip})
        box->setChecked(false);
    std::int32_t next = 2;  // the next window the viewer makes
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int asked = Asked("ImageNewWindow");
        InterruptingObserver pause(Client(), "ImageNewWindow", k.pauseAt,
                                   [this] { ASSERT_EQ(0, ::kill(Pid(), SIGSTOP)); });
        Client().SetWaitObserver(&pause);
        RetryAnswerer retry([this, asked, &k] {
            ASSERT_EQ(0, ::kill(Pid(), SIGCONT));
            WaitUntilAsked("ImageNewWindow", asked + k.pauseAt);  // the late reply arrives
        });
        k.button->click();
        Client().SetWaitObserver(nullptr);
        ASSERT_EQ(retry.texts.size(), 1u) << retry.others;
        EXPECT_EQ(retry.texts[0].rfind(
                      "Sending to the image viewer was cancelled (port " + port_ + ")\nCANCELED", 0),
                  0u)
            << retry.texts[0];
        EXPECT_NE(retry.texts[0].find("kept. Send"), std::string::npos);
        // The client's function chain goes to the log, not into the box.
        EXPECT_EQ(retry.texts[0].find("LwPluginFuncZyvra::"), std::string::npos) << retry.texts[0];
        EXPECT_TRUE(retry.others.empty()) << retry.others;
        // Every result in a window of its own, and no window more.
        for (int w = 0; w < k.windows; ++w) {
            EXPECT_EQ(ImageOf(next + w).ElementCount(), 128 * 128) << "window " << next + w;
        }
        EXPECT_FALSE(Client().GetIsModeImage(next + k.windows));
        next += k.windows;
    }
}

// The viewer ends as the result's window is asked for, and a new one starts
// on the same port: Retry sends the kept result to the new viewer.
TEST_F(RfaSendWholeViewerProcessTest, AfterTheViewerEndedRetrySendsTheKeptResultToTheNewOne)
{
    Ui_MainWindow& f = window_->Form();
    SetSmallFit(f);
    f.dspSx->setValue(72);
    f.dspSy->setValue(64);
    LwFloatMatrix source;
    Client().ImageGetBySharedMemory(1, source);
    InterruptingObserver end(Client(), "ImageNewWindow", 2, [this] { viewer_->Quit(); });
    Client().SetWaitObserver(&end);
    RetryAnswerer retry([this] {
        viewer_ = std::make_unique<viewertest::ViewerProcess>(
            LW_STANDIN_VIEWER_EXE, "halvanesend2",
            QStringList{"-P", QString::fromStdString(port_), "-S", "128"});
    });
    f.pushButton_5->click();
    Client().SetWaitObserver(nullptr);
    ASSERT_EQ(retry.texts.size(), 1u) << retry.others;
    EXPECT_NE(retry.texts[0].find("kept. Send"), std::string::npos);
    EXPECT_TRUE(retry.others.empty()) << retry.others;
    ASSERT_NE(viewer_->Port(), 0);
    // The new viewer holds its own screen, the background and the ratio,
    // nothing else.
    RfaParameters p = GetRfaParameters();
    EXPECT_TRUE(SameImage(ImageOf(1), source));
    const LwFloatMatrix background = ImageOf(2);
    EXPECT_TRUE(SameImage(background, p.FitBackgroundSh(source)));
    EXPECT_EQ(ImageOf(3).ElementCount(), 128 * 128);
    EXPECT_FALSE(Client().GetIsModeImage(4));
}

// The viewer paused as New Image asks for its window, the wait cancelled,
// the viewer going on and making the window late, then Discard: the late,
// empty window has the focus, and every operation on it says the image has
// no pixels; the next result takes it, so that none is left empty.
TEST_F(RfaSendWholeViewerProcessTest, DiscardLeavesTheLateWindowToTheNextResultAndEmptyImagesAreNamed)
{
    Ui_MainWindow& f = window_->Form();
    SetSmallFit(f);
    f.dspSx->setValue(72);
    f.dspSy->setValue(64);
    for (QCheckBox* box : {f.cbBgSh, f.cbBgAz, f.cbMaskMcpDip})
        box->setChecked(false);
    InterruptingObserver pause(Client(), "ImageNewWindow", 1,
                               [this] { ASSERT_EQ(0, ::kill(Pid(), SIGSTOP)); });
    Client().SetWaitObserver(&pause);
    ModalWatcher watcher;
    watcher.retry = [this](const std::string&) {
        ::kill(Pid(), SIGCONT);
        WaitUntilAsked("ImageNewWindow", 1);  // the late window is made
        return false;  // Discard
    };
    f.pushButton_8->click();
    Client().SetWaitObserver(nullptr);
    // The question, then the window the viewer made late, named.
    ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
    EXPECT_EQ(watcher.boxes[1].text,
              "The image viewer made window 2 late for this result and left it empty; the next result sent "
              "to a new image window goes into it.");
    ASSERT_EQ(Client().WindowGetFocusedID(), 2);
    EXPECT_EQ(ImageOf(2).ElementCount(), 0);
    for (QPushButton* button : {f.pushButton_7, f.pushButton_5, f.pushButton, f.pushButton_2, f.pushButton_9,
                                f.pushButton_11, f.pushButton_8}) {
        SCOPED_TRACE(button->text().toStdString());
        watcher.boxes.clear();
        button->click();
        ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
        EXPECT_EQ(watcher.boxes[0].text, "The image has no pixels");
        EXPECT_FALSE(Client().GetIsModeImage(3));
    }
    // The next window asked for is the late one.
    EXPECT_EQ(Client().ImageNewWindow(), 2);
    EXPECT_FALSE(Client().GetIsModeImage(3));
}

// The viewer paused as the result's image goes out, then Discard: a box
// names the window left with part of the result.
TEST_F(RfaSendWholeViewerProcessTest, DiscardNamesTheWindowsLeftWithPartOfTheResult)
{
    Ui_MainWindow& f = window_->Form();
    InterruptingObserver pause(Client(), "ImageKeyStringSet", 1,
                               [this] { ASSERT_EQ(0, ::kill(Pid(), SIGSTOP)); });
    Client().SetWaitObserver(&pause);
    ModalWatcher watcher;
    watcher.retry = [this](const std::string&) {
        ::kill(Pid(), SIGCONT);
        WaitUntilAsked("ImageKeyStringSet", 1);
        return false;  // Discard
    };
    f.pushButton_11->click();  // Mask Outside
    Client().SetWaitObserver(nullptr);
    ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
    EXPECT_EQ(watcher.boxes[1].title, "Information");
    EXPECT_EQ(watcher.boxes[1].text,
              "The result was not sent whole to the image viewer: window 2 of the image "
              "viewer holds part of it, marked \"__RFA.Partial\" 1.");
    LwInfoValueMap keys;
    Client().ImageKeyDoubleGet(2, keys);
    EXPECT_EQ(keys["__RFA.Partial"], std::vector<double>{1.0});
}

// ---- Quit signals -----------------------------------------------------------

class RfaSendWholeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(IniPath());
        GetRfaParameters() = RfaParameters();
        ASSERT_TRUE(viewer_.Start(0, "halvanequit"));
        window_ =
            std::make_unique<StartedWindow>(std::vector<std::string>{"-P", std::to_string(Viewer().Port())});
        wait_.SetShowAfterMs(5000);
        Client().SetWaitObserver(&wait_);
    }
    void TearDown() override
    {
        Client().SetWaitObserver(nullptr);
        window_.reset();
        QFile::remove(IniPath());
        ClearPendingQuit();
    }
    standin::StandinViewer& Viewer() { return viewer_.Viewer(); }
    LwPluginFuncZyvra& Client() { return window_->window->Client(); }
    Ui_MainWindow& Form() { return window_->Form(); }
    // Raises SIGTERM once `when` holds, checked whenever events run.
    void RaiseWhen(std::function<bool()> when)
    {
        when_ = std::move(when);
        QObject::connect(&raiser_, &QTimer::timeout, [this] {
            if (!raised_ && when_()) {
                raised_ = true;
                ::raise(SIGTERM);
            }
        });
        raiser_.start(0);
    }
    // What a series says on standard error when a quit signal comes as the
    // `occurrence`-th request holding `command` goes out and the viewer
    // falls silent (SilencingObserver).
    struct SilencedSeries
    {
        QString in;  // the source images' folder
        QString index;  // the output series' index file
        std::string said;  // standard error
        int status;  // the program's exit status for a loop's 0, as the run ends
    };
    // A series of `count` images named after `stem` in `folder`, masked
    // outside only, run as SilencedSeries says.
    SilencedSeries RunSilencedSeries(const QTemporaryDir& folder, int count, const QString& stem,
                                     const std::string& command, int occurrence)
    {
        SilencedSeries run{folder.filePath("in"), folder.filePath("out") + "/_index.xmlsrs", std::string(),
                           0};
        QDir().mkpath(run.in);
        QDir().mkpath(folder.filePath("out"));
        const std::int32_t source =
            Viewer().AddSeriesWindow(NumberedSeries(count, run.in, stem), "in.xmlsrs");
        SetMaskOutsideOnly(Form());
        LwQuitOnSignals quit;
        ModalWatcher watcher;
        watcher.files = {run.index};
        standin::Faults fast;
        fast.loadPolls = 1;
        Viewer().SetFaults(fast);
        SilencingObserver silence(Client(), Viewer(), wait_, command, occurrence);
        Client().SetWaitObserver(&silence);
        Viewer().SetFocused(source);
        ::testing::internal::CaptureStderr();
        Form().pushButton_8->click();
        run.said = ::testing::internal::GetCapturedStderr();
        Client().SetWaitObserver(&wait_);
        // The status is the program's, kept by its LwQuitOnSignals.
        run.status = LwNotSentWholeExitStatus(0);
        return run;
    }
    // Whether the client waits for the reply to a request holding `command`.
    bool Waiting(const char* command)
    {
        return Client().IsBusy() && Client().RequestText().find(command) != std::string::npos;
    }

    standin::StandinViewerThread viewer_;
    std::unique_ptr<StartedWindow> window_;
    LwWaitDialog wait_;
    QTimer raiser_;
    std::function<bool()> when_;
    bool raised_ = false;
};

TEST_F(RfaSendWholeTest, AQuitSignalDuringTheFitStopsRemoveBgBeforeAnySend)
{
    Viewer().AddImageWindow(Screen());
    SetSmallFit(Form(), 8);
    LwQuitOnSignals quit;
    ModalWatcher watcher;
    RaiseWhen([this] {
        for (QProgressDialog* d : window_->window->findChildren<QProgressDialog*>())
            if (d->isVisible() && d->value() > 0 && d->value() < d->maximum() / 2)
                return true;
        return false;
    });
    Viewer().ClearRequests();
    Form().pushButton_5->click();
    EXPECT_TRUE(raised_);
    EXPECT_TRUE(LwQuitOnSignals::IsQuitRequested());
    EXPECT_EQ(Viewer().WindowIds().size(), 1u);
    for (const std::string& c : Viewer().Commands())
        EXPECT_NE(c, "ImageNewWindow");
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
}

TEST_F(RfaSendWholeTest, AQuitSignalDuringTheSendsLetsThemFinishWhole)
{
    const LwFloatMatrix image = Screen();
    Viewer().AddImageWindow(image, {{"E", {12.5}}}, {{"log", {"older"}}});
    SetSmallFit(Form());
    LwQuitOnSignals quit;
    standin::Faults slow;
    slow.delayMs = 150;
    Viewer().SetFaults(slow);
    RaiseWhen([this] { return Waiting("ImageNewWindow"); });
    Form().pushButton_5->click();
    EXPECT_TRUE(raised_);
    const auto ids = Viewer().WindowIds();
    ASSERT_EQ(ids.size(), 3u);
    RfaParameters p = GetRfaParameters();
    const LwFloatMatrix background = p.FitBackgroundSh(image);
    EXPECT_TRUE(SameImage(Viewer().GetWindow(ids[1]).image, background));
    EXPECT_TRUE(
        SameImage(Viewer().GetWindow(ids[2]).image, LwMatrixArithmetic().ElementDivide(image, background)));
    for (std::size_t k = 1; k < 3; ++k) {
        const standin::Window w = Viewer().GetWindow(ids[k]);
        EXPECT_EQ(w.keyString.at("log").size(), 2u);
        EXPECT_EQ(w.keyDouble.at("E"), std::vector<double>{12.5});
        EXPECT_EQ(w.keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
    }
    const std::vector<std::string> commands = Viewer().Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[commands.size() - 4], "Update");
    EXPECT_EQ(commands.back(), "ImageKeyDoubleGet");
}

// The warnings that Qt's message handler received while one lives.
class WarningCollector
{
public:
    WarningCollector() { previous_ = qInstallMessageHandler(&Collect); }
    ~WarningCollector() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }

private:
    static void Collect(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            Texts().push_back(text.toStdString());
    }
    QtMessageHandler previous_;
};

// Adjust Screen's word on the infinite pixels it took as pixels without data,
// after a quit signal during the circle's send: the circle is drawn whole and
// the word goes to the warning output; no box waits for a click while the
// program ends.
TEST_F(RfaSendWholeTest, AQuitSignalDuringAdjustScreensSendLeavesNoBoxForItsWord)
{
    LwFloatMatrix image = Screen();
    image(3, 3) = std::numeric_limits<float>::infinity();
    const std::int32_t source = Viewer().AddImageWindow(image);
    LwQuitOnSignals quit;
    ModalWatcher watcher;
    standin::Faults slow;
    slow.delayMs = 150;
    Viewer().SetFaults(slow);
    RaiseWhen([this] { return Waiting("RegionAdd"); });
    WarningCollector::Texts().clear();
    {
        WarningCollector warnings;
        Viewer().SetFocused(source);
        Form().pushButton_2->click();
    }
    EXPECT_TRUE(raised_);
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    EXPECT_EQ(Viewer().GetWindow(source).regions.size(), 1u);
    const std::vector<std::string>& texts = WarningCollector::Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Adjust Screen treated 1 infinite pixels as pixels without data"),
              texts.end());
}

TEST_F(RfaSendWholeTest, AQuitSignalDuringASeriesEntrySavesItWholeAndStopsTheSeries)
{
    const QString in = QDir::currentPath() + "/qin", out = QDir::currentPath() + "/qout";
    QDir().mkpath(in);
    QDir().mkpath(out);
    std::vector<standin::SeriesEntry> entries = NumberedSeries(4, in, "e");
    for (int i = 0; i < 4; ++i)
        entries[i].indexKeyDouble = {{"X", {1.0 * i}}};
    const std::int32_t source = Viewer().AddSeriesWindow(entries, "qin.xmlsrs");
    SetMaskOutsideOnly(Form());
    LwQuitOnSignals quit;
    ModalWatcher watcher;
    watcher.files = {out + "/_index.xmlsrs"};
    standin::Faults slow;
    slow.delayMs = 60;
    slow.loadPolls = 1;
    Viewer().SetFaults(slow);
    // As the second entry's image goes out.
    QuittingObserver quitting(Client(), wait_, "FIImageSetBySharedMemory", 2);
    Client().SetWaitObserver(&quitting);
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    Client().SetWaitObserver(&wait_);
    EXPECT_TRUE(quitting.raised);
    const auto ids = Viewer().WindowIds();
    const standin::Window series = Viewer().GetWindow(ids.back());
    ASSERT_TRUE(series.isSeries) << watcher.Texts();
    ASSERT_EQ(series.entries.size(), 2u);
    EXPECT_EQ(series.renewCount, 2);
    for (const standin::SeriesEntry& e : series.entries) {
        EXPECT_TRUE(e.saved);
        EXPECT_EQ(e.indexKeyString.at("log").size(), 1u);
        EXPECT_EQ(e.image.ElementCount(), 256);
    }
    EXPECT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();  // the question only
}

// The viewer falls silent as it takes the background's keys, and a quit
// signal comes: after the grace time the operation gives up, the window
// left is marked as a part, standard error says so, and the program's
// status is not 0.
TEST_F(RfaSendWholeTest, AQuitSignalWhileTheViewerIsSilentLeavesAMarkedPartAndAStatusThatIsNotZero)
{
    Viewer().AddImageWindow(Screen(), {{"E", {12.5}}});
    SetSmallFit(Form());
    auto quit = std::make_unique<LwQuitOnSignals>();
    ModalWatcher watcher;
    SilencingObserver silence(Client(), Viewer(), wait_, "ImageKeyDoubleSet");
    Client().SetWaitObserver(&silence);
    ASSERT_EQ(LwNotSentWholeExitStatus(0), 0);
    ::testing::internal::CaptureStderr();
    Form().pushButton_5->click();
    const std::string said = ::testing::internal::GetCapturedStderr();
    Client().SetWaitObserver(&wait_);
    const auto ids = Viewer().WindowIds();
    ASSERT_EQ(ids.size(), 2u);  // the source and the background; no ratio
    const standin::Window part = Viewer().GetWindow(ids[1]);
    EXPECT_EQ(part.keyDouble.at("__RFA.Partial"), std::vector<double>{1.0});
    EXPECT_NE(said.find("halvane: The result was not sent whole to the image viewer: window " +
                        std::to_string(ids[1]) +
                        " of the image viewer holds part of it, marked \"__RFA.Partial\" 1."),
              std::string::npos)
        << said;
    EXPECT_EQ(LwNotSentWholeExitStatus(3), 3);
    EXPECT_EQ(LwNotSentWholeExitStatus(0), 1);
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    // The status is the program's, kept by its LwQuitOnSignals.
    quit.reset();
    EXPECT_EQ(LwNotSentWholeExitStatus(0), 0);
}

// Adjust Screen's circle meets a viewer that falls silent, and a quit signal
// comes: the operation gives up after the grace time, and the screen found
// is in the record and the form all the same. The circle left nothing in
// the viewer: standard error says in one sentence that the result was not
// sent whole.
TEST_F(RfaSendWholeTest, AQuitSignalWhileTheViewerIsSilentKeepsTheScreenAdjustScreenFound)
{
    const std::int32_t source = Viewer().AddImageWindow(Screen());
    Viewer().SetFocused(source);
    Form().dspSx->setValue(11);
    {
        LwQuitOnSignals quit;
        ModalWatcher watcher;
        SilencingObserver silence(Client(), Viewer(), wait_, "RegionClear");
        Client().SetWaitObserver(&silence);
        ::testing::internal::CaptureStderr();
        Form().pushButton_2->click();
        const std::string said = ::testing::internal::GetCapturedStderr();
        Client().SetWaitObserver(&wait_);
        EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts() << said;
        EXPECT_TRUE(Viewer().GetWindow(source).regions.empty()) << said;
        EXPECT_EQ(ProgramLines(said, "halvane"),
                  "halvane: The result was not sent whole to the image viewer.\n");
    }
    ExpectScreenFoundKept(Form(), 11.0f);
}

// A quit signal as the ratio's window is asked for, the viewer silent: the
// viewer makes that window but never says its id. Standard error names the
// background's window, left marked, and says that a window the viewer makes
// for the result is left empty.
TEST_F(RfaSendWholeTest, AQuitSignalWithTheRatioWindowUnansweredSaysItIsLeftEmpty)
{
    const std::int32_t source = Viewer().AddImageWindow(Screen(), {{"E", {12.5}}});
    SetSmallFit(Form());
    std::string said;
    {
        LwQuitOnSignals quit;
        ModalWatcher watcher;
        SilencingObserver silence(Client(), Viewer(), wait_, "ImageNewWindow", 2);
        Client().SetWaitObserver(&silence);
        ::testing::internal::CaptureStderr();
        Form().pushButton_5->click();
        said = ::testing::internal::GetCapturedStderr();
        Client().SetWaitObserver(&wait_);
        EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
        EXPECT_EQ(LwNotSentWholeExitStatus(0), 1);
    }
    EXPECT_EQ(LwNotSentWholeExitStatus(0), 0);
    const std::int32_t background = source + 1;
    EXPECT_EQ(Viewer().WindowIds(), (std::vector<std::int32_t>{source, background, background + 1}));
    EXPECT_TRUE(Viewer().GetWindow(background + 1).image.ElementCount() == 0);
    EXPECT_NE(
        said.find("halvane: The result was not sent whole to the image viewer: window " +
                  std::to_string(background) +
                  " of the image viewer holds part of it, marked \"__RFA.Partial\" 1.\nThe image viewer "
                  "did not answer the request for a new image window of this result: a window it makes "
                  "for it later is left empty until the next result sent to a new image window goes into "
                  "it.\n"),
        std::string::npos)
        << said;
}

// The same in a series: the viewer falls silent as the second entry is
// saved; standard error names the entry, what is saved and that the index
// does not list it.
TEST_F(RfaSendWholeTest, AQuitSignalWhileTheViewerIsSilentDuringASeriesSaysWhatIsNotListed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const SilencedSeries run = RunSilencedSeries(folder, 4, "e", "SeriesImageSave", 2);
    const QString &in = run.in, &index = run.index;
    const std::string& said = run.said;
    const standin::Window series = Viewer().GetWindow(Viewer().WindowIds().back());
    ASSERT_TRUE(series.isSeries);
    EXPECT_EQ(series.renewCount, 1);  // the index lists the first image only
    EXPECT_NE(said.find("halvane: Image 2 of 4 of the series (" + in.toStdString() +
                        "/e1) was not sent whole to the image viewer.\nImage 1 is saved with " +
                        index.toStdString() + "; the index does not list this image or the ones after it."),
              std::string::npos)
        << said;
    EXPECT_EQ(run.status, 1);
    // Gone with the program's LwQuitOnSignals.
    EXPECT_EQ(LwNotSentWholeExitStatus(0), 0);
}

// A quit signal while the renewal of the index after the second entry's
// save is held: that image is saved, and the index lists it once the viewer
// carries the renewal out. Standard error says so, and what the index lists
// for certain, instead of saying that it does not list the image.
TEST_F(RfaSendWholeTest, AQuitSignalWhileTheIndexRenewalIsHeldSaysWhatIsKnown)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const SilencedSeries run = RunSilencedSeries(folder, 4, "n", "SeriesSaveRenew", 2);
    const QString &in = run.in, &index = run.index;
    const std::string& said = run.said;
    const standin::Window series = Viewer().GetWindow(Viewer().WindowIds().back());
    ASSERT_TRUE(series.isSeries);
    ASSERT_EQ(series.entries.size(), 2u);
    EXPECT_TRUE(series.entries[1].saved);
    EXPECT_NE(said.find("halvane: Image 2 of 4 of the series (" + in.toStdString() +
                        "/n1) is saved as n1, "
                        "but the image viewer did not answer the renewal of " +
                        index.toStdString() +
                        ": the index lists image 1, and this image once the image viewer renews it; the "
                        "ones after it are not saved."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("does not list"), std::string::npos) << said;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LwNotSentWholeExitStatus(0), 0);
}

// A quit signal at the series' Retry box ends the box: standard error says
// what is saved and that the index does not list the image.
TEST_F(RfaSendWholeTest, AQuitSignalAtTheSeriesRetryBoxSaysWhatIsNotListed)
{
    const QString in = QDir::currentPath() + "/rin", out = QDir::currentPath() + "/rout";
    QDir().mkpath(in);
    QDir().mkpath(out);
    const std::int32_t source = Viewer().AddSeriesWindow(NumberedSeries(3, in, "r"), "rin.xmlsrs");
    SetMaskOutsideOnly(Form());
    auto quit = std::make_unique<LwQuitOnSignals>();
    standin::Faults fast;
    fast.loadPolls = 1;
    Viewer().SetFaults(fast);
    // The second entry's save gets no reply: its wait gives up (the
    // client's exchange limit) and the Retry box shows.
    struct SilentAtSecondSave : LwWaitObserver
    {
        SilentAtSecondSave(LwPluginFuncZyvra& c, standin::StandinViewer& v, LwWaitObserver& w)
            : client(c), viewer(v), wait(w)
        {}
        void WaitStarted(const std::string& what) override
        {
            if (client.RequestText().find("SeriesImageSave") != std::string::npos && ++saves == 2) {
                standin::Faults f = viewer.GetFaults();
                f.dropReplies = 2;
                viewer.SetFaults(f);
            }
            wait.WaitStarted(what);
        }
        bool IsWaitCancelled(std::int64_t ms) override { return wait.IsWaitCancelled(ms); }
        void WaitEnded() override { wait.WaitEnded(); }
        LwPluginFuncZyvra& client;
        standin::StandinViewer& viewer;
        LwWaitObserver& wait;
        int saves = 0;
    } silent(Client(), Viewer(), wait_);
    Client().SetWaitObserver(&silent);
    // The index file is chosen; the Retry box gets SIGTERM and no answer.
    const QString index = out + "/_index.xmlsrs";
    bool chosen = false;
    std::vector<std::string> boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog != nullptr && !chosen) {
            chosen = true;
            dialog->selectFile(index);
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(index);
            static_cast<QDialog*>(dialog)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (!boxes.empty() && boxes.back() == box->text().toStdString())
                return;
            boxes.push_back(box->text().toStdString());
            if (box->button(QMessageBox::Retry) != nullptr)
                ::raise(SIGTERM);
            else
                box->button(QMessageBox::Yes)->click();  // "Process All images?"
        }
    });
    answer.start(10);
    ASSERT_EQ(LwNotSentWholeExitStatus(0), 0);
    Viewer().SetFocused(source);
    ::testing::internal::CaptureStderr();
    Form().pushButton_8->click();
    const std::string said = ::testing::internal::GetCapturedStderr();
    answer.stop();
    Client().SetWaitObserver(&wait_);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("Send it to the image viewer again?"), std::string::npos) << boxes[1];
    EXPECT_NE(said.find("halvane: Image 2 of 3 of the series (" + in.toStdString() +
                        "/r1) was not sent whole to the image viewer.\nImage 1 is saved with " +
                        index.toStdString() + "; the index does not list this image or the ones after it."),
              std::string::npos)
        << said;
    EXPECT_EQ(LwNotSentWholeExitStatus(0), 1);
    // The status is the program's, kept by its LwQuitOnSignals.
    quit.reset();
    EXPECT_EQ(LwNotSentWholeExitStatus(0), 0);
}

}  // namespace RfaSendWholeTestFile
}  // namespace
