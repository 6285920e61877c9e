// velmora's hologram against a viewer that answers one request late, after
// the client gave up on it (the user cancelled the wait, the wait ran out,
// or the client sent the request again), at each request of the progress
// send and of the final send; the user answers Retry at a Retry box. The
// late reply is never read as another request's answer: the hologram goes
// whole into the window made for it, and the words say what happened.

#include "LateReplyObserver.h"
#include "VelmoraAppTest.h"
#include "ViewerFaults.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace VelmoraLateReplyTrialTestFile {

using namespace velmoratest;

struct LateCase
{
    const char* command;
    int occurrence;  // of the command in the hologram's requests, from 1
    LateReplyObserver::GiveUp giveUp;
};

class VelmoraLateReplyTrialTest : public VelmoraAppTest, public ::testing::WithParamInterface<LateCase>
{};

TEST_P(VelmoraLateReplyTrialTest, TheHologramGoesWholeIntoItsWindowAfterALateReply)
{
    const LateCase c = GetParam();
    GetSimulationSettings().Cluster_ = SmallCluster();
    LwPluginFuncZyvra& client = window_->PluginClient();
    if (c.giveUp != LateReplyObserver::GiveUp::Cancel)
        client.SetExchangeLimits(c.giveUp == LateReplyObserver::GiveUp::Resend ? 2 : 1, 50);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    answers.onBox = [](QMessageBox* box) {
        if (box->button(QMessageBox::Retry) != nullptr)
            box->button(QMessageBox::Retry)->click();
        else
            box->accept();
    };
    {
        LateReplyObserver late(client, Viewer(), c.command, std::string("<cmd>") + c.command + "</cmd>",
                               c.occurrence, c.giveUp);
        client.SetWaitObserver(&late);
        Calculate(dialog, 4);
        client.SetWaitObserver(nullptr);
        ASSERT_TRUE(late.Held()) << ::testing::PrintToString(Commands());
    }
    const std::vector<std::string> boxes = answers.Texts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Finished") << ::testing::PrintToString(boxes);
    for (const std::string& b : boxes)
        EXPECT_EQ(b.find("LwPluginFuncZyvra::"), std::string::npos) << b;
    const std::vector<standin::Window> made = NewImageWindows();
    ASSERT_EQ(made.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(made[0].keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
    EXPECT_EQ(made[0].caption, "Pattern");
    EXPECT_TRUE(SameImage(made[0].image, EngineImage(4, GetSimulationSettings().Cluster_, 12000.0)));
    EXPECT_EQ(Viewer().GetWindow(focused_).image.ElementCount(), 4u);
}

std::string CaseName(const ::testing::TestParamInfo<LateCase>& info)
{
    static const char* const how[] = {"Cancel", "Timeout", "Resend"};
    return std::string(info.param.command) + std::to_string(info.param.occurrence) +
           how[static_cast<int>(info.param.giveUp)];
}

using G = LateReplyObserver::GiveUp;
INSTANTIATE_TEST_SUITE_P(
    Requests, VelmoraLateReplyTrialTest,
    ::testing::Values(
        LateCase{"GetIsModeImage", 1, G::Cancel}, LateCase{"ImageKeyDoubleSet", 1, G::Cancel},
        LateCase{"FIImageSetBySharedMemory", 1, G::Cancel}, LateCase{"ImageKeyStringSet", 1, G::Cancel},
        LateCase{"SetCaption", 1, G::Cancel}, LateCase{"Update", 1, G::Cancel},
        LateCase{"GetIsModeImage", 2, G::Cancel}, LateCase{"ImageKeyDoubleSet", 2, G::Cancel},
        LateCase{"FIImageSetBySharedMemory", 2, G::Cancel}, LateCase{"ImageKeyStringSet", 2, G::Cancel},
        LateCase{"SetCaption", 2, G::Cancel}, LateCase{"Update", 2, G::Cancel},
        LateCase{"ImageKeyDoubleSet", 3, G::Cancel}, LateCase{"GetIsModeImage", 2, G::Timeout},
        LateCase{"SetCaption", 1, G::Timeout}, LateCase{"ImageKeyDoubleSet", 3, G::Timeout},
        LateCase{"GetIsModeImage", 2, G::Resend}, LateCase{"ImageKeyDoubleSet", 1, G::Resend},
        LateCase{"ImageKeyStringSet", 2, G::Resend}, LateCase{"ImageKeyDoubleSet", 3, G::Resend}),
    CaseName);

// The energy series (10 and 12 keV) and the scattering pattern matrix
// against a viewer that answers one request late, and the three sends
// against a viewer that sends a reply twice, says success in other words,
// refuses in another reply form, or says success without the result asked
// for. What lands in the viewer equals what a viewer answering at once
// gets, a refusal or a missing result is never taken as success, and the
// boxes hold sentences.
// OutOfStep: a reply sent twice shows the replies out of step; the send
// ends as not known to be whole, in words that say so.
// ProgressWindowLeft: the progress image's new window is lost among
// replies out of step; the hologram goes whole into a window of its own, and
// the words after "Finished" say that window is left empty.
// SaveUnknown: the replies are found out of step only after a save went out,
// which the viewer may have carried out: the words say that whether it is
// saved is not known.
enum class Outcome { Whole, Refused, Missing, OutOfStep, ProgressWindowLeft, SaveUnknown };

struct SendCase
{
    const char* name;
    Send send;
    const char* lateCommand;  // none: the viewer answers at once
    int occurrence;  // of the late command in the send's requests, from 1
    LateReplyObserver::GiveUp giveUp;
    standin::Faults faults;
    Outcome outcome;
    // The final mark (the send's last "ImageKeyDoubleSet") is refused, and
    // the reply to the request before it is sent twice, its copy going out
    // as this says.
    CopyTiming twiceBeforeRefusedMark = CopyTiming::None;
    // The reply to the request before the first of this command is sent
    // twice, the copy standing in for that command's answer.
    const char* twiceBeforeFirst = nullptr;
    const char* said = nullptr;  // words the boxes hold
};

void PrintTo(const SendCase& c, std::ostream* os)
{
    *os << c.name;
}

class VelmoraSendTrialTest : public VelmoraAppTest, public ::testing::WithParamInterface<SendCase>
{
protected:
    // Runs the send; a series saves into `file`. A Retry box gets `retry`.
    void Run(Send send, const QString& file, ModalAnswerer& answers, bool retry)
    {
        answers.onBox = [retry](QMessageBox* box) {
            const QMessageBox::StandardButton b = retry ? QMessageBox::Retry : QMessageBox::Discard;
            if (box->button(QMessageBox::Retry) != nullptr)
                box->button(b)->click();
            else
                box->accept();
        };
        RunSend(send, file, answers);
    }
    std::vector<standin::Window> MadeSince(std::size_t before)
    {
        std::vector<standin::Window> made;
        const std::vector<std::int32_t> ids = Viewer().WindowIds();
        for (std::size_t i = before; i < ids.size(); ++i)
            made.push_back(Viewer().GetWindow(ids[i]));
        return made;
    }
};

TEST_P(VelmoraSendTrialTest, EachReplyIsReadAsItsOwnRequestsAnswer)
{
    const SendCase c = GetParam();
    LwPluginFuncZyvra& client = window_->PluginClient();
    Viewer().ClearRequests();
    {
        ModalAnswerer plain;
        Run(c.send, Path("plain.xmlsrs"), plain, false);
    }
    standin::Faults faults = c.faults;
    if (c.twiceBeforeRefusedMark != CopyTiming::None) {
        ASSERT_TRUE(
            TwiceBeforeRefusedLast(Commands(), "ImageKeyDoubleSet", c.twiceBeforeRefusedMark, faults));
    }
    if (c.twiceBeforeFirst != nullptr) {
        const std::vector<std::string> plain = Commands();
        const auto first = std::find(plain.begin(), plain.end(), c.twiceBeforeFirst);
        ASSERT_TRUE(first != plain.end() && first != plain.begin()) << ::testing::PrintToString(plain);
        const std::string before = *(first - 1);
        faults = Twice(before.c_str(), static_cast<int>(std::count(plain.begin(), first - 1, before)));
    }
    const std::vector<standin::Window> reference = MadeSince(1);
    ASSERT_FALSE(reference.empty());
    const std::size_t before = Viewer().WindowIds().size();

    if (c.lateCommand != nullptr && c.giveUp != LateReplyObserver::GiveUp::Cancel)
        client.SetExchangeLimits(c.giveUp == LateReplyObserver::GiveUp::Resend ? 2 : 1, 50);
    Viewer().SetFaults(faults);
    ModalAnswerer answers;
    if (c.lateCommand != nullptr) {
        LateReplyObserver late(client, Viewer(), c.lateCommand,
                               std::string("<cmd>") + c.lateCommand + "</cmd>", c.occurrence, c.giveUp);
        client.SetWaitObserver(&late);
        Run(c.send, Path("trial.xmlsrs"), answers, true);
        client.SetWaitObserver(nullptr);
        ASSERT_TRUE(late.Held()) << ::testing::PrintToString(Commands());
    } else {
        Run(c.send, Path("trial.xmlsrs"), answers, false);
    }
    Viewer().SetFaults(standin::Faults());
    const std::vector<std::string> boxes = answers.Texts();
    for (const std::string& b : boxes) {
        EXPECT_EQ(b.find("LwPluginFuncZyvra::"), std::string::npos) << b;
        EXPECT_EQ(b.find("CANCELED/"), std::string::npos) << b;
    }
    const std::vector<standin::Window> made = MadeSince(before);
    if (c.outcome == Outcome::ProgressWindowLeft) {
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(),
                  "Finished\nThe image viewer's replies were out of step with the requests when "
                  "it was asked for a new image window of this result: a window it made for it is "
                  "left empty; close it.");
        // The window made for the progress image is empty; the hologram's
        // equals a plain run's.
        ASSERT_EQ(made.size(), reference.size() + 1) << ::testing::PrintToString(boxes);
        EXPECT_EQ(made.front().image.ElementCount(), 0u);
        EXPECT_TRUE(SameImage(made.back().image, reference.back().image));
        EXPECT_EQ(made.back().keyDouble, reference.back().keyDouble);
        EXPECT_EQ(Viewer().GetWindow(focused_).image.ElementCount(), 4u);
        return;
    }
    if (c.outcome == Outcome::SaveUnknown) {
        EXPECT_FALSE(answers.HasText("Finished")) << ::testing::PrintToString(boxes);
        EXPECT_TRUE(answers.HasText("replies were out of step")) << ::testing::PrintToString(boxes);
        EXPECT_TRUE(answers.HasText(c.said)) << ::testing::PrintToString(boxes);
        EXPECT_FALSE(answers.HasText("refused") || answers.HasText("sent no") ||
                     answers.HasText("10, 12 keV not saved"))
            << ::testing::PrintToString(boxes);
        // What the viewer holds is what a viewer answering at once gets.
        ASSERT_EQ(made.size(), reference.size());
        for (std::size_t i = 0; i < made.size(); ++i)
            for (std::size_t k = 0; k < made[i].entries.size() && k < reference[i].entries.size(); ++k)
                EXPECT_TRUE(SameImage(made[i].entries[k].image, reference[i].entries[k].image)) << i << k;
        return;
    }
    if (c.outcome != Outcome::Whole) {
        EXPECT_FALSE(boxes.empty());
        EXPECT_FALSE(answers.HasText("Finished")) << ::testing::PrintToString(boxes);
        for (const standin::Window& w : made) {
            bool listedWhole = !w.entries.empty();
            for (const standin::SeriesEntry& e : w.entries)
                listedWhole = listedWhole && e.saved && e.imageKeyDouble.count("__XFH.Partial") == 1 &&
                              e.imageKeyDouble.at("__XFH.Partial") == std::vector<double>{0.0};
            EXPECT_FALSE(listedWhole && w.saveCount > 0);
            if (!w.isSeries && w.keyDouble.count("__XFH.Partial") == 1) {
                EXPECT_NE(w.keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
            }
            EXPECT_TRUE(answers.HasText("window " + std::to_string(w.id))) << ::testing::PrintToString(boxes);
        }
        // The ending is a sentence: it ends with its full stop.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().back(), '.') << boxes.back();
        if (c.outcome == Outcome::Missing) {
            EXPECT_TRUE((answers.HasText("sent no") || answers.HasText("did not say whether")))
                << ::testing::PrintToString(boxes);
        }
        if (c.said != nullptr) {
            EXPECT_TRUE(answers.HasText(c.said)) << ::testing::PrintToString(boxes);
        }
        if (c.outcome == Outcome::OutOfStep) {
            EXPECT_TRUE(answers.HasText("replies were out of step")) << ::testing::PrintToString(boxes);
            EXPECT_FALSE(answers.HasText("refused") || answers.HasText("sent no"))
                << ::testing::PrintToString(boxes);
            // What was written is what a viewer answering at once gets, and
            // nothing went into the user's window.
            for (std::size_t i = 0; i < made.size() && i < reference.size(); ++i) {
                if (!made[i].isSeries && made[i].image.ElementCount() > 0) {
                    EXPECT_TRUE(SameImage(made[i].image, reference[i].image)) << i;
                }
            }
            EXPECT_EQ(Viewer().GetWindow(focused_).image.ElementCount(), 4u);
            // A series entry the viewer holds marked 1 is said to be.
            for (const standin::Window& w : made) {
                for (const standin::SeriesEntry& e : w.entries) {
                    if (e.imageKeyDouble.count("__XFH.Partial") == 1 &&
                        e.imageKeyDouble.at("__XFH.Partial") == std::vector<double>{1.0}) {
                        EXPECT_TRUE(answers.HasText("\"__XFH.Partial\" may still be 1") ||
                                    answers.HasText("marked \"__XFH.Partial\" 1"))
                            << ::testing::PrintToString(boxes);
                    }
                }
            }
        }
        return;
    }
    if (c.send == Send::Matrix)
        EXPECT_TRUE(boxes.empty() || answers.HasText("Send it to the image viewer again?"))
            << ::testing::PrintToString(boxes);
    else
        EXPECT_EQ(boxes.empty() ? "" : boxes.back(), "Finished") << ::testing::PrintToString(boxes);
    ASSERT_EQ(made.size(), reference.size()) << ::testing::PrintToString(boxes);
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        const standin::Window& w = made[i];
        const standin::Window& r = reference[i];
        EXPECT_EQ(w.isSeries, r.isSeries);
        EXPECT_TRUE(w.isSeries || SameImage(w.image, r.image));
        EXPECT_EQ(w.keyDouble, r.keyDouble);
        EXPECT_EQ(w.keyString, r.keyString);
        EXPECT_EQ(w.caption, r.caption);
        ASSERT_EQ(w.entries.size(), r.entries.size());
        if (w.isSeries) {
            EXPECT_EQ(w.seriesPath, Path("trial.xmlsrs").toStdString());
        }
        for (std::size_t k = 0; k < w.entries.size(); ++k) {
            SCOPED_TRACE(k);
            const standin::SeriesEntry& e = w.entries[k];
            EXPECT_TRUE(e.saved);
            EXPECT_TRUE(SameImage(e.image, r.entries[k].image));
            EXPECT_EQ(e.imageKeyDouble, r.entries[k].imageKeyDouble);
            EXPECT_EQ(e.imageKeyString, r.entries[k].imageKeyString);
            EXPECT_EQ(e.indexKeyDouble, r.entries[k].indexKeyDouble);
            EXPECT_EQ(e.fileName, Path("trial").toStdString() +
                                      r.entries[k].fileName.substr(Path("plain").toStdString().size()));
        }
    }
}

constexpr const char* kNone = nullptr;
using F = standin::Faults;
const F kPlain;
const SendCase kSendCases[] = {
    {"SeriesIndexSet2Cancel", Send::Series, "SeriesImageIndexSet", 2, G::Cancel, kPlain, Outcome::Whole},
    {"SeriesImage2Cancel", Send::Series, "FIImageSetBySharedMemory", 2, G::Cancel, kPlain, Outcome::Whole},
    {"SeriesImageSave2Cancel", Send::Series, "SeriesImageSave", 2, G::Cancel, kPlain, Outcome::Whole},
    {"SeriesIndexKey2Timeout", Send::Series, "SeriesIndexKeyDoubleSet", 2, G::Timeout, kPlain,
     Outcome::Whole},
    {"SeriesSave1Cancel", Send::Series, "SeriesSave", 1, G::Cancel, kPlain, Outcome::Whole},
    {"SeriesMark3Resend", Send::Series, "ImageKeyDoubleSet", 3, G::Resend, kPlain, Outcome::Whole},
    {"MatrixNewWindowCancel", Send::Matrix, "ImageNewWindow", 1, G::Cancel, kPlain, Outcome::Whole},
    {"MatrixImageCancel", Send::Matrix, "FIImageSetBySharedMemory", 1, G::Cancel, kPlain, Outcome::Whole},
    {"MatrixKeyTimeout", Send::Matrix, "ImageKeyStringSet", 1, G::Timeout, kPlain, Outcome::Whole},
    {"MatrixCaptionResend", Send::Matrix, "SetCaption", 1, G::Resend, kPlain, Outcome::Whole},
    {"HologramTwiceMode", Send::Hologram, kNone, 0, G::Cancel, Twice("GetIsModeImage", 1),
     Outcome::OutOfStep},
    {"SeriesTwiceSave", Send::Series, kNone, 0, G::Cancel, Twice("SeriesImageSave"), Outcome::OutOfStep},
    // The progress image's send, cut by the replies out of step, is not
    // offered again; the entry's send asks the window's kind again, on a
    // connection made anew, and goes whole.
    {"SeriesTwiceWindow", Send::Series, kNone, 0, G::Cancel, Twice("SeriesNewWindow"), Outcome::Whole},
    {"HologramTwiceBeforeTheProgressWindow", Send::Hologram, kNone, 0, G::Cancel, kPlain,
     Outcome::ProgressWindowLeft, CopyTiming::None, "ImageNewWindow"},
    // The series window's save before the first energy's images answered
    // twice: the copy shows at the read that closes the energy's send,
    // after its save went out, which the viewer may have carried out.
    {"SeriesTwiceFirstSave", Send::Series, kNone, 0, G::Cancel, Twice("SeriesSave"), Outcome::SaveUnknown,
     CopyTiming::None, nullptr, "so whether 10 keV is saved in "},
    {"SeriesTwiceApartFirstSave", Send::Series, kNone, 0, G::Cancel,
     TwiceAs(CopyTiming::AtNextRequest, "SeriesSave", 0), Outcome::SaveUnknown, CopyTiming::None, nullptr,
     " is not known; 12 keV not saved"},
    {"MatrixTwiceMark", Send::Matrix, kNone, 0, G::Cancel, Twice("ImageKeyDoubleSet"), Outcome::OutOfStep},
    {"HologramTwiceBeforeTheRefusedMark", Send::Hologram, kNone, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     CopyTiming::BeforeNext},
    {"SeriesTwiceBeforeTheRefusedMark", Send::Series, kNone, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     CopyTiming::BeforeNext},
    {"MatrixTwiceBeforeTheRefusedMark", Send::Matrix, kNone, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     CopyTiming::BeforeNext},
    {"HologramTwiceApartBeforeTheRefusedMark", Send::Hologram, kNone, 0, G::Cancel, kPlain,
     Outcome::OutOfStep, CopyTiming::Apart},
    {"SeriesTwiceApartBeforeTheRefusedMark", Send::Series, kNone, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     CopyTiming::Apart},
    {"MatrixTwiceApartBeforeTheRefusedMark", Send::Matrix, kNone, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     CopyTiming::Apart},
    {"SeriesSuccessOK", Send::Series, kNone, 0, G::Cancel, SaysSuccessAs("OK"), Outcome::Whole},
    {"MatrixSuccessEmpty", Send::Matrix, kNone, 0, G::Cancel, SaysSuccessAs(""), Outcome::Whole},
    {"HologramMarkRefusedWithoutCallElement", Send::Hologram, kNone, 0, G::Cancel,
     RefusedIn("ImageKeyDoubleSet", F::Form::NoCallElement), Outcome::Refused},
    {"SeriesSaveRefusedWithoutCallElement", Send::Series, kNone, 0, G::Cancel,
     RefusedIn("SeriesImageSave", F::Form::NoCallElement), Outcome::Refused},
    {"SecondSaveRefusedInAnotherCallElement", Send::Series, kNone, 0, G::Cancel,
     RefusedAfter("SeriesImageSave", 1, F::Form::OtherCallElement), Outcome::Refused},
    {"SecondImageRefusedWithoutCallElement", Send::Series, kNone, 0, G::Cancel,
     RefusedAfter("FIImageSetBySharedMemory", 3, F::Form::NoCallElement), Outcome::Refused},
    {"MatrixImageRefusedInAnotherCallElement", Send::Matrix, kNone, 0, G::Cancel,
     RefusedIn("FIImageSetBySharedMemory", F::Form::OtherCallElement), Outcome::Refused},
    {"HologramModeWithoutAnswer", Send::Hologram, kNone, 0, G::Cancel, NoResult("GetIsModeImage"),
     Outcome::Missing},
};

INSTANTIATE_TEST_SUITE_P(Sends, VelmoraSendTrialTest, ::testing::ValuesIn(kSendCases),
                         [](const ::testing::TestParamInfo<SendCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace VelmoraLateReplyTrialTestFile
}  // namespace
