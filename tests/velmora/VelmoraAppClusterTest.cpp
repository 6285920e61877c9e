// Loading a cluster into velmora's main window, the element values that
// follow their element, and the cluster view.

#include "core/LwMatrixArithmetic.h"
#include "physics/LwClosePair.h"
#include "physics/LwExtendedXyz.h"
#include "apps/velmora/app/DlgViewClusterStructure.h"
#include "ReferenceConstants.h"
#include "VelmoraAppTest.h"

#include "ui_DlgViewClusterStructure.h"

#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace VelmoraAppClusterTestFile {

using namespace velmoratest;

TEST_F(VelmoraAppTest, LoadClusterFillsTheElementRowsAndShowsTheClusterView)
{
    const QString xyz = Path("cluster.xyz");
    {
        QFile file(xyz);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("5\nfrag\nFe 0 0 0\nO 1.9 0 0\nSr 0 2.5 0\nC 0 0 1.5\nO -1.9 0 0\n");
    }
    ModalAnswerer answers;
    answers.QueueFile(xyz);
    QStringList listed;
    answers.onDialog = [&listed](QWidget* w) {
        if (auto* view = qobject_cast<DlgViewClusterStructure*>(w)) {
            for (int i = 0; i < view->Form().listWidget->count(); ++i)
                listed << view->Form().listWidget->item(i)->text();
        }
        w->close();
    };
    window_->Form().pushButton_2->click();
    for (const auto& b : answers.boxes)
        ADD_FAILURE() << b.text;
    EXPECT_EQ(listed, QStringList{"Cluster 0,N=5"});
    const SimulationSettings& s = GetSimulationSettings();
    ASSERT_EQ(s.Cluster_.size(), 1u);
    Ui_MainWindow& f = window_->Form();
    const QList<QLineEdit*> anomalous = {f.le_el_0, f.le_el_1, f.le_el_2, f.le_el_3, f.le_el_4};
    const QStringList expected = {"C", "Fe", "O", "Sr", ""};
    for (int i = 0; i < anomalous.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(anomalous[i]->text(), expected[i]);
    }
    EXPECT_EQ(f.le_el_1_1->text(), QString("Fe"));
    EXPECT_TRUE(f.le_f1_3->isEnabled());
    EXPECT_FALSE(f.le_f1_4->isEnabled());
    EXPECT_TRUE(f.le_TD_3->isEnabled());
    EXPECT_FALSE(f.le_TD_4->isEnabled());
    EXPECT_FALSE(f.le_TDE_1->text().isEmpty());

    // A document without the cluster rack is refused and keeps the cluster.
    const QString other = Path("other.xml_cl");
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<something><a>1</a></something>\n");
    }
    answers.QueueFile(other);
    window_->Form().pushButton_2->click();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "Cluster is empity: " + other.toStdString());
    EXPECT_EQ(s.Cluster_.size(), 1u);
}

// A file that cannot be read as a cluster keeps the loaded one, and the
// message names the file (and the symbol that is no element).
TEST_F(VelmoraAppTest, FailedLoadKeepsTheClusterAndNamesTheFile)
{
    ModalAnswerer answers;
    answers.onDialog = [](QWidget* w) { w->close(); };
    LoadCluster(answers, WriteFile(folder_, "good.xyz", "2\nfrag\nFe 0 0 0\nO 1.9 0 0\n"));
    ASSERT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
    const SimulationSettings& s = GetSimulationSettings();
    const LwCluster loaded = s.Cluster_;
    ASSERT_EQ(loaded.size(), 1u);

    struct Case
    {
        const char* name;
        const char* text;
        const char* message;  // the file's path follows
    };
    const Case cases[] = {
        {"columns.xyz", "2\nfrag\nFe 0 0 0\nO 1.9 0\n", "File is not XYZ structure: "},
        {"element.xyz", "2\nfrag\nFe 0 0 0\nQq 1.9 0 0\n",
         "Error in element name: \"Qq\" (structure 1, atom 2): "},
        {"tags.xml_cl", "<lw_crystal_structure_data><a>1</a\n<b>2</b></lw_crystal_structure_data>",
         "Illigal Tag Structure (line 1: a tag is not closed before the next one begins): "},
        {"cut_in_tag.xml_cl", "<lw_crystal_structure_data><a>1</a", "Document is cut short (within a tag): "},
        {"empty.xml_cl", "<lw_crystal_structure_data></lw_crystal_structure_data>", "Cluster is empity: "},
        {"letter_o.xml_cl",
         "<lw_crystal_structure_data><data><list_structure><structure><atoms>"
         "<i><name>Fe</name><atom>Fe</atom><x>0</x><y>0</y><z>0</z></i>"
         "<i><name>O</name><atom>O</atom><x>1.9O</x><y>0</y><z>0</z></i>"
         "</atoms></structure></list_structure></data></lw_crystal_structure_data>",
         "Structure 1, atom 2 (O), x: \"1.9O\" is not a number: "},
        {"nan.xml_cl",
         "<lw_crystal_structure_data><data><list_structure><structure><atoms>"
         "<i><name>Fe</name><atom>Fe</atom><x>0</x><y>0</y><z>0</z></i>"
         "<i><name>O</name><atom>O</atom><x>1.9</x><y>nan</y><z>0</z></i>"
         "</atoms></structure></list_structure></data></lw_crystal_structure_data>",
         "Structure 1, atom 2 (O), y: \"nan\" is not a finite number: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteFile(folder_, c.name, c.text);
        answers.boxes.clear();
        LoadCluster(answers, path);
        ASSERT_EQ(answers.boxes.size(), 1u);
        const std::string& text = answers.boxes[0].text;
        EXPECT_EQ(answers.boxes[0].title, "ERROR");
        const std::string expected = c.message + path.toStdString();
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        ASSERT_EQ(s.Cluster_.size(), loaded.size());
        ASSERT_EQ(s.Cluster_[0].size(), loaded[0].size());
        for (std::size_t i = 0; i < loaded[0].size(); ++i)
            EXPECT_EQ(s.Cluster_[0][i].Atom_, loaded[0][i].Atom_);
        EXPECT_EQ(window_->Form().le_el_0->text(), QString("Fe"));
        EXPECT_EQ(window_->Form().le_el_1->text(), QString("O"));
    }
}

// An XYZ cluster is held in the order of the file's lines, as the XYZ reader
// gives it, not ordered by distance: the hologram sums the atoms at one
// distance in the order of the cluster, so another order would change its
// last bits. The emitter comes last and the twelve nearest neighbours, all at
// one distance, in an order the ordering by distance would not keep; the
// distance check still runs on the ordered atoms and names its pair there.
TEST_F(VelmoraAppTest, XyzClusterKeepsTheOrderOfTheFile)
{
    const char* const text = "13\ncopper\n"
                             "Cu 0 1.8075 1.8075\nCu -1.8075 0 1.8075\nCu 1.8075 -1.8075 0\n"
                             "Cu 0 -1.8075 -1.8075\nCu 1.8075 0 -1.8075\nCu -1.8075 1.8075 0\n"
                             "Cu 0 1.8075 -1.8075\nCu 1.8075 0 1.8075\nCu -1.8075 -1.8075 0\n"
                             "Cu 0 -1.8075 1.8075\nCu -1.8075 0 -1.8075\nCu 1.8075 1.8075 0\n"
                             "Cu 0 0 0\n";
    LwCluster inFileOrder;
    LoadExtendedXyzText(inFileOrder, text, false);
    LwCluster byDistance = inFileOrder;
    SortAtomsByDistance(byDistance[0]);
    ASSERT_NE(byDistance[0][0].Position_[2], inFileOrder[0][0].Position_[2]);

    ModalAnswerer answers;
    answers.onDialog = [](QWidget* w) { w->close(); };
    LoadCluster(answers, WriteFile(folder_, "copper.xyz", text));
    for (const auto& b : answers.boxes)
        ADD_FAILURE() << b.text;
    const LwCluster& loaded = GetSimulationSettings().Cluster_;
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded[0].size(), 13u);
    for (std::size_t i = 0; i < loaded[0].size(); ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(loaded[0][i].Position_[k], inFileOrder[0][i].Position_[k]);
    }

    // An atom on the site of the fourth line: the pair is named by the places
    // of the two atoms ordered by distance, as cmd_drev names it.
    answers.boxes.clear();
    const std::string doubled = std::string("14\ncopper\n") + (text + 10) + "Cu 0 -1.8075 -1.8075\n";
    const QString path = WriteFile(folder_, "doubled.xyz", doubled.c_str());
    LoadCluster(answers, path);
    ASSERT_EQ(answers.boxes.size(), 1u);
    LwCluster refused;
    LoadExtendedXyzText(refused, doubled, false);
    SortAtomsByDistance(refused[0]);
    std::size_t first = 0, second = 0;
    ASSERT_TRUE(FindFirstClosePair(PositionsAngstrom(refused[0]), 0.5, first, second));
    EXPECT_EQ(answers.boxes[0].text, "Atomic distance should be larger thatn 0.5A " + std::to_string(first) +
                                         ".vs." + std::to_string(second) +
                                         "/CLUSER:0: " + path.toStdString());
    EXPECT_EQ(loaded[0].size(), 13u);
}

// The f1, f2 and Debye temperature typed for an element stay with that
// element: the next cluster's elements show their own values (the Debye
// temperature of the table when none was typed), and the first element's
// values come back with it.
TEST_F(VelmoraAppTest, ElementValuesFollowTheirElementAcrossClusters)
{
    Ui_MainWindow& f = window_->Form();
    ModalAnswerer answers;
    answers.onDialog = [](QWidget* w) { w->close(); };
    const QString copper = WriteFile(folder_, "cu.xyz", "2\ncopper\nCu 0 0 0\nCu 2.55 0 0\n");
    const QString salt = WriteFile(folder_, "nacl.xyz", "2\nsalt\nNa 0 0 0\nCl 2.82 0 0\n");
    LoadCluster(answers, copper);
    f.le_f1_0->setText("-2.5");
    f.le_f2_0->setText("0.5");
    f.le_TD_0->setText("300");
    LoadCluster(answers, salt);
    ASSERT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
    // Rows in byte order: Cl, Na. Cl has no listed Debye temperature, Na 158 K.
    EXPECT_EQ(f.le_el_0->text(), QString("Cl"));
    EXPECT_EQ(f.le_f1_0->text(), QString("0"));
    EXPECT_EQ(f.le_f2_0->text(), QString("0"));
    EXPECT_EQ(f.le_TD_0->text(), QString("0"));
    EXPECT_EQ(f.le_el_1->text(), QString("Na"));
    EXPECT_EQ(f.le_f1_1->text(), QString("0"));
    EXPECT_EQ(f.le_TD_1->text(), QString("158"));
    f.le_f1_1->setText("0.125");

    // The hologram button moves the rows into the element map and the ini.
    f.rb_use_anomalous->setChecked(true);
    f.rb_use_debye->setChecked(true);
    f.pushButton_5->click();
    SimulationSettings& s = GetSimulationSettings();
    const auto& map = s.Calculation_.ElementMap;
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("Cl").F1, 0.0);
    EXPECT_EQ(map.at("Cl").F2, 0.0);
    EXPECT_EQ(map.at("Cl").Debye_K_, 0.0);
    EXPECT_EQ(map.at("Na").F1, 0.125);
    EXPECT_EQ(map.at("Na").Debye_K_, 158.0);
    SimulationSettings stored;
    stored.IniFileName_ = Path("velmora.ini");
    stored.ReadIni();
    ASSERT_EQ(stored.ListElementRow_.size(), 6u);
    const ElementRow& cl = stored.ListElementRow_[0];
    EXPECT_EQ(cl.Element, "Cl");
    EXPECT_EQ(cl.F1, 0.0);
    EXPECT_EQ(cl.F2, 0.0);
    EXPECT_EQ(cl.Debye_K_, 0.0);

    LoadCluster(answers, copper);
    EXPECT_EQ(f.le_el_0->text(), QString("Cu"));
    EXPECT_EQ(f.le_f1_0->text(), QString("-2.5"));
    EXPECT_EQ(f.le_f2_0->text(), QString("0.5"));
    EXPECT_EQ(f.le_TD_0->text(), QString("300"));
    EXPECT_EQ(f.le_TD_1->text(), QString("0"));
    EXPECT_FALSE(f.le_TD_1->isEnabled());
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
}

// ---- Cluster view --------------------------------------------------------

class ClusterViewTest : public ::testing::Test
{
protected:
    void SetUp() override { GetSimulationSettings().Cluster_.clear(); }
    void TearDown() override { GetSimulationSettings().Cluster_.clear(); }
};

// Discs at the rotated positions: a structure of an emitter and atoms named
// Fe and O, for several slider settings; expected positions from the
// rotation matrix applied here.
TEST_F(ClusterViewTest, AtomsAreDrawnWhereTheRotationPutsThem)
{
    GetSimulationSettings().Cluster_ = {{Atom("Fe", 0, 0, 0), Atom("O", 2, 0.5, 0.3), Atom("Fe", 0.4, 3, 0.7),
                                         Atom("O", -0.6, 0.2, 4), Atom("Fe", 1, -1.3, 1.7)}};
    DlgViewClusterStructure view;
    view.resize(485, 318);
    view.show();
    view.FillList();
    view.Form().checkBox->setChecked(false);
    const std::pair<int, int> sliders[] = {{0, 0}, {45, 0}, {10, 20}, {90, 45}};
    for (const auto& [h, v] : sliders) {
        SCOPED_TRACE(std::to_string(h) + "," + std::to_string(v));
        view.Form().horizontalSlider->setValue(h);
        view.Form().verticalSlider->setValue(v);
        view.DrawCluster();
        ASSERT_NE(view.Scene(), nullptr);
        const double a = h * 2 * Reference::Pi / 180, b = v * 2 * Reference::Pi / 180;
        const LwLDoubleMatrix R = EulerRotationMatrix(a, b, Reference::Pi / 2);
        const double w = view.Form().graphicsView->width(), hh = view.Form().graphicsView->height();
        // Items in paint order (stacking: later items on top).
        QList<QGraphicsItem*> items = view.Scene()->items(Qt::AscendingOrder);
        ASSERT_EQ(items.size(), 5);
        std::vector<double> depths;
        for (QGraphicsItem* item : items) {
            auto* disc = dynamic_cast<QGraphicsEllipseItem*>(item);
            ASSERT_NE(disc, nullptr);
            const QPointF centre = disc->rect().center();
            // Find the atom this disc belongs to.
            bool found = false;
            for (std::size_t k = 0; k < GetSimulationSettings().Cluster_[0].size(); ++k) {
                const LwLDoubleMatrix p = R * GetSimulationSettings().Cluster_[0][k].Position_;
                const double x = p[0] * Reference::AngstromPerMetre * 4 + w / 2;
                const double y = hh - (p[2] * Reference::AngstromPerMetre * 4 + hh / 2);
                if (std::fabs(centre.x() - x) < 1e-9 && std::fabs(centre.y() - y) < 1e-9) {
                    found = true;
                    depths.push_back(p[1]);
                    const std::string name = GetSimulationSettings().Cluster_[0][k].Name_;
                    const QColor expected = k == 0         ? QColor(Qt::red)
                                            : name == "Fe" ? QColor(Qt::cyan)
                                                           : QColor(Qt::yellow);
                    EXPECT_EQ(disc->brush().color(), expected) << k;
                    EXPECT_DOUBLE_EQ(disc->rect().width(), 4.0);
                }
            }
            EXPECT_TRUE(found) << centre.x() << "," << centre.y();
        }
        EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end()));
    }
}

TEST_F(ClusterViewTest, TimerTurnsTheViewAndWrapsAt179)
{
    GetSimulationSettings().Cluster_ = {{Atom("Fe", 0, 0, 0)}};
    DlgViewClusterStructure view;
    view.FillList();
    view.Form().horizontalSlider->setValue(178);
    view.on_timer();
    EXPECT_EQ(view.Form().horizontalSlider->value(), 179);
    view.on_timer();
    EXPECT_EQ(view.Form().horizontalSlider->value(), 0);
    view.Form().checkBox->setChecked(false);
    view.on_timer();
    EXPECT_EQ(view.Form().horizontalSlider->value(), 0);
    ASSERT_NE(view.Scene(), nullptr);
    EXPECT_EQ(view.Scene()->items().size(), 1);
}

TEST_F(ClusterViewTest, TooManyAtomsShowATextInstead)
{
    for (int n : {50000, 50001}) {
        SCOPED_TRACE(n);
        LwStructure s(static_cast<std::size_t>(n));
        GetSimulationSettings().Cluster_ = {s};
        DlgViewClusterStructure view;
        view.show();
        view.FillList();
        view.DrawCluster();
        ASSERT_NE(view.Scene(), nullptr);
        const QList<QGraphicsItem*> items = view.Scene()->items();
        if (n == 50000) {
            EXPECT_EQ(items.size(), 50000);
        } else {
            ASSERT_EQ(items.size(), 1);
            auto* text = dynamic_cast<QGraphicsTextItem*>(items[0]);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->toPlainText(), QString("Cannot Display: too many atoms"));
            // The whole text lies inside the drawing area.
            QGraphicsView& area = *view.Form().graphicsView;
            const QRect shown = area.mapFromScene(text->sceneBoundingRect()).boundingRect();
            EXPECT_TRUE(area.viewport()->rect().contains(shown))
                << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " in "
                << area.viewport()->width() << "x" << area.viewport()->height();
        }
    }
}

}  // namespace VelmoraAppClusterTestFile
}  // namespace
