// halvane's buttons against a viewer that answers one request late, after
// the client gave up on it (the user cancelled the wait, the wait ran out,
// or the client sent the request again), and the user's answer at the Retry
// box; then the user's next buttons, which read a region and open a masked
// image. No late reply is read as another request's answer: the results go
// whole into their windows, the region read is the one in the viewer, and
// the boxes hold sentences. Then every button that sends to the viewer
// against a viewer that sends replies twice: one, or every one from a
// request of the send on.

#include "HalvaneTestSupport.h"
#include "HalvaneWindowTest.h"
#include "LateReplyObserver.h"
#include "ViewerFaults.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {
namespace HalvaneLateReplyTrialTestFile {

using namespace halvanetest;
using G = LateReplyObserver::GiveUp;

// The buttons that send to the viewer; Series is New Image on a series
// window, every image processed.
enum class Op {
    RemoveBg,
    NewImage,
    AdjustScreen,
    DipMask,
    MoveToCenter,
    RemoveAzBg,
    MaskOutside,
    UpdateMask,
    DrawScreen,
    DrawDip,
    DrawMask,
    Series
};
const char* const kOpNames[] = {"RemoveBg",     "NewImage",   "AdjustScreen", "DipMask",
                                "MoveToCenter", "RemoveAzBg", "MaskOutside",  "UpdateMask",
                                "DrawScreen",   "DrawDip",    "DrawMask",     "Series"};

struct LateCase
{
    Op op;
    const char* command;
    int occurrence;  // of the command in the button's requests, from 1
    G giveUp;
    bool retry;  // the answer at a Retry box: Retry, else Discard
};

// The screen image in window 1 and a program started on it, a watcher
// that counts the Retry boxes and answers each with `retry`, and the next
// buttons checked after a send.
class LateReplyTrial : public HalvaneWindowTest
{
protected:
    std::int32_t StartOnScreen(bool retry)
    {
        const std::int32_t source = Seed(Screen());
        Start();
        Form().dspSr->setValue(40);
        Form().spMargin->setValue(5);
        Form().spSizel->setValue(2);
        watcher_.retry = [this, retry](const std::string&) {
            ++retryBoxes_;
            return retry;
        };
        return source;
    }
    // Update Mask reads the one region of the source, and the dip mask
    // opens the masked source: no reply of an earlier request is read as
    // theirs.
    void ExpectTheNextButtonsRight(std::int32_t source)
    {
        LwPluginFuncZyvra& client = started_->window->Client();
        watcher_.boxes.clear();
        client.RegionClear(source);
        client.RegionAdd(source, "ELLIPSE", 140, 120, 257, 201, LwColorRgb{255, 0, 0}, true);
        Viewer().SetFocused(source);
        Form().pushButton_12->click();
        EXPECT_TRUE(watcher_.boxes.empty()) << watcher_.Texts();
        EXPECT_EQ(GetRfaParameters().MaskCx_, 140);
        EXPECT_EQ(GetRfaParameters().MaskCy_, 120);
        EXPECT_EQ(GetRfaParameters().MaskRx_, 128);
        EXPECT_EQ(GetRfaParameters().MaskRy_, 100);
        Viewer().SetFocused(source);
        Form().pushButton_9->click();
        EXPECT_TRUE(watcher_.boxes.empty()) << watcher_.Texts();
        LwFloatMatrix masked = Screen();
        GetRfaParameters().ApplyDipMask(masked);
        const standin::Window dip = Newest();
        EXPECT_TRUE(SameImage(dip.image, masked));
        EXPECT_EQ(dip.keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
    }
    QPushButton* Button(Op op)
    {
        switch (op) {
        case Op::RemoveBg: return Form().pushButton_5;
        case Op::NewImage:
        case Op::Series: return Form().pushButton_8;
        case Op::AdjustScreen: return Form().pushButton_2;
        case Op::DipMask: return Form().pushButton_9;
        case Op::MoveToCenter: return Form().pushButton_7;
        case Op::RemoveAzBg: return Form().pushButton;
        case Op::MaskOutside: return Form().pushButton_11;
        case Op::UpdateMask: return Form().pushButton_12;
        case Op::DrawScreen: return Form().pushButton_6;
        case Op::DrawDip: return Form().pushButton_10;
        case Op::DrawMask: return Form().pushButton_4;
        }
        return nullptr;
    }
    void ExpectSentences()
    {
        for (const ModalWatcher::Box& b : watcher_.boxes)
            EXPECT_EQ(b.text.find("LwPluginFuncZyvra::"), std::string::npos) << b.text;
    }

    ModalWatcher watcher_;
    int retryBoxes_ = 0;
};

class HalvaneLateReplyTrialTest : public LateReplyTrial, public ::testing::WithParamInterface<LateCase>
{
protected:
    std::vector<std::int32_t> NewIds(std::size_t before)
    {
        const std::vector<std::int32_t> ids = Viewer().WindowIds();
        return std::vector<std::int32_t>(ids.begin() + static_cast<long>(before), ids.end());
    }
};

TEST_P(HalvaneLateReplyTrialTest, ALateReplyIsNeverTheNextRequestsAnswer)
{
    const LateCase c = GetParam();
    const std::int32_t source = StartOnScreen(c.retry);
    LwPluginFuncZyvra& client = started_->window->Client();
    ModalWatcher& watcher = watcher_;

    // What the button gives with a viewer that answers at once.
    Viewer().SetFocused(source);
    Button(c.op)->click();
    ASSERT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    const std::size_t before = 1;
    std::vector<standin::Window> reference;
    for (const std::int32_t id : NewIds(before))
        reference.push_back(Viewer().GetWindow(id));
    const std::size_t afterReference = Viewer().WindowIds().size();
    client.RegionClear(source);

    if (c.giveUp != G::Cancel)
        client.SetExchangeLimits(c.giveUp == G::Resend ? 2 : 1, 50);
    {
        LateReplyObserver late(client, Viewer(), c.command, std::string("<cmd>") + c.command + "</cmd>",
                               c.occurrence, c.giveUp);
        client.SetWaitObserver(&late);
        Viewer().SetFocused(source);
        Button(c.op)->click();
        client.SetWaitObserver(nullptr);
        ASSERT_TRUE(late.Held()) << ::testing::PrintToString(Viewer().Commands());
    }
    ExpectSentences();
    // Given up on while the source was read, the button computed nothing,
    // made no window and offered no Retry: the user presses it again.
    if (retryBoxes_ == 0 && c.retry && NewIds(afterReference).empty()) {
        Viewer().SetFocused(source);
        Button(c.op)->click();
    }
    const std::vector<std::int32_t> made = NewIds(afterReference);
    if (c.retry) {
        ASSERT_EQ(made.size(), reference.size()) << watcher.Texts();
        for (std::size_t i = 0; i < made.size(); ++i) {
            const standin::Window w = Viewer().GetWindow(made[i]);
            EXPECT_EQ(w.keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
            EXPECT_TRUE(SameImage(w.image, reference[i].image));
        }
    }

    ExpectTheNextButtonsRight(source);
}

std::string CaseName(const ::testing::TestParamInfo<LateCase>& info)
{
    static const char* const how[] = {"Cancel", "Timeout", "Resend"};
    return std::string(kOpNames[static_cast<int>(info.param.op)]) + info.param.command +
           std::to_string(info.param.occurrence) + how[static_cast<int>(info.param.giveUp)] +
           (info.param.retry ? "Retry" : "Discard");
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, HalvaneLateReplyTrialTest,
    ::testing::Values(LateCase{Op::RemoveBg, "FIImageGetBySharedMemory", 1, G::Cancel, true},
                      LateCase{Op::RemoveBg, "ImageKeyStringGet", 1, G::Cancel, true},
                      LateCase{Op::RemoveBg, "ImageKeyDoubleSet", 1, G::Cancel, true},
                      LateCase{Op::RemoveBg, "FIImageSetBySharedMemory", 2, G::Cancel, true},
                      LateCase{Op::RemoveBg, "ImageKeyDoubleSet", 4, G::Cancel, true},
                      LateCase{Op::RemoveBg, "ImageKeyDoubleSet", 4, G::Cancel, false},
                      LateCase{Op::RemoveBg, "ImageKeyStringSet", 1, G::Cancel, false},
                      LateCase{Op::RemoveBg, "Update", 1, G::Timeout, true},
                      LateCase{Op::RemoveBg, "ImageKeyDoubleSet", 3, G::Resend, true},
                      LateCase{Op::NewImage, "GetIsModeSeries", 1, G::Cancel, true},
                      LateCase{Op::NewImage, "ImageKeyDoubleGet", 1, G::Timeout, true},
                      LateCase{Op::NewImage, "ImageKeyDoubleSet", 2, G::Cancel, true},
                      LateCase{Op::NewImage, "ImageKeyDoubleSet", 2, G::Resend, true},
                      LateCase{Op::NewImage, "FIImageSetBySharedMemory", 1, G::Cancel, false},
                      LateCase{Op::AdjustScreen, "FIImageGetBySharedMemory", 1, G::Cancel, true},
                      LateCase{Op::AdjustScreen, "RegionClear", 1, G::Cancel, true},
                      LateCase{Op::AdjustScreen, "RegionAdd", 1, G::Cancel, false},
                      LateCase{Op::AdjustScreen, "Update", 1, G::Resend, true},
                      LateCase{Op::DipMask, "GetIsModeImage", 1, G::Cancel, true},
                      LateCase{Op::DipMask, "ImageKeyDoubleSet", 2, G::Timeout, true},
                      LateCase{Op::DipMask, "ImageKeyStringSet", 1, G::Resend, false}),
    CaseName);

// Whole: the result is whole; Refused: the image is refused and the
// result is not whole; OutOfStep: a reply sent twice shows the replies out
// of step, in New Image or, when it does not come there, in Update Mask.
enum class FaultOutcome { Whole, Refused, OutOfStep };

struct FaultCase
{
    const char* name;
    standin::Faults faults;
    FaultOutcome outcome;
    // The final request (the last `final`) is refused, and the reply to the
    // request before it is sent twice, its copy going out as this says.
    CopyTiming twiceBeforeRefusedMark = CopyTiming::None;
    Op op = Op::NewImage;  // the button pressed
    const char* final = "ImageKeyDoubleSet";
};

class HalvaneReplyFormTrialTest : public LateReplyTrial, public ::testing::WithParamInterface<FaultCase>
{};

// New Image (or another button), and then Update Mask and the dip mask,
// against a viewer that sends a reply twice, replies in pieces, says success
// in other words, or refuses the image in another reply form. A refusal is never taken as
// success (the Retry box comes, and after Discard the window is not marked
// whole); a reply sent twice is said as the replies out of step, never as a
// refusal or a missing image, nothing is marked whole on it and the source
// keeps its image; otherwise the image equals what a viewer answering
// plainly gets; and the next buttons read and write the right windows.
TEST_P(HalvaneReplyFormTrialTest, NewImageAndTheNextButtonsReadEachReplyAsItsOwnRequestsAnswer)
{
    const FaultCase c = GetParam();
    const std::int32_t source = StartOnScreen(false);
    ModalWatcher& watcher = watcher_;
    // Adjust Screen shows the screen it found in a window of its own too.
    Form().cbShowTmp->setChecked(true);
    Viewer().SetFocused(source);
    Viewer().ClearRequests();
    Button(c.op)->click();
    ASSERT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    const standin::Window reference = Newest();

    standin::Faults faults = c.faults;
    if (c.twiceBeforeRefusedMark != CopyTiming::None) {
        ASSERT_TRUE(TwiceBeforeRefusedLast(Viewer().Commands(), c.final, c.twiceBeforeRefusedMark, faults));
    }
    Viewer().SetFaults(faults);
    Viewer().SetFocused(source);
    Button(c.op)->click();
    const standin::Window made = Newest();
    if (c.outcome != FaultOutcome::OutOfStep) {
        ASSERT_GT(made.id, reference.id) << watcher.Texts();
    }
    ExpectSentences();
    if (c.outcome == FaultOutcome::OutOfStep) {
        if (c.op != Op::NewImage) {
            // Not known whole: told, and not every window marked whole.
            ASSERT_FALSE(watcher.boxes.empty());
            int marked = 0, whole = 0;
            for (const std::int32_t id : Viewer().WindowIds()) {
                const standin::Window w = Viewer().GetWindow(id);
                if (id > reference.id && w.keyDouble.count("__RFA.Partial") != 0) {
                    ++marked;
                    whole += w.keyDouble.at("__RFA.Partial") == std::vector<double>{0.0};
                }
            }
            EXPECT_TRUE(marked == 0 || whole < marked) << watcher.Texts();
        }
        if (watcher.boxes.empty()) {
            ASSERT_GT(made.id, reference.id);
            EXPECT_EQ(made.keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
            EXPECT_TRUE(SameImage(made.image, reference.image));
            LwPluginFuncZyvra& client = started_->window->Client();
            client.RegionClear(source);
            client.RegionAdd(source, "ELLIPSE", 140, 120, 257, 201, LwColorRgb{255, 0, 0}, true);
            Viewer().SetFocused(source);
            Form().pushButton_12->click();
        } else if (made.id > reference.id && made.keyDouble.count("__RFA.Partial") != 0) {
            EXPECT_NE(made.keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
        }
        const std::string texts = watcher.Texts();
        EXPECT_NE(texts.find("replies were out of step"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("refused"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("sent no"), std::string::npos) << texts;
        EXPECT_TRUE(SameImage(Viewer().GetWindow(source).image, Screen()));
        Viewer().SetFaults(standin::Faults());
        ExpectTheNextButtonsRight(source);
        return;
    }
    if (c.outcome == FaultOutcome::Refused) {
        EXPECT_EQ(retryBoxes_, 1) << watcher.Texts();
        EXPECT_EQ(made.keyDouble.at("__RFA.Partial"), std::vector<double>{1.0});
        ASSERT_FALSE(watcher.boxes.empty());
        EXPECT_NE(watcher.boxes.back().text.find("window " + std::to_string(made.id)), std::string::npos)
            << watcher.Texts();
        return;
    }
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    EXPECT_EQ(made.keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
    EXPECT_TRUE(SameImage(made.image, reference.image));

    ExpectTheNextButtonsRight(source);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HalvaneReplyFormTrialTest,
    ::testing::Values(
        FaultCase{"TwiceTheMark", Twice("ImageKeyDoubleSet"), FaultOutcome::OutOfStep},
        FaultCase{"TwiceTheImageRead", Twice("FIImageGetBySharedMemory"), FaultOutcome::OutOfStep},
        FaultCase{"TwiceTheFocus", Twice("WindowGetFocusedID"), FaultOutcome::OutOfStep},
        FaultCase{"TwiceTheRegionList", Twice("RegionGetIDList"), FaultOutcome::OutOfStep},
        FaultCase{"TwiceTheNewWindow", Twice("ImageNewWindow"), FaultOutcome::OutOfStep},
        FaultCase{"TwiceBeforeTheRefusedMark", standin::Faults(), FaultOutcome::OutOfStep,
                  CopyTiming::BeforeNext},
        FaultCase{"TwiceApartBeforeTheRefusedMark", standin::Faults(), FaultOutcome::OutOfStep,
                  CopyTiming::Apart},
        FaultCase{"RemoveBgTwiceApartBeforeTheRefusedMark", standin::Faults(), FaultOutcome::OutOfStep,
                  CopyTiming::Apart, Op::RemoveBg},
        FaultCase{"AdjustScreenTwiceApartBeforeTheRefusedUpdate", standin::Faults(), FaultOutcome::OutOfStep,
                  CopyTiming::Apart, Op::AdjustScreen, "Update"},
        FaultCase{"DipMaskTwiceApartBeforeTheRefusedMark", standin::Faults(), FaultOutcome::OutOfStep,
                  CopyTiming::Apart, Op::DipMask},
        FaultCase{"InPieces", SplitInto(7), FaultOutcome::Whole},
        FaultCase{"SuccessEmpty", SaysSuccessAs(""), FaultOutcome::Whole},
        FaultCase{"SuccessOK", SaysSuccessAs("OK"), FaultOutcome::Whole},
        FaultCase{"RefusedWithoutCallElement",
                  RefusedIn("FIImageSetBySharedMemory", standin::Faults::Form::NoCallElement),
                  FaultOutcome::Refused},
        FaultCase{"RefusedInAnotherCallElement",
                  RefusedIn("FIImageSetBySharedMemory", standin::Faults::Form::OtherCallElement),
                  FaultOutcome::Refused}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The series button on a series of two images against a viewer that
// answers one request late, sends a reply twice, refuses a request in
// another reply form, or says success without the result asked for. The
// output series equals what a viewer answering at once gets; a refusal or a
// missing result is never taken as success and is said in sentences.
enum class Outcome { Whole, Refused, Missing, OutOfStep };

struct SeriesCase
{
    const char* name;
    const char* lateCommand;  // none: the viewer answers at once
    int occurrence;  // of the late command in the series' requests, from 1
    G giveUp;
    standin::Faults faults;
    Outcome outcome;
    const char* said = nullptr;  // words the boxes hold
    // The last `refusedLast` of the series is refused, and the reply to the
    // request before it is sent twice, its copy going out as this says.
    CopyTiming twiceBeforeRefusedLast = CopyTiming::None;
    // With the replies out of step: whether the index lists the entry is not
    // known (the renewal went out), else it is known not to list it.
    bool listingUnknown = true;
    const char* refusedLast = "SeriesSaveRenew";
    // The last request of this command finds, before it goes out, the copy of
    // the reply to the request before it: the copy is written as that
    // request's exchange ends, over the local socket, where it is there for
    // the client's next read at once.
    const char* copyFoundBefore = nullptr;
};

// Writes the copies the viewer keeps for the next request as the wait of
// the `occurrence`-th request holding `match` ends.
class CopyAtWaitEnd : public LwWaitObserver
{
public:
    CopyAtWaitEnd(LwPluginFuncZyvra& client, standin::StandinViewer& viewer, std::string match,
                  int occurrence)
        : client_(client), viewer_(viewer), match_(std::move(match)), occurrence_(occurrence)
    {}
    void WaitStarted(const std::string&) override
    {
        inChosen_ = client_.RequestText().find(match_) != std::string::npos && ++seen_ == occurrence_;
    }
    bool IsWaitCancelled(std::int64_t) override { return false; }
    void WaitEnded() override
    {
        if (inChosen_)
            viewer_.WriteKeptCopies();
        written_ = written_ || inChosen_;
        inChosen_ = false;
    }
    bool Written() const { return written_; }

private:
    LwPluginFuncZyvra& client_;
    standin::StandinViewer& viewer_;
    std::string match_;
    int occurrence_;
    int seen_ = 0;
    bool inChosen_ = false;
    bool written_ = false;
};

void PrintTo(const SeriesCase& c, std::ostream* os)
{
    *os << c.name;
}

class HalvaneSeriesTrialTest : public HalvaneWindowTest, public ::testing::WithParamInterface<SeriesCase>
{
protected:
    // Presses the series button on `source` with the output index in folder `out`.
    void Process(std::int32_t source, const QString& out)
    {
        QDir().mkpath(out);
        watcher_.files = {out + "/_index.xmlsrs"};
        Viewer().SetFocused(source);
        Form().pushButton_8->click();
    }
    // The output series window made since the viewer held `before` windows.
    standin::Window OutputSince(std::size_t before)
    {
        const std::vector<std::int32_t> ids = Viewer().WindowIds();
        for (std::size_t i = before; i < ids.size(); ++i)
            if (Viewer().GetWindow(ids[i]).isSeries)
                return Viewer().GetWindow(ids[i]);
        return standin::Window();
    }
    ModalWatcher watcher_;
};

TEST_P(HalvaneSeriesTrialTest, EachReplyIsReadAsItsOwnRequestsAnswer)
{
    const SeriesCase c = GetParam();
    std::vector<standin::SeriesEntry> entries(2);
    for (int i = 0; i < 2; ++i) {
        LwFloatMatrix m(16, 16);
        for (int k = 0; k < m.ElementCount(); ++k)
            m.Buffer()[k] = static_cast<float>(1 + k + 100 * i);
        entries[static_cast<std::size_t>(i)].image = m;
        entries[static_cast<std::size_t>(i)].fileName = Scratch().toStdString() + "/s" + std::to_string(i);
        entries[static_cast<std::size_t>(i)].indexKeyDouble = {{"X", {1000.0 * i}}};
    }
    const std::int32_t source = Viewer().AddSeriesWindow(entries, "in.xmlsrs");
    Start({"-P", port_, "-L", "halvanetest"}, c.copyFoundBefore != nullptr);
    SetMaskOutsideOnly(Form());
    standin::Faults quick;
    quick.loadPolls = 2;
    Viewer().SetFaults(quick);
    LwPluginFuncZyvra& client = started_->window->Client();

    Viewer().ClearRequests();
    Process(source, Scratch() + "/plain");
    ASSERT_EQ(watcher_.boxes.size(), 1u) << watcher_.Texts();
    standin::Faults faults = c.faults;
    if (c.twiceBeforeRefusedLast != CopyTiming::None) {
        ASSERT_TRUE(
            TwiceBeforeRefusedLast(Viewer().Commands(), c.refusedLast, c.twiceBeforeRefusedLast, faults));
    }
    if (c.copyFoundBefore != nullptr) {
        ASSERT_TRUE(
            TwiceBeforeLast(Viewer().Commands(), c.copyFoundBefore, CopyTiming::AtNextRequest, faults));
    }
    const standin::Window reference = OutputSince(1);
    ASSERT_EQ(reference.entries.size(), 2u);
    const std::size_t before = Viewer().WindowIds().size();
    watcher_.boxes.clear();

    faults.loadPolls = 2;
    Viewer().SetFaults(faults);
    int retries = 0;
    watcher_.retry = [&](const std::string&) {
        ++retries;
        return c.outcome == Outcome::Whole;
    };
    const QString out = Scratch() + "/trial";
    if (c.lateCommand != nullptr) {
        if (c.giveUp != G::Cancel)
            client.SetExchangeLimits(c.giveUp == G::Resend ? 2 : 1, 50);
        LateReplyObserver late(client, Viewer(), c.lateCommand,
                               std::string("<cmd>") + c.lateCommand + "</cmd>", c.occurrence, c.giveUp);
        client.SetWaitObserver(&late);
        Process(source, out);
        client.SetWaitObserver(nullptr);
        ASSERT_TRUE(late.Held()) << ::testing::PrintToString(Viewer().Commands());
    } else if (c.copyFoundBefore != nullptr) {
        CopyAtWaitEnd copy(client, Viewer(), "<cmd>" + faults.twiceCommand + "</cmd>", faults.twiceSkip + 1);
        client.SetWaitObserver(&copy);
        Process(source, out);
        client.SetWaitObserver(nullptr);
        ASSERT_TRUE(copy.Written());
    } else {
        Process(source, out);
    }
    for (const ModalWatcher::Box& b : watcher_.boxes)
        EXPECT_EQ(b.text.find("LwPluginFuncZyvra::"), std::string::npos) << b.text;
    standin::Window made = OutputSince(before);
    if (c.outcome != Outcome::Whole) {
        Viewer().SetFaults(quick);
        ASSERT_FALSE(watcher_.boxes.empty());
        EXPECT_NE(watcher_.boxes.back().text, "Process All images?");
        if (made.id >= 0) {
            EXPECT_NE(watcher_.Texts().find("window " + std::to_string(made.id)), std::string::npos)
                << watcher_.Texts();
        }
        if (c.said != nullptr) {
            EXPECT_NE(watcher_.Texts().find(c.said), std::string::npos) << watcher_.Texts();
        }
        if (c.outcome == Outcome::Missing) {
            EXPECT_TRUE(watcher_.Texts().find("sent no") != std::string::npos ||
                        watcher_.Texts().find("did not say whether") != std::string::npos)
                << watcher_.Texts();
        }
        if (c.outcome == Outcome::OutOfStep) {
            EXPECT_NE(watcher_.Texts().find("replies were out of step"), std::string::npos)
                << watcher_.Texts();
            EXPECT_EQ(watcher_.Texts().find("refused"), std::string::npos) << watcher_.Texts();
            // Nothing is said of a renewal that the replies leave unknown,
            // nor of one never asked for.
            EXPECT_EQ(watcher_.Texts().find("did not answer the renewal"), std::string::npos)
                << watcher_.Texts();
            EXPECT_EQ(watcher_.Texts().find("once the image viewer renews it"), std::string::npos)
                << watcher_.Texts();
            EXPECT_EQ(watcher_.Texts().find(", not listed in the index") == std::string::npos,
                      c.listingUnknown)
                << watcher_.Texts();
            // Nor is the image said to be unsent or unsaved, unless its save
            // never went out; nor sent to be saved then.
            const bool saveSent =
                c.copyFoundBefore == nullptr || std::string(c.copyFoundBefore) != "SeriesImageSave";
            EXPECT_EQ(watcher_.Texts().find("was not sent whole") == std::string::npos, saveSent)
                << watcher_.Texts();
            EXPECT_EQ(watcher_.Texts().find("does not list this image") == std::string::npos, saveSent)
                << watcher_.Texts();
            EXPECT_EQ(watcher_.Texts().find("was sent to be saved") != std::string::npos, saveSent)
                << watcher_.Texts();
            for (std::size_t i = 0; i < made.entries.size(); ++i) {
                if (made.entries[i].image.ElementCount() > 0) {
                    EXPECT_TRUE(SameImage(made.entries[i].image, reference.entries[i].image)) << i;
                }
                // An entry the viewer holds marked 1 is never said to be marked 0.
                const LwInfoValueMap& keys = made.entries[i].imageKeyDouble;
                if (keys.count("__RFA.Partial") == 1 &&
                    keys.at("__RFA.Partial") == std::vector<double>{1.0}) {
                    EXPECT_EQ(watcher_.Texts().find("(\"__RFA.Partial\" 0)"), std::string::npos)
                        << watcher_.Texts();
                }
            }
        }
        if (c.outcome == Outcome::OutOfStep)
            return;
        // Not every image is listed whole.
        int whole = 0;
        for (const standin::SeriesEntry& e : made.entries)
            whole += e.saved && e.imageKeyDouble.count("__RFA.Partial") == 1 &&
                     e.imageKeyDouble.at("__RFA.Partial") == std::vector<double>{0.0};
        EXPECT_LT(whole, 2) << watcher_.Texts();
        return;
    }
    // Given up on while an image was read, the series stopped there without
    // a Retry, the images before it saved: the user presses the button again.
    QString index = out + "/_index.xmlsrs";
    if (retries == 0 && made.entries.size() < 2) {
        for (std::size_t i = 0; i < made.entries.size(); ++i)
            EXPECT_TRUE(made.entries[i].saved &&
                        SameImage(made.entries[i].image, reference.entries[i].image));
        Viewer().SetFaults(quick);
        const std::size_t again = Viewer().WindowIds().size();
        Process(source, Scratch() + "/again");
        made = OutputSince(again);
        index = Scratch() + "/again/_index.xmlsrs";
    }
    ASSERT_EQ(made.entries.size(), 2u) << watcher_.Texts();
    EXPECT_EQ(made.seriesPath, index.toStdString());
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const standin::SeriesEntry& e = made.entries[i];
        EXPECT_TRUE(e.saved);
        EXPECT_EQ(e.fileName, reference.entries[i].fileName);
        EXPECT_TRUE(SameImage(e.image, reference.entries[i].image));
        EXPECT_EQ(e.imageKeyDouble, reference.entries[i].imageKeyDouble);
        EXPECT_EQ(e.indexKeyDouble, reference.entries[i].indexKeyDouble);
    }
    EXPECT_FALSE(Viewer().GetWindow(source).entries[0].saved);
}

using F = standin::Faults;
const F kPlain;
const SeriesCase kSeriesCases[] = {
    {"CountCancel", "SeriesGetCount", 1, G::Cancel, kPlain, Outcome::Whole},
    {"SecondReadCancel", "FIImageGetBySharedMemory", 2, G::Cancel, kPlain, Outcome::Whole},
    {"LoadPollTimeout", "GetIsLoaded", 3, G::Timeout, kPlain, Outcome::Whole},
    {"OutputWindowTimeout", "SeriesNewWindow", 1, G::Timeout, kPlain, Outcome::Whole},
    {"SecondSaveCancel", "SeriesImageSave", 2, G::Cancel, kPlain, Outcome::Whole},
    {"FirstRenewResend", "SeriesSaveRenew", 1, G::Resend, kPlain, Outcome::Whole},
    {"TwiceTheCount", nullptr, 0, G::Cancel, Twice("SeriesGetCount"), Outcome::Whole},
    {"TwiceTheSave", nullptr, 0, G::Cancel, Twice("SeriesImageSave"), Outcome::Whole},
    {"TwiceTheLoadPoll", nullptr, 0, G::Cancel, Twice("GetIsLoaded"), Outcome::Whole},
    {"TwiceBeforeTheRefusedLastRenew", nullptr, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     "but the image viewer's replies were out of step with the requests: whether it is saved and whether ",
     CopyTiming::BeforeNext},
    {"TwiceApartBeforeTheRefusedLastRenew", nullptr, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     " lists it is not known; the index lists image 1 for certain; the ones after it are not saved.\n"
     "The output series window ",
     CopyTiming::AtNextRequest},
    // The copy comes with the save's own reply: the renewal never goes out.
    {"TwiceWithTheSaveBeforeTheRefusedLastRenew", nullptr, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     "/trial/_index.xmlsrs lists image 1, not this image; the ones after it are not saved.\n"
     "The output series window ",
     CopyTiming::WithReply, false},
    // The mark 0 of the last entry is refused, and the copy before it taken
    // as its answer: the save goes out, and the mark is not known.
    {"TwiceApartBeforeTheRefusedLastMark", nullptr, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     " holds this image at index 1 whole, not listed in the index; its \"__RFA.Partial\" may still be 1.",
     CopyTiming::AtNextRequest, false, "ImageKeyDoubleSet"},
    // The copy comes before the last save goes out: the save is not sent.
    {"CopyFoundBeforeTheLastSaveGoesOut", nullptr, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     " was not sent whole to the image viewer.\nImage 1 is saved with ", CopyTiming::None, false,
     "SeriesSaveRenew", "SeriesImageSave"},
    // The copy comes before the last renewal goes out: the renewal is not sent.
    {"CopyFoundBeforeTheLastRenewalGoesOut", nullptr, 0, G::Cancel, kPlain, Outcome::OutOfStep,
     "/trial/_index.xmlsrs lists image 1, not this image; the ones after it are not saved.", CopyTiming::None,
     false, "SeriesSaveRenew", "SeriesSaveRenew"},
    {"SuccessEmpty", nullptr, 0, G::Cancel, SaysSuccessAs(""), Outcome::Whole},
    {"SaveRefusedWithoutCallElement", nullptr, 0, G::Cancel,
     RefusedIn("SeriesImageSave", F::Form::NoCallElement), Outcome::Refused},
    {"SecondImageRefusedWithoutCallElement", nullptr, 0, G::Cancel,
     RefusedAfter("FIImageSetBySharedMemory", 1, F::Form::NoCallElement), Outcome::Refused,
     " holds part of it at index 1, marked \"__RFA.Partial\" 1."},
    {"ImageReadWithoutImage", nullptr, 0, G::Cancel, NoResult("FIImageGetBySharedMemory"), Outcome::Missing},
    {"CountWithoutCount", nullptr, 0, G::Cancel, NoResult("SeriesGetCount"), Outcome::Missing},
    {"KindWithoutAnswer", nullptr, 0, G::Cancel, NoResult("GetIsModeSeries"), Outcome::Missing},
};

INSTANTIATE_TEST_SUITE_P(Series, HalvaneSeriesTrialTest, ::testing::ValuesIn(kSeriesCases),
                         [](const ::testing::TestParamInfo<SeriesCase>& info) {
                             return std::string(info.param.name);
                         });

class HalvaneSeriesLostWindowTest : public HalvaneWindowTest
{
protected:
    ModalWatcher watcher_;
};

// The series button: the first try's answer to the output series window's
// request is lost among replies out of step (the copy of the reply before
// it written as that request comes in); Retry, and the viewer refuses the
// entry's image, so that the second try leaves the entry in part; then
// Discard. The words name the entry left in part and say that the series
// window the first try made is left empty.
TEST_F(HalvaneSeriesLostWindowTest, AWindowLostInOneTryIsSaidBesideTheEntryALaterTryLeftInPart)
{
    const std::int32_t source = Viewer().AddSeriesWindow(NumberedSeries(2, Scratch(), "e"), "in.xmlsrs");
    Start({"-P", port_, "-L", "halvanetest"}, false);
    SetMaskOutsideOnly(Form());
    standin::Faults quick;
    quick.loadPolls = 2;
    Viewer().SetFaults(quick);
    const auto process = [&](const QString& out) {
        QDir().mkpath(out);
        watcher_.files = {out + "/_index.xmlsrs"};
        Viewer().SetFocused(source);
        Form().pushButton_8->click();
    };
    Viewer().ClearRequests();
    process(Scratch() + "/plain");
    ASSERT_EQ(watcher_.boxes.size(), 1u) << watcher_.Texts();
    const std::vector<std::string> plain = Viewer().Commands();
    const auto made = std::find(plain.begin(), plain.end(), "SeriesNewWindow");
    ASSERT_TRUE(made != plain.end() && made != plain.begin());
    const std::string before = *(made - 1);
    standin::Faults lose = TwiceAs(CopyTiming::AtNextRequest, before.c_str(),
                                   static_cast<int>(std::count(plain.begin(), made - 1, before)));
    lose.loadPolls = quick.loadPolls;
    const std::size_t windowsBefore = Viewer().WindowIds().size();
    watcher_.boxes.clear();
    int boxes = 0;
    watcher_.retry = [&](const std::string&) {
        if (++boxes > 1)
            return false;  // Discard
        standin::Faults refuse = RefusedIn("FIImageSetBySharedMemory", standin::Faults::Form::CallElement);
        refuse.loadPolls = quick.loadPolls;
        Viewer().SetFaults(refuse);
        return true;
    };
    Viewer().SetFaults(lose);
    process(Scratch() + "/trial");
    Viewer().SetFaults(quick);
    const std::string texts = watcher_.Texts();
    ASSERT_EQ(boxes, 2) << texts;
    int emptySeries = 0;
    const std::vector<std::int32_t> ids = Viewer().WindowIds();
    for (std::size_t i = windowsBefore; i < ids.size(); ++i) {
        const standin::Window w = Viewer().GetWindow(ids[i]);
        emptySeries += w.isSeries && w.entries.empty();
    }
    EXPECT_EQ(emptySeries, 1) << texts;
    EXPECT_NE(texts.find("out of step with the requests when it was asked for a new series window"),
              std::string::npos)
        << texts;
    EXPECT_NE(texts.find("holds part of it"), std::string::npos) << texts;
}

// Each button that sends to the viewer, pressed against a viewer that sends
// every reply twice, the copy going out as `timing` says.
struct EveryTwiceCase
{
    Op op;
    CopyTiming timing;
};

void PrintTo(const EveryTwiceCase& c, std::ostream* os)
{
    *os << kOpNames[static_cast<int>(c.op)] << ", " << EveryTwiceTimingName(c.timing);
}

// What the buttons find and keep in the record: the screen (Adjust Screen)
// and the mask ellipse (Update Mask).
std::vector<double> FoundValues(const RfaParameters& p)
{
    return {p.Sx_, p.Sy_, p.Sr_, p.MaskCx_, p.MaskCy_, p.MaskRx_, p.MaskRy_};
}

// What the words say of a window whose making the replies out of step left
// unknown: "... out of step with the requests when it was asked for <the
// window>: a window it made for <it> is left empty; close it."
const char* const kWindowInDoubt = "out of step with the requests when it was asked for ";

class HalvaneEveryReplyTwiceTest : public LateReplyTrial, public ::testing::WithParamInterface<EveryTwiceCase>
{
protected:
    // A series of two numbered 16 x 16 images, filed in the test's folder.
    std::int32_t AddSeries()
    {
        return Viewer().AddSeriesWindow(NumberedSeries(2, Scratch(), "e"), "every.xmlsrs");
    }
    // Presses the button of `op` on `window`; a series is written with its
    // index in the folder `out`.
    void Press(Op op, std::int32_t window, const QString& out)
    {
        if (op == Op::Series) {
            QDir().mkpath(out);
            watcher_.files = {out + "/_index.xmlsrs"};
        }
        Viewer().SetFocused(window);
        Button(op)->click();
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

// Every reply written twice shows the replies out of step at the latest at
// the send's closing read: the send ends as not known to be whole, in words
// that say so, never that the viewer refused a request or sent no image;
// a window made and left empty is named; no window (nor series entry) is
// left marked whole but with the result a plain viewer gets; what a button
// finds is taken only when it is what a plain viewer gives; and the next
// buttons, the fault lifted, read and write the right windows.
TEST_P(HalvaneEveryReplyTwiceTest, EverySendSaysTheRepliesWereOutOfStepAndLeavesNothingFalselyWhole)
{
    const EveryTwiceCase c = GetParam();
    const std::int32_t source = StartOnScreen(false);
    const std::int32_t series = AddSeries();
    const std::int32_t pressedOn = c.op == Op::Series ? series : source;
    LwPluginFuncZyvra& client = started_->window->Client();
    // Adjust Screen shows the screen it found in a window of its own too.
    Form().cbShowTmp->setChecked(true);
    if (c.op == Op::Series)
        SetMaskOutsideOnly(Form());
    // Update Mask reads the one region of the source.
    const auto drawRegion = [&] {
        if (c.op != Op::UpdateMask)
            return;
        client.RegionClear(source);
        client.RegionAdd(source, "ELLIPSE", 60, 70, 41, 31, LwColorRgb{0, 255, 0}, true);
    };
    standin::Faults quick;
    quick.loadPolls = 2;
    Viewer().SetFaults(quick);

    drawRegion();
    std::int32_t newest = Viewer().WindowIds().back();
    Viewer().ClearRequests();
    Press(c.op, pressedOn, Scratch() + "/plain");
    ASSERT_EQ(watcher_.boxes.size(), c.op == Op::Series ? 1u : 0u) << watcher_.Texts();
    const std::vector<std::string> plainRequests = Viewer().Commands();
    const std::vector<standin::Window> plain = WindowsAfter(newest);
    const std::vector<double> plainFound = FoundValues(GetRfaParameters());
    const RfaParameters plainRecord = GetRfaParameters();
    ASSERT_GE(plainRequests.size(), 2u);

    // Every reply twice from request `from` of the plain press on, up to
    // the one before its last: the copy comes in the send.
    for (std::size_t from = 0; from + 1 < plainRequests.size(); ++from) {
        SCOPED_TRACE("every reply twice from request " + std::to_string(from) + ", " + plainRequests[from]);
        watcher_.boxes.clear();
        // The form as for the plain press (the next buttons change the
        // mask), what the button finds set apart.
        GetRfaParameters() = plainRecord;
        ExchangeWithUi(GetRfaParameters(), 0, Form());
        if (c.op == Op::AdjustScreen || c.op == Op::UpdateMask) {
            Form().dspSx->setValue(plainFound[0] + 3);
            Form().dspSy->setValue(plainFound[1] - 2);
            Form().dspSr->setValue(plainFound[2] - 1);
            Form().sbMaskCx->setValue(static_cast<int>(plainFound[3]) + 3);
            Form().sbMaskCy->setValue(static_cast<int>(plainFound[4]) - 2);
            Form().sbMaskRx->setValue(static_cast<int>(plainFound[5]) - 1);
        }
        drawRegion();
        newest = Viewer().WindowIds().back();
        standin::Faults faults = EveryReplyTwice(c.timing);
        faults.twiceSkip = static_cast<int>(from);
        faults.loadPolls = quick.loadPolls;
        Viewer().SetFaults(faults);
        // The record as the press takes it from the form.
        ExchangeWithUi(GetRfaParameters(), 1, Form());
        const std::vector<double> before = FoundValues(GetRfaParameters());
        Press(c.op, pressedOn, Scratch() + "/twice" + QString::number(from));
        Viewer().SetFaults(quick);

        ExpectSentences();
        const std::string texts = watcher_.Texts();
        EXPECT_NE(texts.find("replies were out of step"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("refused"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("sent no"), std::string::npos) << texts;

        const std::vector<double> found = FoundValues(GetRfaParameters());
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_TRUE(found[i] == before[i] || found[i] == plainFound[i])
                << i << ": " << found[i] << ", before " << before[i] << ", plain " << plainFound[i];

        // The windows made, in the order the plain press made them.
        const std::vector<standin::Window> made = WindowsAfter(newest);
        EXPECT_LE(made.size(), plain.size()) << texts;
        const std::vector<double> whole{0.0};
        // A window whose making the replies out of step left unknown cannot
        // be named by its id: the words say that one is left empty.
        int unknownEmpty = 0;
        for (std::size_t i = 0; i < made.size() && i < plain.size(); ++i) {
            const standin::Window& w = made[i];
            SCOPED_TRACE("window " + std::to_string(w.id));
            if (w.isSeries ? w.entries.empty() : w.image.ElementCount() == 0) {
                unknownEmpty += !NamesWindow(texts, w.id);
                continue;
            }
            if (!w.isSeries) {
                const auto mark = w.keyDouble.find("__RFA.Partial");
                if (mark != w.keyDouble.end() && mark->second == whole) {
                    EXPECT_TRUE(SameImage(w.image, plain[i].image));
                    EXPECT_EQ(w.keyDouble, plain[i].keyDouble);
                } else if (mark != w.keyDouble.end()) {
                    // Marked as holding part of a result: the words name it.
                    EXPECT_TRUE(NamesWindow(texts, w.id)) << texts;
                }
                continue;
            }
            for (std::size_t e = 0; e < w.entries.size() && e < plain[i].entries.size(); ++e) {
                const auto mark = w.entries[e].imageKeyDouble.find("__RFA.Partial");
                if (mark == w.entries[e].imageKeyDouble.end() || mark->second != whole)
                    continue;
                EXPECT_TRUE(SameImage(w.entries[e].image, plain[i].entries[e].image)) << e;
                EXPECT_EQ(w.entries[e].imageKeyDouble, plain[i].entries[e].imageKeyDouble) << e;
            }
        }
        int inDoubt = 0;
        for (std::size_t at = texts.find(kWindowInDoubt); at != std::string::npos;
             at = texts.find(kWindowInDoubt, at + 1))
            ++inDoubt;
        EXPECT_LE(unknownEmpty, inDoubt) << texts;
        EXPECT_TRUE(SameImage(Viewer().GetWindow(source).image, Screen()));

        ExpectTheNextButtonsRight(source);
        if (HasFailure())
            break;
    }
}

// How many windows the words say are left empty after their making was
// lost among replies out of step: one for each "a window it made for it is
// left empty", <n> for "<n> windows it made for it are left empty".
int WindowsSaidInDoubt(const std::string& texts)
{
    int n = 0;
    for (std::size_t at = texts.find("a window it made for it is left empty"); at != std::string::npos;
         at = texts.find("a window it made for it is left empty", at + 1))
        ++n;
    const std::string many = " windows it made for it are left empty";
    for (std::size_t at = texts.find(many); at != std::string::npos; at = texts.find(many, at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(texts[begin - 1])))
            --begin;
        n += std::stoi(texts.substr(begin, at - begin));
    }
    return n;
}

class HalvaneRetryAfterALostWindowTest : public LateReplyTrial
{};

// A try whose new window's answer is lost among replies out of step (the
// copy of the reply before it written as that request comes in), then
// Retry, the viewer answering in step again: the result goes whole into
// windows of its own, and the words say that the window the first try made
// is left empty, whichever of the result's windows was lost.
TEST_F(HalvaneRetryAfterALostWindowTest, TheWindowTheFirstTryMadeIsSaidLeftEmpty)
{
    const std::int32_t source = StartOnScreen(true);
    for (const Op op : {Op::MoveToCenter, Op::RemoveBg, Op::RemoveAzBg, Op::NewImage}) {
        SCOPED_TRACE(kOpNames[static_cast<int>(op)]);
        watcher_.boxes.clear();
        Viewer().ClearRequests();
        Viewer().SetFocused(source);
        Button(op)->click();
        ASSERT_TRUE(watcher_.boxes.empty()) << watcher_.Texts();
        const std::vector<std::string> plain = Viewer().Commands();
        for (std::size_t i = 1; i < plain.size(); ++i) {
            if (plain[i] != "ImageNewWindow")
                continue;
            const std::string before = plain[i - 1];
            SCOPED_TRACE("the reply to " + before + " before request " + std::to_string(i) + " twice");
            const auto skip = std::count(plain.begin(), plain.begin() + static_cast<long>(i - 1), before);
            const std::int32_t newest = Viewer().WindowIds().back();
            watcher_.boxes.clear();
            retryBoxes_ = 0;
            watcher_.retry = [this](const std::string&) {
                ++retryBoxes_;
                Viewer().SetFaults(standin::Faults());
                return true;
            };
            Viewer().SetFaults(TwiceAs(CopyTiming::AtNextRequest, before.c_str(), static_cast<int>(skip)));
            Viewer().SetFocused(source);
            Button(op)->click();
            Viewer().SetFaults(standin::Faults());
            const std::string texts = watcher_.Texts();
            EXPECT_EQ(retryBoxes_, 1) << texts;
            EXPECT_EQ(texts.find("refused"), std::string::npos) << texts;
            int empty = 0;
            std::int32_t last = -1;
            for (const std::int32_t id : Viewer().WindowIds()) {
                if (id <= newest)
                    continue;
                const standin::Window w = Viewer().GetWindow(id);
                if (w.image.ElementCount() == 0)
                    empty += !NamesWindow(texts, id);
                last = id;
            }
            EXPECT_GE(empty, 1) << "no window was lost: the row tries nothing";
            EXPECT_EQ(WindowsSaidInDoubt(texts), empty) << texts;
            ASSERT_GT(last, newest);
            EXPECT_EQ(Viewer().GetWindow(last).keyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
        }
    }
}

std::vector<EveryTwiceCase> EveryTwiceCases()
{
    std::vector<EveryTwiceCase> cases;
    for (const CopyTiming timing : {CopyTiming::AtNextRequest, CopyTiming::WithReply, CopyTiming::BeforeNext})
        for (int op = 0; op <= static_cast<int>(Op::Series); ++op)
            cases.push_back({static_cast<Op>(op), timing});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Buttons, HalvaneEveryReplyTwiceTest, ::testing::ValuesIn(EveryTwiceCases()),
                         [](const ::testing::TestParamInfo<EveryTwiceCase>& info) {
                             return std::string(kOpNames[static_cast<int>(info.param.op)]) +
                                    (info.param.timing == CopyTiming::WithReply    ? "CopyWithReply"
                                     : info.param.timing == CopyTiming::BeforeNext ? "CopyBeforeNext"
                                                                                   : "CopyAtNextRequest");
                         });

}  // namespace HalvaneLateReplyTrialTestFile
}  // namespace
