#include "core/LwError.h"
#include "fgraph/LwQuitOnSignals.h"
#include "fgraph/LwSlotFrame.h"
#include "fgraph/LwWindowUtilities.h"
#include "BoxAnswers.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The sends of one result: none after a quit signal; a quit signal during
// them lets them finish.
TEST(LwWindowUtilities, ASendIsNotStartedAfterAQuitSignalAndNotCutByOne)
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
    try {
        SendWholeOrCancel(
            nullptr, "Again?", [&] { ++calls; }, "The image was not sent");
        ADD_FAILURE() << "no LwCancelled";
    } catch (const LwCancelled& e) {
        EXPECT_EQ(e.Message(), "The image was not sent");
    }
    EXPECT_EQ(calls, 0);
}

// Discard at the Retry box ends the slot around the send quietly: one box,
// the Retry box; a send that works throws nothing.
TEST(LwWindowUtilities, SendWholeOrCancelEndsTheSlotQuietlyOnDiscard)
{
    BoxAnswers answers({QMessageBox::Discard});
    bool sent = false;
    EXPECT_FALSE(RunShowingErrorsQuietOn<LwCancelled>(nullptr, [&] {
        SendWholeOrCancel(
            nullptr, "Again?", [] { throw LwError("Socket is not active"); }, "not sent");
        sent = true;
    }));
    EXPECT_FALSE(sent);
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], QString("Socket is not active\n\nAgain?"));
    EXPECT_NO_THROW(SendWholeOrCancel(
        nullptr, "Again?", [&] { sent = true; }, "not sent"));
    EXPECT_TRUE(sent);
}

// A send that fails keeps the caller's result: the user is offered to send
// it again, as often as it fails, and may give up.
TEST(LwWindowUtilities, FailedActionIsOfferedAgainUntilItWorksOrTheUserGivesUp)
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

}  // namespace
