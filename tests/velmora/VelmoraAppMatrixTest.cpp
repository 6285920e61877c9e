// The scattering pattern matrix: its axis keys, its inputs, and its send
// retried after a timed-out window, a restart or a cancel.

#include "core/LwWaitObserver.h"
#include "fgraph/LwQuitOnSignals.h"
#include "fgraph/LwWaitDialog.h"
#include "apps/resultsend/LwNotSentWholeExit.h"
#include "PendingQuit.h"
#include "RestartAfterObserver.h"
#include "VelmoraAppTest.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <map>
#include <string>
#include <vector>

namespace {
namespace VelmoraAppMatrixTestFile {

using namespace velmoratest;

// The scattering pattern matrix: the viewer ends once the image is in the
// new window (window 2). At the Retry box a new viewer starts and the user
// opens two images (ids 1 and 2). Retry sends the matrix with its caption
// and keys into a new window and leaves the user's windows as they were.
TEST_F(VelmoraAppTest, ScatteringPatternMatrixRetriedAfterARestartNeverWritesIntoAUsersWindow)
{
    Ui_MainWindow& f = SetFeMatrixInputs();
    window_->show();
    window_->PluginClient().SetExchangeLimits(1, 50);
    LwWaitDialog wait;
    wait.SetShowAfterMs(100);
    window_->PluginClient().SetWaitObserver(&wait);
    standin::Faults slow;
    slow.delayMs = 400;
    Viewer().SetFaults(slow);
    standin::StandinViewerThread restarted;
    std::int32_t runWindow = -1;
    std::vector<std::int32_t> userWindows;
    std::vector<std::string> boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (runWindow < 0 && wait.Dialog() != nullptr && wait.Dialog()->isVisible()) {
            const std::vector<standin::Window> made = NewImageWindows();
            if (made.empty() || made[0].image.ElementCount() == 0)
                return;
            runWindow = made[0].id;
            viewer_.Stop();
        } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->text().toStdString());
            if (box->button(QMessageBox::Retry) == nullptr)
                return box->accept();
            EXPECT_TRUE(restarted.Start(0, kLocalName));
            userWindows = OpenUsersImages(restarted.Viewer());
            box->button(QMessageBox::Retry)->click();
        }
    });
    answer.start(20);
    f.pushButton_4->click();
    answer.stop();
    window_->PluginClient().SetWaitObserver(nullptr);

    ASSERT_EQ(runWindow, 2);
    ASSERT_EQ(boxes.size(), 1u) << boxes.back();
    EXPECT_EQ(boxes[0].rfind("The image viewer is not reachable", 0), 0u) << boxes[0];
    ASSERT_EQ(userWindows, (std::vector<std::int32_t>{1, 2}));
    standin::StandinViewer& viewer = restarted.Viewer();
    ExpectUsersImagesUntouched(viewer, userWindows);
    ASSERT_EQ(viewer.WindowIds(), (std::vector<std::int32_t>{1, 2, 3}));
    const standin::Window matrix = viewer.GetWindow(3);
    EXPECT_EQ(matrix.image.ColSize, 4);
    EXPECT_EQ(matrix.image.RowSize, 1025);
    EXPECT_EQ(matrix.caption.rfind("xfh_spattern_Fe_15000(eV)", 0), 0u) << matrix.caption;
    EXPECT_EQ(matrix.keyString.at("Element"), std::vector<std::string>{"Fe"});
    EXPECT_EQ(matrix.keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
    restarted.Stop();
}

// The viewer restarts between two requests of the scattering pattern
// matrix's send (after its window got its caption, before the viewer is told
// to redraw), and the user opens two images, the second under the matrix
// window's id. The rest of the send reaches no user window: the Retry box
// says why, and Retry puts the matrix, marked whole, into a new window.
TEST_F(VelmoraAppTest, ARestartBetweenTwoRequestsOfTheMatrixSendNeverReachesAUsersWindow)
{
    Ui_MainWindow& f = SetFeMatrixInputs();
    window_->show();
    standin::StandinViewerThread restarted;
    std::vector<std::int32_t> userWindows;
    RestartAfterObserver restart(window_->PluginClient(), "SetCaption", [&] {
        viewer_.Stop();
        EXPECT_TRUE(restarted.Start(0, kLocalName));
        userWindows = OpenUsersImages(restarted.Viewer());
    });
    window_->PluginClient().SetWaitObserver(&restart);
    std::vector<std::string> boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->text().toStdString());
            if (box->button(QMessageBox::Retry) == nullptr)
                return box->accept();
            box->button(QMessageBox::Retry)->click();
        }
    });
    answer.start(20);
    f.pushButton_4->click();
    answer.stop();
    window_->PluginClient().SetWaitObserver(nullptr);

    ASSERT_TRUE(restart.Done());
    ASSERT_EQ(userWindows, (std::vector<std::int32_t>{1, 2}));
    standin::StandinViewer& viewer = restarted.Viewer();
    ExpectUsersImagesUntouched(viewer, userWindows);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The image viewer was closed or restarted since window 2 was opened", 0), 0u)
        << boxes[0];
    ASSERT_EQ(viewer.WindowIds(), (std::vector<std::int32_t>{1, 2, 3}));
    const standin::Window matrix = viewer.GetWindow(3);
    EXPECT_EQ(matrix.image.RowSize, 1025);
    EXPECT_EQ(matrix.caption.rfind("xfh_spattern_Fe_15000(eV)", 0), 0u) << matrix.caption;
    EXPECT_EQ(matrix.keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
    restarted.Stop();
}

TEST_F(VelmoraAppTest, ScatteringPatternMatrixArrivesWithItsAxisKeys)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    Ui_MainWindow& f = window_->Form();
    f.doubleSpinBox->setValue(1.5);
    f.doubleSpinBox_2->setValue(1.6);
    f.doubleSpinBox_3->setValue(0.03);  // 1.5, 1.53, 1.56, 1.59
    f.doubleSpinBox_5->setValue(-1.0);
    f.comboBox->setCurrentIndex(25);  // Fe
    ModalAnswerer answers;
    f.pushButton_4->click();
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front().text;

    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    const standin::Window& w = windows[0];
    EXPECT_EQ(w.caption, "xfh_spattern_Fe_15000(eV)RadialExponent=-1");
    ASSERT_EQ(w.image.ColSize, 4);
    ASSERT_EQ(w.image.RowSize, 1025);
    const std::map<std::string, double> numbers = {
        {"__Axis.X.Min", 0.15},    {"__Axis.X.Max", 0.16},       {"__Axis.Y.Min", -1.0},
        {"__Axis.Y.Max", 1.0},     {"_spattern_hv_eV", 15000.0}, {"_spattern_rmin", 1.5},
        {"_spattern_rn", 4.0},     {"_spattern_rstep", 0.03},    {"_spattern_zn", 1025.0},
        {"_spattern_ek", 15000.0}, {"_radial_exponent", -1.0},   {"__XFH.Partial", 0.0}};
    for (const auto& [key, value] : numbers) {
        SCOPED_TRACE(key);
        ASSERT_EQ(w.keyDouble.count(key), 1u);
        EXPECT_NEAR(w.keyDouble.at(key).at(0), value, 1e-12 * std::fabs(value) + 1e-15);
    }
    const std::map<std::string, std::string> texts = {{"__Axis.X.Name", "Atomic distance"},
                                                      {"__Axis.X.Unit", "nm"},
                                                      {"__Axis.Y.Name", "z"},
                                                      {"__Axis.Y.Unit", ""},
                                                      {"Element", "Fe"}};
    for (const auto& [key, value] : texts) {
        SCOPED_TRACE(key);
        EXPECT_EQ(w.keyString.at(key), std::vector<std::string>{value});
    }
    // Each column is the engine's hologram of the pair divided by r.
    HologramCalculation calc;
    LoadAsfTable(calc.AsfTable, ReadDataFile("velmora_AtomicScatteringTable.csv"));
    calc.SetPhotonEnergy_eV(15000.0);
    LwDocPattern_CosZ doc;
    doc.PointCount_ = 1025;
    doc.SetRecordSelection(1, true);
    doc.InitSphericalMap();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const double r = 1.5 + 0.03 * i;
        calc.Run(doc, LwCluster{{Atom("Fe", 0, 0, 0), Atom("Fe", 0, 0, r)}});
        for (int j = 0; j < 1025; j += 64)
            EXPECT_EQ(w.image(i, j), static_cast<float>(doc.Grid.Planes[0](j, 0) / r));
    }
    // The loaded cluster is kept.
    EXPECT_EQ(s.Cluster_.size(), 2u);
    EXPECT_EQ(s.Cluster_[0].size(), 5u);
}

// The scattering-pattern-matrix inputs are the ones typed: a number beyond
// the toolkit's default range or with more decimals than a box holds stays
// in the box and is refused in words, never cut to fit or replaced by the
// box's previous value.
TEST_F(VelmoraAppTest, ScatteringPatternMatrixInputsAreTakenAsTypedOrRefusedInWords)
{
    GetSimulationSettings().Cluster_ = SmallCluster();
    Ui_MainWindow& f = window_->Form();
    window_->show();
    f.tabWidget_2->setCurrentWidget(f.tab_6);
    struct Case
    {
        QAbstractSpinBox* box;
        const char* typed;
        const char* key;  // the key that shows the value used; nullptr: refused
        double value;
        std::string refusal;
    };
    const std::string distance = ": it must be a number from 0 to 100000 with at most 2 decimals";
    const Case cases[] = {
        {f.doubleSpinBox_4, "150", "_spattern_hv_eV", 150000.0, ""},
        {f.doubleSpinBox_4, "0", nullptr, 0,
         "Kinetic energy (keV) = 0 is out of range: it must be a number from 0.001 to 100000 with at most "
         "3 decimals"},
        {f.doubleSpinBox_4, "1e999", nullptr, 0,
         "Kinetic energy (keV) = 1e999 is not a number: it must be a number from 0.001 to 100000 with at "
         "most 3 decimals"},
        {f.doubleSpinBox_2, "101.5", "__Axis.X.Max", 10.15, ""},  // 1.5 to 101.5 in steps of 50
        {f.doubleSpinBox, "100001", nullptr, 0, "Minimum distance (A) = 100001 is out of range" + distance},
        {f.doubleSpinBox_3, "0.015", nullptr, 0,
         "Radial step = 0.015 has more decimals than the box holds: it must be a number from 0.01 to "
         "100000 with at most 2 decimals"},
        {f.spinBox_2, "100", "_spattern_zn", 102401.0, ""},
        {f.spinBox_2, "0", nullptr, 0,
         "Division along kz = 0 is out of range: it must be a whole number from 1 to 65536"},
        {f.doubleSpinBox_5, "5", nullptr, 0,
         "Radial Exponent r^l l = 5 is out of range: it must be a number from -4 to 4 with at most 2 "
         "decimals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.doubleSpinBox_4->setValue(15.0);
        f.doubleSpinBox->setValue(1.5);
        f.doubleSpinBox_2->setValue(1.6);
        f.doubleSpinBox_3->setValue(c.box == f.doubleSpinBox_2 ? 50.0 : 0.03);
        f.spinBox_2->setValue(1);
        f.doubleSpinBox_5->setValue(1.0);
        f.comboBox->setCurrentIndex(25);  // Fe
        const std::size_t before = NewImageWindows().size();
        TypeIntoBox(*c.box, c.typed);
        if (c.key == nullptr) {
            EXPECT_EQ(c.box->text(), QString(c.typed));
        }
        ModalAnswerer answers;
        f.pushButton_4->click();
        const std::vector<standin::Window> windows = NewImageWindows();
        if (c.key == nullptr) {
            EXPECT_EQ(answers.boxes.size(), 1u);
            if (!answers.boxes.empty()) {
                EXPECT_EQ(answers.boxes[0].title, "ERROR");
                EXPECT_EQ(answers.boxes[0].text, c.refusal);
            }
            EXPECT_EQ(windows.size(), before);
        } else {
            EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front().text;
            EXPECT_EQ(windows.size(), before + 1);
            if (windows.size() == before + 1 && windows.back().keyDouble.count(c.key) == 1) {
                EXPECT_NEAR(windows.back().keyDouble.at(c.key).at(0), c.value, 1e-9 * c.value);
            } else {
                ADD_FAILURE() << "no window with the key " << c.key;
            }
        }
    }
}

// A "New Image" whose reply never came (the viewer made an empty window):
// the computed image is kept and, answered Retry, sent into a new window.
TEST_F(VelmoraAppTest, ScatteringPatternMatrixIsOfferedAgainAfterATimedOutNewWindow)
{
    Ui_MainWindow& f = SetFeMatrixInputs();
    window_->PluginClient().SetExchangeLimits(1, 20);
    standin::Faults f1;
    f1.dropReplies = 1;
    Viewer().SetFaults(f1);
    std::vector<std::string> texts;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        texts.push_back(box->text().toStdString());
        box->button(QMessageBox::Retry)->click();
    });
    answer.start(20);
    f.pushButton_4->click();
    answer.stop();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("The image viewer did not answer in time (local socket " +
                                 kLocalName.toStdString() + ")\nNo reply from ZYVRA-IMAGE",
                             0),
              0u)
        << texts[0];
    EXPECT_NE(texts[0].find("Send it to the image viewer again?"), std::string::npos) << texts[0];

    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 2u);  // the empty one of the lost reply, then the image
    EXPECT_EQ(windows[0].image.ElementCount(), 0);
    EXPECT_EQ(windows[1].image.ColSize, 4);
    EXPECT_EQ(windows[1].image.RowSize, 1025);
    EXPECT_EQ(windows[1].caption, "xfh_spattern_Fe_15000(eV)RadialExponent=" +
                                      QString::number(f.doubleSpinBox_5->value(), 'g', 6).toStdString());
}

// The wait for the viewer cancelled once the image is in the new window (its
// caption not yet), then Retry: the image, keys and caption go into
// that same window, and no window without caption or keys is left.
TEST_F(VelmoraAppTest, ScatteringPatternMatrixRetriedAfterACancelUsesItsOwnWindow)
{
    Ui_MainWindow& f = SetFeMatrixInputs();
    window_->show();
    LwWaitDialog wait;
    wait.SetShowAfterMs(100);
    window_->PluginClient().SetWaitObserver(&wait);
    // A slow viewer: each reply comes after 400 ms, and the wait for the
    // one after the image is cancelled.
    standin::Faults slow;
    slow.delayMs = 400;
    Viewer().SetFaults(slow);
    std::vector<std::string> boxes;
    bool cancelled = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (wait.Dialog() != nullptr && wait.Dialog()->isVisible()) {
            if (!cancelled && Commands().back() == "ImageKeyDoubleSet") {
                cancelled = true;
                wait.Dialog()->findChild<QPushButton*>()->click();  // Cancel
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->text().toStdString());
            Viewer().SetFaults(standin::Faults());
            box->button(QMessageBox::Retry)->click();
        }
    });
    answer.start(20);
    f.pushButton_4->click();
    answer.stop();
    window_->PluginClient().SetWaitObserver(nullptr);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\nCANCELED\n"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("LwPluginFuncZyvra::"), std::string::npos) << boxes[0];
    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].image.ColSize, 4);
    EXPECT_EQ(windows[0].image.RowSize, 1025);
    EXPECT_EQ(windows[0].caption.rfind("xfh_spattern_Fe_15000(eV)", 0), 0u) << windows[0].caption;
    EXPECT_EQ(windows[0].keyString.at("Element"), std::vector<std::string>{"Fe"});
    EXPECT_EQ(windows[0].keyDouble.at("_spattern_rn"), std::vector<double>{4.0});
}

TEST_F(VelmoraAppTest, ScatteringPatternMatrixRefusesARangeWithoutDistances)
{
    Ui_MainWindow& f = window_->Form();
    f.doubleSpinBox->setValue(2.0);
    f.doubleSpinBox_2->setValue(1.0);
    ModalAnswerer answers;
    Viewer().ClearRequests();
    f.pushButton_4->click();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text.rfind("Radial range gives no distance", 0), 0u) << answers.boxes[0].text;
    EXPECT_TRUE(Commands().empty());
}

using namespace velmoratest;
// The viewer falls silent at the matrix's image, after its mark
// "__XFH.Partial" 1 went out; Retry (the viewer still silent), then
// Discard: the window left marked 1 by the first try is named.
TEST_F(VelmoraAppTest, MatrixRetryThenDiscardNamesTheWindowTheFirstTryMarked)
{
    Ui_MainWindow& f = SetFeMatrixInputs();
    LwPluginFuncZyvra& client = window_->PluginClient();
    client.SetExchangeLimits(1, 100);
    struct Drop : LwWaitObserver
    {
        Drop(LwPluginFuncZyvra& cl, standin::StandinViewer& v) : client(cl), viewer(v) {}
        void WaitStarted(const std::string&) override
        {
            if (done || client.RequestText().find("ImageSet") == std::string::npos)
                return;
            done = true;
            standin::Faults fl = viewer.GetFaults();
            fl.dropReplies = 1000;
            viewer.SetFaults(fl);
        }
        bool IsWaitCancelled(std::int64_t) override { return false; }
        void WaitEnded() override {}
        LwPluginFuncZyvra& client;
        standin::StandinViewer& viewer;
        bool done = false;
    } drop(client, Viewer());
    client.SetWaitObserver(&drop);
    std::vector<std::string> texts;
    int retries = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        texts.push_back(box->text().toStdString());
        if (box->button(QMessageBox::Retry) != nullptr)
            box->button(retries++ == 0 ? QMessageBox::Retry : QMessageBox::Discard)->click();
        else
            box->accept();
    });
    answer.start(20);
    f.pushButton_4->click();
    answer.stop();
    client.SetWaitObserver(nullptr);
    Viewer().SetFaults(standin::Faults());
    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(windows[0].keyDouble.count("__XFH.Partial"), 1u);
    EXPECT_EQ(windows[0].keyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
    const std::vector<std::int32_t> ids = Viewer().WindowIds();
    ASSERT_EQ(retries, 2);
    ASSERT_EQ(texts.size(), 3u) << texts.back();
    EXPECT_NE(texts[2].find("window " + std::to_string(ids.back())), std::string::npos) << texts[2];
}
// The viewer refuses the mark of the window it has just made for the
// matrix (its "ReturnCode" says "Disk full"): the window holds nothing of
// the result, and Discard or a quit signal at the Retry box names it as
// made for the result and left empty, as the hologram's send does.
TEST_F(VelmoraAppTest, MatrixWhoseMarkIsRefusedNamesTheWindowMadeAndLeftEmpty)
{
    Ui_MainWindow& f = SetFeMatrixInputs();
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit);
        standin::Faults refused;
        refused.refuseCommand = "ImageKeyDoubleSet";
        refused.refuseCode = "Disk full";
        Viewer().SetFaults(refused);
        std::vector<std::string> texts;
        std::string said;
        int status = -1;
        {
            LwQuitOnSignals quitOnSignals;
            bool raised = false;
            ModalAnswerer answers;
            answers.onBox = [&](QMessageBox* box) {
                if (box->button(QMessageBox::Discard) == nullptr)
                    box->accept();
                else if (!quit)
                    box->button(QMessageBox::Discard)->click();
                else if (!raised)
                    raised = std::raise(SIGTERM) == 0;
            };
            ::testing::internal::CaptureStderr();
            f.pushButton_4->click();
            said = ::testing::internal::GetCapturedStderr();
            status = LwNotSentWholeExitStatus(0);
            texts = answers.Texts();
        }
        Viewer().SetFaults(standin::Faults());
        const std::int32_t made = Viewer().WindowIds().back();
        const standin::Window w = Viewer().GetWindow(made);
        EXPECT_NE(made, focused_);
        EXPECT_EQ(w.image.ElementCount(), 0);
        EXPECT_EQ(w.keyDouble.count("__XFH.Partial"), 0u);
        const std::string left = "The scattering pattern matrix was not sent whole to the image viewer.\n"
                                 "The image viewer made window " +
                                 std::to_string(made) + " for this result and left it empty.";
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts[0].find("The image viewer refused ImageKeyDoubleSet (window " + std::to_string(made) +
                                "): Disk full"),
                  std::string::npos)
            << texts[0];
        if (quit) {
            EXPECT_EQ(texts.size(), 1u);
            EXPECT_NE(said.find("velmora: " + left + "\n"), std::string::npos) << said;
            EXPECT_EQ(status, 1);
        } else {
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[1], left);
            EXPECT_EQ(status, 0);
        }
        ClearPendingQuit();
    }
}

}  // namespace VelmoraAppMatrixTestFile
}  // namespace
