// The hologram dialog's refusals and locks: energies, grid fields, the
// cluster size limit, the element terms, Terminate, and its layout.

#include "fgraph/LwIniWriteReporter.h"
#include "ErrorText.h"
#include "VelmoraAppTest.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {
namespace VelmoraAppDialogTestFile {

using namespace velmoratest;

// Energies that are no finite positive number are refused before anything
// is computed or sent, and no "Finished" follows.
TEST_F(VelmoraAppTest, MeaninglessEnergiesAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> lists = {{0.0},       {-12.0}, {std::nan("")}, {inf}, {-inf},
                                                    {12.0, 0.0}, {}};
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    Viewer().ClearRequests();
    for (const std::vector<double>& list : lists) {
        SCOPED_TRACE(list.empty() ? std::string("empty") : std::to_string(list.back()));
        s.PhotonEnergyList_keV = list;
        DlgHologram dialog(window_.get(), window_->IniWrites());
        ModalAnswerer answers;
        answers.QueueFile(Path("never.xmlsrs"));
        Calculate(dialog, 4);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].title, "ERROR");
        EXPECT_TRUE(answers.boxes[0].text.rfind("Illegal photon energy", 0) == 0 ||
                    answers.boxes[0].text == "Energy list of incident photon is empty")
            << answers.boxes[0].text;
        EXPECT_FALSE(s.IsCalculating_);
    }
    EXPECT_TRUE(Commands().empty());
}

// A long run: Terminate stops it, and while it runs no second calculation
// can start and the dialog does not close.
TEST_F(VelmoraAppTest, TerminateStopsARunThatLocksTheDialog)
{
    SimulationSettings& s = GetSimulationSettings();
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ShowLongRun(dialog);
    dialog.Form().label_3->setText("TIME=1.5");  // as after an earlier run
    ModalAnswerer answers;
    bool locked = true, stayedOpen = false, running = false;
    std::size_t cautions = 0;
    QString status;
    // Once the first column is done (the image then has something in it).
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (s.Calculation_.ColumnsDone.load() < 1)
            return;
        probe.stop();
        running = s.IsCalculating_;
        status = dialog.Form().label_3->text();
        for (QPushButton* b : dialog.CalculateButtons())
            locked = locked && !b->isEnabled();
        dialog.close();
        dialog.reject();  // what Escape does
        dialog.Form().pushButton_4->click();
        stayedOpen = dialog.isVisible();
        cautions = answers.boxes.size();
        dialog.Form().pushButton_3->click();
    });
    probe.start(20);
    dialog.Form().pushButton_2->click();

    EXPECT_TRUE(running);
    EXPECT_EQ(status, QString("Calculating..."));
    EXPECT_EQ(dialog.Form().label_3->text(), QString("Terminated"));
    EXPECT_TRUE(locked);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(cautions, 3u);
    for (std::size_t i = 0; i < cautions; ++i) {
        EXPECT_EQ(answers.boxes[i].title, "Caution");
        EXPECT_EQ(answers.boxes[i].text, "Hologram is calculating. Please terminate");
    }
    ASSERT_EQ(answers.boxes.size(), 4u);
    EXPECT_EQ(answers.boxes[3].text, "Terminated");
    // The image stopped part-way: its last column was never computed, and
    // its keys say so.
    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].keyDouble.at("__XFH.Partial"), std::vector<double>{1.0});
    const LwFloatMatrix& image = windows[0].image;
    ASSERT_EQ(image.ColSize, 1440);
    bool firstColumnSet = false, lastColumnZero = true;
    for (int j = 0; j < image.RowSize; ++j) {
        firstColumnSet = firstColumnSet || image(0, j) != 0.0f;
        lastColumnZero = lastColumnZero && image(image.ColSize - 1, j) == 0.0f;
    }
    EXPECT_TRUE(firstColumnSet);
    EXPECT_TRUE(lastColumnZero);
    EXPECT_FALSE(s.IsCalculating_);
    for (QPushButton* b : dialog.CalculateButtons())
        EXPECT_TRUE(b->isEnabled());
    // Once the run has ended the dialog closes.
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}

// An unchecked "Use Cluster Size limit(A)" is no limit, also after a run
// that had one.
TEST_F(VelmoraAppTest, UncheckedClusterSizeLimitIsNoLimit)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    {
        DlgHologram dialog(window_.get(), window_->IniWrites());
        dialog.Form().checkBox->setChecked(true);
        dialog.Form().doubleSpinBox->setValue(2.0);
        ModalAnswerer answers;
        Calculate(dialog, 4);
        ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes[0].text;
        EXPECT_EQ(s.DocEquidistantCylindrical_.ClusterSizeLimit_m_, 2.0e-10);
    }
    DlgHologram dialog(window_.get(), window_->IniWrites());
    EXPECT_FALSE(dialog.Form().checkBox->isChecked());
    ModalAnswerer answers;
    Calculate(dialog, 4);
    ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes[0].text;
    EXPECT_EQ(s.DocEquidistantCylindrical_.ClusterSizeLimit_m_, 0.0);
    const std::vector<standin::Window> windows = NewImageWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_FALSE(SameImage(windows[0].image, windows[1].image));
    EXPECT_TRUE(SameImage(windows[1].image, EngineImage(4, s.Cluster_, 12000.0)));
    EXPECT_EQ(windows[1].keyDouble.at("__XFH.Partial"), std::vector<double>{0.0});
}

TEST_F(VelmoraAppTest, GridFieldsThatGiveNoGridAreRefused)
{
    struct Case
    {
        int tab;
        QLineEdit* Ui_DlgHologram::*field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {0, &Ui_DlgHologram::lineEdit_2, "0", "Illegal resolution"},
        {0, &Ui_DlgHologram::lineEdit_2, "abc", "Degree/ Pix = \"abc\" is not a number"},
        {4, &Ui_DlgHologram::lineEdit, "", "Degree/ Pix = \"\" is not a number"},
        {2, &Ui_DlgHologram::lineEdit_4, "wide", "Max angle of Stereographic \"wide\" is not a number"},
        {3, &Ui_DlgHologram::lineEdit_8, "1e2",
         "Image pix size of Orthographic \"1e2\" is not a whole number"},
        {4, &Ui_DlgHologram::lineEdit, "0.001", "gives an image of"},
        {0, &Ui_DlgHologram::lineEdit_2, "1e-9", "Illegal resolution"},
        {1, &Ui_DlgHologram::lineEdit_6, "0", "Image pix size of Gnomonic should be 2 to 4096: 0"},
        {1, &Ui_DlgHologram::lineEdit_3, "90", "Max angle of Gnomonic should be above 0 and below 90: 90"},
        {2, &Ui_DlgHologram::lineEdit_7, "-5", "Image pix size of Stereographic should be 2 to 4096: -5"},
        {3, &Ui_DlgHologram::lineEdit_8, "100000",
         "Image pix size of Orthographic should be 2 to 4096: 100000"},
        // The resolution is named as typed, before the cylindrical tab's
        // single precision makes it 0 or inf.
        {4, &Ui_DlgHologram::lineEdit, "1e-300", "Illegal resolution: 1e-300 (the image would be too large)"},
        {4, &Ui_DlgHologram::lineEdit, "1e300",
         "Degree/ Pix = 1e300 gives an image of 0 x 1 pixels: the image "
         "would be too small"},
        {4, &Ui_DlgHologram::lineEdit, "360",
         "Degree/ Pix = 360 gives an image of 1 x 1 pixels: the image would "
         "be too small"},
        {0, &Ui_DlgHologram::lineEdit_2, "360",
         "Degree/ Pix = 360 gives an image of 1 x 1 pixels: the image "
         "would be too small"},
    };
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    Viewer().ClearRequests();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on tab " + std::to_string(c.tab));
        DlgHologram dialog(window_.get(), window_->IniWrites());
        dialog.FillStructureList();
        (dialog.Form().*c.field)->setText(c.text);
        ModalAnswerer answers;
        dialog.CalculateButtons()[static_cast<std::size_t>(c.tab)]->click();
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].title, "ERROR");
        EXPECT_NE(answers.boxes[0].text.find(c.message), std::string::npos) << answers.boxes[0].text;
        for (QPushButton* b : dialog.CalculateButtons())
            EXPECT_TRUE(b->isEnabled());
    }
    EXPECT_TRUE(Commands().empty());
}

TEST_F(VelmoraAppTest, NoStructureCheckedIsRefused)
{
    GetSimulationSettings().Cluster_ = SmallCluster();
    DlgHologram dialog(window_.get(), window_->IniWrites());
    dialog.FillStructureList();
    dialog.Form().pushButton_9->click();  // Clear all
    dialog.Form().label_3->setText("TIME=1.5");  // as after an earlier run
    ModalAnswerer answers;
    dialog.Form().pushButton_5->click();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "List of Structure is not selected");
    // A refused run is a failed one: the earlier time goes.
    EXPECT_EQ(dialog.Form().label_3->text(), QString("Failed"));
}

// The cluster-size limit is the one typed: a text the box cannot take stays
// in it, marked, and is refused in words, never replaced by the box's
// previous value or cut to fit the box.
TEST_F(VelmoraAppTest, ClusterSizeLimitIsTakenAsTypedOrRefusedInWords)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    Viewer().ClearRequests();
    const std::string range = ": it must be a number from 1 to 100000 with at most 1 decimal";
    struct Case
    {
        const char* typed;
        double limit_A;  // 0: refused
        std::string refusal;
    };
    const Case cases[] = {
        {"150", 150, ""},
        {"1.0", 1, ""},
        {"100000", 100000, ""},
        {"0.5", 0, "Use Cluster Size limit(A) = 0.5 is out of range" + range},
        {"100001", 0, "Use Cluster Size limit(A) = 100001 is out of range" + range},
        {"1e999", 0, "Use Cluster Size limit(A) = 1e999 is not a number" + range},
        {"2.25", 0, "Use Cluster Size limit(A) = 2.25 has more decimals than the box holds" + range},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DlgHologram dialog(window_.get(), window_->IniWrites());
        dialog.show();
        dialog.Form().checkBox->setChecked(true);
        QDoubleSpinBox& box = *dialog.Form().doubleSpinBox;
        // Leaving the box settles what it holds, as a click on Calculate does.
        TypeIntoBox(box, c.typed);
        if (c.refusal.empty())
            EXPECT_EQ(box.value(), c.limit_A);
        else
            EXPECT_EQ(box.text(), QString(c.typed));
        const QColor ground = box.palette().color(QPalette::Base);
        EXPECT_EQ(ground == QColor(255, 200, 200), !c.refusal.empty());
        ModalAnswerer answers;
        Calculate(dialog, 4);
        ASSERT_EQ(answers.boxes.size(), 1u);
        if (!c.refusal.empty()) {
            EXPECT_EQ(answers.boxes[0].title, "ERROR");
            EXPECT_EQ(answers.boxes[0].text, c.refusal);
            EXPECT_TRUE(Commands().empty());
        } else {
            EXPECT_EQ(answers.boxes[0].text, "Finished");
            EXPECT_DOUBLE_EQ(s.DocEquidistantCylindrical_.ClusterSizeLimit_m_, c.limit_A * 1e-10);
            Viewer().ClearRequests();
        }
    }
}

// f1, f2 and the temperatures that are no finite number (or a negative
// temperature) are refused before anything is sent, naming the element and
// the field, from the dialog and from the main window (which then leaves the
// ini file as it was).
TEST_F(VelmoraAppTest, ElementTermsThatAreNoFiniteNumberAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        ElementRow row;
        bool anomalous, debye;
        double temperature;
        const char* message;
    };
    const Case cases[] = {
        {{"Fe", inf, 0, 0}, true, false, 300, "Illegal f1 of Fe: inf"},
        {{"Fe", 0, std::nan(""), 0}, true, false, 300, "Illegal f2 of Fe: nan"},
        {{"Fe", 0, -inf, 0}, true, false, 300, "Illegal f2 of Fe: -inf"},
        {{"Fe", 0, 0, -5}, false, true, 300, "Illegal TD(K) of Fe: -5"},
        {{"Fe", 0, 0, inf}, false, true, 300, "Illegal TD(K) of Fe: inf"},
        {{"Fe", 0, 0, 470}, false, true, inf, "Illegal Temperature of Sample (K): inf"},
        {{"Fe", 0, 0, 470}, false, true, -1, "Illegal Temperature of Sample (K): -1"},
    };
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    Viewer().ClearRequests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        s.ListElementRow_.assign(6, ElementRow());
        s.ListElementRow_[0] = c.row;
        s.IsUseAnomalous_ = c.anomalous;
        s.IsUseDebye_ = c.debye;
        s.Temperature_K_ = c.temperature;
        s.BuildElementMap();
        DlgHologram dialog(window_.get(), window_->IniWrites());
        ModalAnswerer answers;
        Calculate(dialog, 4);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].title, "ERROR");
        EXPECT_EQ(answers.boxes[0].text.rfind(c.message, 0), 0u) << answers.boxes[0].text;
        EXPECT_EQ(dialog.Form().label_3->text(), QString("Failed"));
    }
    // Unused terms are not looked at.
    s.ListElementRow_[0] = {"Fe", inf, inf, 0};
    s.IsUseAnomalous_ = s.IsUseDebye_ = false;
    s.BuildElementMap();
    EXPECT_EQ(ErrorText([&] { CheckElementTerms(s.Calculation_.ElementMap, -1); }), "(no error)");
    EXPECT_TRUE(Commands().empty());

    // The main window: "inf" typed as f1 of Fe.
    Ui_MainWindow& f = window_->Form();
    f.le_el_1_0->setText("Fe");
    f.le_f1_0->setText("inf");
    f.rb_use_anomalous->setChecked(true);
    ModalAnswerer answers;
    f.pushButton_5->click();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text.rfind("Illegal f1 of Fe: inf", 0), 0u) << answers.boxes[0].text;
    EXPECT_FALSE(QFile::exists(s.IniFileName()));
    EXPECT_TRUE(Commands().empty());
}

// ---- Hologram dialog layout ----------------------------------------------

// Each projection tab shows its whole title when the dialog opens: no scroll
// arrows, no clipped or elided text.
TEST(HologramDialogLayout, EveryProjectionTabIsShownWhole)
{
    LwIniWriteReporter iniWrites;
    DlgHologram dialog(nullptr, iniWrites);
    dialog.show();
    QTabBar& bar = *dialog.Form().tabWidget->tabBar();
    ASSERT_EQ(bar.count(), 5);
    for (QToolButton* arrow : bar.findChildren<QToolButton*>())
        EXPECT_FALSE(arrow->isVisible());
    const QRect inDialog(bar.mapTo(&dialog, QPoint(0, 0)), bar.size());
    EXPECT_TRUE(dialog.rect().contains(inDialog));
    for (int i = 0; i < bar.count(); ++i) {
        SCOPED_TRACE(bar.tabText(i).toStdString());
        const QRect tab = bar.tabRect(i);
        EXPECT_TRUE(bar.rect().contains(tab)) << tab.x() << "+" << tab.width() << " in " << bar.width();
        EXPECT_GE(tab.width(), bar.fontMetrics().horizontalAdvance(bar.tabText(i)));
    }
}

// The Japanese names in the projection captions need a font that has their
// characters; a machine without one shows empty boxes.
TEST(HologramDialogLayout, ProjectionCaptionsHaveAFontWithTheirCharacters)
{
    LwIniWriteReporter iniWrites;
    DlgHologram dialog(nullptr, iniWrites);
    QSet<uint> wide;
    for (QLabel* label : dialog.Form().tabWidget->findChildren<QLabel*>())
        for (uint c : label->text().toUcs4())
            if (c > 0x2fff)
                wide.insert(c);
    ASSERT_GE(wide.size(), 10);  // kanji and katakana of the five names
    bool covered = false;
    QStringList families = QFontDatabase().families(QFontDatabase::Japanese);
    for (const QString& family : families) {
        const QFontMetrics metrics{QFont(family)};
        bool all = true;
        for (uint c : wide)
            all = all && metrics.inFontUcs4(c);
        covered = covered || all;
    }
    EXPECT_TRUE(covered) << "Japanese fonts: " << families.join(", ").toStdString();
}

}  // namespace VelmoraAppDialogTestFile
}  // namespace
