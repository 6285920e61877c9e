// velmora's ini file: entries that cannot be used, numbers that could not be
// read back, a file that cannot be written, and the write before the dialog.

#include "VelmoraAppTest.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {
namespace VelmoraAppIniTestFile {

using namespace velmoratest;

// An ini file with element entries that cannot be used is named once, at
// start, with those entries; one cut short is no failure.
TEST_F(VelmoraAppTest, UnusableIniEntriesAreToldOnceAtStart)
{
    const std::string entries =
        "<velmor><PhotonEnergyList_keV><i>11</i></PhotonEnergyList_keV><ElementValues>"
        "<i><Element>Fe</Element><F1>nan</F1><F2>0</F2><Debye_K_>470</Debye_K_></i>"
        "<i><Element>Fe</Element><F1>1</F1><F2>0</F2><Debye_K_>470</Debye_K_></i>";
    const std::string ini = GetSimulationSettings().IniFileName().toStdString();
    {
        std::ofstream out(ini, std::ios::binary);
        out << entries << "</ElementValues></velmor>\n";
    }
    {
        ModalAnswerer answers;
        window_->onInitTimer();
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].text, "Values of the ini file " + ini +
                                             " were not used; each field named starts from 0 instead:\n"
                                             "\"ElementValues\" entry 1 (Fe): F1 \"nan\" is not a finite "
                                             "number\n\"ElementValues\" entry 2 (Fe): a second entry of Fe "
                                             "(the first one is taken)");
        const ElementRow fe = GetSimulationSettings().ElementValues_.at("Fe");
        EXPECT_EQ(fe.F1, 0.0);
        EXPECT_EQ(fe.Debye_K_, 470.0);
    }
    {
        std::ofstream out(ini, std::ios::binary);
        out << entries.substr(0, entries.size() - 20);
    }
    ModalAnswerer answers;
    window_->onInitTimer();
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
    EXPECT_EQ(window_->Form().plainTextEdit->toPlainText(), QString("11"));
}

// Numbers velmora could not read back never reach its ini file: a field
// not in use that holds "inf" or "1e999" is refused as typed when the
// hologram button takes the form. An ini file that holds such numbers (as
// earlier versions wrote it) costs only those fields at the next start.
TEST_F(VelmoraAppTest, NumbersThatCannotBeReadBackNeverReachTheIni)
{
    SimulationSettings& s = GetSimulationSettings();
    const QString ini = s.IniFileName();
    Ui_MainWindow& f = window_->Form();
    ModalAnswerer answers;
    answers.onDialog = [](QWidget* w) { w->close(); };
    LoadCluster(answers, WriteFile(folder_, "cu.xyz", "2\ncopper\nCu 0 0 0\nCu 2.55 0 0\n"));
    f.rb_use_anomalous->setChecked(true);
    f.le_f1_0->setText("-2.5");
    f.le_f2_0->setText("0.5");
    f.rb_debye_not_iuse->setChecked(true);
    f.le_TD_0->setText("inf");
    f.le_temp_K->setText("1e999");
    QFile::remove(ini);
    f.pushButton_5->click();
    f.le_temp_K->setText("300");
    f.pushButton_5->click();
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[0].text, "Illegal Temperature of Sample (K): 1e999 (a finite number is needed)");
    EXPECT_EQ(answers.boxes[1].text, "Illegal TD(K) of Cu: inf (a finite number of 0 K or more is needed)");
    EXPECT_FALSE(QFile::exists(ini));
    f.le_TD_0->setText("343");
    f.pushButton_5->click();
    EXPECT_EQ(answers.boxes.size(), 2u);
    ASSERT_TRUE(QFile::exists(ini));

    // The file an earlier version wrote from the refused form.
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const char* cu = "<i><Element>Cu</Element><F1>-2.5</F1><F2>0.5</F2><Debye_K_>inf</Debye_K_></i>";
        file.write(
            QByteArray("<velmor><Temperature_K_>inf</Temperature_K_><IsUseAnomalous_>true</IsUseAnomalous_>"
                       "<Anormalous>") +
            cu + "</Anormalous><ElementValues>" + cu + "</ElementValues></velmor>\n");
    }
    ResetSettings();
    for (QLineEdit* e : {f.le_f1_0, f.le_f2_0, f.le_TD_0, f.le_temp_K})
        e->setText("9");
    window_->onInitTimer();
    ASSERT_EQ(answers.boxes.size(), 3u);
    EXPECT_EQ(answers.boxes[2].text,
              "Values of the ini file " + ini.toStdString() +
                  " were not used; each field named starts from 0 instead:\nTemperature_K_ \"inf\" is not a "
                  "finite number\n\"Anormalous\" entry 1 (Cu): Debye_K_ \"inf\" is not a finite number\n"
                  "\"ElementValues\" entry 1 (Cu): Debye_K_ \"inf\" is not a finite number");
    EXPECT_EQ(f.le_temp_K->text(), QString("0"));
    LoadCluster(answers, Path("cu.xyz"));
    EXPECT_EQ(f.le_f1_0->text(), QString("-2.5"));
    EXPECT_EQ(f.le_f2_0->text(), QString("0.5"));
    EXPECT_EQ(f.le_TD_0->text(), QString("0"));
    EXPECT_EQ(answers.boxes.size(), 3u);
}

// A field's text that is no number is refused in the program's error box,
// naming the field and the text, before the ini file is written or the
// hologram dialog opens; the Debye button refuses it before any row shows a
// vibration.
TEST_F(VelmoraAppTest, TextsThatAreNoNumbersAreRefusedBeforeAnyCalculation)
{
    SimulationSettings& s = GetSimulationSettings();
    const QString ini = s.IniFileName();
    Ui_MainWindow& f = window_->Form();
    ModalAnswerer answers;
    int dialogs = 0;
    answers.onDialog = [&dialogs](QWidget* w) {
        ++dialogs;
        w->close();
    };
    LoadCluster(answers, WriteFile(folder_, "cu.xyz", "2\ncopper\nCu 0 0 0\nCu 2.55 0 0\n"));
    const int loadedDialogs = dialogs;
    f.rb_use_debye->setChecked(true);
    f.le_temp_K->setText("300");
    f.le_TD_0->setText("343");
    f.le_amp_0->setText("shown");
    const std::pair<QLineEdit*, const char*> typed[] = {
        {f.le_temp_K, "Temperature of Sample (K): \"3OO\" is not a number"},
        {f.le_TD_0, "TD(K) of Cu: \"3OO\" is not a number"},
        {f.le_f1_0, "f1 of Cu: \"3OO\" is not a number"}};
    QFile::remove(ini);
    for (const auto& [field, message] : typed) {
        SCOPED_TRACE(message);
        const QString before = field->text();
        field->setText("3OO");
        answers.boxes.clear();
        f.pushButton_5->click();
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].text, message);
        EXPECT_EQ(dialogs, loadedDialogs);
        EXPECT_FALSE(QFile::exists(ini));
        if (field != f.le_f1_0) {
            answers.boxes.clear();
            f.pushButton_6->click();
            ASSERT_EQ(answers.boxes.size(), 1u);
            EXPECT_EQ(answers.boxes[0].text, message);
            EXPECT_EQ(f.le_amp_0->text(), QString("shown"));
        }
        field->setText(before);
    }
    // Nor does it show a vibration for a Debye temperature that is no
    // finite number.
    answers.boxes.clear();
    f.le_TD_0->setText("nan");
    f.pushButton_6->click();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "Illegal TD(K) of Cu: nan (a finite number is needed)");
    EXPECT_EQ(f.le_amp_0->text(), QString("shown"));
}

TEST_F(VelmoraAppTest, UnwritableIniFileIsReportedOnceAndTheCalculationGoesOn)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.IniFileName_ = Path("no/such/folder/velmora.ini");
    DlgHologram dialog(window_.get(), window_->IniWrites());
    ModalAnswerer answers;
    Calculate(dialog, 4);
    dialog.Form().pushButton_2->click();
    ASSERT_EQ(answers.boxes.size(), 3u);
    EXPECT_EQ(answers.boxes[0].title, "ERROR");
    EXPECT_EQ(answers.boxes[0].text.rfind("FILE CANNOT WRITE:", 0), 0u) << answers.boxes[0].text;
    EXPECT_EQ(answers.boxes[1].text, "Finished");
    EXPECT_EQ(answers.boxes[2].text, "Finished");
    EXPECT_EQ(NewImageWindows().size(), 2u);
}

// The hologram dialog answered as a user does: 3 degrees per pixel,
// Calculate on the equidistant-cylindrical tab, then Close; any other dialog
// is closed.
void CalculateInTheDialog(QWidget* w)
{
    auto* dialog = qobject_cast<DlgHologram*>(w);
    if (dialog == nullptr)
        return w->close(), void();
    dialog->Form().lineEdit->setText("3");
    dialog->Form().pushButton_2->click();
    dialog->close();
}

// The main window's write before the dialog and the dialog's write before
// its calculation are one run's writes: the error box comes once, with the
// words that the settings are not kept, and the run goes on to "Finished".
TEST_F(VelmoraAppTest, AnUnwritableIniFileIsShownOnceForTheWindowAndItsDialog)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.IniFileName_ = Path("no/such/folder/velmora.ini");
    ModalAnswerer answers;
    answers.onDialog = CalculateInTheDialog;
    window_->Form().pushButton_5->click();
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[0].title, "ERROR");
    EXPECT_EQ(answers.boxes[0].text,
              "FILE CANNOT WRITE:" + Path("no/such/folder/velmora.ini").toStdString() +
                  " (No such file or directory)\nThe settings are not kept for the next "
                  "start.");
    EXPECT_EQ(answers.boxes[1].text, "Finished");
    EXPECT_EQ(NewImageWindows().size(), 1u);
}

TEST_F(VelmoraAppTest, HologramButtonWritesTheIniAndRunsTheDialog)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Cluster_ = SmallCluster();
    s.IniFileName_ = Path("velmora.ini");
    Ui_MainWindow& f = window_->Form();
    f.plainTextEdit->setPlainText("11.5\n\nabc");
    f.le_temp_K->setText("250");
    ModalAnswerer answers;
    answers.onDialog = CalculateInTheDialog;
    f.pushButton_5->click();
    ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes.front().text;
    EXPECT_EQ(answers.boxes[0].text, "Finished");
    EXPECT_EQ(s.PhotonEnergyList_keV, std::vector<double>{11.5});
    EXPECT_EQ(s.Calculation_.Temperature_K, 250.0);
    ASSERT_EQ(NewImageWindows().size(), 1u);
    EXPECT_EQ(NewImageWindows()[0].keyDouble.at("__XFH.PhotonEnergy_eV"), std::vector<double>{11500.0});

    // The ini file holds the run's inputs and reads back.
    s.PhotonEnergyList_keV = {1.0};
    s.Temperature_K_ = 0;
    s.ReadIni();
    EXPECT_EQ(s.PhotonEnergyList_keV, std::vector<double>{11.5});
    EXPECT_EQ(s.Temperature_K_, 250.0);
    EXPECT_EQ(s.CurrentMapTabIndex_, 4);
    EXPECT_EQ(s.ListElementRow_.size(), 6u);
}

}  // namespace VelmoraAppIniTestFile
}  // namespace
