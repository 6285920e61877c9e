// halvane's series: every image processed into a new saved series, the
// questions and refusals before it starts, images that fail, cancelling,
// the progress, and a viewer lost or a send given up on part-way.
#include "HalvaneWindowTest.h"

namespace {
namespace HalvaneWindowSeriesTestFile {

using namespace halvanetest;

class SeriesTest : public HalvaneWindowTest
{
protected:
    // A series of `n` images in folder "in" of the scratch folder; the entries'
    // file names given by `name`.
    std::int32_t SeedSeries(int n, const std::function<std::string(int)>& name)
    {
        std::vector<standin::SeriesEntry> entries(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            LwFloatMatrix m(16, 16);
            for (int k = 0; k < m.ElementCount(); ++k)
                m.Buffer()[k] = static_cast<float>(1 + k + 100 * i);
            entries[static_cast<std::size_t>(i)].image = m;
            entries[static_cast<std::size_t>(i)].fileName = name(i);
            entries[static_cast<std::size_t>(i)].indexKeyDouble = {{"X", {1000.0 * i}}};
            entries[static_cast<std::size_t>(i)].indexKeyString = {{"tag", {"t" + std::to_string(i)}}};
        }
        return Viewer().AddSeriesWindow(entries, "in.xmlsrs");
    }
    QString In() { return Scratch() + "/in"; }
    QString Out() { return Scratch() + "/out"; }
    void SetUpSeries()
    {
        QDir().mkpath(In());
        QDir().mkpath(Out());
        Start();
        SetMaskOutsideOnly(Form());
        standin::Faults faults;
        faults.loadPolls = 2;
        Viewer().SetFaults(faults);
    }
    // The spherical-harmonics fit as one more step: a small one, which still
    // reports its progress within each image.
    void CheckTheFitToo()
    {
        Form().cbBgSh->setChecked(true);
        Form().dspSr->setValue(6);
        Form().spMargin->setValue(1);
        Form().spSizel->setValue(2);
    }
};

TEST_F(SeriesTest, EveryImageIsProcessedIntoANewSavedSeriesWithKeysAndLog)
{
    const std::int32_t source =
        SeedSeries(3, [this](int i) { return In().toStdString() + "/img_00" + std::to_string(i) + ".dat"; });
    SetUpSeries();
    ModalWatcher watcher;
    watcher.files = {Out() + "/_index.xmlsrs"};
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
    EXPECT_EQ(watcher.boxes[0].title, "Information");
    EXPECT_EQ(watcher.boxes[0].text, "Process All images?");
    const standin::Window out = Newest();
    ASSERT_TRUE(out.isSeries);
    EXPECT_EQ(out.seriesPath, (Out() + "/_index.xmlsrs").toStdString());
    ASSERT_EQ(out.entries.size(), 3u);
    EXPECT_EQ(out.renewCount, 3);
    const standin::Window in = Viewer().GetWindow(source);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const standin::SeriesEntry& e = out.entries[static_cast<std::size_t>(i)];
        EXPECT_TRUE(e.saved);
        EXPECT_EQ(e.fileName, "img_00" + std::to_string(i) + ".dat");
        LwFloatMatrix expected = in.entries[static_cast<std::size_t>(i)].image;
        GetRfaParameters().ApplyOutsideMask(expected);
        EXPECT_TRUE(SameImage(e.image, expected));
        EXPECT_EQ(e.indexKeyDouble.at("X"), std::vector<double>{1000.0 * i});
        ASSERT_EQ(e.indexKeyString.at("log").size(), 1u);
        EXPECT_NE(e.indexKeyString.at("log")[0].find("<name>MaskOutside</name>"), std::string::npos);
        EXPECT_EQ(e.indexKeyString.at("tag"), std::vector<std::string>{"t" + std::to_string(i)});
        EXPECT_EQ(e.imageKeyString.at("log"), e.indexKeyString.at("log"));
        EXPECT_FALSE(in.entries[static_cast<std::size_t>(i)].saved);
    }
}

TEST_F(SeriesTest, AnsweringNoProcessesTheCurrentImageAndCancellingTheDialogMakesNoSeries)
{
    const std::int32_t source =
        SeedSeries(3, [this](int i) { return In().toStdString() + "/a" + std::to_string(i); });
    SetUpSeries();
    ModalWatcher watcher;
    watcher.answerYes = false;
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    standin::Window out = Newest();
    EXPECT_FALSE(out.isSeries);
    EXPECT_EQ(out.image.ColSize, 16) << watcher.Texts();

    watcher.answerYes = true;
    watcher.files = {QString()};
    const auto windows = Viewer().WindowIds().size();
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    EXPECT_EQ(Viewer().WindowIds().size(), windows);
    EXPECT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
}

TEST_F(SeriesTest, SeriesThatWouldOverwriteAreRefusedBeforeTheImageIsSaved)
{
    struct Case
    {
        std::function<std::string(int, const QString&)> name;
        bool outputIsInput;
        int saved;  // -1: no new series window at all
        std::string error;  // after the image named, when saved >= 0
    };
    const Case cases[] = {
        {[](int i, const QString& in) { return in.toStdString() + "/s" + std::to_string(i); }, true, -1,
         "The output folder is the folder of the source images: "},
        {[](int i, const QString& in) {
             return in.toStdString() + (i == 1 ? "/" : "/b/") + "t" + std::to_string(i);
         },
         true, 1, "The output folder is the folder of the source images: "},
        {[](int i, const QString& in) { return in.toStdString() + (i == 1 ? "/b/same" : "/same"); }, false, 1,
         "Two images of the series have the file name same"},
        {[](int i, const QString& in) { return i == 0 ? in.toStdString() + "/x" : in.toStdString() + "/"; },
         false, 1, "The image has no file name"},
    };
    SetUpSeries();
    ModalWatcher watcher;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.error);
        const QString in = In();
        const std::int32_t source = SeedSeries(3, [&](int i) { return k.name(i, in); });
        watcher.boxes.clear();
        watcher.files = {(k.outputIsInput ? In() : Out()) + "/_index.xmlsrs"};
        Viewer().SetFocused(source);
        Form().pushButton_8->click();
        const standin::Window out = Newest();
        if (k.saved < 0) {
            // Refused before the new series window was made.
            EXPECT_EQ(out.id, source);
        } else {
            ASSERT_TRUE(out.isSeries);
            EXPECT_NE(out.id, source);
            int saved = 0;
            for (const standin::SeriesEntry& e : out.entries)
                saved += e.saved;
            EXPECT_EQ(saved, k.saved);
        }
        ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
        EXPECT_EQ(watcher.boxes[1].title, "ERROR");
        // A refusal of an image names it: the second of three.
        const std::string named =
            k.saved < 0 ? std::string() : "Image 2 of 3 of the series (" + k.name(1, in) + "):\n";
        EXPECT_EQ(watcher.boxes[1].text.rfind(named + k.error, 0), 0u) << watcher.boxes[1].text;
    }
}

// Settings that an image refuses: for the first image before the new series
// window is made, for a later one with the images before it saved; either
// way the error names the image and its file.
TEST_F(SeriesTest, AnImageThatRefusesTheSettingsIsNamedAndTheFirstLeavesNoSeriesWindow)
{
    SetUpSeries();
    Form().cbMoveCenter->setChecked(true);
    Form().dspSx->setValue(40);
    Form().dspSy->setValue(32);
    ModalWatcher watcher;
    struct Case
    {
        std::vector<int> sizes;
        int saved;  // -1: no new series window
        int refused;  // the image named, from 1
    };
    const Case cases[] = {{{16, 64}, -1, 1}, {{64, 16, 16}, 1, 2}};
    for (const Case& k : cases) {
        const int n = static_cast<int>(k.sizes.size());
        SCOPED_TRACE(n);
        std::vector<standin::SeriesEntry> entries(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            entries[i].image = NumberedImage(k.sizes[i], k.sizes[i]);
            entries[i].fileName = In().toStdString() + "/r" + std::to_string(n) + std::to_string(i);
        }
        const std::int32_t source = Viewer().AddSeriesWindow(entries, "in.xmlsrs");
        const std::size_t windows = Viewer().WindowIds().size();
        watcher.boxes.clear();
        watcher.files = {Out() + "/_index" + QString::number(n) + ".xmlsrs"};
        Viewer().SetFocused(source);
        Form().pushButton_8->click();
        ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
        LwFloatMatrix refused(k.sizes[k.refused - 1], k.sizes[k.refused - 1]);
        const std::string reason = ErrorText([&] { GetRfaParameters().ShiftToCenter(refused); });
        ASSERT_NE(reason, "(no error)");
        const std::string saved = k.saved < 0 ? "No image is saved with " : "Image 1 is saved with ";
        EXPECT_EQ(watcher.boxes[1].text, "Image " + std::to_string(k.refused) + " of " + std::to_string(n) +
                                             " of the series (" + entries[k.refused - 1].fileName + "):\n" +
                                             reason + "\n" + saved + Out().toStdString() + "/_index" +
                                             std::to_string(n) + ".xmlsrs" +
                                             "; this image and the ones after it are not.");
        if (k.saved < 0) {
            EXPECT_EQ(Viewer().WindowIds().size(), windows);
        } else {
            const standin::Window out = Newest();
            ASSERT_TRUE(out.isSeries);
            ASSERT_EQ(out.entries.size(), static_cast<std::size_t>(k.saved));
            EXPECT_TRUE(out.entries[0].saved);
        }
    }
}

TEST_F(SeriesTest, AnImageThatCannotBeLoadedIsNamedWithItsFile)
{
    const std::int32_t source =
        SeedSeries(3, [this](int i) { return In().toStdString() + "/u" + std::to_string(i); });
    SetUpSeries();
    standin::Faults faults;
    faults.loadPolls = 2;
    faults.failLoads = true;
    Viewer().SetFaults(faults);
    ModalWatcher watcher;
    watcher.files = {Out() + "/_index.xmlsrs"};
    const std::size_t windows = Viewer().WindowIds().size();
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
    EXPECT_EQ(watcher.boxes[1].text, "Image 1 of 3 of the series (" + In().toStdString() +
                                         "/u0):\nFile cannot be loaded.\nNo image is saved with " +
                                         Out().toStdString() +
                                         "/_index.xmlsrs; this image and the ones after it are not.");
    EXPECT_EQ(Viewer().WindowIds().size(), windows);
}

TEST_F(SeriesTest, CancellingTheProgressStopsCleanlyWithTheImagesDoneSaved)
{
    const std::int32_t source =
        SeedSeries(6, [this](int i) { return In().toStdString() + "/c" + std::to_string(i); });
    SetUpSeries();
    ModalWatcher watcher;
    watcher.files = {Out() + "/_index.xmlsrs"};
    // Cancel once two images of the new series are saved.
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        const standin::Window out = Newest();
        int saved = 0;
        for (const standin::SeriesEntry& e : out.entries)
            saved += e.saved;
        if (!out.isSeries || saved < 2)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w))
                progress->cancel();
    });
    canceller.start(5);
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    canceller.stop();
    const standin::Window out = Newest();
    int saved = 0;
    for (const standin::SeriesEntry& e : out.entries)
        saved += e.saved;
    EXPECT_GE(saved, 2);
    EXPECT_LT(saved, 6);
    EXPECT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();  // the question only
    EXPECT_TRUE(Form().pushButton_8->isEnabled());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
            EXPECT_FALSE(progress->isVisible());
        }
}

TEST_F(SeriesTest, CancellingDuringAnImagesFitStopsTheSeriesWithoutThatImage)
{
    const std::int32_t source =
        SeedSeries(5, [this](int i) { return In().toStdString() + "/f" + std::to_string(i); });
    SetUpSeries();
    CheckTheFitToo();
    ModalWatcher watcher;
    watcher.files = {Out() + "/_index.xmlsrs"};
    // Cancel from inside the fit of the third image (the bar inside that
    // image's share): the series dialog must take events while that image
    // is fitted.
    int cancels = 0;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w))
                if (progress->isVisible() && !progress->wasCanceled() &&
                    progress->labelText() == "Image 3 of 5" &&
                    5 * progress->value() > 2 * progress->maximum()) {
                    ++cancels;
                    progress->cancel();
                }
    });
    canceller.start(0);
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    canceller.stop();
    EXPECT_EQ(cancels, 1);
    const standin::Window out = Newest();
    ASSERT_TRUE(out.isSeries);
    // The two images before are saved with their fit; the cancelled image
    // never reached the new series.
    ASSERT_EQ(out.entries.size(), 2u);
    EXPECT_EQ(out.renewCount, 2);
    const standin::Window in = Viewer().GetWindow(source);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const standin::SeriesEntry& e = out.entries[static_cast<std::size_t>(i)];
        EXPECT_TRUE(e.saved);
        EXPECT_EQ(e.fileName, "f" + std::to_string(i));
        LwFloatMatrix expected = in.entries[static_cast<std::size_t>(i)].image;
        LwProcessLog log;
        GetRfaParameters().ApplyChecked(expected, log);
        EXPECT_TRUE(SameImage(e.image, expected));
    }
    EXPECT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();  // the question only
    EXPECT_TRUE(Form().pushButton_8->isEnabled());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
            EXPECT_FALSE(progress->isVisible());
        }

    // The form's record is free again: the next run takes edited values.
    Form().spSizel->setValue(3);
    Form().cbBgSh->setChecked(false);
    watcher.files = {Out() + "/_index.xmlsrs"};
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    EXPECT_EQ(GetRfaParameters().Size_l_, 3);
    const standin::Window again = Newest();
    ASSERT_TRUE(again.isSeries);
    EXPECT_NE(again.id, out.id);
    EXPECT_EQ(again.entries.size(), 5u);
}

TEST_F(SeriesTest, TheProgressShowsOneMeasureOverTheWholeSeries)
{
    const std::int32_t source =
        SeedSeries(3, [this](int i) { return In().toStdString() + "/m" + std::to_string(i); });
    SetUpSeries();
    CheckTheFitToo();
    ModalWatcher watcher;
    watcher.files = {Out() + "/_index.xmlsrs"};
    struct Seen
    {
        QString label;
        int value, maximum;
    };
    std::vector<Seen> seen;
    QTimer recorder;
    QObject::connect(&recorder, &QTimer::timeout, [&] {
        for (QProgressDialog* d : started_->window->findChildren<QProgressDialog*>())
            if (d->isVisible() && d->maximum() > 0)
                seen.push_back({d->labelText(), d->value(), d->maximum()});
    });
    recorder.start(0);
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    recorder.stop();
    ASSERT_EQ(Newest().entries.size(), 3u) << watcher.Texts();
    ASSERT_FALSE(seen.empty());
    bool insideAnImage = false;
    for (std::size_t k = 0; k < seen.size(); ++k) {
        const Seen& s = seen[k];
        SCOPED_TRACE(s.label.toStdString() + " " + std::to_string(s.value) + "/" + std::to_string(s.maximum));
        // The label names the image and nothing else measures progress.
        ASSERT_TRUE(s.label.startsWith("Image ") && s.label.endsWith(" of 3"));
        EXPECT_FALSE(s.label.contains('%'));
        const int image = s.label.mid(6, 1).toInt();
        // The bar lies within the image's share of the series.
        EXPECT_GE(3 * s.value, (image - 1) * s.maximum);
        EXPECT_LT(3 * s.value, image * s.maximum);
        if (k > 0) {
            EXPECT_GE(s.value, seen[k - 1].value);
        }
        insideAnImage = insideAnImage || 3 * s.value > (image - 1) * s.maximum;
    }
    EXPECT_TRUE(insideAnImage);  // the fit moves the bar within an image
}

TEST_F(SeriesTest, CancelIsOffDuringASeriesAndClosingAsksFirst)
{
    const std::int32_t source =
        SeedSeries(5, [this](int i) { return In().toStdString() + "/q" + std::to_string(i); });
    SetUpSeries();
    ModalWatcher watcher;
    const char* const question = "An operation is running. Stop it and close the window?";
    // Once the new series `path` holds one saved image: "Cancel" and a
    // close answered No.
    auto onceSaved = [this](const QString& path, const std::function<void()>& act) {
        auto* timer = new QTimer(started_->window.get());
        QObject::connect(timer, &QTimer::timeout, [this, timer, act, path] {
            const standin::Window out = Newest();
            int saved = 0;
            for (const standin::SeriesEntry& e : out.entries)
                saved += e.saved;
            if (out.seriesPath == path.toStdString() && saved >= 1) {
                timer->stop();
                act();
            }
        });
        timer->start(5);
    };
    bool cancelEnabled = true;
    onceSaved(Out() + "/_index.xmlsrs", [&] {
        cancelEnabled = Form().pushButton_3->isEnabled();
        Form().pushButton_3->click();
        started_->window->close();
    });
    watcher.answerNoTo = {question};
    watcher.files = {Out() + "/_index.xmlsrs"};
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    EXPECT_FALSE(cancelEnabled);
    EXPECT_TRUE(started_->window->isVisible());
    standin::Window out = Newest();
    ASSERT_TRUE(out.isSeries);
    EXPECT_EQ(out.entries.size(), 5u);
    ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();
    EXPECT_EQ(watcher.boxes[1].text, question);

    // Answered Yes: the series stops as its Cancel stops it, with the images
    // saved so far, and the window closes once it has.
    onceSaved(Out() + "/_index2.xmlsrs", [&] { started_->window->close(); });
    watcher.answerNoTo.clear();
    watcher.boxes.clear();
    watcher.files = {Out() + "/_index2.xmlsrs"};
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    out = Newest();
    ASSERT_TRUE(out.isSeries);
    EXPECT_EQ(out.seriesPath, (Out() + "/_index2.xmlsrs").toStdString());
    int saved = 0;
    for (const standin::SeriesEntry& e : out.entries)
        saved += e.saved;
    EXPECT_GE(saved, 1);
    EXPECT_LT(saved, 5);
    EXPECT_EQ(static_cast<int>(out.entries.size()), saved);
    ASSERT_EQ(watcher.boxes.size(), 2u) << watcher.Texts();  // the two questions, no error
    EXPECT_FALSE(started_->window->isVisible());
}

// The viewer is lost as the second image's entry is saved, and a new one
// starts on the same port: the output series window is gone with the old
// viewer, so Retry ends the series with a word on what is saved instead of
// offering Retry again, and the new viewer is left no window.
TEST_F(SeriesTest, AViewerRestartedDuringASendStopsTheSeriesNamingWhatIsSaved)
{
    const std::int32_t source =
        SeedSeries(3, [this](int i) { return In().toStdString() + "/v" + std::to_string(i); });
    SetUpSeries();
    struct StopAtSecondSave : LwWaitObserver
    {
        StopAtSecondSave(LwPluginFuncZyvra& c, standin::StandinViewerThread& v) : client(c), viewer(v) {}
        void WaitStarted(const std::string&) override
        {
            if (client.RequestText().find("SeriesImageSave") != std::string::npos && ++saves == 2)
                viewer.Stop();
        }
        bool IsWaitCancelled(std::int64_t) override { return false; }
        void WaitEnded() override {}
        LwPluginFuncZyvra& client;
        standin::StandinViewerThread& viewer;
        int saves = 0;
    } stopper(started_->window->Client(), viewer_);
    started_->window->Client().SetWaitObserver(&stopper);
    standin::StandinViewerThread restarted;
    ModalWatcher watcher;
    const QString index = Out() + "/_index.xmlsrs";
    watcher.files = {index};
    int retries = 0;
    watcher.retry = [&](const std::string&) {
        if (retries == 0) {
            EXPECT_TRUE(restarted.Start(static_cast<std::uint16_t>(std::stoi(port_)), "halvanerestarted"));
        }
        return retries++ < 2;  // a box offered again gets Discard
    };
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    started_->window->Client().SetWaitObserver(nullptr);

    EXPECT_EQ(retries, 1) << watcher.Texts();
    ASSERT_EQ(watcher.boxes.size(), 3u) << watcher.Texts();
    EXPECT_NE(watcher.boxes[1].text.find("is computed and kept. Send it to the image viewer again?"),
              std::string::npos)
        << watcher.boxes[1].text;
    EXPECT_EQ(watcher.boxes[2].text,
              "Image 2 of 3 of the series (" + In().toStdString() +
                  "/v1):\nThe image viewer no longer has the output series window (was "
                  "it closed, or the viewer restarted?).\nImage 1 is saved with " +
                  index.toStdString() + "; this image and the ones after it are not.");
    EXPECT_TRUE(restarted.Viewer().WindowIds().empty());
    // The old viewer's output holds the first image, saved.
    const standin::Window out = Newest();
    ASSERT_TRUE(out.isSeries);
    ASSERT_GE(out.entries.size(), 1u);
    EXPECT_TRUE(out.entries[0].saved);
    EXPECT_TRUE(Form().pushButton_8->isEnabled());
}

// A send of the second image fails (its reply never comes) and the user
// chooses Discard: a box says what is saved, that the index does not list
// the image, and where the image is left.
TEST_F(SeriesTest, DiscardSaysWhatIsSavedAndWhereTheImageIsLeft)
{
    const std::int32_t source =
        SeedSeries(3, [this](int i) { return In().toStdString() + "/d" + std::to_string(i); });
    SetUpSeries();
    struct SilentAtSecondSave : LwWaitObserver
    {
        SilentAtSecondSave(LwPluginFuncZyvra& c, standin::StandinViewer& v) : client(c), viewer(v) {}
        void WaitStarted(const std::string&) override
        {
            if (client.RequestText().find("SeriesImageSave") != std::string::npos && ++saves == 2) {
                standin::Faults f = viewer.GetFaults();
                f.dropReplies = 2;
                viewer.SetFaults(f);
            }
        }
        bool IsWaitCancelled(std::int64_t) override { return false; }
        void WaitEnded() override {}
        LwPluginFuncZyvra& client;
        standin::StandinViewer& viewer;
        int saves = 0;
    } silent(started_->window->Client(), Viewer());
    started_->window->Client().SetWaitObserver(&silent);
    ModalWatcher watcher;
    const QString index = Out() + "/_index.xmlsrs";
    watcher.files = {index};
    watcher.retry = [](const std::string&) { return false; };
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    started_->window->Client().SetWaitObserver(nullptr);
    const standin::Window out = Newest();
    ASSERT_TRUE(out.isSeries);
    ASSERT_EQ(watcher.boxes.size(), 3u) << watcher.Texts();
    EXPECT_EQ(watcher.boxes[2].title, "Information");
    EXPECT_EQ(watcher.boxes[2].text,
              "Image 2 of 3 of the series (" + In().toStdString() +
                  "/d1) was not sent whole to the image viewer.\nImage 1 is saved with " +
                  index.toStdString() +
                  "; the index does not list this image or the ones after it.\nThe output series window " +
                  std::to_string(out.id) +
                  " holds this image at index 1 whole (\"__RFA.Partial\" 0), not listed "
                  "in the index.");
    EXPECT_EQ(out.entries[1].imageKeyDouble.at("__RFA.Partial"), std::vector<double>{0.0});
    EXPECT_EQ(out.renewCount, 1);
}

// The viewer is gone once it answered the second image's save: the
// renewal of the index never goes out, and Discard's words say the image is
// saved and not listed, not that the viewer left the renewal unanswered.
TEST_F(SeriesTest, AViewerGoneBeforeTheRenewalLeavesTheImageSavedAndNotListed)
{
    const std::int32_t source =
        SeedSeries(3, [this](int i) { return In().toStdString() + "/g" + std::to_string(i); });
    SetUpSeries();
    struct StopAfterSecondSave : LwWaitObserver
    {
        StopAfterSecondSave(LwPluginFuncZyvra& c, standin::StandinViewerThread& v) : client(c), viewer(v) {}
        void WaitStarted(const std::string&) override
        {
            atSecondSave = client.RequestText().find("SeriesImageSave") != std::string::npos && ++saves == 2;
        }
        bool IsWaitCancelled(std::int64_t) override { return false; }
        void WaitEnded() override
        {
            if (atSecondSave)
                viewer.Stop();
            atSecondSave = false;
        }
        LwPluginFuncZyvra& client;
        standin::StandinViewerThread& viewer;
        int saves = 0;
        bool atSecondSave = false;
    } stopper(started_->window->Client(), viewer_);
    started_->window->Client().SetWaitObserver(&stopper);
    ModalWatcher watcher;
    const QString index = Out() + "/_index.xmlsrs";
    watcher.files = {index};
    watcher.retry = [](const std::string&) { return false; };
    Viewer().SetFocused(source);
    Form().pushButton_8->click();
    started_->window->Client().SetWaitObserver(nullptr);
    ASSERT_EQ(stopper.saves, 2);
    ASSERT_FALSE(watcher.boxes.empty());
    const std::string said = watcher.boxes.back().text;
    EXPECT_EQ(said.rfind("Image 2 of 3 of the series (" + In().toStdString() + "/g1) is saved as ", 0), 0u)
        << said;
    EXPECT_NE(said.find(", but the renewal of " + index.toStdString() +
                        " did not go out to the image viewer: the index lists image 1, not this image; the "
                        "ones after it are not saved."),
              std::string::npos)
        << said;
}

}  // namespace HalvaneWindowSeriesTestFile
}  // namespace
