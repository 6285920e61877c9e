#include "fgraph/LwMessageBoxes.h"
#include "fgraph/LwQuitOnSignals.h"
#include "BoxAnswers.h"

#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

namespace {
namespace LwMessageBoxesTestFile {

TEST(LwMessageBoxes, ErrorBoxHasTitleTextAndOneOkButton)
{
    QWidget parent;
    auto box = MakeErrorBox(QString::fromUtf8("f\xC3\xA4il"), &parent);
    EXPECT_EQ(box->windowTitle(), QString("ERROR"));
    EXPECT_EQ(box->text(), QString::fromUtf8("f\xC3\xA4il"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->parentWidget(), &parent);
}

TEST(LwMessageBoxes, UndefinedErrorTextPerProgram)
{
    EXPECT_EQ(UndefinedErrorText("", LwUndefinedErrorStyle::KeepEmpty), QString("Undefined error:"));
    EXPECT_EQ(UndefinedErrorText("", LwUndefinedErrorStyle::NameEmpty),
              QString("Undefined error:Undefined error"));
    EXPECT_EQ(UndefinedErrorText("bad", LwUndefinedErrorStyle::KeepEmpty), QString("Undefined error:bad"));
    EXPECT_EQ(UndefinedErrorText("bad", LwUndefinedErrorStyle::NameEmpty), QString("Undefined error:bad"));
}

TEST(LwMessageBoxes, ShownBoxesReturnWhenClosed)
{
    BoxCloser closer;
    closer.Arm();
    ShowErrorBox("Illigal Tag Structure", nullptr);
    EXPECT_EQ(closer.title, QString("ERROR"));
    EXPECT_EQ(closer.text, QString("Illigal Tag Structure"));

    BoxCloser second;
    second.Arm();
    ShowUndefinedErrorBox("", nullptr, LwUndefinedErrorStyle::NameEmpty);
    EXPECT_EQ(second.text, QString("Undefined error:Undefined error"));

    BoxCloser third;
    third.Arm();
    ShowInformationBox("Caution", "Hologram is calculating. Please terminate", nullptr);
    EXPECT_EQ(third.title, QString("Caution"));
    EXPECT_EQ(third.text, QString("Hologram is calculating. Please terminate"));
}

// After a quit signal neither box waits for a click: the program is ending,
// and its message goes to the warning output.
TEST(LwMessageBoxes, NoBoxWaitsForAClickAfterAQuitSignal)
{
    LwQuitOnSignals quitter;
    std::raise(SIGTERM);
    ASSERT_TRUE(LwQuitOnSignals::IsQuitRequested());
    BoxAnswers answers({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
    ShowErrorBox("Illigal Tag Structure", nullptr);
    ShowUndefinedErrorBox("bad_alloc", nullptr);
    ShowInformationBox("Information", "Finished", nullptr);
    EXPECT_TRUE(answers.texts.empty()) << answers.texts.front().toStdString();
}

}  // namespace LwMessageBoxesTestFile
}  // namespace
