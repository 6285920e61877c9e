// velmora's sends against a viewer whose replies come out of step with the
// requests: the progress image's new window lost among them, however the
// hologram's send then ends (Finished, Discard after the user cancelled a
// wait, a quit signal at the Retry box); and the hologram, the energy series
// and the scattering pattern matrix against a viewer that writes every reply
// twice from a request of the send on. The words say that the replies were
// out of step, never that the viewer refused a request or sent nothing; no
// window is left marked whole unless it holds what a plain viewer gets;
// every window made and left empty or part-filled is named; the user's
// window keeps what it had.

#include "fgraph/LwQuitOnSignals.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "LateReplyObserver.h"
#include "PendingQuit.h"
#include "VelmoraAppTest.h"
#include "ViewerFaults.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {
namespace VelmoraEveryReplyTwiceTestFile {

using namespace velmoratest;
using G = LateReplyObserver::GiveUp;

// The words of one image window of the result whose request's answer the
// replies out of step lost.
const std::string kImageWindowInDoubt =
    "The image viewer's replies were out of step with the requests when it was asked for a new image window "
    "of this result: a window it made for it is left empty; close it.";

// How the hologram's send ends after its progress image's new window was
// lost among the replies out of step.
enum class End { Finished, Discard, Sigint };

class VelmoraProgressWindowInDoubtTest : public VelmoraAppTest, public ::testing::WithParamInterface<End>
{};

// The reply to the progress image's first request (the kind of no window)
// is written twice, the copy a write of its own that the viewer sends once
// the next request, the new window's, has come in: the copy stands in for
// that request's answer, and the window the viewer made (1) is known to
// nobody. The hologram's own send makes window 2; with Discard and Sigint the
// viewer holds the reply to its image until the user cancels the wait, and
// the Retry box is answered so. Whatever the ending, window 1 is named as left
// empty, beside what the ending says of window 2.
TEST_P(VelmoraProgressWindowInDoubtTest, TheProgressWindowLeftEmptyIsNamedAtEveryEnding)
{
    const End end = GetParam();
    GetSimulationSettings().Cluster_ = SmallCluster();
    LwPluginFuncZyvra& client = window_->PluginClient();
    const standin::Window users = Viewer().GetWindow(focused_);
    Viewer().SetFaults(TwiceAs(CopyTiming::AtNextRequest, "GetIsModeImage", 0));
    DlgHologram dialog(window_.get(), window_->IniWrites());
    bool raised = false;
    std::string said;
    int status = -1;
    std::vector<std::string> boxes;
    {
        LwQuitOnSignals quitOnSignals;
        ModalAnswerer answers;
        answers.onBox = [&](QMessageBox* box) {
            if (box->button(QMessageBox::Discard) == nullptr)
                return box->accept();
            if (end == End::Discard)
                return box->button(QMessageBox::Discard)->click();
            if (!raised)  // the box may be met again before it closes
                raised = std::raise(SIGINT) == 0;
        };
        std::optional<LateReplyObserver> late;
        if (end != End::Finished) {
            late.emplace(client, Viewer(), "FIImageSetBySharedMemory", "<cmd>FIImageSetBySharedMemory</cmd>",
                         1, G::Cancel);
            client.SetWaitObserver(&*late);
        }
        ::testing::internal::CaptureStderr();
        Calculate(dialog, 4);
        said = ::testing::internal::GetCapturedStderr();
        client.SetWaitObserver(nullptr);
        EXPECT_TRUE(!late || late->Held()) << ::testing::PrintToString(Commands());
        status = LwNotSentWholeExitStatus(0);
        boxes = answers.Texts();
    }
    if (end == End::Sigint)
        ClearPendingQuit();
    Viewer().SetFaults(standin::Faults());

    const std::vector<standin::Window> made = NewImageWindows();
    ASSERT_EQ(made.size(), 2u) << ::testing::PrintToString(boxes) << ::testing::PrintToString(Commands());
    SCOPED_TRACE(::testing::PrintToString(Commands()));
    EXPECT_EQ(made[0].image.ElementCount(), 0u);
    EXPECT_TRUE(made[0].keyDouble.empty());
    const standin::Window& w = made[1];
    const std::string hologram = "window " + std::to_string(w.id);
    if (end == End::Finished) {
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), "Finished\n" + kImageWindowInDoubt);
        EXPECT_EQ(w.keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
        EXPECT_TRUE(SameImage(w.image, EngineImage(4, GetSimulationSettings().Cluster_, 12000.0)));
    } else {
        EXPECT_EQ(w.keyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
        const std::string left = "The hologram was not sent whole to the image viewer: " + hologram +
                                 " of the image viewer holds part of it, marked \"__XFH.Partial\" 1.\n" +
                                 kImageWindowInDoubt;
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes[0].find("CANCELED"), std::string::npos) << boxes[0];
        if (end == End::Discard) {
            EXPECT_EQ(boxes.back(), left);
            EXPECT_EQ(status, 0);
        } else {
            EXPECT_TRUE(raised);
            EXPECT_NE(said.find("velmora: " + left + "\n"), std::string::npos) << said;
            EXPECT_EQ(status, 1);
        }
    }
    for (const std::string& b : boxes) {
        EXPECT_EQ(b.find("refused"), std::string::npos) << b;
        EXPECT_EQ(b.find("sent no"), std::string::npos) << b;
    }
    const standin::Window now = Viewer().GetWindow(focused_);
    EXPECT_TRUE(SameImage(now.image, users.image));
    EXPECT_EQ(now.keyDouble, users.keyDouble);
}

INSTANTIATE_TEST_SUITE_P(Endings, VelmoraProgressWindowInDoubtTest,
                         ::testing::Values(End::Finished, End::Discard, End::Sigint),
                         [](const ::testing::TestParamInfo<End>& info) {
                             return std::string(info.param == End::Finished  ? "Finished"
                                                : info.param == End::Discard ? "CancelThenDiscard"
                                                                             : "CancelThenSigint");
                         });

const char* const kSendNames[] = {"Hologram", "Series", "Matrix"};

struct EveryTwiceCase
{
    Send send;
    CopyTiming timing;
};

void PrintTo(const EveryTwiceCase& c, std::ostream* os)
{
    *os << kSendNames[static_cast<int>(c.send)] << ", " << EveryTwiceTimingName(c.timing);
}

// How many windows whose ids the replies out of step lost the words name
// as left empty: "a window it made for it", "the <n> windows it made for it".
int WindowsSaidInDoubt(const std::string& texts)
{
    int n = 0;
    for (std::size_t at = texts.find("a window it made for it"); at != std::string::npos;
         at = texts.find("a window it made for it", at + 1))
        ++n;
    for (std::size_t at = texts.find("the "); at != std::string::npos; at = texts.find("the ", at + 1)) {
        std::size_t i = at + 4;
        const std::size_t digits = i;
        while (i < texts.size() && std::isdigit(static_cast<unsigned char>(texts[i])))
            ++i;
        if (i > digits && texts.compare(i, 24, " windows it made for it ") == 0)
            n += std::stoi(texts.substr(digits, i - digits));
    }
    return n;
}

class VelmoraEveryReplyTwiceTest : public VelmoraAppTest, public ::testing::WithParamInterface<EveryTwiceCase>
{
protected:
    // Runs the send, Discard at a Retry box; a series saves into `file`.
    void Run(Send send, const QString& file, ModalAnswerer& answers)
    {
        answers.DiscardAtRetry();
        RunSend(send, file, answers);
    }
    // The windows made since the viewer's newest window was `after`.
    std::vector<standin::Window> WindowsAfter(std::int32_t after)
    {
        std::vector<standin::Window> made;
        for (const std::int32_t id : Viewer().WindowIds())
            if (id > after)
                made.push_back(Viewer().GetWindow(id));
        return made;
    }
};

const std::vector<double> kWhole{0.0};

// Every reply written twice, from each request of a plain run on, shows
// the replies out of step at the latest at the send's closing read: the
// send ends as not known to be whole, in words that say so and never that
// the viewer refused a request or sent nothing; a window or series entry
// marked whole holds what a plain viewer gets; a window marked as holding
// part of the result is named; a window left empty is named, by its id or
// as one that the replies out of step left unknown; the user's window keeps
// what it had.
TEST_P(VelmoraEveryReplyTwiceTest, EverySendSaysTheRepliesWereOutOfStepAndLeavesNothingFalselyWhole)
{
    const EveryTwiceCase c = GetParam();
    const standin::Window users = Viewer().GetWindow(focused_);
    std::int32_t newest = Viewer().WindowIds().back();
    Viewer().ClearRequests();
    {
        ModalAnswerer plainAnswers;
        Run(c.send, Path("plain.xmlsrs"), plainAnswers);
        const std::vector<std::string> texts = plainAnswers.Texts();
        if (c.send == Send::Matrix)
            ASSERT_TRUE(texts.empty()) << ::testing::PrintToString(texts);
        else
            ASSERT_EQ(texts, std::vector<std::string>{"Finished"});
    }
    const std::vector<std::string> plainRequests = Commands();
    const std::vector<standin::Window> plain = WindowsAfter(newest);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_GE(plainRequests.size(), 2u);
    const standin::Window& reference = plain[0];

    for (std::size_t from = 0; from + 1 < plainRequests.size(); ++from) {
        SCOPED_TRACE("every reply twice from request " + std::to_string(from) + ", " + plainRequests[from]);
        newest = Viewer().WindowIds().back();
        standin::Faults faults = EveryReplyTwice(c.timing);
        faults.twiceSkip = static_cast<int>(from);
        Viewer().SetFaults(faults);
        ModalAnswerer answers;
        Run(c.send, Path("twice" + QString::number(from) + ".xmlsrs"), answers);
        Viewer().SetFaults(standin::Faults());

        std::string texts;
        for (const std::string& b : answers.Texts()) {
            EXPECT_EQ(b.find("LwPluginFuncZyvra::"), std::string::npos) << b;
            texts += b + "\n";
        }
        EXPECT_NE(texts.find("replies were out of step"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("refused"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("sent no"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("Finished"), std::string::npos) << texts;

        int unknownEmpty = 0;
        for (const standin::Window& w : WindowsAfter(newest)) {
            SCOPED_TRACE("window " + std::to_string(w.id));
            EXPECT_EQ(w.isSeries, reference.isSeries);
            bool empty = true;
            if (!w.isSeries) {
                empty = w.image.ElementCount() == 0;
                const auto mark = w.keyDouble.find("__XFH.Partial");
                // Nothing of the result goes into a window before its mark.
                EXPECT_TRUE(empty || mark != w.keyDouble.end());
                if (mark != w.keyDouble.end() && mark->second == kWhole) {
                    EXPECT_TRUE(SameImage(w.image, reference.image));
                    EXPECT_EQ(w.keyDouble, reference.keyDouble);
                    EXPECT_EQ(w.keyString, reference.keyString);
                } else if (mark != w.keyDouble.end()) {
                    EXPECT_TRUE(NamesWindow(texts, w.id)) << texts;
                }
            }
            for (std::size_t e = 0; e < w.entries.size(); ++e) {
                const standin::SeriesEntry& entry = w.entries[e];
                empty = empty && entry.image.ElementCount() == 0;
                const auto mark = entry.imageKeyDouble.find("__XFH.Partial");
                EXPECT_TRUE(entry.image.ElementCount() == 0 || mark != entry.imageKeyDouble.end()) << e;
                if (mark == entry.imageKeyDouble.end())
                    continue;
                if (mark->second != kWhole) {
                    EXPECT_TRUE(NamesWindow(texts, w.id)) << e << ": " << texts;
                    continue;
                }
                ASSERT_LT(e, reference.entries.size());
                EXPECT_TRUE(SameImage(entry.image, reference.entries[e].image)) << e;
                EXPECT_EQ(entry.imageKeyDouble, reference.entries[e].imageKeyDouble) << e;
            }
            // A window left empty is named by its id, or as one whose id
            // the replies out of step left unknown.
            if (empty && !NamesWindow(texts, w.id))
                ++unknownEmpty;
        }
        EXPECT_LE(unknownEmpty, WindowsSaidInDoubt(texts)) << texts;

        const standin::Window now = Viewer().GetWindow(focused_);
        EXPECT_TRUE(SameImage(now.image, users.image));
        EXPECT_EQ(now.keyDouble, users.keyDouble);
        EXPECT_EQ(now.keyString, users.keyString);
        EXPECT_EQ(now.caption, users.caption);
        if (HasFailure())
            break;
    }
}

std::vector<EveryTwiceCase> EveryTwiceCases()
{
    std::vector<EveryTwiceCase> cases;
    for (const CopyTiming timing : {CopyTiming::AtNextRequest, CopyTiming::WithReply, CopyTiming::BeforeNext})
        for (const Send send : {Send::Hologram, Send::Series, Send::Matrix})
            cases.push_back({send, timing});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraEveryReplyTwiceTest, ::testing::ValuesIn(EveryTwiceCases()),
                         [](const ::testing::TestParamInfo<EveryTwiceCase>& info) {
                             return std::string(kSendNames[static_cast<int>(info.param.send)]) +
                                    (info.param.timing == CopyTiming::WithReply    ? "CopyWithReply"
                                     : info.param.timing == CopyTiming::BeforeNext ? "CopyBeforeNext"
                                                                                   : "CopyAtNextRequest");
                         });

}  // namespace VelmoraEveryReplyTwiceTestFile
}  // namespace
