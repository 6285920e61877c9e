// halvane's operations against the stand-in viewer: the drawing slots'
// regions, move to centre and the masks with their new windows, keys and
// logs, the mask read back from a region, the backgrounds, the screen
// adjustment, the checked steps, and images with begins or pixels without
// data.
#include "HalvaneWindowTest.h"

namespace {
namespace HalvaneWindowOperationsTestFile {

using namespace halvanetest;

// Each drawing button must clear the focused window's regions and leave exactly one red ellipse
// sized from the form, then ask the viewer to update; afterwards the ini file must hold the form.
TEST_F(HalvaneWindowTest, DrawingSlotsReplaceTheRegionsWithOneRedEllipseAndWriteTheIni)
{
    const std::int32_t id = Seed(NumberedImage(64, 64));
    Start();
    // These form values feed the three cases below: the screen (Sx, Sy, Sr), the dip (Cx, Cy, R)
    // and the outside mask (Cx, Cy, Rx, Ry).
    Form().dspSx->setValue(120);
    Form().dspSy->setValue(130);
    Form().dspSr->setValue(100.5);
    Form().dsbDipCx->setValue(10.5);
    Form().dsbDipCy->setValue(20);
    Form().dsbDipR->setValue(3);
    Form().sbMaskCx->setValue(30);
    Form().sbMaskCy->setValue(40);
    Form().sbMaskRx->setValue(128);
    Form().sbMaskRy->setValue(100);
    struct Case
    {
        QPushButton* button;
        float cx, cy, w, h;
        bool movable;
    };
    // Widths and heights are 2 x radius + 1: Sr 100.5 gives 202, dip R 3 gives 7, and mask Rx 128
    // and Ry 100 give 257 and 201. Only the mask ellipse is left movable, so Update Mask can read
    // it back.
    const Case cases[] = {{Form().pushButton_6, 120, 130, 202, 202, false},
                          {Form().pushButton_10, 10.5f, 20, 7, 7, false},
                          {Form().pushButton_4, 30, 40, 257, 201, true}};
    // The watcher is made before the clicks, so any message box a drawing raises is recorded and
    // closed instead of blocking the loop.
    ModalWatcher watcher;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button->text().toStdString());
        k.button->click();
        const standin::Window win = Viewer().GetWindow(id);
        // Exactly one region after each of the three clicks shows that each drawing replaces what
        // the previous click drew instead of adding to it.
        ASSERT_EQ(win.regions.size(), 1u);
        const standin::Region& r = win.regions[0];
        EXPECT_EQ(r.type, "ELLIPSE");
        EXPECT_EQ(r.cx, k.cx);
        EXPECT_EQ(r.cy, k.cy);
        EXPECT_EQ(r.w, k.w);
        EXPECT_EQ(r.h, k.h);
        EXPECT_EQ(r.isMovable, k.movable);
        EXPECT_EQ(r.r, 255);
        EXPECT_EQ(r.g, 0);
        EXPECT_EQ(r.b, 0);
        // Each drawing's last viewer command is the redraw request.
        EXPECT_EQ(Viewer().Commands().back(), "Update");
    }
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    // The form went into the ini file before the first drawing.
    LwQBarnFile doc(IniPath(), "r");
    RfaParameters saved;
    saved.Serialize(doc, "ini");
    EXPECT_EQ(saved.Sr_, 100.5);
    EXPECT_EQ(saved.MaskRy_, 100);
}

TEST_F(HalvaneWindowTest, MoveToCenterOpensTheShiftedImageWithKeysLogAndCircles)
{
    // Width 256 and height 240 differ, so a shift applied with rows and columns swapped would
    // show.
    const LwFloatMatrix image = NumberedImage(256, 240);
    Seed(image);
    Start();
    Form().dspSx->setValue(100);
    Form().dspSy->setValue(110);
    Form().dspSr->setValue(100);
    Form().spMargin->setValue(10);
    ModalWatcher watcher;
    // Clearing here means Commands() holds only what this one click asks of the viewer.
    Viewer().ClearRequests();
    Form().pushButton_7->click();
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();

    const standin::Window out = Newest();
    ASSERT_EQ(out.image.ColSize, 256);
    ASSERT_EQ(out.image.RowSize, 240);
    // Centre (128, 120): shift by (28, 10) with wrap-around.
    int wrong = 0;
    // Each source pixel (c, r) must appear at ((c + 28) % 256, (r + 10) % 240). For example,
    // source (240, 235) must land at (12, 5), so pixels pushed past an edge come back on the
    // opposite side.
    for (int r = 0; r < 240; ++r)
        for (int c = 0; c < 256; ++c)
            if (out.image((c + 28) % 256, (r + 10) % 240) != image(c, r))
                ++wrong;
    EXPECT_EQ(wrong, 0);
    // The new window carries the source's keys over. E and note stay as they were, while log keeps
    // its earlier entry and gains one rendered record that names the operation and the screen
    // centre used.
    EXPECT_EQ(out.keyDouble.at("E"), (std::vector<double>{12.5, -1}));
    EXPECT_EQ(out.keyString.at("note"), std::vector<std::string>{"a<b"});
    ASSERT_EQ(out.keyString.at("log").size(), 2u);
    EXPECT_EQ(out.keyString.at("log")[0], "older");
    EXPECT_EQ(out.keyString.at("log")[1], LogText("<func><name>MoveToCenter</name>\n" + Item("Sx", "100") +
                                                  Item("Sy", "110") + "</func>\n"));
    // Both circles sit on the new centre: 201 is 2 x 100 + 1 for Sr 100, and 181 is 2 x (100 - 10)
    // + 1, which is Sr less the margin of 10.
    ASSERT_EQ(out.regions.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(out.regions[i].cx, 128);
        EXPECT_EQ(out.regions[i].cy, 120);
        EXPECT_FALSE(out.regions[i].isMovable);
    }
    EXPECT_EQ(out.regions[0].w, 201);
    EXPECT_EQ(out.regions[1].w, 181);
    // The exact request order is pinned: fetch, read keys, open, write keys, image and log, draw
    // twice, update, then two trailing key requests. Adding, dropping or reordering any viewer
    // request fails this list.
    const std::vector<std::string> expected = {"WindowGetFocusedID",
                                               "FIImageGetBySharedMemory",
                                               "ImageKeyDoubleGet",
                                               "ImageKeyStringGet",
                                               "ImageNewWindow",
                                               "ImageKeyDoubleSet",
                                               "FIImageSetBySharedMemory",
                                               "ImageKeyStringSet",
                                               "RegionAdd",
                                               "RegionAdd",
                                               "Update",
                                               "ImageKeyDoubleSet",
                                               "ImageKeyDoubleGet"};
    EXPECT_EQ(Viewer().Commands(), expected);
}

TEST_F(HalvaneWindowTest, MasksOpenTheMaskedImageAndKeepNaNPixels)
{
    // The NaN at (5, 5) checks that the dip mask leaves a pixel without data as NaN instead of
    // turning it into 0.
    LwFloatMatrix image = NumberedImage(300, 280);
    image(5, 5) = std::numeric_limits<float>::quiet_NaN();
    const std::int32_t source = Seed(image);
    Start();
    ModalWatcher watcher;

    Form().pushButton_9->click();  // dip at (166, 150), radius 10 (the defaults)
    standin::Window out = Newest();
    // A default-built RfaParameters gives the expected image, so the form's defaults and the class
    // defaults must agree: dip centre (166, 150) and radius 10.
    RfaParameters p;
    LwFloatMatrix expected = image;
    p.ApplyDipMask(expected);
    EXPECT_TRUE(SameImage(out.image, expected));
    // (176, 150) lies exactly 10 pixels right of the dip centre, so the mask includes its rim.
    EXPECT_EQ(out.image(176, 150), 0);
    EXPECT_TRUE(std::isnan(out.image(5, 5)));
    EXPECT_EQ(out.keyString.at("log")[1],
              LogText("<func><name>MaskMcpDip</name>\n" + Item("CenterX", "166") + Item("CenterY", "150") +
                      Item("Radius", "10") + "</func>\n"));

    // Focus goes back to the source, so the outside mask runs on the original image and not on the
    // dip-masked one just opened.
    Viewer().SetFocused(source);
    Form().sbMaskRx->setValue(100);
    Form().pushButton_11->click();
    out = Newest();
    // Only MaskRx_ differs from the defaults. This matches the log's RadiusOfX 100, while
    // RadiusOfY keeps 128 and the centre keeps (150, 150).
    p.MaskRx_ = 100;
    expected = image;
    p.ApplyOutsideMask(expected);
    EXPECT_TRUE(SameImage(out.image, expected));
    // (10, 150) is 140 pixels from the centre along x, beyond Rx 100, so it is masked to 0.
    EXPECT_EQ(out.image(10, 150), 0);
    EXPECT_EQ(out.keyString.at("log")[1],
              LogText("<func><name>MaskOutside</name>\n" + Item("CenterX", "150") + Item("CenterY", "150") +
                      Item("RadiusOfX", "100") + Item("RadiusOfY", "128") + "</func>\n"));
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();

    // A focus on no image window is refused before the image is asked for.
    const auto windows = Viewer().WindowIds().size();
    // Id 999 matches no window, so the click must stop after GetIsModeImage, before the image is
    // fetched, and must open no window.
    Viewer().SetFocused(999);
    Viewer().ClearRequests();
    Form().pushButton_9->click();
    ASSERT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.boxes[0].text, "Please select image window");
    EXPECT_EQ(Viewer().Commands(), (std::vector<std::string>{"WindowGetFocusedID", "GetIsModeImage"}));
    EXPECT_EQ(Viewer().WindowIds().size(), windows);
}

TEST_F(HalvaneWindowTest, UpdateMaskReadsTheSingleRegionBack)
{
    const std::int32_t id = Seed(NumberedImage(64, 64));
    Start();
    ModalWatcher watcher;
    LwPluginFuncZyvra& client = started_->window->Client();

    // With no region on the window, the click reports and leaves MaskRx_ at its default of 128.
    Form().pushButton_12->click();
    ASSERT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.boxes[0].text, "Please make singe region for mask");
    EXPECT_EQ(GetRfaParameters().MaskRx_, 128);

    // The client itself draws this region. Width 257 and height 201 read back as radii (257 - 1) /
    // 2 = 128 and (201 - 1) / 2 = 100, and the centre is taken as it is.
    client.RegionAdd(id, "ELLIPSE", 140, 120, 257, 201, LwColorRgb{255, 0, 0}, true);
    Form().pushButton_12->click();
    // The box count staying at 1 shows that the single region raised no box.
    EXPECT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
    EXPECT_EQ(GetRfaParameters().MaskCx_, 140);
    EXPECT_EQ(GetRfaParameters().MaskCy_, 120);
    EXPECT_EQ(GetRfaParameters().MaskRx_, 128);
    EXPECT_EQ(GetRfaParameters().MaskRy_, 100);
    EXPECT_EQ(Form().sbMaskCx->value(), 140);
    EXPECT_EQ(Form().sbMaskRy->value(), 100);

    // A second region makes two, which is refused just as none is; the record keeps the 140 taken
    // before.
    client.RegionAdd(id, "ELLIPSE", 1, 2, 3, 4, LwColorRgb{255, 0, 0}, true);
    Form().pushButton_12->click();
    ASSERT_EQ(watcher.boxes.size(), 2u);
    EXPECT_EQ(watcher.boxes[1].text, "Please make singe region for mask");
    EXPECT_EQ(GetRfaParameters().MaskCx_, 140);

    // No focused window is an error, not an empty mask.
    Viewer().SetFocused(-1);
    // Focus -1 is reported as no image window, and the mask keeps its radius instead of being
    // reset.
    Form().pushButton_12->click();
    ASSERT_EQ(watcher.boxes.size(), 3u);
    EXPECT_EQ(watcher.boxes[2].text, "Please select image window");
    EXPECT_EQ(GetRfaParameters().MaskRx_, 128);
}

TEST_F(HalvaneWindowTest, UpdateMaskShowsEveryRegionTheFormCanHoldAndRefusesOthersInWords)
{
    const std::int32_t id = Seed(NumberedImage(64, 64));
    Start();
    ModalWatcher watcher;
    LwPluginFuncZyvra& client = started_->window->Client();
    // An ellipse reaching far beyond the image, its centre left of it.
    client.RegionAdd(id, "ELLIPSE", -40, 20000, 30001, 9, LwColorRgb{255, 0, 0}, true);
    // Values the form can hold are taken even when they lie outside the image: width 30001 becomes
    // Rx (30001 - 1) / 2 = 15000, and height 9 becomes Ry 4.
    Form().pushButton_12->click();
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    EXPECT_EQ(Form().sbMaskCx->value(), -40);
    EXPECT_EQ(Form().sbMaskCy->value(), 20000);
    EXPECT_EQ(Form().sbMaskRx->value(), 15000);
    EXPECT_EQ(Form().sbMaskRy->value(), 4);
    EXPECT_EQ(GetRfaParameters().MaskCy_, 20000);

    // A centre beyond any image is refused, the form and record unchanged.
    client.RegionClear(id);
    // A centre of 3e9 is beyond what the form can show. The refusal names the field, its member
    // and the value, and neither the form nor the record changes.
    client.RegionAdd(id, "ELLIPSE", 3e9f, 5, 11, 11, LwColorRgb{255, 0, 0}, true);
    Form().pushButton_12->click();
    ASSERT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.boxes[0].text.rfind("Update Mask found a value the form cannot show", 0), 0u)
        << watcher.boxes[0].text;
    EXPECT_NE(watcher.boxes[0].text.find("Mask Cx (\"MaskCx_\") = 3000000000"), std::string::npos)
        << watcher.boxes[0].text;
    EXPECT_EQ(Form().sbMaskCx->value(), -40);
    EXPECT_EQ(GetRfaParameters().MaskCx_, -40);
    EXPECT_EQ(GetRfaParameters().MaskRx_, 15000);
}

TEST_F(HalvaneWindowTest, BackgroundButtonsOpenBackgroundAndRatioWithTheirLogs)
{
    const LwFloatMatrix image = Screen();
    const std::int32_t source = Seed(image);
    Start();
    // Sr 40 matches the disc of Screen(); margin 5 leaves a fit radius of 35, and Size_l 2 is
    // handed to the fit.
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(2);
    ModalWatcher watcher;
    Viewer().ClearRequests();
    Form().pushButton_5->click();
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    // The three windows are the source first, then background and ratio in the order they were
    // opened.
    const auto ids = Viewer().WindowIds();
    ASSERT_EQ(ids.size(), 3u);
    const standin::Window background = Viewer().GetWindow(ids[1]);
    const standin::Window ratio = Viewer().GetWindow(ids[2]);
    RfaParameters p;
    p.Sr_ = 40;
    p.SMargin_ = 5;
    p.Size_l_ = 2;
    // The background must equal, pixel for pixel, a direct FitBackgroundSh call made with the same
    // three values.
    EXPECT_TRUE(SameImage(background.image, p.FitBackgroundSh(image)));
    // The ratio is the image divided by the background, checked at the disc centre, where both are
    // non-zero.
    EXPECT_NEAR(ratio.image(64, 64) * background.image(64, 64), image(64, 64), 1e-3);
    // (2, 2) lies outside the screen disc, where the ratio holds 0.
    EXPECT_EQ(ratio.image(2, 2), 0);
    // The record lists every fit parameter, the mapping flags' current defaults included, so a
    // changed default shows up here.
    const std::string record = "<func><name>RFA_background</name>\n" + Item("ScreenRadius", "40") +
                               Item("ScreenMargin", "5") + Item("MappingIsGnomonic", "false") +
                               Item("MappingIsAz_", "false") + Item("MappingIsAzM2_", "true") +
                               Item("MappingAzThetaMax_deg", "90") + Item("Size_l", "2") +
                               Item("UseAllSphere", "false") + "</func>\n";
    // Both new windows get the same keys and the same appended record.
    for (const standin::Window* w : {&background, &ratio}) {
        EXPECT_EQ(w->keyString.at("log"), (std::vector<std::string>{"older", LogText(record)}));
        EXPECT_EQ(w->keyDouble.at("E"), (std::vector<double>{12.5, -1}));
    }
    // Background and ratio are each opened and written before the single Update.
    const std::vector<std::string> expected = {"WindowGetFocusedID",
                                               "FIImageGetBySharedMemory",
                                               "ImageKeyDoubleGet",
                                               "ImageKeyStringGet",
                                               "ImageNewWindow",
                                               "ImageKeyDoubleSet",
                                               "FIImageSetBySharedMemory",
                                               "ImageKeyStringSet",
                                               "ImageNewWindow",
                                               "ImageKeyDoubleSet",
                                               "FIImageSetBySharedMemory",
                                               "ImageKeyStringSet",
                                               "Update",
                                               "ImageKeyDoubleSet",
                                               "ImageKeyDoubleSet",
                                               "ImageKeyDoubleGet"};
    EXPECT_EQ(Viewer().Commands(), expected);
    // The button must be enabled again once the operation ends.
    EXPECT_TRUE(Form().pushButton_5->isEnabled());

    // The azimuthal background around the screen centre: ratio 1 on the rim.
    Viewer().SetFocused(source);
    Form().dsbAx->setValue(64);
    Form().dsbAy->setValue(64);
    Form().pushButton->click();
    const standin::Window azRatio = Newest();
    // (1, 64) lies on the dim rim of value 2, where the azimuthal background equals the image, so
    // the ratio is 1.
    EXPECT_NEAR(azRatio.image(1, 64), 1.0f, 1e-6);
    EXPECT_EQ(azRatio.keyString.at("log").back(),
              LogText("<func><name>AverageAlong</name>\n" + Item("CenterX", "64") + Item("CenterY", "64") +
                      "</func>\n"));

    // A fit radius of 0 is refused before anything is asked of the viewer.
    Form().dspSr->setValue(5);
    // Sr 5 less margin 5 leaves 0. The check runs before any viewer request, so the command list
    // stays empty.
    Viewer().ClearRequests();
    Form().pushButton_5->click();
    ASSERT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.boxes[0].text, "Screen R minus Screen Margin must be greater than 0");
    EXPECT_TRUE(Viewer().Commands().empty());
}

TEST_F(HalvaneWindowTest, AdjustScreenFindsTheEdgeAndShowsItInTheForm)
{
    const std::int32_t source = Seed(Screen());
    Start();
    // The threshold 0.5 matches the direct FindScreenEdge call below; cbShowTmp asks for the extra
    // window checked as tmp.
    Form().dsbThres->setValue(0.5);
    Form().cbShowTmp->setChecked(true);
    ModalWatcher watcher;
    Form().pushButton_2->click();
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    // The expected edge comes from calling the search directly with the same threshold, so this
    // test checks the wiring and not the search itself.
    RfaParameters p;
    p.AdjThres_ = 0.5L;
    const RfaParameters::ScreenEdge edge = p.FindScreenEdge(Screen());
    ASSERT_TRUE(edge.found);
    EXPECT_NEAR(edge.x, 64, 1);
    EXPECT_NEAR(edge.radius, 40, 2);
    EXPECT_EQ(Form().dspSx->value(), edge.x);
    EXPECT_EQ(Form().dspSy->value(), edge.y);
    EXPECT_EQ(Form().dspSr->value(), edge.radius);
    const standin::Window src = Viewer().GetWindow(source);
    ASSERT_EQ(src.regions.size(), 1u);
    EXPECT_TRUE(src.regions[0].isMovable);
    // The circle drawn on the source is 2 x radius - 1 wide, unlike the 2 x Sr + 1 of the screen
    // drawing button.
    EXPECT_EQ(src.regions[0].w, 2 * edge.radius - 1);
    // With cbShowTmp checked, one more window opens, carrying one region and no string keys.
    const standin::Window tmp = Newest();
    EXPECT_NE(tmp.id, source);
    EXPECT_EQ(tmp.regions.size(), 1u);
    EXPECT_TRUE(tmp.keyString.empty());

    // A flat image has no edge: reported, the form unchanged.
    LwFloatMatrix flat(64, 64);
    for (int i = 0; i < flat.ElementCount(); ++i)
        flat.Buffer()[i] = 3;
    Seed(flat);
    Form().dspSr->setValue(33);
    // An image with every pixel at 3 has no edge. Setting Sr to 33 beforehand shows that the form
    // and the record both keep their values after the failure.
    Form().pushButton_2->click();
    ASSERT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.boxes[0].text, "Adjust Screen found no screen edge in the image");
    EXPECT_EQ(Form().dspSr->value(), 33);
    EXPECT_EQ(GetRfaParameters().Sr_, 33);
}

TEST_F(HalvaneWindowTest, AdjustScreenOnALargeScreenKeepsTheValuesItFound)
{
    // A screen of radius 1010 around (1030, 1025.5) on a 2048 x 2048 image:
    // centre and radius lie beyond a form that stops at 1000.
    constexpr int kSide = 2048;
    // The pattern is Screen()'s: a textured disc on a rim of 2, here at a radius past 1000.
    LwFloatMatrix image(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            image(x, y) =
                std::hypot(x - 1030.0, y - 1025.5) < 1010 ? static_cast<float>(50 + (x * 3 + y) % 11) : 2.0f;
    const std::int32_t source = Seed(image);
    Start();
    Form().dsbThres->setValue(0.5);
    ModalWatcher watcher;
    Form().pushButton_2->click();
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    // The circle drawn on the image holds the values found (diameter
    // 2 R - 1); the form and the record hold the same.
    standin::Window src = Viewer().GetWindow(source);
    ASSERT_EQ(src.regions.size(), 1u);
    // The radius comes back from the drawn width: w = 2R - 1, so R = (w + 1) / 2, and a width of
    // 2019 gives 1010.
    const double x = src.regions[0].cx, y = src.regions[0].cy, r = (src.regions[0].w + 1) / 2;
    EXPECT_NEAR(x, 1030, 2);
    EXPECT_NEAR(y, 1025.5, 2);
    EXPECT_NEAR(r, 1010, 3);
    // Exact equality between circle, form and record shows that nothing was clamped between the
    // search and the form.
    EXPECT_EQ(Form().dspSx->value(), x);
    EXPECT_EQ(Form().dspSy->value(), y);
    EXPECT_EQ(Form().dspSr->value(), r);
    EXPECT_EQ(GetRfaParameters().Sx_, x);
    EXPECT_EQ(GetRfaParameters().Sr_, r);

    // The next operation draws and stores the values found, not a clamp.
    Form().pushButton_6->click();
    src = Viewer().GetWindow(source);
    ASSERT_EQ(src.regions.size(), 1u);
    EXPECT_EQ(src.regions[0].cx, x);
    EXPECT_EQ(src.regions[0].cy, y);
    // The screen drawing uses 2 x Sr + 1, so this width is 2 larger than the Adjust Screen circle
    // for the same radius.
    EXPECT_EQ(src.regions[0].w, 2 * r + 1);
    // The ini file must hold the found values too, as written when the drawing started.
    LwQBarnFile doc(IniPath(), "r");
    RfaParameters saved;
    saved.Serialize(doc, "ini");
    EXPECT_EQ(saved.Sx_, x);
    EXPECT_EQ(saved.Sy_, y);
    EXPECT_EQ(saved.Sr_, r);
}

TEST_F(HalvaneWindowTest, ApplyCheckedMakesOneImageWithOneLogOfTheCheckedSteps)
{
    // The NaN at (3, 3) lies outside the disc. Apply Checked hands it on as 0, which both expected
    // images copy.
    LwFloatMatrix image = Screen();
    image(3, 3) = std::numeric_limits<float>::quiet_NaN();
    Seed(image);
    Start();
    Form().dspSx->setValue(60);
    Form().dspSy->setValue(66);
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(2);
    Form().dsbAx->setValue(64);
    Form().dsbAy->setValue(64);
    Form().sbMaskCx->setValue(64);
    Form().sbMaskCy->setValue(64);
    Form().sbMaskRx->setValue(38);
    Form().sbMaskRy->setValue(38);
    Form().dsbDipCx->setValue(70);
    Form().dsbDipCy->setValue(60);
    Form().dsbDipR->setValue(3);
    // All five steps are checked at once: move to centre, both backgrounds and both masks.
    for (QCheckBox* box :
         {Form().cbMoveCenter, Form().cbBgSh, Form().cbBgAz, Form().cbMaskMcpDip, Form().cbMaskOutside})
        box->setChecked(true);
    ModalWatcher watcher;
    Form().pushButton_8->click();
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    standin::Window out = Newest();
    // This copies the process-wide record after the click, so the direct ApplyChecked call uses
    // exactly the values the form gave the program.
    RfaParameters p = GetRfaParameters();
    LwFloatMatrix expected = image;
    expected(3, 3) = 0;
    // The expected log is built the same way: it is opened with the record's version and filled by
    // ApplyChecked. Its rendering must match the one entry appended after "older".
    LwProcessLog log;
    log.LogOpen(p.Version_);
    p.ApplyChecked(expected, log);
    EXPECT_TRUE(SameImage(out.image, expected));
    EXPECT_EQ(out.keyString.at("log"), (std::vector<std::string>{"older", log.Render()}));
    EXPECT_EQ(out.keyString.at("note"), std::vector<std::string>{"a<b"});

    // Nothing checked: the image as fetched, a log of name and version only.
    for (QCheckBox* box :
         {Form().cbMoveCenter, Form().cbBgSh, Form().cbBgAz, Form().cbMaskMcpDip, Form().cbMaskOutside})
        box->setChecked(false);
    // Focus returns to window 1; the expectation that the output equals the seeded image with (3,
    // 3) at 0 ties that id to the source.
    Viewer().SetFocused(1);
    Form().pushButton_8->click();
    out = Newest();
    LwFloatMatrix fetched = image;
    fetched(3, 3) = 0;
    EXPECT_TRUE(SameImage(out.image, fetched));
    // The last entry must be an opened log holding no step record.
    EXPECT_EQ(out.keyString.at("log").back(), LogText(""));
}

// An image window whose begins are not 0 is processed as the same pixels
// from (0, 0) are: positions count from the image's first pixel, and every
// new window keeps the source's begins.
TEST_F(HalvaneWindowTest, ImagesWhoseBeginsAreNotZeroAreProcessedFromTheirFirstPixel)
{
    LwFloatMatrix shifted = Screen();
    // Begins of -50 and 30 move the first pixel's coordinates without changing any data.
    shifted.ColBegin = -50;
    shifted.RowBegin = 30;
    const std::int32_t atZero = Seed(Screen());
    const std::int32_t moved = Seed(shifted);
    Start();
    Form().dsbThres->setValue(0.5);
    Form().dspSx->setValue(62);
    Form().dspSy->setValue(65);
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(2);
    Form().dsbAx->setValue(64);
    Form().dsbAy->setValue(64);
    ModalWatcher watcher;
    // The windows a click on `button` makes with `source` focused.
    auto made = [&](std::int32_t source, QPushButton* button) {
        // The lambda compares the window ids before and after one click, so it returns exactly the
        // windows that click opened, in WindowIds order.
        Viewer().SetFocused(source);
        const auto before = Viewer().WindowIds();
        button->click();
        std::vector<standin::Window> windows;
        for (const std::int32_t id : Viewer().WindowIds())
            if (std::find(before.begin(), before.end(), id) == before.end())
                windows.push_back(Viewer().GetWindow(id));
        return windows;
    };
    // These are the background, apply checked, azimuthal, move to centre, dip and outside buttons.
    // Each runs once on the plain image and once on the shifted one.
    for (QPushButton* button : {Form().pushButton_5, Form().pushButton_8, Form().pushButton,
                                Form().pushButton_7, Form().pushButton_9, Form().pushButton_11}) {
        SCOPED_TRACE(button->text().toStdString());
        const std::vector<standin::Window> expected = made(atZero, button);
        const std::vector<standin::Window> got = made(moved, button);
        EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Each output must keep the begins (-50, 30); once they are set to 0, it must match
            // the plain run pixel for pixel.
            LwFloatMatrix back = got[i].image;
            EXPECT_EQ(back.ColBegin, -50);
            EXPECT_EQ(back.RowBegin, 30);
            back.ColBegin = 0;
            back.RowBegin = 0;
            EXPECT_TRUE(SameImage(back, expected[i].image));
        }
    }
    // Adjust Screen finds the screen drawn, counted from the first pixel,
    // and circles it there.
    RfaParameters p;
    p.AdjThres_ = 0.5L;
    // The search runs on the unshifted Screen(), so the edge expected for the shifted window is in
    // first-pixel coordinates, not in the frame of the begins.
    const RfaParameters::ScreenEdge edge = p.FindScreenEdge(Screen());
    ASSERT_TRUE(edge.found);
    made(moved, Form().pushButton_2);
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    EXPECT_EQ(Form().dspSx->value(), edge.x);
    EXPECT_EQ(Form().dspSy->value(), edge.y);
    EXPECT_EQ(Form().dspSr->value(), edge.radius);
    const standin::Window source = Viewer().GetWindow(moved);
    ASSERT_EQ(source.regions.size(), 1u);
    // The circle sits at edge.x, not at edge.x - 50.
    EXPECT_EQ(source.regions[0].cx, edge.x);
    EXPECT_EQ(source.regions[0].cy, edge.y);
}

TEST_F(HalvaneWindowTest, InfinitePixelsAreTreatedAsPixelsWithoutDataAndCounted)
{
    // The screen with a block of +inf and a block of -inf on its face and a
    // NaN outside it: each operation sees them as pixels of 0, exactly as in
    // the image with those pixels set to 0, and says how many infinite
    // pixels there were.
    const float inf = std::numeric_limits<float>::infinity();
    LwFloatMatrix image = Screen();
    LwFloatMatrix zeroed = image;
    // Each of the 6 x 6 loop positions marks one +inf and one -inf pixel, so count ends at 72.
    int count = 0;
    auto mark = [&](int x, int y, float value) {
        image(x, y) = value;
        zeroed(x, y) = 0;
        ++count;
    };
    for (int y = 50; y < 56; ++y)
        for (int x = 70; x < 76; ++x) {
            mark(x, y, inf);
            // The -inf block covers x 50 to 55 and y 70 to 75, also inside the disc.
            mark(x - 20, y + 20, -inf);
        }
    // The NaN is set to 0 in zeroed but is not counted, so count covers infinite pixels only.
    image(3, 5) = std::numeric_limits<float>::quiet_NaN();
    zeroed(3, 5) = 0;
    const std::int32_t source = Seed(image);
    Start();
    Form().dspSr->setValue(40);
    Form().spMargin->setValue(5);
    Form().spSizel->setValue(2);
    Form().dsbAx->setValue(64);
    Form().dsbAy->setValue(64);
    Form().dsbThres->setValue(0.5);
    ModalWatcher watcher;
    RfaParameters p;
    p.Sr_ = 40;
    p.SMargin_ = 5;
    p.Size_l_ = 2;
    p.Ax_ = p.Ay_ = 64;
    p.AdjThres_ = 0.5L;
    // This is the record expected immediately before each operation's own record, naming the count
    // of 72.
    const std::string counted =
        "<func><name>InfinitePixels</name>\n" + Item("Count", std::to_string(count)) + "</func>\n";

    struct Case
    {
        QPushButton* button;
        LwFloatMatrix background;
        std::string record;
    };
    // The expected backgrounds are direct calls on zeroed, so infinite pixels must act exactly as
    // 0s.
    const Case cases[] = {
        {Form().pushButton_5, p.FitBackgroundSh(zeroed), "<func><name>RFA_background</name>"},
        {Form().pushButton, p.AzimuthalBackground(zeroed), "<func><name>AverageAlong</name>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button->text().toStdString());
        Viewer().SetFocused(source);
        const std::size_t before = Viewer().WindowIds().size();
        k.button->click();
        EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
        const auto ids = Viewer().WindowIds();
        // Each click opens two windows, background then ratio; the indices take WindowIds to list
        // ids in opening order.
        ASSERT_EQ(ids.size(), before + 2);
        const standin::Window background = Viewer().GetWindow(ids[before]);
        const standin::Window ratio = Viewer().GetWindow(ids[before + 1]);
        EXPECT_TRUE(SameImage(background.image, k.background));
        // Every ratio pixel must be finite, so no infinity or division by zero may reach the
        // output.
        for (int i = 0; i < ratio.image.ElementCount(); ++i)
            ASSERT_TRUE(std::isfinite(ratio.image.Buffer()[i])) << i;
        // (72, 52) lies in the +inf block and (52, 72) in the -inf block; both must be 0 in the
        // ratio.
        EXPECT_EQ(ratio.image(72, 52), 0);
        EXPECT_EQ(ratio.image(52, 72), 0);
        const std::string log = ratio.keyString.at("log").back();
        // The count record must come directly before the operation's own record within the last
        // log entry.
        EXPECT_NE(log.find(counted + k.record), std::string::npos) << log;
    }

    // Adjust Screen finds the screen of the zeroed image and says how many
    // pixels it ignored.
    const RfaParameters::ScreenEdge edge = p.FindScreenEdge(zeroed);
    // The expected edge comes from the zeroed image, so the infinite pixels must not pull the
    // found centre or radius.
    ASSERT_TRUE(edge.found);
    EXPECT_NEAR(edge.x, 64, 1);
    EXPECT_NEAR(edge.y, 64, 1);
    EXPECT_NEAR(edge.radius, 40, 2);
    Viewer().SetFocused(source);
    // Adjust Screen reports the count in a box, which is the first and only box this test raises.
    Form().pushButton_2->click();
    ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
    EXPECT_EQ(watcher.boxes[0].text,
              "Adjust Screen treated " + std::to_string(count) + " infinite pixels as pixels without data");
    EXPECT_EQ(Form().dspSx->value(), edge.x);
    EXPECT_EQ(Form().dspSy->value(), edge.y);
    EXPECT_EQ(Form().dspSr->value(), edge.radius);

    // An image without them (NaN pixels included) adds no record.
    LwFloatMatrix withNaN = Screen();
    withNaN(3, 5) = std::numeric_limits<float>::quiet_NaN();
    const std::int32_t clean = Seed(withNaN);
    Viewer().SetFocused(clean);
    // The azimuthal background on an image whose only gap is a NaN adds no InfinitePixels record.
    Form().pushButton->click();
    EXPECT_EQ(Newest().keyString.at("log").back().find("InfinitePixels"), std::string::npos);
}

}  // namespace HalvaneWindowOperationsTestFile
}  // namespace
