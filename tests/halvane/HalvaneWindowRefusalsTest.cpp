// What halvane's operations refuse before they make a window: no focused
// image window, an image too small for the screen search, fit settings,
// texts and centres that do not suit the image.
#include "HalvaneWindowTest.h"

namespace {
namespace HalvaneWindowRefusalsTestFile {

using namespace halvanetest;

// With no window focused, every operation on the focused image says so in
// the same words, before it asks for an image.
TEST_F(HalvaneWindowTest, WithNoWindowFocusedEveryOperationAsksForAnImageWindow)
{
    Seed(Screen());
    Start();
    ModalWatcher watcher;
    Viewer().SetFocused(-1);
    const auto windows = Viewer().WindowIds();
    for (QPushButton* button :
         {Form().pushButton_7, Form().pushButton_5, Form().pushButton, Form().pushButton_2,
          Form().pushButton_9, Form().pushButton_11, Form().pushButton_8, Form().pushButton_12,
          Form().pushButton_6, Form().pushButton_10, Form().pushButton_4}) {
        SCOPED_TRACE(button->text().toStdString());
        watcher.boxes.clear();
        Viewer().ClearRequests();
        button->click();
        ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
        EXPECT_EQ(watcher.boxes[0].title, "ERROR");
        EXPECT_EQ(watcher.boxes[0].text, "Please select image window");
        const std::vector<std::string> commands = Viewer().Commands();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands[0], "WindowGetFocusedID");
        for (const std::string& c : commands)
            EXPECT_TRUE(c == "WindowGetFocusedID" || c == "GetIsModeImage") << c;
    }
    EXPECT_EQ(Viewer().WindowIds(), windows);
}

// Images on which the edge search cannot find a screen inside the image
// are refused in words; the record and the form keep their values.
TEST_F(HalvaneWindowTest, AdjustScreenSaysWhenTheImageIsTooSmallOrTooNarrow)
{
    Start();
    Form().dspSx->setValue(60);
    ModalWatcher watcher;
    struct Case
    {
        int cols, rows;
        const char* text;
    };
    const Case cases[] = {
        {16, 16, "The image (16 x 16 pixels) is too small for the edge search of Adjust Screen"},
        {2048, 64, "The image (2048 x 64 pixels) is too narrow for the edge search of Adjust Screen"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // A centred screen whose radius is 0.4 of the shorter side.
        LwFloatMatrix image(k.cols, k.rows);
        const double radius = 0.4 * std::min(k.cols, k.rows);
        for (int y = 0; y < k.rows; ++y)
            for (int x = 0; x < k.cols; ++x)
                image(x, y) = std::hypot(x - k.cols / 2.0, y - k.rows / 2.0) < radius ? 50.0f : 2.0f;
        const std::int32_t id = Seed(image);
        watcher.boxes.clear();
        Form().pushButton_2->click();
        ASSERT_EQ(watcher.boxes.size(), 1u);
        EXPECT_EQ(watcher.boxes[0].text.rfind(k.text, 0), 0u) << watcher.boxes[0].text;
        EXPECT_TRUE(Viewer().GetWindow(id).regions.empty());
        EXPECT_EQ(Form().dspSx->value(), 60);
        EXPECT_EQ(GetRfaParameters().Sx_, 60);
    }
}

TEST_F(HalvaneWindowTest, FitSettingsThatDoNotSuitTheImageAreNamedWithTheirRangeAndOpenNoWindow)
{
    Seed(Screen());  // 128 x 128
    Start();
    ModalWatcher watcher;
    struct Case
    {
        double sr;
        double angle;
        int degree;
        std::string error;
    };
    const Case cases[] = {
        {80, 90, 2,
         "Screen R minus Screen Margin = 70 pixels reaches beyond the image of 128 x 128 pixels around its "
         "centre (64, 64): it must be less than 64"},
        {40, 90, 14,
         "Number of l = 14 is too high for this screen (Screen R minus Screen Margin = 30 pixels, Max angle "
         "= 90 "
         "degrees): the fit's equations are too ill-conditioned for the pixels with data; the highest degree "
         "that can be fitted here is "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.error);
        watcher.boxes.clear();
        Form().dspSr->setValue(k.sr);
        Form().spMargin->setValue(10);
        Form().dspMaxAngle->setValue(k.angle);
        Form().spSizel->setValue(k.degree);
        const std::size_t windows = Viewer().WindowIds().size();
        Form().pushButton_5->click();
        ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
        EXPECT_EQ(watcher.boxes[0].text.rfind(k.error, 0), 0u) << watcher.boxes[0].text;
        EXPECT_EQ(Viewer().WindowIds().size(), windows);
    }
}

// A text typed past a box's range is refused in words when an operation
// starts: nothing is asked of the viewer beyond the focused window, no
// window is made, and the box still shows the text.
TEST_F(HalvaneWindowTest, TextsTheBoxesCannotTakeAreRefusedInWordsAndNothingRuns)
{
    Seed(Screen());
    Start();
    ModalWatcher watcher;
    struct Case
    {
        QAbstractSpinBox* box;
        const char* typed;
        QPushButton* button;
        std::string error;
    };
    const Case cases[] = {
        {Form().spSizel, "20", Form().pushButton_5,
         "Number of l = 20 is out of range: it must be a whole number from 0 to 14"},
        {Form().dspMaxAngle, "120", Form().pushButton_8,
         "Max angle = 120 is out of range: it must be a number from 0.1 to 100 with at most 1 decimal"},
        // The fits need an angle greater than 0: the box refuses 0 itself.
        {Form().dspMaxAngle, "0", Form().pushButton_5,
         "Max angle = 0 is out of range: it must be a number from 0.1 to 100 with at most 1 decimal"},
        {Form().sbMaskCy, "126.5", Form().pushButton_11,
         "Mask Cy = 126.5 is not a whole number: it must be a whole number from -1073741824 to 1073741824"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        const auto before = Viewer().WindowIds();
        watcher.boxes.clear();
        k.box->selectAll();
        QTest::keyClicks(k.box, k.typed);
        k.button->click();
        ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
        EXPECT_EQ(watcher.boxes[0].title, "ERROR");
        EXPECT_EQ(watcher.boxes[0].text, k.error);
        EXPECT_EQ(Viewer().WindowIds(), before);
        EXPECT_EQ(k.box->text(), k.typed);
        EXPECT_FALSE(QFile::exists(IniPath()));
        RfaParameters defaults;
        ExchangeWithUi(defaults, 0, Form());
    }
}

// The centres of the azimuthal average and of the masks are checked against
// the image as the screen centre of Move to center is.
TEST_F(HalvaneWindowTest, CentresFarFromTheImageAreRefusedWithTheirRangeAndOpenNoWindow)
{
    Seed(NumberedImage(64, 48));
    Start();
    ModalWatcher watcher;
    const std::string width =
        " is out of range: it must be from -32 to 96 (the image centre 32 plus or minus "
        "the image width)";
    const std::string height = " is out of range: it must be from -24 to 72 (the image centre 24 plus or "
                               "minus the image height)";
    struct Case
    {
        std::function<void()> set;
        QPushButton* button;
        std::string error;
    };
    const Case cases[] = {
        {[this] { Form().dsbAx->setValue(1e8); }, Form().pushButton, "Az. BG Cx = 1e+08" + width},
        {[this] { Form().sbMaskCy->setValue(1265); }, Form().pushButton_11, "Mask Cy = 1265" + height},
        {[this] { Form().dsbDipCx->setValue(96.5); }, Form().pushButton_9, "MCP dip Cx = 96.5" + width},
        // The checked steps check them too.
        {[this] {
             Form().dsbAy->setValue(500);
             Form().cbBgSh->setChecked(false);
         },
         Form().pushButton_8, "Az. BG Cy = 500" + height},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.error);
        RfaParameters fitting;
        fitting.Sx_ = 32;
        fitting.Sy_ = 24;
        fitting.Ax_ = fitting.Ay_ = 20;
        fitting.McpDipCx_ = fitting.McpDipCy_ = 20;
        fitting.MaskCx_ = fitting.MaskCy_ = 20;
        ExchangeWithUi(fitting, 0, Form());
        k.set();
        const auto before = Viewer().WindowIds();
        watcher.boxes.clear();
        k.button->click();
        ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
        EXPECT_EQ(watcher.boxes[0].text, k.error);
        EXPECT_EQ(Viewer().WindowIds(), before);
    }
}

}  // namespace HalvaneWindowRefusalsTestFile
}  // namespace
