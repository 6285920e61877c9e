// velmora's start-up against the stand-in viewer: the menu file, the
// focused window's question, and a start before the viewer runs.

#include "VelmoraAppTest.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace VelmoraAppStartTestFile {

using namespace velmoratest;

TEST_F(VelmoraAppTest, StartsWritesItsMenuFileAndAsksForTheFocusedWindow)
{
    EXPECT_TRUE(startUpReports_.empty());
    EXPECT_EQ(window_->windowTitle(), QString("Simulation for X-ray fluorescence hologram[fast] 2.0.11"));
    QFile menu(Path("velmora.menu"));
    ASSERT_TRUE(menu.open(QIODevice::ReadOnly));
    const std::string text = menu.readAll().toStdString();
    EXPECT_NE(text.find("XFH"), std::string::npos) << text;
    EXPECT_NE(text.find("Simulation for X-ray fluorescence hologram[fast]<"), std::string::npos) << text;
    EXPECT_NE(text.find("-S"), std::string::npos) << text;

    const SimulationSettings& s = GetSimulationSettings();
    EXPECT_EQ(s.WindowID_, focused_);
    EXPECT_EQ(s.Plugin_, &window_->PluginClient());
    EXPECT_EQ(Commands(), std::vector<std::string>{"WindowGetFocusedID"});
    // The tables were read from the program's folder.
    EXPECT_GT(s.Calculation_.AsfTable.size(), 200u);
    EXPECT_GT(s.Calculation_.AtomicWeights.size(), 90u);
    EXPECT_FALSE(s.Calculation_.DebyeTemperatures.empty());
    // The form: the energy list, disabled anomalous rows, the element combo.
    Ui_MainWindow& f = window_->Form();
    EXPECT_EQ(f.plainTextEdit->toPlainText(), QString("12"));
    EXPECT_FALSE(f.le_f1_0->isEnabled());
    EXPECT_FALSE(f.le_el_5->isEnabled());
    EXPECT_EQ(f.comboBox->currentText(), QString("29Cu"));
    EXPECT_TRUE(window_->isEnabled());
}

// Started before its viewer: the window stays, says in words that the viewer
// is not reachable, and the next request reaches the viewer once it runs.
TEST_F(VelmoraAppTest, StartWithoutViewerReportsAndKeepsTheWindow)
{
    viewer_.Stop();
    MainWindow second;
    second.PluginClient().SetExchangeLimits(1, 20);
    second.PluginClient().SetUseLocalSocket(true);
    second.show();
    {
        ModalAnswerer answers;
        second.onInitTimer();
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].title, "ERROR");
        EXPECT_EQ(
            answers.boxes[0].text.rfind("The image viewer is not reachable (local socket zyvraimage)\n", 0),
            0u)
            << answers.boxes[0].text;
    }
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(GetSimulationSettings().WindowID_, -1);
    EXPECT_EQ(GetSimulationSettings().Plugin_, &second.PluginClient());

    ASSERT_TRUE(viewer_.Start(0, "zyvraimage"));
    const std::int32_t window = Viewer().AddImageWindow(LwFloatMatrix(2, 2));
    Viewer().SetFocused(window);
    EXPECT_EQ(window, second.PluginClient().WindowGetFocusedID());
}

}  // namespace VelmoraAppStartTestFile
}  // namespace
