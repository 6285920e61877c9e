// The one ending of a result's send: the mark of the windows of a result
// (against the stand-in viewer, which keeps the keys it is sent), and what a
// send given up on says, after Discard and after a quit signal.
#include "core/LwCancelled.h"
#include "core/LwError.h"
#include "core/LwWaitObserver.h"
#include "fgraph/LwQuitOnSignals.h"
#include "fgraph/LwSlotFrame.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerWindow.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "apps/resultsend/LwResultWindow.h"
#include "apps/resultsend/LwRetryFrame.h"
#include "apps/resultsend/LwSendResultWhole.h"
#include "BoxAnswers.h"
#include "ErrorText.h"
#include "PendingQuit.h"
#include "ProgramLines.h"
#include "StandinViewer.h"
#include "ViewerFaults.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace LwResultSendTestFile {

const std::string kKey = "__TEST.Partial";

// `client` connected to the stand-in on `port` over TCP, one send per
// request, a short wait.
void ConnectTo(LwPluginFuncZyvra& client, std::uint16_t port)
{
    std::vector<std::string> args = {"/nowhere/program", "-P", std::to_string(port), "-"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    client.InitSetCmdline(static_cast<int>(argv.size()), argv.data());
    client.SetExchangeLimits(1, 30);
    ASSERT_TRUE(client.Connect());
}

// Lets the client's socket see that its viewer has gone (a box's event
// loop does the same in the programs).
void WaitUntilLost(const LwPluginFuncZyvra& client)
{
    for (int i = 0; i < 500 && client.IsConnectionUp(client.ConnectionCount()); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_FALSE(client.IsConnectionUp(client.ConnectionCount()));
}

// A try of `mark` as the ending runs one (LwSendPartWhole): `parts`, then
// every window it marked marked whole.
void WholeTry(
    LwPluginFuncZyvra& client, LwResultMark& mark, const std::function<void()>& parts = [] {})
{
    LwSendPartWhole(client, mark, parts);
}

// A try of `mark` that is never marked whole, as a progress image's
// (LwSendProgress): `parts` alone.
void PartTry(
    LwPluginFuncZyvra& client, LwResultMark& mark, const std::function<void()>& parts = [] {})
{
    LwSendProgress(client, mark, parts, LwSendEnding{});
}

// `window` made for the result into a holder of `kind` that held none, as
// the result window names it (LwResultWindow).
void MadeFor(LwPluginFuncZyvra& client, LwResultMark& mark, std::int32_t window,
             LwViewerWindow::Kind kind = LwViewerWindow::Kind::Image)
{
    LwViewerWindow holder(kind);
    LwResultWindow(client, mark, holder, [window] { return window; });
}

// The ImageKeyDoubleSet requests the viewer got.
std::size_t KeySets(const standin::StandinViewer& viewer)
{
    const std::vector<std::string> commands = viewer.Commands();
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), "ImageKeyDoubleSet"));
}

// A client connected to a stand-in on its own thread over TCP, with three
// image windows of its own (1, 2 and 3), each holding the number key "own".
class LwResultMarkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(viewer_.Start(0, ""));
        for (int i = 0; i < 3; ++i)
            windows_.push_back(Viewer().AddImageWindow(LwFloatMatrix(2, 2), {{"own", {1.0 + i}}}));
        ConnectTo(client_, Viewer().Port());
    }
    standin::StandinViewer& Viewer() { return viewer_.Viewer(); }
    LwInfoValueMap Keys(std::int32_t window) { return Viewer().GetWindow(window).keyDouble; }

    standin::StandinViewerThread viewer_;
    LwPluginFuncZyvra client_;
    std::vector<std::int32_t> windows_;
};

// Each window gets its keys with the mark 1 as its first request of the
// result, and the mark 0 with the same keys once the result is whole; what
// the try left is said of every window it marked.
TEST_F(LwResultMarkTest, MarksEachWindowFirstAndAllWholeAtTheEnd)
{
    LwResultMark mark(kKey);
    EXPECT_EQ(LwLeftText(mark), "");
    const std::vector<std::string> left = {
        "window 1 of the image viewer holds part of it, marked \"__TEST.Partial\" 1",
        "windows 1 and 2 of the image viewer hold part of it, marked \"__TEST.Partial\" 1",
        "windows 1, 2 and 3 of the image viewer hold part of it, marked \"__TEST.Partial\" 1",
    };
    WholeTry(client_, mark, [&] {
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            SCOPED_TRACE(i);
            mark.MarkPart(client_, windows_[i], {{"E", {10.0 * i}}});
            EXPECT_EQ(Keys(windows_[i]), (LwInfoValueMap{{"E", {10.0 * i}}, {kKey, {1.0}}}));
            EXPECT_EQ(LwLeftText(mark), left[i]);
        }
        // Marked again in the same try (a series entry sent again): one window.
        mark.MarkPart(client_, windows_[2], {{"E", {25.0}}});
        EXPECT_EQ(mark.Windows(), windows_);
    });
    EXPECT_TRUE(mark.Whole());
    EXPECT_FALSE(mark.MarkingCut());
    EXPECT_EQ(Keys(windows_[0]), (LwInfoValueMap{{"E", {0.0}}, {kKey, {0.0}}}));
    EXPECT_EQ(Keys(windows_[2]), (LwInfoValueMap{{"E", {25.0}}, {kKey, {0.0}}}));
    // Four marks 1, and each window's mark 0 once.
    EXPECT_EQ(KeySets(Viewer()), 7u);
    PartTry(client_, mark);
    EXPECT_TRUE(mark.Windows().empty());
    EXPECT_EQ(LwLeftText(mark), "");
}

// Drops the reply to the `at`-th request whose wait it sees.
class SilentAt : public LwWaitObserver
{
public:
    SilentAt(standin::StandinViewer& viewer, int at) : viewer_(viewer), at_(at) {}
    void WaitStarted(const std::string&) override
    {
        if (++seen_ != at_)
            return;
        standin::Faults silent;
        silent.dropReplies = 1;
        viewer_.SetFaults(silent);
    }
    bool IsWaitCancelled(std::int64_t) override { return false; }
    void WaitEnded() override {}

private:
    standin::StandinViewer& viewer_;
    int at_;
    int seen_ = 0;
};

// A viewer that falls silent as the windows are marked whole: the windows
// before the one without an answer are marked 0; that one (the viewer may
// yet take it) and those after it are named as maybe still 1.
TEST_F(LwResultMarkTest, ACutWhileMarkingWholeNamesTheMarksThatMayStillBe1)
{
    struct Case
    {
        int silentAt;  // which mark of 0 gets no answer (from 1)
        std::string left;
    };
    const Case cases[] = {
        {1, "windows 1, 2 and 3 of the image viewer hold all of it, but \"__TEST.Partial\" may still be 1 in "
            "windows 1, 2 and 3"},
        {2, "windows 1, 2 and 3 of the image viewer hold all of it, but \"__TEST.Partial\" may still be 1 in "
            "windows 2 and 3"},
        {3, "windows 1, 2 and 3 of the image viewer hold all of it, but \"__TEST.Partial\" may still be 1 in "
            "window 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silentAt);
        LwResultMark mark(kKey);
        SilentAt silent(Viewer(), c.silentAt);
        EXPECT_NE(ErrorText([&] {
                      WholeTry(client_, mark, [&] {
                          for (const std::int32_t w : windows_)
                              mark.MarkPart(client_, w, {{"own", {5.0}}});
                          client_.SetWaitObserver(&silent);
                      });
                  }),
                  "(no error)");
        client_.SetWaitObserver(nullptr);
        Viewer().SetFaults(standin::Faults());
        EXPECT_FALSE(mark.Whole());
        EXPECT_TRUE(mark.MarkingCut());
        EXPECT_EQ(LwLeftText(mark), c.left);
        for (int i = 0; i + 1 < c.silentAt; ++i)
            EXPECT_EQ(Keys(windows_[static_cast<std::size_t>(i)]).at(kKey), std::vector<double>{0.0}) << i;
        for (std::size_t i = static_cast<std::size_t>(c.silentAt); i < windows_.size(); ++i)
            EXPECT_EQ(Keys(windows_[i]).at(kKey), std::vector<double>{1.0}) << i;
    }
}

// Closes `window` as the client starts to wait for the answer to `command`:
// the user closes the result's window just before the request goes out.
class ClosesBefore : public LwWaitObserver
{
public:
    ClosesBefore(standin::StandinViewer& viewer, std::string command, std::int32_t window)
        : viewer_(viewer), command_(std::move(command)), window_(window)
    {}
    void WaitStarted(const std::string& what) override
    {
        if (!closed_ && what.find(" to answer " + command_) != std::string::npos) {
            closed_ = true;
            viewer_.CloseWindow(window_);
        }
    }
    bool IsWaitCancelled(std::int64_t) override { return false; }
    void WaitEnded() override {}
    bool Closed() const { return closed_; }

private:
    standin::StandinViewer& viewer_;
    std::string command_;
    std::int32_t window_;
    bool closed_ = false;
};

// The user closes the result's window after its last mark, as the send
// reads that mark back. The mark was taken: the read's refusal, and the
// kind read after it, show the replies in step and the send whole. When
// the viewer refused the last mark, and a reply written twice before put
// the replies out of step, the refusal of the mark and that of the read
// back both come in place of the answers that would show it; the send is
// not known whole.
TEST_F(LwResultMarkTest, AWindowClosedBeforeTheReadBackLeavesASendWholeOnlyWhenItsReplies)
{
    struct Case
    {
        const char* what;
        bool outOfStep;  // the first mark's reply written twice, the last mark refused
    };
    for (const Case& c : {Case{"in step", false}, Case{"a reply twice, the last mark refused", true}}) {
        SCOPED_TRACE(c.what);
        LwPluginFuncZyvra client;
        ConnectTo(client, Viewer().Port());
        const std::int32_t window = Viewer().AddImageWindow(LwFloatMatrix(2, 2));
        standin::Faults faults;
        if (c.outOfStep) {
            // The copy goes out as the next request comes in, and the viewer
            // stays one reply behind from then on, so that the refusal of the
            // last mark comes as the read back's answer.
            faults = TwiceAs(CopyTiming::AtNextRequest, "ImageKeyDoubleSet", 0, 0, 25);
            faults.behindAfterCopy = true;
            faults.twiceCount = 1;
            faults.refuseCommand = "ImageKeyDoubleSet";
            faults.refuseSkip = 1;
        }
        Viewer().SetFaults(faults);
        LwResultMark mark(kKey);
        ClosesBefore closes(Viewer(), "ImageKeyDoubleGet", window);
        client.SetWaitObserver(&closes);
        BoxAnswers answers({QMessageBox::Discard, QMessageBox::Ok});
        const LwSendEnding ending{"program", "not sent", [&mark] { return LwLeftText(mark); }, "not whole"};
        ::testing::internal::CaptureStderr();
        const std::string ended = CancelledText([&] {
            LwSendResultWhole(client, nullptr, "Again?", &mark, {[&] {
                                  LwSendMarkedWindow(client, mark, window, {{"E", {5.0}}}, LwFloatMatrix(),
                                                     {{"T", {"x"}}}, "Pattern");
                              }},
                              ending);
        });
        ::testing::internal::GetCapturedStderr();
        client.SetWaitObserver(nullptr);
        Viewer().SetFaults(standin::Faults());
        EXPECT_TRUE(closes.Closed());
        if (!c.outOfStep) {
            EXPECT_EQ(ended, "(not cancelled)");
            EXPECT_TRUE(mark.Whole());
            continue;
        }
        EXPECT_EQ(ended, "not sent");
        EXPECT_FALSE(mark.Whole());
        ASSERT_FALSE(answers.texts.empty());
        EXPECT_NE(answers.texts.front().toStdString().find("replies were out of step"), std::string::npos)
            << answers.texts.front().toStdString();
    }
}

// What the viewer refused is not taken: a refused mark 1 leaves the window
// as it was (not named, or still named as made and left empty, or as an
// earlier try left it), and a refused mark 0 leaves the mark 1 for certain.
TEST_F(LwResultMarkTest, ARefusedMarkIsNotCountedAsTaken)
{
    const auto refuse = [&](int skip) {
        standin::Faults f;
        f.refuseCommand = "ImageKeyDoubleSet";
        f.refuseSkip = skip;
        f.refuseCode = "Disk full";
        Viewer().SetFaults(f);
    };
    {
        SCOPED_TRACE("mark 1 of the second window refused");
        LwResultMark mark(kKey);
        PartTry(client_, mark, [&] {
            mark.MarkPart(client_, windows_[0], {{"E", {1.0}}});
            MadeFor(client_, mark, windows_[1]);
            refuse(0);
            EXPECT_NE(ErrorText([&] { mark.MarkPart(client_, windows_[1], {{"E", {2.0}}}); }), "(no error)");
        });
        EXPECT_EQ(Keys(windows_[1]), (LwInfoValueMap{{"own", {2.0}}}));
        EXPECT_EQ(mark.Windows(), std::vector<std::int32_t>{windows_[0]});
        EXPECT_EQ(LwMarkLeftText(mark),
                  "window 1 of the image viewer holds part of it, marked \"__TEST.Partial\" 1");
        EXPECT_EQ(LwMarkEmptyText(mark), "The image viewer made window 2 for this result and left it empty.");
        // A later try whose mark of the window the first try marked is
        // refused: that window still holds the first try's mark 1.
        PartTry(client_, mark, [&] {
            refuse(0);
            EXPECT_NE(ErrorText([&] { mark.MarkPart(client_, windows_[0], {{"E", {3.0}}}); }), "(no error)");
        });
        EXPECT_TRUE(mark.Windows().empty());
        EXPECT_EQ(LwMarkLeftText(mark),
                  "window 1 of the image viewer holds part of it, marked \"__TEST.Partial\" 1");
        Viewer().SetFaults(standin::Faults());
    }
    struct Case
    {
        int refusedAt;  // which mark of 0 is refused (from 1)
        std::string left;
    };
    const Case cases[] = {
        {1, "windows 1, 2 and 3 of the image viewer hold all of it, but \"__TEST.Partial\" is still 1 in "
            "windows 1, 2 and 3"},
        {3, "windows 1, 2 and 3 of the image viewer hold all of it, but \"__TEST.Partial\" is still 1 in "
            "window 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusedAt);
        LwResultMark mark(kKey);
        EXPECT_NE(ErrorText([&] {
                      WholeTry(client_, mark, [&] {
                          for (const std::int32_t w : windows_)
                              mark.MarkPart(client_, w, {{"own", {5.0}}});
                          refuse(c.refusedAt - 1);
                      });
                  }),
                  "(no error)");
        Viewer().SetFaults(standin::Faults());
        EXPECT_TRUE(mark.WholeRefused());
        EXPECT_EQ(LwLeftText(mark), c.left);
        EXPECT_EQ(Keys(windows_[static_cast<std::size_t>(c.refusedAt - 1)]).at(kKey),
                  std::vector<double>{1.0});
    }
}

// A try into a series window's entry: what it left is said of the series
// window and the entry's index, as of a window.
TEST_F(LwResultMarkTest, WhatATryLeftInASeriesEntryNamesTheWindowAndTheIndex)
{
    enum class End { Part, Whole, MarkingCut };
    struct Case
    {
        End end;
        std::string left;
    };
    const Case cases[] = {
        {End::Part,
         "series window 2 of the image viewer holds part of it at index 4, marked \"__TEST.Partial\" 1"},
        {End::Whole,
         "series window 2 of the image viewer holds part of it at index 4, marked \"__TEST.Partial\" 0"},
        {End::MarkingCut,
         "series window 2 of the image viewer holds all of it at index 4, but \"__TEST.Partial\" "
         "may still be 1 in that entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        LwResultMark mark(kKey);
        EXPECT_EQ(LwEntryLeftText(mark, 4), "");
        const auto part = [&] { mark.MarkPart(client_, windows_[1], {{"E", {10.0}}}); };
        if (c.end == End::Part)
            PartTry(client_, mark, part);
        if (c.end == End::Whole)
            WholeTry(client_, mark, part);
        if (c.end == End::MarkingCut) {
            SilentAt silent(Viewer(), 1);
            EXPECT_NE(ErrorText([&] {
                          WholeTry(client_, mark, [&] {
                              part();
                              client_.SetWaitObserver(&silent);
                          });
                      }),
                      "(no error)");
            client_.SetWaitObserver(nullptr);
            Viewer().SetFaults(standin::Faults());
        }
        EXPECT_EQ(LwEntryLeftText(mark, 4), c.left);
        PartTry(client_, mark);
        EXPECT_EQ(LwEntryLeftText(mark, 4), "");
    }
}

// A window made for the result is said to be left empty until its first
// mark, in any try; a window made again takes the place of the one before.
TEST_F(LwResultMarkTest, AWindowMadeForTheResultIsLeftEmptyUntilItIsMarked)
{
    enum class Then { Nothing, NewTry, Marked, MarkedOther, MadeAgain };
    struct Case
    {
        Then then;
        std::string name;
        std::string empty;
    };
    const std::string w1 = std::to_string(windows_[1]);
    const std::string w2 = std::to_string(windows_[2]);
    const Case cases[] = {
        {Then::Nothing, "window",
         "The image viewer made window " + w1 + " for this result and left it empty."},
        {Then::NewTry, "series window",
         "The image viewer made series window " + w1 + " for this result and left it empty."},
        {Then::Marked, "window", ""},
        {Then::MarkedOther, "window",
         "The image viewer made window " + w1 + " for this result and left it empty."},
        {Then::MadeAgain, "window",
         "The image viewer made window " + w2 + " for this result and left it empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.then));
        LwResultMark mark(kKey);
        EXPECT_EQ(LwMarkEmptyText(mark), "");
        MadeFor(client_, mark, windows_[1],
                c.name == "series window" ? LwViewerWindow::Kind::Series : LwViewerWindow::Kind::Image);
        switch (c.then) {
        case Then::Nothing: break;
        case Then::NewTry: PartTry(client_, mark); break;
        case Then::Marked: mark.MarkPart(client_, windows_[1], {{"E", {10.0}}}); break;
        case Then::MarkedOther: mark.MarkPart(client_, windows_[2], {{"E", {10.0}}}); break;
        case Then::MadeAgain: MadeFor(client_, mark, windows_[2]); break;
        }
        EXPECT_EQ(LwMarkEmptyText(mark), c.empty);
        // A later try that marks it ends what it says.
        PartTry(client_, mark, [&] {
            mark.MarkPart(client_, c.then == Then::MadeAgain ? windows_[2] : windows_[1], {{"E", {12.0}}});
        });
        EXPECT_EQ(LwMarkEmptyText(mark), "");
    }
}

// A window that a try marked 1 and that no later try marked (whole or
// again) is named when the send is given up on, though the last try did not
// mark it (cut at its first request); so are the marks a try cut while
// marking whole may have left 1.
TEST_F(LwResultMarkTest, AWindowAnEarlierTryLeftMarked1IsNamedUntilATryMarksIt)
{
    const std::string one = " of the image viewer holds part of it, marked \"__TEST.Partial\" 1";
    struct Case
    {
        const char* what;
        std::function<void(LwResultMark&)> tries;
        std::string left;  // LwWithEarlierTries(LwLeftText)
        std::string entry;  // LwWithEarlierTries(LwEntryLeftText(4), 4)
    };
    // A try that marks window `i`, and one never marked whole that marks nothing.
    const auto part = [this](LwResultMark& m, std::size_t i) {
        PartTry(client_, m, [&] { m.MarkPart(client_, windows_[i], {{"E", {1.0}}}); });
    };
    const auto none = [this](LwResultMark& m) { PartTry(client_, m); };
    const Case cases[] = {
        {"the last try cut before its first mark",
         [&](LwResultMark& m) {
             part(m, 0);
             none(m);
         },
         "window 1" + one,
         "series window 1 of the image viewer holds part of it at index 4, marked "
         "\"__TEST.Partial\" 1"},
        {"two earlier tries, the last one marks another window",
         [&](LwResultMark& m) {
             part(m, 0);
             part(m, 1);
             part(m, 2);
         },
         "window 3" + one +
             "; windows 1 and 2 of the image viewer hold part of it, marked \"__TEST.Partial\" 1",
         "series window 3 of the image viewer holds part of it at index 4, marked \"__TEST.Partial\" 1; "
         "series "
         "window 1 of the image viewer holds part of it at index 4, marked \"__TEST.Partial\" 1"},
        {"marked again by the last try",
         [&](LwResultMark& m) {
             part(m, 0);
             part(m, 0);
         },
         "window 1" + one,
         "series window 1 of the image viewer holds part of it at index 4, marked "
         "\"__TEST.Partial\" 1"},
        {"marked whole, then a new try",
         [&](LwResultMark& m) {
             WholeTry(client_, m, [&] { m.MarkPart(client_, windows_[0], {{"E", {1.0}}}); });
             none(m);
         },
         "", ""},
        {"marked again and whole by a later try, then a new try",
         [&](LwResultMark& m) {
             part(m, 0);
             WholeTry(client_, m, [&] { m.MarkPart(client_, windows_[0], {{"E", {1.0}}}); });
             none(m);
         },
         "", ""},
        {"a try cut while marking the second of three whole, then a new try",
         [&](LwResultMark& m) {
             SilentAt silent(Viewer(), 2);
             EXPECT_NE(ErrorText([&] {
                           WholeTry(client_, m, [&] {
                               for (const std::int32_t w : windows_)
                                   m.MarkPart(client_, w, {{"E", {1.0}}});
                               client_.SetWaitObserver(&silent);
                           });
                       }),
                       "(no error)");
             client_.SetWaitObserver(nullptr);
             Viewer().SetFaults(standin::Faults());
             none(m);
         },
         "windows 2 and 3 of the image viewer hold part of it, marked \"__TEST.Partial\" 1",
         "series window 2 of the image viewer holds part of it at index 4, marked \"__TEST.Partial\" 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LwResultMark mark(kKey);
        c.tries(mark);
        EXPECT_EQ(LwWithEarlierTries(mark, LwLeftText(mark)), c.left);
        EXPECT_EQ(LwWithEarlierTries(mark, LwEntryLeftText(mark, 4), 4), c.entry);
    }
}

// A viewer lost since the mark (closed, or restarted by the user, who may
// open an image of their own as window 1 there) numbers its windows anew:
// a window marked on that connection is named as the lost viewer's, never
// as present, whether the last try or an earlier one marked it, and whether
// or not a request has connected to the restarted viewer yet.
TEST_F(LwResultMarkTest, AWindowMarkedOnALostConnectionIsNamedAsTheLostViewers)
{
    enum class Mark { LastTry, EarlierTry, LastTryWhole };
    struct Case
    {
        Mark marked;
        bool connectAgain;  // a request connected to the restarted viewer before the words
        std::string left;  // LwMarkLeftText
        std::string entry;  // LwWithEarlierTries(LwEntryLeftText(4), 4)
    };
    const std::string lost = "the image viewer was lost; its window 1 held part of it";
    const std::string lostEntry = "the image viewer was lost; its series window 1 held part of it at index 4";
    const Case cases[] = {
        {Mark::LastTry, false, lost, lostEntry},
        {Mark::LastTry, true, lost, lostEntry},
        {Mark::EarlierTry, false, lost, lostEntry},
        {Mark::EarlierTry, true, lost, lostEntry},
        {Mark::LastTryWhole, false, "the image viewer was lost; its window 1 held all of it",
         "the image viewer was lost; its series window 1 held all of it at index 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.marked) * 2 + (c.connectAgain ? 1 : 0));
        standin::StandinViewerThread first;
        ASSERT_TRUE(first.Start(0, ""));
        const std::int32_t w = first.Viewer().AddImageWindow(LwFloatMatrix(2, 2), {{"own", {1.0}}});
        LwPluginFuncZyvra client;
        ConnectTo(client, first.Viewer().Port());
        LwResultMark mark(kKey);
        const auto part = [&] { mark.MarkPart(client, w, {{"E", {1.0}}}); };
        if (c.marked == Mark::LastTryWhole)
            WholeTry(client, mark, part);
        else
            PartTry(client, mark, part);
        if (c.marked == Mark::EarlierTry)
            PartTry(client, mark);
        const std::string present =
            "window 1 of the image viewer holds part of it, marked \"__TEST.Partial\" ";
        if (c.marked != Mark::LastTryWhole) {
            ASSERT_EQ(LwMarkLeftText(mark), present + "1");
        }
        EXPECT_FALSE(mark.Lost());
        // The user restarts the viewer with an image of their own as window 1.
        const std::uint16_t port = first.Viewer().Port();
        first.Stop();
        WaitUntilLost(client);
        standin::StandinViewerThread restarted;
        ASSERT_TRUE(restarted.Start(port, ""));
        ASSERT_EQ(restarted.Viewer().AddImageWindow(LwFloatMatrix(2, 2), {{"own", {7.0}}}), w);
        if (c.connectAgain) {
            const std::uint64_t before = client.ConnectionCount();
            EXPECT_TRUE(client.GetIsModeImage(w));
            ASSERT_GT(client.ConnectionCount(), before);
        }
        EXPECT_EQ(mark.Lost(), c.marked != Mark::EarlierTry);
        EXPECT_EQ(LwMarkLeftText(mark), c.left);
        EXPECT_EQ(LwWithEarlierTries(mark, LwEntryLeftText(mark, 4), 4), c.entry);
        // Nothing was written into the user's window.
        EXPECT_EQ(restarted.Viewer().GetWindow(w).keyDouble, (LwInfoValueMap{{"own", {7.0}}}));
    }
}

// So are a series entry (LwEntryHeldText) and a window made for the result
// and left empty (LwMarkEmptyText) once the connection they were made on is
// lost, whether or not a request has connected to the restarted viewer.
TEST_F(LwResultMarkTest, AnEntryAndAnEmptyWindowOfALostConnectionAreNamedAsTheLostViewers)
{
    struct Case
    {
        bool whole;  // the entry marked whole
        bool connectAgain;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(std::to_string(c.whole) + std::to_string(c.connectAgain));
        standin::StandinViewerThread first;
        ASSERT_TRUE(first.Start(0, ""));
        const std::int32_t entry = first.Viewer().AddImageWindow(LwFloatMatrix(2, 2));
        const std::int32_t empty = first.Viewer().AddImageWindow(LwFloatMatrix(2, 2));
        LwPluginFuncZyvra client;
        ConnectTo(client, first.Viewer().Port());
        LwResultMark entryMark(kKey), emptyMark(kKey);
        const auto part = [&] { entryMark.MarkPart(client, entry, {{"E", {1.0}}}); };
        if (c.whole)
            WholeTry(client, entryMark, part);
        else
            PartTry(client, entryMark, part);
        MadeFor(client, emptyMark, empty, LwViewerWindow::Kind::Series);
        EXPECT_EQ(LwEntryHeldText(entryMark, "output series window", 4, true),
                  c.whole
                      ? "The output series window 1 holds this image at index 4 whole (\"__TEST.Partial\" 0)."
                      : "The series window 1 of the image viewer holds part of it at index 4, marked "
                        "\"__TEST.Partial\" 1.");
        EXPECT_EQ(LwMarkEmptyText(emptyMark),
                  "The image viewer made series window 2 for this result and left it empty.");
        const std::uint16_t port = first.Viewer().Port();
        first.Stop();
        WaitUntilLost(client);
        standin::StandinViewerThread restarted;
        ASSERT_TRUE(restarted.Start(port, ""));
        for (const std::int32_t w : {entry, empty})
            ASSERT_EQ(restarted.Viewer().AddImageWindow(LwFloatMatrix(2, 2), {{"own", {7.0}}}), w);
        if (c.connectAgain) {
            EXPECT_TRUE(client.GetIsModeImage(entry));
        }
        EXPECT_EQ(LwEntryHeldText(entryMark, "output series window", 4, true),
                  std::string("The image viewer was lost; its series window 1 held ") +
                      (c.whole ? "all" : "part") + " of it at index 4.");
        EXPECT_EQ(LwMarkEmptyText(emptyMark),
                  "The image viewer was lost; its series window 2 was made for this result and left empty.");
        EXPECT_EQ(LwEntryHeldText(LwResultMark(kKey), "output series window", 4, true), "");
    }
}

// A window the user closed (the viewer says it no longer has an image
// window under its id, and a new one is made for the result) no longer
// holds part of the result and is not named; nor is a window that was
// made for it and left empty. A window held on a lost connection is not
// the one the viewer answered about and keeps its words.
TEST_F(LwResultMarkTest, AWindowTheUserClosedIsNoLongerNamed)
{
    LwViewerWindow held;
    held.Hold(client_, windows_[0]);
    LwResultMark mark(kKey);
    bool fresh = true;
    PartTry(client_, mark, [&] {
        EXPECT_EQ(LwResultImageWindow(client_, mark, held, &fresh), windows_[0]);
        EXPECT_FALSE(fresh);
        mark.MarkPart(client_, windows_[0], {{"E", {1.0}}});
    });
    PartTry(client_, mark);  // cut before its first mark
    ASSERT_EQ(LwMarkLeftText(mark),
              "window 1 of the image viewer holds part of it, marked \"__TEST.Partial\" 1");
    Viewer().CloseWindow(windows_[0]);
    const std::int32_t made = LwResultImageWindow(client_, mark, held, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_NE(made, windows_[0]);
    EXPECT_EQ(LwMarkLeftText(mark), "");
    const auto emptyText = [](std::int32_t id) {
        return "The image viewer made window " + std::to_string(id) + " for this result and left it empty.";
    };
    EXPECT_EQ(LwMarkEmptyText(mark), emptyText(made));
    // The same for one made and left empty, and for the last try's own
    // window: closed, then made anew; the window made in its place is named.
    Viewer().CloseWindow(made);
    const std::int32_t anew = LwResultImageWindow(client_, mark, held);
    EXPECT_NE(anew, made);
    EXPECT_EQ(LwMarkEmptyText(mark), emptyText(anew));
    mark.MarkPart(client_, windows_[1], {{"E", {2.0}}});
    Viewer().CloseWindow(windows_[1]);
    LwViewerWindow second;
    second.Hold(client_, windows_[1]);
    const std::int32_t third = LwResultImageWindow(client_, mark, second);
    EXPECT_EQ(LwMarkLeftText(mark), "");
    EXPECT_EQ(LwMarkEmptyText(mark), emptyText(third));
}
// A request for a new window whose answer the replies out of step lost
// (the copy of the reply before it, written apart, read in its place) may
// have made a window that nobody knows, and no mark ever goes into it: the
// mark names it from then on, through the result's later tries and beside
// a window made for it later, counted by kind, and as the lost viewer's
// once the connection is lost. The ending says it once.
TEST_F(LwResultMarkTest, AWindowWhoseAnswerTheRepliesOutOfStepLostIsNamedForTheWholeResult)
{
    LwResultMark mark(kKey);
    std::string said;
    const auto lostAnswer = [&](LwViewerWindow::Kind kind, const std::function<std::int32_t()>& make) {
        LwViewerWindow holder(kind);
        const std::size_t before = Viewer().WindowIds().size();
        Viewer().SetFaults(TwiceAs(CopyTiming::AtNextRequest, "GetIsModeImage", 0));
        EXPECT_THROW(PartTry(client_, mark,
                             [&] {
                                 client_.GetIsModeImage(-1);
                                 LwResultWindow(client_, mark, holder, make);
                             }),
                     LwError);
        said = LwGivenUpText(client_, LwMarkedEnding("test", "The result", "not sent", mark), &mark);
        Viewer().SetFaults(standin::Faults());
        // The viewer made the window all the same (once the request that
        // the copy went out ahead of is carried out); nothing knows its id.
        for (int i = 0; i < 500 && Viewer().WindowIds().size() <= before; ++i)
            QThread::msleep(10);
        EXPECT_EQ(Viewer().WindowIds().size(), before + 1);
        EXPECT_EQ(holder.Id(), -1);
    };
    const std::string oneImage =
        "The image viewer's replies were out of step with the requests when it was "
        "asked for a new image window of this result: a window it made for it is left "
        "empty; close it.";
    lostAnswer(LwViewerWindow::Kind::Image, [&] { return client_.ImageNewWindow(); });
    EXPECT_EQ(LwMarkEmptyText(mark), oneImage);
    EXPECT_EQ(said, "The result was not sent whole to the image viewer.\n" + oneImage);
    // A later try makes the result's window, which takes no place of the
    // one nobody knows.
    LwViewerWindow image;
    const std::int32_t made = LwResultImageWindow(client_, mark, image);
    EXPECT_EQ(LwMarkEmptyText(mark), "The image viewer made window " + std::to_string(made) +
                                         " for this result and left it empty.\n" + oneImage);
    WholeTry(client_, mark, [&] { mark.MarkPart(client_, made, {{"E", {1.0}}}); });
    EXPECT_EQ(LwMarkEmptyText(mark), oneImage);
    lostAnswer(LwViewerWindow::Kind::Image, [&] { return client_.ImageNewWindow(); });
    lostAnswer(LwViewerWindow::Kind::Series,
               [&] { return client_.SeriesNewWindow("/nowhere/a.xmlsrs", "image"); });
    const std::string two =
        "The image viewer's replies were out of step with the requests when it was asked "
        "for new image windows of this result: the 2 windows it made for it are left "
        "empty; close them.\nThe image viewer's replies were out of step with the requests "
        "when it was asked for a new series window of this result: a window it made for it "
        "is left empty; close it.";
    EXPECT_EQ(LwMarkEmptyText(mark), two);
    const std::uint16_t port = Viewer().Port();
    viewer_.Stop();
    WaitUntilLost(client_);
    standin::StandinViewerThread restarted;
    ASSERT_TRUE(restarted.Start(port, ""));
    EXPECT_EQ(
        LwMarkEmptyText(mark),
        "The image viewer was lost; its replies were out of step with the requests when it was asked for "
        "new image windows of this result: the 2 windows it made for it were left empty.\nThe image "
        "viewer was lost; its replies were out of step with the requests when it was asked for a new "
        "series window of this result: a window it made for it was left empty.");
    restarted.Stop();
}

// ---- The ending -------------------------------------------------------------

enum class GiveUp { Discard, QuitSignal };

struct EndingCase
{
    const char* what;
    GiveUp giveUp;
    std::string left;  // what Unsent() says
    std::vector<std::string> boxes;  // after the Retry box
    std::string said;  // on standard error
};

// A send that fails and is given up on: after Discard an information box
// says what the try left (none when it left nothing), after a quit signal
// standard error does (the ending's NotSent when nothing), and the program's
// status says so for as long as its LwQuitOnSignals lives; either way the
// slot ends on LwCancelled.
// A new window's request whose reply was given up for good (the wait for
// it ran out and the connection was made anew) can never name the window
// the viewer made late: the words say that such a window is left empty,
// never that the next result goes into it.
TEST_F(LwResultMarkTest, ANewWindowsReplyGivenUpForGoodIsSaidAsAWindowLeftEmpty)
{
    standin::Faults hold;
    hold.holdReplies = true;
    Viewer().SetFaults(hold);
    client_.SetExchangeLimits(1, 20);
    EXPECT_THROW(client_.ImageNewWindow(), LwError);
    EXPECT_EQ(
        LwLateWindowText(client_),
        "The image viewer did not answer the request for a new image window of this result: a window it "
        "makes for it later is left empty until the next result sent to a new image window goes into it.");
    EXPECT_THROW(client_.UpdateAll(), LwError);
    EXPECT_EQ(
        LwLateWindowText(client_),
        "The image viewer did not answer the request for a new image window of this result: a window it "
        "made for it, or makes later, is left empty; close it.");
}

TEST(LwSendResultWhole, AGivenUpSendSaysWhatItLeftAndEndsQuietly)
{
    const std::string left =
        "The result was not sent whole to the image viewer: window 2 of the image viewer "
        "holds part of it, marked \"__TEST.Partial\" 1.";
    const std::string nothing = "program: The result was not sent whole to the image viewer\n";
    const std::vector<EndingCase> cases = {
        {"Discard, a window left", GiveUp::Discard, left, {left}, ""},
        {"Discard, nothing left", GiveUp::Discard, "", {}, ""},
        {"quit signal, a window left", GiveUp::QuitSignal, left, {}, "program: " + left + "\n"},
        {"quit signal, nothing left", GiveUp::QuitSignal, "", {}, nothing},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.what);
        LwPluginFuncZyvra client;
        std::string said;
        {
            LwQuitOnSignals quitOnSignals;
            BoxAnswers answers({QMessageBox::Discard, QMessageBox::Ok});
            int tries = 0;
            const auto failing = [&] {
                ++tries;
                if (c.giveUp == GiveUp::QuitSignal)
                    std::raise(SIGTERM);
                throw LwError("Socket is not active");
            };
            const LwSendEnding ending{"program", "The result was not sent", [&c] { return c.left; },
                                      "The result was not sent whole to the image viewer"};
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(CancelledText(
                          [&] { LwSendResultWhole(client, nullptr, "Again?", nullptr, {failing}, ending); }),
                      "The result was not sent");
            said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(tries, 1);
            std::vector<std::string> texts;
            for (const QString& t : answers.texts)
                texts.push_back(t.toStdString());
            std::vector<std::string> expected = c.boxes;
            if (c.giveUp == GiveUp::Discard)
                expected.insert(expected.begin(), "Socket is not active\n\nAgain?");
            EXPECT_EQ(texts, expected);
            EXPECT_EQ(LwNotSentWholeExitStatus(0), c.giveUp == GiveUp::QuitSignal ? 1 : 0);
            EXPECT_EQ(LwNotSentWholeExitStatus(3), 3);
        }
        EXPECT_EQ(ProgramLines(said, "program"), c.said);
        // Gone with the program's LwQuitOnSignals.
        EXPECT_EQ(LwNotSentWholeExitStatus(0), 0);
        if (c.giveUp == GiveUp::QuitSignal)
            ClearPendingQuit();
    }
}

// After a quit signal no try starts and nothing is said; a send that works
// ends the ending at once, without a box.
TEST(LwSendResultWhole, NoTryAfterAQuitSignalAndNoWordsForASendThatWorks)
{
    LwPluginFuncZyvra client;
    const LwSendEnding ending{"program", "not sent", [] { return std::string("left"); }, "not whole"};
    int tries = 0;
    const auto send = [&] { ++tries; };
    {
        BoxAnswers answers({QMessageBox::Ok});
        EXPECT_EQ(
            CancelledText([&] { LwSendResultWhole(client, nullptr, "Again?", nullptr, {send}, ending); }),
            "(not cancelled)");
        EXPECT_EQ(tries, 1);
        EXPECT_TRUE(answers.texts.empty());
    }
    LwQuitOnSignals quitOnSignals;
    std::raise(SIGTERM);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CancelledText([&] { LwSendResultWhole(client, nullptr, "Again?", nullptr, {send}, ending); }),
              "not sent");
    EXPECT_EQ(ProgramLines(::testing::internal::GetCapturedStderr(), "program"), "");
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(LwNotSentWholeExitStatus(0), 0);
    ClearPendingQuit();
}

// A cancel inside a send (the user gave up on something the send waited
// for) is no error: no "ERROR" box offers it again, and it passes on as it
// was thrown, without a word on what was left.
TEST(LwSendResultWhole, ACancelInsideTheSendPassesWithoutABox)
{
    LwPluginFuncZyvra client;
    BoxAnswers answers({QMessageBox::Discard, QMessageBox::Ok});
    int tries = 0;
    bool asked = false;
    const auto cancelled = [&] {
        ++tries;
        throw LwCancelled("The fit was cancelled");
    };
    const auto unsent = [&asked] {
        asked = true;
        return std::string("left");
    };
    const LwSendEnding ending{"program", "not sent", unsent, "not whole"};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(
        CancelledText([&] { LwSendResultWhole(client, nullptr, "Again?", nullptr, {cancelled}, ending); }),
        "The fit was cancelled");
    EXPECT_EQ(ProgramLines(::testing::internal::GetCapturedStderr(), "program"), "");
    EXPECT_EQ(tries, 1);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(answers.texts.empty()) << answers.texts.front().toStdString();
}

// ---- The frame of a send (moved with it) ------------------------------------

// The sends of one result: none after a quit signal; a quit signal during
// them lets them finish.
TEST(LwResultSend, ASendIsNotStartedAfterAQuitSignalAndNotCutByOne)
{
    LwQuitOnSignals quitter;
    bool stopsDuringSend = true;
    EXPECT_TRUE(RunSendingWhole(nullptr, "Again?", [&] {
        std::raise(SIGTERM);
        stopsDuringSend = LwQuitOnSignals::StopsWaits(0);
    }));
    EXPECT_FALSE(stopsDuringSend);
    int calls = 0;
    EXPECT_FALSE(RunSendingWhole(nullptr, "Again?", [&] { ++calls; }));
    EXPECT_EQ(calls, 0);
    // Given up on: the quiet end of the slot, with what was not sent.
    LwPluginFuncZyvra client;
    EXPECT_EQ(CancelledText([&] {
                  LwSendResultWhole(client, nullptr, "Again?", nullptr, {[&] { ++calls; }},
                                    {"program", "The image was not sent", {}, ""});
              }),
              "The image was not sent");
    EXPECT_EQ(calls, 0);
    ClearPendingQuit();
}

// Discard at the Retry box ends the slot around the send quietly: one box,
// the Retry box; a send that works throws nothing.
TEST(LwResultSend, TheEndingEndsTheSlotQuietlyOnDiscard)
{
    LwPluginFuncZyvra client;
    const LwSendEnding ending{"program", "not sent", {}, ""};
    BoxAnswers answers({QMessageBox::Discard});
    bool sent = false;
    EXPECT_FALSE(RunShowingErrorsQuietOn<LwCancelled>(nullptr, [&] {
        LwSendResultWhole(client, nullptr, "Again?", nullptr, {[] { throw LwError("Socket is not active"); }},
                          ending);
        sent = true;
    }));
    EXPECT_FALSE(sent);
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], QString("Socket is not active\n\nAgain?"));
    EXPECT_EQ(CancelledText([&] {
                  LwSendResultWhole(client, nullptr, "Again?", nullptr, {[&] { sent = true; }}, ending);
              }),
              "(not cancelled)");
    EXPECT_TRUE(sent);
}

// A send that fails keeps the caller's result: the user is offered to send
// it again, as often as it fails, and may give up.
TEST(LwResultSend, FailedActionIsOfferedAgainUntilItWorksOrTheUserGivesUp)
{
    int calls = 0;
    auto failTwice = [&calls] {
        if (++calls <= 2)
            throw LwError("No reply from ZYVRA-IMAGE");
    };
    const QString question = "Send the image again?";
    {
        BoxAnswers answers({QMessageBox::Retry, QMessageBox::Retry});
        EXPECT_TRUE(RunOfferingRetry(nullptr, question, failTwice));
        EXPECT_EQ(calls, 3);
        ASSERT_EQ(answers.texts.size(), 2u);
        EXPECT_EQ(answers.texts[0], QString("No reply from ZYVRA-IMAGE\n\nSend the image again?"));
    }
    calls = 0;
    {
        BoxAnswers answers({QMessageBox::Discard});
        EXPECT_FALSE(RunOfferingRetry(nullptr, question, failTwice));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(answers.texts.size(), 1u);
    }
    calls = 2;
    {
        BoxAnswers answers({QMessageBox::Discard});
        EXPECT_TRUE(RunOfferingRetry(nullptr, question, failTwice));  // works at once: no box
        EXPECT_EQ(calls, 3);
        EXPECT_TRUE(answers.texts.empty());
    }
}

}  // namespace LwResultSendTestFile
}  // namespace
