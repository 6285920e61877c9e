// velmora's hologram against a viewer that answers one request late, after
// the client gave up on it (the user cancelled the wait, the wait ran out,
// or the client sent the request again), at each request of the progress
// send and of the final send; the user answers Retry at a Retry box. The
// late reply is never read as another request's answer: the hologram goes
// whole into the window made for it, and the words say what happened.

#include "LateReplyObserver.h"
#include "VelmoraAppTest.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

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

}  // namespace VelmoraLateReplyTrialTestFile
}  // namespace
