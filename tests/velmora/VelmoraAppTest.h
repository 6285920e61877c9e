#pragma once
// The fixture of the tests of velmora's windows against the stand-in viewer
// (on a thread of its own, over the local socket), and the clusters, images
// and windows that those tests share.

#include "apps/velmora/app/DlgHologram.h"
#include "apps/velmora/app/MainWindow.h"
#include "apps/velmora/app/SimulationSettings.h"
#include "StandinViewer.h"
#include "VelmoraAppSupport.h"

#include "ui_DlgHologram.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmoratest {

// The local name under which the stand-in viewer listens.
extern const QString kLocalName;

// The file `name` beside the test binary, as bytes.
std::string ReadDataFile(const std::string& name);
// An atom named `symbol` at (xA, yA, zA) in angstrom.
LwClusterAtom Atom(const std::string& symbol, double xA, double yA, double zA);
// Two image windows that a user opens in a restarted viewer, under the ids
// a run's window had (1 and 2), and the check that they keep what they had.
std::vector<std::int32_t> OpenUsersImages(standin::StandinViewer& viewer);
void ExpectUsersImagesUntouched(standin::StandinViewer& viewer, const std::vector<std::int32_t>& ids);
// Two structures of an iron oxide fragment, the emitter at the origin.
LwCluster SmallCluster();
// One structure of 3000 atoms: a run at 0.25 degree per pixel takes long
// enough to be stopped part-way.
LwCluster LargeCluster();
// Whether two images, not empty, have the same extent and the same bytes.
bool SameImage(const LwFloatMatrix& a, const LwFloatMatrix& b);
// The document of a projection tab with the dialog's default fields.
std::unique_ptr<LwDocPattern> TabDocument(int tab);
// The hologram computed straight by the engine, with tables read from the
// data files beside the test and the settings' element map.
LwFloatMatrix EngineImage(int tab, const LwCluster& cluster, double energy_eV);
// A cluster file in the test's folder.
QString WriteFile(const QTemporaryDir& folder, const QString& name, const char* text);
// The names of the five projection tabs, for the names of the cases.
extern const char* const kProjectionNames[5];
// The three sends of a result to the viewer: a hologram, an energy series
// (10 and 12 keV) and the scattering pattern matrix.
enum class Send { Hologram, Series, Matrix };

}  // namespace velmoratest

// A main window whose client is connected to a stand-in viewer over the
// local socket, started as velmora starts; the settings are reset, and the
// ini file lives in the test's folder.
class VelmoraAppTest : public ::testing::Test
{
protected:
    // The small cluster, and the scattering-pattern-matrix inputs for its Fe:
    // 1.5 to 1.6 in steps of 0.03.
    Ui_MainWindow& SetFeMatrixInputs()
    {
        GetSimulationSettings().Cluster_ = velmoratest::SmallCluster();
        Ui_MainWindow& f = window_->Form();
        f.doubleSpinBox->setValue(1.5);
        f.doubleSpinBox_2->setValue(1.6);
        f.doubleSpinBox_3->setValue(0.03);
        f.comboBox->setCurrentIndex(25);  // Fe
        return f;
    }

    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(viewer_.Start(0, velmoratest::kLocalName));
        focused_ = Viewer().AddImageWindow(LwFloatMatrix(2, 2));
        ResetSettings();
        GetSimulationSettings().IniFileName_ = Path("velmora.ini");
        QDir::setCurrent(folder_.path());  // "filepath.ini" of the file dialogs
        window_ = std::make_unique<MainWindow>();
        LwPluginFuncZyvra& client = window_->PluginClient();
        client.SetExchangeLimits(3, 300);
        client.InitMenuAdd("-S", "XFH", "", GetProgramTitle().toStdString());
        std::vector<std::string> args = {Path("velmora").toStdString(), "-L",
                                         velmoratest::kLocalName.toStdString()};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        startUpReports_ = LwPluginStartUp(client, static_cast<int>(argv.size()), argv.data(), true);
        window_->onInitTimer();
    }
    void TearDown() override
    {
        window_.reset();
        viewer_.Stop();
        GetSimulationSettings().IniFileName_.clear();
    }

    static void ResetSettings()
    {
        SimulationSettings& s = GetSimulationSettings();
        s.Cluster_.clear();
        s.PhotonEnergyList_keV = {12.0};
        s.ListElementRow_.assign(6, ElementRow());
        s.CurrentMapTabIndex_ = 4;
        s.IsTerminateRequest_ = s.IsCalculating_ = false;
        s.IsUseAnomalous_ = s.IsUseDebye_ = s.IsUseUiso_ = false;
        s.Temperature_K_ = 0;
        s.Calculation_.ElementMap.clear();
        s.ElementValues_.clear();
    }
    QString Path(const QString& name) const { return folder_.filePath(name); }
    // Shows the dialog with every structure checked on projection tab `tab`
    // and presses that tab's Calculate.
    static void Calculate(DlgHologram& dialog, int tab)
    {
        dialog.FillStructureList();
        dialog.show();
        dialog.Form().tabWidget->setCurrentIndex(tab);
        dialog.CalculateButtons()[static_cast<std::size_t>(tab)]->click();
    }
    // Runs `send` on the small cluster (or the matrix inputs of its Fe) as
    // a user does, the boxes answered by `answers`; a series saves into
    // `file`.
    void RunSend(velmoratest::Send send, const QString& file, velmoratest::ModalAnswerer& answers)
    {
        if (send == velmoratest::Send::Matrix) {
            SetFeMatrixInputs();
            window_->Form().pushButton_4->click();
            return;
        }
        SimulationSettings& s = GetSimulationSettings();
        s.Cluster_ = velmoratest::SmallCluster();
        s.PhotonEnergyList_keV =
            send == velmoratest::Send::Series ? std::vector<double>{10.0, 12.0} : std::vector<double>{12.0};
        DlgHologram dialog(window_.get(), window_->IniWrites());
        answers.QueueFile(file);
        Calculate(dialog, 4);
    }
    // The large cluster, and the dialog shown with every structure checked
    // and a resolution that makes the run long enough to be stopped.
    static void ShowLongRun(DlgHologram& dialog)
    {
        GetSimulationSettings().Cluster_ = velmoratest::LargeCluster();
        dialog.FillStructureList();
        dialog.show();
        dialog.Form().lineEdit->setText("0.25");
    }
    standin::StandinViewer& Viewer() { return viewer_.Viewer(); }
    std::vector<std::string> Commands() { return Viewer().Commands(); }
    int Count(const std::string& command)
    {
        int n = 0;
        for (const std::string& c : Commands())
            n += c == command;
        return n;
    }
    // "(1) Load Cluster" with the file `path`; the answerer closes the
    // cluster view. The event loop runs a little after it, so that the
    // answerer sees the view gone and also answers the next one (which may
    // get the same address).
    void LoadCluster(velmoratest::ModalAnswerer& answers, const QString& path)
    {
        answers.QueueFile(path);
        window_->Form().pushButton_2->click();
        velmoratest::SpinUntil([] { return false; }, 60);
    }
    // The series window of the run, -1 when none.
    std::int32_t SeriesWindowId()
    {
        std::int32_t series = -1;
        for (std::int32_t id : Viewer().WindowIds())
            if (Viewer().GetWindow(id).isSeries)
                series = id;
        return series;
    }
    // The window that the run made for a result and left empty: the one
    // beside the set-up's, of the kind `series` says, with no image and no
    // mark "__XFH.Partial", nor any of its entries. Its id; -1, a failure
    // already, when the viewer does not hold exactly one window more.
    std::int32_t EmptyWindowMade(bool series)
    {
        const std::vector<std::int32_t> ids = Viewer().WindowIds();
        EXPECT_EQ(ids.size(), 2u);
        if (ids.size() != 2)
            return -1;
        const standin::Window w = Viewer().GetWindow(ids.back());
        EXPECT_EQ(w.isSeries, series);
        EXPECT_EQ(w.image.ElementCount(), 0u);
        EXPECT_EQ(w.keyDouble.count("__XFH.Partial"), 0u);
        for (const standin::SeriesEntry& e : w.entries)
            EXPECT_TRUE(e.image.ElementCount() == 0 && e.imageKeyDouble.count("__XFH.Partial") == 0);
        return ids.back();
    }
    // The image windows that the run made (all but the focused one of the set-up).
    std::vector<standin::Window> NewImageWindows()
    {
        std::vector<standin::Window> windows;
        for (std::int32_t id : Viewer().WindowIds())
            if (id != focused_ && !Viewer().GetWindow(id).isSeries)
                windows.push_back(Viewer().GetWindow(id));
        return windows;
    }

    QTemporaryDir folder_;
    standin::StandinViewerThread viewer_;
    std::unique_ptr<MainWindow> window_;
    std::vector<std::string> startUpReports_;
    std::int32_t focused_ = -1;
};
