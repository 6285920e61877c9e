// velmora's series of energies: one saved image per energy, the energies
// refused before a series starts, Terminate, and a series that meets a
// restarted viewer or a late series window.

#include "core/LwWaitObserver.h"
#include "fgraph/LwWaitDialog.h"
#include "VelmoraAppTest.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace VelmoraAppSeriesTestFile {

using namespace velmoratest;

// A list of energies: a series window with one saved image per energy.
class VelmoraSeriesTest : public VelmoraAppTest, public ::testing::WithParamInterface<int>
{};

TEST_P(VelmoraSeriesTest, EnergyListBecomesASeriesWithDistinctImageFiles)
{
    const int tab = GetParam();
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.PhotonEnergyList_keV = {10.0, 12.0};
    Viewer().ClearRequests();

    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    const QString seriesPath = Path("run.xmlsrs");
    answers.QueueFile(seriesPath);
    Calculate(dialog, tab);
    ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes.front().text;
    EXPECT_EQ(answers.boxes[0].text, "Finished");

    const std::int32_t series = SeriesWindowId();
    ASSERT_GE(series, 0);
    const standin::Window w = Viewer().GetWindow(series);
    EXPECT_EQ(w.seriesMode, "image");
    EXPECT_EQ(w.seriesPath, seriesPath.toStdString());
    EXPECT_EQ(w.saveCount, 2);
    ASSERT_EQ(w.entries.size(), 2u);
    const double energies[2] = {10000.0, 12000.0};
    const std::string base = Path("run").toStdString();
    const std::string names[2] = {base + "_10000.xml_vra", base + "_12000.xml_vra"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const standin::SeriesEntry& e = w.entries[static_cast<std::size_t>(i)];
        EXPECT_TRUE(e.saved);
        EXPECT_EQ(e.fileName, names[i]);
        EXPECT_EQ(e.indexKeyDouble.at("X"), std::vector<double>{energies[i]});
        EXPECT_EQ(e.imageKeyDouble.at("__XFH.PhotonEnergy_eV"), std::vector<double>{energies[i]});
        EXPECT_EQ(e.imageKeyString.at("__SphereProjection.Name"),
                  std::vector<std::string>{kProjectionNames[tab]});
        EXPECT_EQ(e.imageKeyString.at("__XFH.Anormalous"), std::vector<std::string>{"[]"});
        EXPECT_TRUE(SameImage(e.image, EngineImage(tab, s.Cluster_, energies[i])));
    }
    EXPECT_TRUE(NewImageWindows().empty());
    EXPECT_EQ(Count("SeriesNewWindow"), 1);
}

INSTANTIATE_TEST_SUITE_P(Projections, VelmoraSeriesTest, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kProjectionNames[info.param]);
                         });

TEST_F(VelmoraAppTest, EnergiesThatDifferButShareAFileNameAreRefusedBeforeTheSeriesStarts)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.PhotonEnergyList_keV = {10.0, 12.0, 12.0000001};
    Viewer().ClearRequests();
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    Calculate(dialog, 4);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, "ERROR");
    EXPECT_EQ(
        answers.boxes[0].text.rfind("Photon energies 12 and 12.0000001 keV give the same image file name "
                                    "(12000.xml_vra)",
                                    0),
        0u)
        << answers.boxes[0].text;
    EXPECT_EQ(Count("SeriesNewWindow"), 0);
    EXPECT_FALSE(s.IsCalculating_);
    EXPECT_EQ(dialog.Form().label_3->text(), QString("Failed"));
}

// The same energy twice gives the same image: both run and go to one file.
TEST_F(VelmoraAppTest, RepeatedEnergyIsAccepted)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.PhotonEnergyList_keV = {12.0, 12.0};
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    answers.QueueFile(Path("twice.xmlsrs"));
    Calculate(dialog, 4);
    ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes[0].text;
    EXPECT_EQ(answers.boxes[0].text, "Finished");
    EXPECT_EQ(Count("SeriesImageSave"), 2);
    const std::int32_t series = SeriesWindowId();
    ASSERT_GE(series, 0);
    const standin::Window w = Viewer().GetWindow(series);
    ASSERT_EQ(w.entries.size(), 2u);
    for (const standin::SeriesEntry& e : w.entries)
        EXPECT_EQ(e.fileName, Path("twice_12000.xml_vra").toStdString());
}

// Terminate during a series: the energy that runs is not saved as if it were
// complete and no later energy starts.
TEST_F(VelmoraAppTest, TerminateEndsASeries)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = LargeCluster();
    s.PhotonEnergyList_keV = {10.0, 12.0, 14.0};
    DlgHologram dialog(window_.get(), window_->IniWrites());
    dialog.FillStructureList();
    dialog.show();
    dialog.Form().lineEdit->setText("0.25");
    ModalAnswerer answers;
    answers.QueueFile(Path("stopped.xmlsrs"));
    // Terminate once the first energy runs (the file dialog comes first).
    QString status;
    QTimer terminate;
    QObject::connect(&terminate, &QTimer::timeout, [&] {
        if (!s.IsCalculating_ || s.Calculation_.ColumnsDone.load() < 1)
            return;
        terminate.stop();
        status = dialog.Form().label_3->text();
        dialog.Form().pushButton_3->click();
    });
    terminate.start(50);
    Viewer().ClearRequests();
    dialog.Form().pushButton_2->click();

    EXPECT_EQ(status, QString("Calculating 1/3: 10 keV"));
    ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes[0].text;
    EXPECT_EQ(answers.boxes[0].text, "Terminated");
    EXPECT_EQ(dialog.Form().label_3->text(), QString("Terminated"));
    EXPECT_EQ(Count("SeriesImageIndexSet"), 1);
    EXPECT_EQ(Count("SeriesImageSave"), 0);
    const std::int32_t series = SeriesWindowId();
    ASSERT_GE(series, 0);
    const standin::Window w = Viewer().GetWindow(series);
    ASSERT_EQ(w.entries.size(), 1u);
    EXPECT_FALSE(w.entries[0].saved);
    EXPECT_EQ(w.entries[0].imageKeyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
    EXPECT_FALSE(s.IsCalculating_);
}

// The viewer is lost while the second of three energies runs, and a new one
// is started under the same name, where the user opens an image (id 1) and a
// series of two saved entries under the id of the run's series window (2).
// Answered Retry, the series goes on into a new series window under the same
// series file that holds every energy, the one saved before included, leaves
// the user's windows as they were, and only then says "Finished"; answered
// Discard, it stops and names, not as an error, the energies that were not
// saved.
TEST_F(VelmoraAppTest, ASeriesCarriesOnIntoARestartedViewerOrNamesWhatWasNotSaved)
{
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "Retry" : "Discard");
        SimulationSettings& s = GetSimulationSettings();
        s.Cluster_ = SmallCluster();
        s.PhotonEnergyList_keV = {10.0, 12.0, 14.0};
        const QString seriesPath = Path(retry ? "kept.xmlsrs" : "stopped.xmlsrs");
        window_->PluginClient().SetExchangeLimits(1, 50);
        DlgHologram dialog(window_.get(), window_->IniWrites());
        standin::StandinViewerThread restarted;
        std::int32_t userImage = -1;
        std::int32_t userSeries = -1;
        std::int32_t runSeries = -1;
        ModalAnswerer answers;
        answers.QueueFile(seriesPath);
        answers.onBox = [&](QMessageBox* box) {
            if (box->button(QMessageBox::Retry) == nullptr)
                return box->accept();
            if (!retry)
                return box->button(QMessageBox::Discard)->click();
            EXPECT_TRUE(restarted.Start(0, kLocalName));
            userImage = restarted.Viewer().AddImageWindow(LwFloatMatrix(3, 2), {{"own", {1.0}}});
            std::vector<standin::SeriesEntry> own(2);
            for (int i = 0; i < 2; ++i) {
                own[i].image = LwFloatMatrix(3, 2);
                own[i].fileName = "own_" + std::to_string(i) + ".xml_vra";
                own[i].saved = true;
            }
            userSeries = restarted.Viewer().AddSeriesWindow(own, "own.xmlsrs");
            box->button(QMessageBox::Retry)->click();
        };
        // The viewer goes once the second energy has started.
        QTimer kill;
        QObject::connect(&kill, &QTimer::timeout, [&] {
            if (!dialog.Form().label_3->text().startsWith("Calculating 2/3"))
                return;
            kill.stop();
            runSeries = SeriesWindowId();
            viewer_.Stop();
        });
        kill.start(5);
        Calculate(dialog, 4);
        kill.stop();

        ASSERT_GE(answers.boxes.size(), 2u);
        EXPECT_EQ(answers.boxes[0].text.rfind("The image viewer is not reachable", 0), 0u)
            << answers.boxes[0].text;
        EXPECT_NE(answers.boxes[0].text.find("Send it to the image viewer again?"), std::string::npos);
        ASSERT_EQ(answers.boxes.size(), 2u) << answers.boxes[1].text;
        if (!retry) {
            EXPECT_EQ(answers.boxes[1].title, "Information");
            EXPECT_EQ(answers.boxes[1].text,
                      "The series stopped before every energy was saved: 12, 14 keV not "
                      "saved (10 keV saved in " +
                          seriesPath.toStdString() + ").");
            EXPECT_EQ(dialog.Form().label_3->text(), QString("Failed"));
            EXPECT_FALSE(s.IsCalculating_);
            continue;
        }
        EXPECT_EQ(answers.boxes[1].text, "Finished");
        EXPECT_TRUE(dialog.Form().label_3->text().startsWith("TIME="));
        // The new viewer: the user's windows as they were, one series window
        // of the run under the series file with all three energies saved, and
        // no plain image window of the run.
        standin::StandinViewer& viewer = restarted.Viewer();
        ASSERT_EQ(userImage, 1);
        ASSERT_EQ(userSeries, runSeries);
        const standin::Window image = viewer.GetWindow(userImage);
        EXPECT_EQ(image.caption, "");
        EXPECT_EQ(image.keyDouble, (LwInfoValueMap{{"own", {1.0}}}));
        EXPECT_EQ(image.image.ColSize, 3);
        const standin::Window own = viewer.GetWindow(userSeries);
        EXPECT_EQ(own.seriesPath, "own.xmlsrs");
        ASSERT_EQ(own.entries.size(), 2u);
        EXPECT_EQ(own.entries[0].fileName, "own_0.xml_vra");
        EXPECT_EQ(own.entries[1].fileName, "own_1.xml_vra");
        EXPECT_EQ(own.entries[0].image.ColSize, 3);
        EXPECT_EQ(own.saveCount, 0);
        std::vector<standin::Window> series;
        for (std::int32_t id : viewer.WindowIds()) {
            const standin::Window w = viewer.GetWindow(id);
            if (id == userImage || id == userSeries)
                continue;
            EXPECT_TRUE(w.isSeries) << "window " << id;
            if (w.isSeries)
                series.push_back(w);
        }
        ASSERT_EQ(series.size(), 1u);
        const standin::Window& w = series[0];
        EXPECT_EQ(w.seriesPath, seriesPath.toStdString());
        EXPECT_GE(w.saveCount, 1);
        ASSERT_EQ(w.entries.size(), 3u);
        const std::string base = Path("kept").toStdString();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const double energy = 10000.0 + 2000.0 * i;
            const standin::SeriesEntry& e = w.entries[static_cast<std::size_t>(i)];
            EXPECT_TRUE(e.saved);
            EXPECT_EQ(e.fileName, base + "_" + std::to_string(static_cast<int>(energy)) + ".xml_vra");
            EXPECT_EQ(e.indexKeyDouble.at("X"), std::vector<double>{energy});
            EXPECT_EQ(e.imageKeyDouble.at("__XFH.PhotonEnergy_eV"), std::vector<double>{energy});
            EXPECT_EQ(e.imageKeyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
            EXPECT_TRUE(SameImage(e.image, EngineImage(4, s.Cluster_, energy)));
        }
        restarted.Stop();
        ASSERT_TRUE(viewer_.Start(0, kLocalName));  // for the next round
    }
}

// A series of 10 and 12 keV whose viewer ends while the first energy runs,
// before anything is saved. At the Retry box a new viewer starts, the user
// opens an image there (id 1) and a second velmora makes its own series
// (id 2, the id of the first one's series window). Retry makes a series
// window of its own for both energies and leaves the other series alone.
TEST_F(VelmoraAppTest, ASecondVelmorasSeriesUnderTheOldIdIsLeftAloneAfterARestart)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.PhotonEnergyList_keV = {10.0, 12.0};
    const QString seriesPath = Path("first.xmlsrs");
    window_->PluginClient().SetExchangeLimits(1, 50);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    standin::StandinViewerThread restarted;
    LwPluginFuncZyvra other;
    other.SetCommandTable(LwCommandTable::Velmora);
    std::vector<std::string> args = {Path("velmora").toStdString(), "-L", kLocalName.toStdString()};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    other.InitSetCmdline(static_cast<int>(argv.size()), argv.data());
    other.SetUseLocalSocket(true);
    other.SetExchangeLimits(3, 300);
    std::int32_t runSeries = -1;
    std::int32_t otherSeries = -1;
    ModalAnswerer answers;
    answers.QueueFile(seriesPath);
    answers.onBox = [&](QMessageBox* box) {
        if (box->button(QMessageBox::Retry) == nullptr)
            return box->accept();
        EXPECT_TRUE(restarted.Start(0, kLocalName));
        restarted.Viewer().AddImageWindow(LwFloatMatrix(3, 2), {{"own", {1.0}}});
        otherSeries = other.SeriesNewWindow("other.xmlsrs", "image", LwLateSeriesWindow::AnyFile);
        other.SeriesImageIndexSet(otherSeries, 0);
        other.ImageSet(otherSeries, LwFloatMatrix(3, 2));
        other.SeriesImageSave(otherSeries, 0, "other_0.xml_vra");
        other.SeriesSave(otherSeries, "other.xmlsrs");
        box->button(QMessageBox::Retry)->click();
    };
    QTimer kill;
    QObject::connect(&kill, &QTimer::timeout, [&] {
        if (!dialog.Form().label_3->text().startsWith("Calculating 1/2") || SeriesWindowId() < 0 ||
            window_->PluginClient().IsBusy())
            return;
        kill.stop();
        runSeries = SeriesWindowId();
        viewer_.Stop();
    });
    kill.start(0);
    Calculate(dialog, 4);
    kill.stop();

    ASSERT_EQ(answers.boxes.size(), 2u) << answers.boxes.back().text;
    EXPECT_EQ(answers.boxes[0].text.rfind("The image viewer is not reachable", 0), 0u)
        << answers.boxes[0].text;
    EXPECT_EQ(answers.boxes[1].text, "Finished");
    ASSERT_EQ(runSeries, 2);
    ASSERT_EQ(otherSeries, runSeries);
    standin::StandinViewer& viewer = restarted.Viewer();
    ASSERT_EQ(viewer.WindowIds(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(viewer.GetWindow(1).keyDouble, (LwInfoValueMap{{"own", {1.0}}}));
    const standin::Window theirs = viewer.GetWindow(otherSeries);
    EXPECT_EQ(theirs.seriesPath, "other.xmlsrs");
    ASSERT_EQ(theirs.entries.size(), 1u);
    EXPECT_EQ(theirs.entries[0].fileName, "other_0.xml_vra");
    EXPECT_EQ(theirs.saveCount, 1);
    const standin::Window mine = viewer.GetWindow(3);
    EXPECT_TRUE(mine.isSeries);
    EXPECT_EQ(mine.seriesPath, seriesPath.toStdString());
    ASSERT_EQ(mine.entries.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const double energy = 10000.0 + 2000.0 * i;
        const standin::SeriesEntry& e = mine.entries[static_cast<std::size_t>(i)];
        EXPECT_TRUE(e.saved);
        EXPECT_EQ(e.indexKeyDouble.at("X"), std::vector<double>{energy});
        EXPECT_EQ(e.imageKeyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
        EXPECT_TRUE(SameImage(e.image, EngineImage(4, s.Cluster_, energy)));
    }
    restarted.Stop();
}

// A series whose new series window came too late (its wait cancelled) ends;
// the next series, under another file, takes that window rather than leaving
// it empty beside its own, and its saves give it the new series file.
TEST_F(VelmoraAppTest, ALateSeriesWindowIsTakenByTheNextSeriesWhateverItsFile)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.PhotonEnergyList_keV = {10.0, 12.0};
    LwWaitDialog wait;
    wait.SetShowAfterMs(100);
    window_->PluginClient().SetWaitObserver(&wait);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    {
        standin::Faults slow;
        slow.delayMs = 1500;
        Viewer().SetFaults(slow);
        ModalAnswerer answers;
        answers.QueueFile(Path("first.xmlsrs"));
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (wait.Dialog() != nullptr && wait.Dialog()->isVisible())
                wait.Dialog()->findChild<QPushButton*>()->click();
        });
        cancel.start(20);
        Calculate(dialog, 4);
        cancel.stop();
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_NE(answers.boxes[0].text.find("\nCANCELED"), std::string::npos) << answers.boxes[0].text;
        Viewer().SetFaults(standin::Faults());
        SpinUntil([&] { return SeriesWindowId() >= 0; }, 5000);
        SpinUntil([] { return false; }, 1700);  // its late reply comes in
    }
    const std::int32_t late = SeriesWindowId();
    ASSERT_GE(late, 0);
    ModalAnswerer answers;
    answers.QueueFile(Path("second.xmlsrs"));
    Calculate(dialog, 4);
    window_->PluginClient().SetWaitObserver(nullptr);
    ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes[0].text;
    EXPECT_EQ(answers.boxes[0].text, "Finished");
    std::vector<std::int32_t> series;
    for (std::int32_t id : Viewer().WindowIds())
        if (Viewer().GetWindow(id).isSeries)
            series.push_back(id);
    ASSERT_EQ(series, std::vector<std::int32_t>{late});
    const standin::Window w = Viewer().GetWindow(late);
    EXPECT_EQ(w.seriesPath, Path("second.xmlsrs").toStdString());
    ASSERT_EQ(w.entries.size(), 2u);
    EXPECT_TRUE(w.entries[0].saved);
    EXPECT_TRUE(w.entries[1].saved);
    EXPECT_EQ(w.entries[1].fileName, Path("second").toStdString() + "_12000.xml_vra");
}

// A series of two energies whose first closing image the viewer takes
// without answering (its selection's reply lost, so that no progress image
// goes out): Discard names the series window whose entry is left marked 1,
// as the other sends' Discard names their windows.
TEST_F(VelmoraAppTest, ASeriesDiscardedAfterAHeldImageNamesTheWindowLeftMarked)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.PhotonEnergyList_keV = {10.0, 12.0};
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 100);
    struct Hold : LwWaitObserver
    {
        Hold(LwPluginFuncZyvra& c, standin::StandinViewer& v) : client(c), viewer(v) {}
        void WaitStarted(const std::string&) override
        {
            const std::string t = client.RequestText();
            const bool select = !selected && t.find("SeriesImageIndexSet") != std::string::npos;
            const bool image =
                !held && t.find("ImageSet") != std::string::npos && t.find("Key") == std::string::npos;
            if (!select && !image)
                return;
            selected = selected || select;
            held = held || image;
            standin::Faults f = viewer.GetFaults();
            f.dropReplies = select ? 1 : 2;
            viewer.SetFaults(f);
        }
        bool IsWaitCancelled(std::int64_t) override { return false; }
        void WaitEnded() override {}
        LwPluginFuncZyvra& client;
        standin::StandinViewer& viewer;
        bool selected = false;
        bool held = false;
    } hold(client, Viewer());
    client.SetWaitObserver(&hold);
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    answers.QueueFile(Path("held.xmlsrs"));
    answers.DiscardAtRetry();
    Calculate(dialog, 4);
    client.SetWaitObserver(nullptr);
    ASSERT_TRUE(hold.held);
    const std::int32_t series = SeriesWindowId();
    ASSERT_GE(series, 0);
    const standin::Window w = Viewer().GetWindow(series);
    ASSERT_EQ(w.entries.size(), 1u);
    ASSERT_EQ(w.entries[0].imageKeyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
    EXPECT_FALSE(answers.HasText("Finished")) << ::testing::PrintToString(answers.Texts());
    EXPECT_TRUE(answers.HasText("window " + std::to_string(series)) && answers.HasText("\"__XFH.Partial\" 1"))
        << ::testing::PrintToString(answers.Texts());
}

}  // namespace VelmoraAppSeriesTestFile
}  // namespace
