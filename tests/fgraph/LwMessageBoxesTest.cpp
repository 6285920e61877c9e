/*
 * Checks the error and information boxes: how an error box is built, how the undefined-error text
 * depends on its style, that each Show call returns once its box is closed, and how ErrorBoxWords
 * keeps the user's words while a trailing chain of "/"-joined function signatures goes to standard
 * error. Each BoxCloser is armed before the Show call it answers, and afterwards holds that box's
 * title and text. The last test raises SIGTERM under an LwQuitOnSignals, after which no box takes
 * an answer.
 */
#include "fgraph/LwMessageBoxes.h"
#include "fgraph/LwQuitOnSignals.h"
#include "BoxAnswers.h"

#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {
namespace LwMessageBoxesTestFile {

TEST(LwMessageBoxes, ErrorBoxHasTitleTextAndOneOkButton)
{
    QWidget parent;
    // The text holds a non-ASCII character, so the box must carry the decoded string through
    // unchanged.
    auto box = MakeErrorBox(QString::fromUtf8("f\xC3\xA4il"), &parent);
    EXPECT_EQ(box->windowTitle(), QString("ERROR"));
    EXPECT_EQ(box->text(), QString::fromUtf8("f\xC3\xA4il"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    // The box blocks the whole application and is parented on the widget passed in, not on a
    // top-level window of its own.
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->parentWidget(), &parent);
}

TEST(LwMessageBoxes, UndefinedErrorTextPerProgram)
{
    // KeepEmpty leaves an empty cause empty after the "Undefined error:" prefix, and NameEmpty
    // fills it with "Undefined error"; a non-empty cause is appended the same way under both
    // styles.
    EXPECT_EQ(UndefinedErrorText("", LwUndefinedErrorStyle::KeepEmpty), QString("Undefined error:"));
    EXPECT_EQ(UndefinedErrorText("", LwUndefinedErrorStyle::NameEmpty),
              QString("Undefined error:Undefined error"));
    EXPECT_EQ(UndefinedErrorText("bad", LwUndefinedErrorStyle::KeepEmpty), QString("Undefined error:bad"));
    EXPECT_EQ(UndefinedErrorText("bad", LwUndefinedErrorStyle::NameEmpty), QString("Undefined error:bad"));
}

TEST(LwMessageBoxes, ShownBoxesReturnWhenClosed)
{
    // Armed before the call, since ShowErrorBox only returns once the box is closed.
    BoxCloser closer;
    closer.Arm();
    ShowErrorBox("Illigal Tag Structure", nullptr);
    EXPECT_EQ(closer.title, QString("ERROR"));
    EXPECT_EQ(closer.text, QString("Illigal Tag Structure"));

    // A fresh closer for each box, so each one captures only its own box's text.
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

// The user reads the words of an error; the chain of function signatures
// after them goes to standard error.
TEST(LwMessageBoxes, ErrorBoxesShowTheWordsAndLogTheChain)
{
    struct Case
    {
        std::string message;
        std::string words;
    };
    // The box text is cut at the first "/" that starts a signature-like chain ("void X::Y(...)",
    // "int32_t ..."), but lines after the chain are kept, as in the fourth case, where "Image 1 is
    // saved..." survives. Paths holding "::" and parentheses stay whole unless a real signature
    // follows, a signature followed by "x" is not one, and a message that starts with the chain is
    // shown whole.
    const Case cases[] = {
        {"Sending to the image viewer was cancelled (port 14112)\nCANCELED/void "
         "LwPluginFuncZyvra::SubSendRecv(LwCmdPackUnpack&, LwCmdPackUnpack&)",
         "Sending to the image viewer was cancelled (port 14112)\nCANCELED"},
        {"Invalid Tag Name:vra <> i0/void LwCmdPackUnpack::CloseCmdIndex(int32_t)/void "
         "LwCmdPackUnpack::CloseCmd()",
         "Invalid Tag Name:vra <> i0"},
        {"Image is not ready/void __cdecl LwPluginFuncZyvra::ImageGet(int32_t, LwFloatMatrix&, bool)",
         "Image is not ready"},
        {"Image 2 of 3:\nNo reply from ZYVRA-IMAGE/void LwPluginFuncZyvra::SubSendRecv(LwCmdPackUnpack&, "
         "LwCmdPackUnpack&)\nImage 1 is saved with C:/out/_index.xmlsrs.",
         "Image 2 of 3:\nNo reply from ZYVRA-IMAGE\nImage 1 is saved with C:/out/_index.xmlsrs."},
        {"Cannot File Open C:/data/a.xml", "Cannot File Open C:/data/a.xml"},
        {"/void LwPluginFuncZyvra::UpdateAll()", "/void LwPluginFuncZyvra::UpdateAll()"},
        {"ok/void LwPluginFuncZyvra::InitMenuAdd(std::__cxx11::string, std::__cxx11::string, "
         "std::__cxx11::string)/int32_t LwPluginFuncZyvra::ImageNewWindow()",
         "ok"},
        // A user's names that look like signatures are no chain of the client.
        {"Cannot File Open /home/ana/Cu::Ag(111)/a.xml", "Cannot File Open /home/ana/Cu::Ag(111)/a.xml"},
        {"Cannot File Open /data/fit::run(2).xml_cl", "Cannot File Open /data/fit::run(2).xml_cl"},
        {"Cannot read /data/std::vector(3).xyz", "Cannot read /data/std::vector(3).xyz"},
        {"Cannot read /data/std::vector(3)", "Cannot read /data/std::vector(3)"},
        {"Cannot read /data/void Fit::Run(3)/void LwPluginFuncZyvra::UpdateAll()",
         "Cannot read /data/void Fit::Run(3)"},
        {"Cannot read /data/void LwPluginFuncZyvra::UpdateAll()x",
         "Cannot read /data/void LwPluginFuncZyvra::UpdateAll()x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testing::internal::CaptureStderr();
        BoxCloser closer;
        closer.Arm();
        ShowErrorBox(c.message, nullptr);
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(closer.text.toStdString(), c.words);
        // The full message must reach standard error only when something was cut; for uncut
        // messages nothing about the log is checked.
        if (c.words != c.message) {
            EXPECT_NE(logged.find(c.message), std::string::npos) << logged;
        }
    }
}

// A very long line after a "/" (a field of a user's file, a viewer's code) is
// read through without running out of stack.
TEST(LwMessageBoxes, ErrorBoxWordsReadALongLineThrough)
{
    // 300000 characters after a "/" must be scanned without deep recursion; ending in "::b(" with
    // no closing signature, this string stays whole.
    const std::string field(300000, 'a');
    const std::string user = "Illegal position /" + field + "::b(";
    EXPECT_EQ(ErrorBoxWords(user), user);
    const std::string refused = "The image viewer refused SetCaption: /" + field;
    testing::internal::CaptureStderr();
    // Here the chain after the long field is removed from the words and found in the log.
    EXPECT_EQ(ErrorBoxWords(refused + "/void LwPluginFuncZyvra::UpdateAll()"), refused);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("/void LwPluginFuncZyvra::UpdateAll()"),
              std::string::npos);
}

// After a quit signal neither box waits for a click: the program is ending,
// and its message goes to the warning output.
TEST(LwMessageBoxes, NoBoxWaitsForAClickAfterAQuitSignal)
{
    LwQuitOnSignals quitter;
    // raise runs the handler that quitter installed before it returns, so the quit flag is set
    // before any box is shown.
    std::raise(SIGTERM);
    ASSERT_TRUE(LwQuitOnSignals::IsQuitRequested());
    // Three answers are queued; a box that waited for a click would take one and leave its text in
    // answers.texts.
    BoxAnswers answers({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
    ShowErrorBox("Illigal Tag Structure", nullptr);
    ShowUndefinedErrorBox("bad_alloc", nullptr);
    ShowInformationBox("Information", "Finished", nullptr);
    EXPECT_TRUE(answers.texts.empty()) << answers.texts.front().toStdString();
}

}  // namespace LwMessageBoxesTestFile
}  // namespace
