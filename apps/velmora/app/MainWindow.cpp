/*
 * Runs the main window of the hologram program. Its constructor builds the form and starts a
 * timer; the timer's single firing then performs start-up: the ini file, the form's values, the
 * three data tables read from the program's folder, and the focused viewer window. After that,
 * each button slot runs its work through RunShowingErrors. They share the single
 * SimulationSettings record: loading a cluster refills the element rows, the hologram button moves
 * the form into the record before opening DlgHologram, and the scattering-matrix button computes
 * an image and sends it to the viewer through PluginClient_.
 */
#include "apps/velmora/app/MainWindow.h"

#include "core/LwCancelled.h"
#include "core/LwConstants.h"
#include "core/LwError.h"
#include "core/LwFileQt.h"
#include "physics/LwAtomName.h"
#include "physics/LwClusterFile.h"
#include "physics/LwDebye.h"
#include "fgraph/LwFGraph.h"
#include "fgraph/LwFileDialogs.h"
#include "fgraph/LwFileNameLocale.h"
#include "fgraph/LwMessageBoxes.h"
#include "fgraph/LwSlotFrame.h"
#include "fgraph/LwSpinBoxes.h"
#include "plugin/LwViewerWindow.h"
#include "apps/velmora/app/DlgHologram.h"
#include "apps/velmora/app/DlgViewClusterStructure.h"
#include "apps/velmora/app/ElementCombo.h"
#include "apps/velmora/app/HologramViewerSends.h"
#include "apps/velmora/app/MainForm.h"
#include "apps/velmora/app/ScatteringPatternMatrixSend.h"
#include "apps/velmora/app/SimulationSettings.h"
#include "apps/velmora/engine/AsfEntry.h"
#include "apps/velmora/engine/HologramRequest.h"

#include "ui_MainWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include <cmath>
#include <utility>

namespace {

constexpr const char* kVersion = "2.0.11";
constexpr const char* kAsfTableFile = "velmora_AtomicScatteringTable.csv";
constexpr const char* kAtomicWeightFile = "AtomicWeight.txt";
constexpr const char* kDebyeTemperatureFile = "DebyeTemperature_K.txt";

// The error of reading the file `path`, naming the file unless it does.
LwError NameTheFile(const LwError& error, const QString& path)
{
    // Whether the file name is added to the message is decided by NamingFile.
    return NamingFile(error, path.toUtf8().toStdString());
}

}  // namespace

QString GetProgramTitle()
{
    return "Simulation for X-ray fluorescence hologram[fast]";
}

LwLDoubleMatrix MakeVector3(double x, double y, double z)
{
    // Three elements are written starting at VectorBegin, because the first index of the vector is
    // whatever VectorBegin returns.
    LwLDoubleMatrix v;
    v.Create(3);
    const int b = v.VectorBegin();
    v[b] = x;
    v[b + 1] = y;
    v[b + 2] = z;
    return v.Release(true);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), InitTimer_(this), Form_(std::make_unique<Ui_MainWindow>()),
      IniWrites_(kIniNotKeptAddendum)
{
    // The command table is set before setupUi, so the client is configured before any slot can use
    // it.
    PluginClient_.SetCommandTable(LwCommandTable::Velmora);
    Form_->setupUi(this);
    SimulationSettings& s = GetSimulationSettings();
    s.Version_ = kVersion;
    setWindowTitle(GetProgramTitle() + " " + QString::fromStdString(s.Version_));
    connect(&InitTimer_, &QTimer::timeout, this, &MainWindow::onInitTimer);
    // Start-up is deferred to the timer so that it runs from the event loop once the window
    // exists. This lets message boxes have a parent, and lets close() act on a shown window.
    InitTimer_.start(10);
}

MainWindow::~MainWindow()
{
    SimulationSettings& s = GetSimulationSettings();
    // Plugin_ is cleared only while it still points at this window's client, so a pointer set by
    // something else is left alone.
    if (s.Plugin_ == &PluginClient_)
        s.Plugin_ = nullptr;
}

std::string MainWindow::ReadTableFile(const QString& name)
{
    LwFileQt file(QCoreApplication::applicationDirPath() + "/" + name, "r");
    std::string text;
    file.ReadAll(text);
    return text;
}

void MainWindow::ReportTableFile(LwError& error)
{
    error.AddFunction("Please intall this file.");
    ShowErrorBox(error.Message(), this);
    close();
}

void MainWindow::onInitTimer()
{
    // The timer is stopped first so that start-up runs only once, even if loading takes longer
    // than the interval.
    InitTimer_.stop();
    SimulationSettings& s = GetSimulationSettings();
    // The list is cleared before ReadIni so that the report below names only the entries from this
    // read.
    s.UnusedIniEntries_.clear();
    try {
        s.ReadIni();
    } catch (...) {
        // A missing or broken ini file leaves the construction values.
    }
    // Hand-edited values that could not be used are told once, here.
    std::string iniReport;
    if (!s.UnusedIniEntries_.empty()) {
        iniReport = "Values of the ini file " + s.IniFileName().toUtf8().toStdString() +
                    " were not used; each field named starts from 0 instead:";
        for (const std::string& entry : s.UnusedIniEntries_)
            iniReport += "\n" + entry;
    }
    try {
        Ui_MainWindow& f = *Form_;
        ShowEnergyList(f);
        ExchangeFormSettings(kToForm, f);
        f.tabWidget->setCurrentIndex(0);
        f.tabWidget_2->setCurrentIndex(0);
        QList<QLineEdit*> elements, f1, f2;
        GetAnomalousRowWidgets(f, elements, f1, f2);
        for (int i = 0; i < elements.size(); ++i) {
            f1[i]->setEnabled(false);
            f2[i]->setEnabled(false);
            elements[i]->setEnabled(false);
            elements[i]->clear();
        }
        HologramCalculation& calc = s.Calculation_;
        std::string asfText, weightText, debyeText;
        // Each table file is read in its own try block, so each missing file gets its own message
        // box.
        try {
            asfText = ReadTableFile(kAsfTableFile);
            qDebug() << "InitASF";
            calc.AsfTable.clear();
            LoadAsfTable(calc.AsfTable, asfText);
        } catch (LwError& e) {
            ReportTableFile(e);
        }
        try {
            weightText = ReadTableFile(kAtomicWeightFile);
        } catch (LwError& e) {
            ReportTableFile(e);
        }
        try {
            debyeText = ReadTableFile(kDebyeTemperatureFile);
        } catch (LwError& e) {
            ReportTableFile(e);
        }
        HologramCalculation::LoadAtomicWeight(calc.AtomicWeights, weightText);
        calc.DebyeTemperatures.clear();
        LoadDebyeTemperature(calc.DebyeTemperatures, debyeText);
        // Without a viewer the program runs all the same (its requests
        // connect once one is there); the user is told so.
        std::string viewerReport;
        try {
            // A failure to get the focused window leaves WindowID_ at -1 and keeps its message for
            // the combined report. Start-up then goes on.
            s.WindowID_ = PluginClient_.WindowGetFocusedID();
        } catch (const LwError& e) {
            s.WindowID_ = -1;
            viewerReport = e.Message();
        }
        s.Plugin_ = &PluginClient_;
        ShowEnergyList(f);
        FillElementCombo(*f.comboBox);
        // The ini report and the viewer report are shown together in a single box, separated by a
        // blank line only when both are present.
        const std::string report =
            iniReport + (iniReport.empty() || viewerReport.empty() ? "" : "\n\n") + viewerReport;
        if (!report.empty())
            ShowErrorBox(report, this);
    } catch (const LwError& e) {
        ShowErrorBox(e.Message(), this);
        close();
    }
}

void MainWindow::on_pushButton_3_clicked()
{
    // The flag is set before close() so that a calculation checking IsTerminateRequest_ can stop.
    GetSimulationSettings().IsTerminateRequest_ = true;
    close();
}

void MainWindow::on_pushButton_2_clicked()
{
    RunShowingErrors(this, [this] {
        const QString path = GetOpenFileNameQString(this, "select cluster", "Cluster(*.xml_cl;*.xyz)");
        // An empty path means the dialog was cancelled, and nothing changes.
        if (path.isEmpty())
            return;
        SimulationSettings& s = GetSimulationSettings();
        // Read into a cluster of its own: the loaded one stays until the new
        // one has been read and checked.
        LwCluster cluster;
        {
            // A range of 0 to 0 makes the progress bar a busy indicator, and the null cancel text
            // gives it no cancel button. processEvents lets the dialog paint before the blocking
            // read starts.
            QProgressDialog progress("Loading..", QString(), 0, 0, this);
            progress.show();
            QCoreApplication::processEvents();
            qDebug() << QFileInfo(path).suffix();
            try {
                // The atoms as the reader gives them (an XYZ file's in the
                // order of its lines): the hologram sums the atoms at one
                // distance in that order.
                cluster =
                    ReadClusterFile(QFile::encodeName(path).toStdString(), nullptr, LwAtomOrder::AsRead);
            } catch (const LwError& e) {
                // The rethrown error names the file, so the message says which cluster could not
                // be read. The loaded cluster is unchanged, because the swap has not happened yet.
                throw NameTheFile(e, path);
            }
        }
        QCoreApplication::processEvents();
        // The form's values must be remembered before the swap and the refill. Otherwise the
        // values typed for the former cluster's elements would be lost when the rows switch to the
        // new elements.
        RememberFormElementValues(*Form_);
        s.Cluster_.swap(cluster);
        CollectClusterElements(s);
        FillAnomalousRows(*Form_);
        FillDebyeRows(*Form_);
        DlgViewClusterStructure view(this);
        view.Exec();
    });
}

void MainWindow::on_pushButton_5_clicked()
{
    RunShowingErrors(this, [this] {
        SimulationSettings& s = GetSimulationSettings();
        // The energies go first, then the form (which throws before changing anything), then the
        // element map and its check. The ini file is written and the dialog opened only after all
        // of these have succeeded.
        ReadEnergyList(*Form_);
        ExchangeFormSettings(kToSettings, *Form_);
        s.BuildElementMap();
        // A value that is no finite number is refused before it reaches the
        // ini file or the dialog.
        CheckElementTerms(s.Calculation_.ElementMap, s.Calculation_.Temperature_K);
        WriteIniReportingOnce(IniWrites_, this);
        DlgHologram dialog(this, IniWrites_);
        dialog.Exec();
    });
}

void MainWindow::on_pushButton_7_clicked()
{
    QList<QLineEdit*> elements, f1, f2;
    GetAnomalousRowWidgets(*Form_, elements, f1, f2);
    for (int i = 0; i < elements.size(); ++i) {
        // Only f1 and f2 are cleared. The element symbols and the enabled states stay as
        // FillAnomalousRows set them.
        f1[i]->setText(QString());
        f2[i]->setText(QString());
    }
}

void MainWindow::on_pushButton_8_clicked()
{
    QList<QLineEdit*> elements, examples, debye, amplitudes;
    GetDebyeRowWidgets(*Form_, elements, examples, debye, amplitudes);
    for (int k = 0; k < elements.size(); ++k) {
        debye[k]->setText(QString());
        amplitudes[k]->setText(QString());
    }
}

void MainWindow::on_pushButton_6_clicked()
{
    RunShowingErrors(nullptr, [this] {
        SetGlobalLocaleJapanese();
        // Typed texts that are no finite numbers are refused before any row
        // shows a vibration; an empty field is 0.
        const double t = ReadFiniteFormNumber(*Form_->le_temp_K, "Temperature of Sample (K)");
        const std::vector<double>& weights = GetSimulationSettings().Calculation_.AtomicWeights;
        QList<QLineEdit*> elements, examples, debye, amplitudes;
        GetDebyeRowWidgets(*Form_, elements, examples, debye, amplitudes);
        std::vector<double> debyeK(static_cast<std::size_t>(elements.size()), 0.0);
        // Every TD(K) is read in a first pass, so a refusal stops the slot before any row's
        // amplitude is overwritten.
        for (int k = 0; k < elements.size(); ++k)
            if (!elements[k]->text().isEmpty())
                debyeK[static_cast<std::size_t>(k)] =
                    ReadFiniteFormNumber(*debye[k], "TD(K) of " + elements[k]->text().toUtf8().toStdString());
        for (int k = 0; k < elements.size(); ++k) {
            if (elements[k]->text().isEmpty())
                continue;
            qDebug() << elements[k]->text() << debye[k]->text();
            const double thetaD = debyeK[static_cast<std::size_t>(k)];
            LwAtomName element;
            element.SetAtomName(elements[k]->text().toUtf8().toStdString());
            const int z = element.GetAtomicNumber();
            double u = 0;
            // A TD(K) of 0 or less gives u = 0 and an amplitude of 0, without looking up the
            // atomic weight.
            if (thetaD > 0) {
                // weights is indexed by atomic number, so Z has to fall inside the table and have
                // a positive weight there.
                if (z < 1 || static_cast<std::size_t>(z) >= weights.size() || !(weights[z] > 0))
                    throw LwError("Atomic weight is not listed: Z=" + std::to_string(z));
                u = DebyeMeanSquareDisplacement_m2(t, weights[static_cast<std::size_t>(z)], thetaD);
            }
            const double sigma = std::sqrt(u);
            qDebug() << sigma;
            // The row shows the amplitude in ångström, then a slash and a tab, then its square in
            // Å². For example, u = 1e-22 m² shows as 0.1 and 0.01.
            amplitudes[k]->setText(QString::number(sigma * LwConst::AngstromPerMetre, 'g', 6) + "/\t" +
                                   QString::number(u * LwConst::SquareAngstromPerSquareMetre, 'g', 6));
        }
    });
}

void MainWindow::on_pushButton_clicked()
{
    RunShowingErrors(this, [this] {
        const AsfEntryList& table = GetSimulationSettings().Calculation_.AsfTable;
        // A spin box whose text it does not accept would otherwise give its last value, so that
        // case is refused by name.
        if (!Form_->spinBox->hasAcceptableInput())
            throw LwError(LwBoxRefusal(*Form_->spinBox, "Row of the atomic scattering table"));
        const int i = Form_->spinBox->value();
        if (i < 0 || static_cast<std::size_t>(i) >= table.size())
            throw LwError("Atomic scattering table has no row " + std::to_string(i));
        const AsfEntry& entry = table[static_cast<std::size_t>(i)];
        std::vector<double> s, y;
        // s is sampled from 0 in steps of 0.05 while it stays at or below 2.0. Because the step is
        // added up in floating point, that sum decides whether the point at 2.0 itself is
        // included.
        for (double x = 0; x <= 2.0; x += 0.05) {
            s.push_back(x);
            y.push_back(AtomicFormFactor(entry, x));
        }
        // The graph and its axis set-up are made on the first click only. Later clicks only rebind
        // the view and replace wave 0.
        if (!AsfGraph_) {
            AsfGraph_ = std::make_unique<FGraph>();
            // Axis titles with their units, and room for them below and
            // left of the frame.
            LwFGraphImpl& graph = AsfGraph_->Impl();
            graph.ItemSet.Gradation.Axes[0].Title = "s = sin(\u03b8)/\u03bb (1/\u00c5)";
            graph.ItemSet.Gradation.Axes[1].Title = "f0 (electrons)";
            graph.Layout.BottomMargin = 36;
            graph.Layout.LeftMargin = 70;
        }
        AsfGraph_->SetView(Form_->graphicsView);
        AsfGraph_->SetWave(0, s, y);
        AsfGraph_->Redraw();
        Form_->lineEdit->setText(QString::fromLatin1(entry.Symbol.c_str()));
        for (double a : entry.A)
            qDebug() << "A" << a;
        for (double b : entry.B)
            qDebug() << "B" << b;
        qDebug() << "C" << entry.C;
    });
}

void MainWindow::on_pushButton_4_clicked()
{
    RunShowingErrorsQuietOn<LwCancelled>(nullptr, [this] {
        const Ui_MainWindow& f = *Form_;
        // A number the boxes do not take is refused in words rather than
        // replaced by the box's last value.
        const std::pair<const QDoubleSpinBox*, const char*> numbers[] = {
            {f.doubleSpinBox_4, "Kinetic energy (keV)"},
            {f.doubleSpinBox, "Minimum distance (A)"},
            {f.doubleSpinBox_2, "Maximum distance (A)"},
            {f.doubleSpinBox_3, "Radial step"},
            {f.doubleSpinBox_5, "Radial Exponent r^l l"}};
        for (const auto& [box, name] : numbers)
            if (!box->hasAcceptableInput())
                throw LwError(LwBoxRefusal(*box, name));
        if (!f.spinBox_2->hasAcceptableInput())
            throw LwError(LwBoxRefusal(*f.spinBox_2, "Division along kz"));
        ScatteringMatrixInputs in;
        in.Energy_keV = f.doubleSpinBox_4->value();
        in.RMin_A = f.doubleSpinBox->value();
        in.RMax_A = f.doubleSpinBox_2->value();
        in.RStep_A = f.doubleSpinBox_3->value();
        in.Division = f.spinBox_2->value();
        // The combo box's row index is the atomic number minus one, so row 0 requests Z = 1.
        in.AtomicNumber = f.comboBox->currentIndex() + 1;
        in.RadialExponent = f.doubleSpinBox_5->value();
        SimulationSettings& s = GetSimulationSettings();
        // The document currently in use is set to the cos z document before the calculation that
        // writes into it.
        s.CurrentDoc_ = &s.DocCosZ_;
        const LwFloatMatrix image = CalculateScatteringPatternMatrix(s.Calculation_, s.DocCosZ_, in);
        // A send that failed or was cancelled does not lose the image: it is
        // offered again, into the window of the first try.
        LwViewerWindow window;
        LwResultMark mark(kVelmoraPartialKey);
        LwSendResultWhole(
            PluginClient_, this, "The computed image is kept. Send it to the image viewer again?", &mark,
            {[&] { SendScatteringPatternMatrix(PluginClient_, window, mark, image, in); }, true, nullptr},
            LwMarkedEnding("velmora", "The scattering pattern matrix",
                           "The scattering pattern matrix was not sent to the image viewer", mark));
        // Sent whole after a try whose new window the replies out of step
        // lost: that window is known to nobody, and left empty.
        const std::string left = LwMarkEmptyText(mark);
        if (!left.empty())
            ShowInformationBox("Information", left, this);
    });
}
