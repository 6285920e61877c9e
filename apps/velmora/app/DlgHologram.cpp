#include "apps/velmora/app/DlgHologram.h"

#include "core/LwADateTime.h"
#include "core/LwCancelled.h"
#include "core/LwConstants.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "pattern/LwProjection.h"
#include "fgraph/LwFileDialogs.h"
#include "fgraph/LwIniWriteReporter.h"
#include "fgraph/LwMessageBoxes.h"
#include "fgraph/LwQStringConversion.h"
#include "fgraph/LwQuitOnSignals.h"
#include "fgraph/LwSlotFrame.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "apps/velmora/app/HologramViewerSends.h"
#include "apps/velmora/app/QThreadCalc.h"
#include "apps/velmora/app/SimulationSettings.h"

#include "ui_DlgHologram.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>

#include <algorithm>

namespace {

constexpr int kPollMs = 100;
constexpr int kPollsPerImage = 50;

// IsCalculating_ from the construction to the end of a run, whatever ends it.
class CalculatingFlag
{
public:
    CalculatingFlag()
    {
        SimulationSettings& s = GetSimulationSettings();
        s.IsCalculating_ = true;
        s.IsTerminateRequest_ = false;
    }
    ~CalculatingFlag() { GetSimulationSettings().IsCalculating_ = false; }
    CalculatingFlag(const CalculatingFlag&) = delete;
    CalculatingFlag& operator=(const CalculatingFlag&) = delete;
};

// The number in a tab's field; LwError naming the field when its text is no
// number (an empty field among them).
double FieldDouble(const QLineEdit& field, const std::string& label)
{
    bool ok = false;
    const double value = field.text().toDouble(&ok);
    if (!ok)
        throw LwError(label + " \"" + field.text().toStdString() + "\" is not a number");
    return value;
}

int FieldInt(const QLineEdit& field, const std::string& label)
{
    bool ok = false;
    const int value = field.text().toInt(&ok, 10);
    if (!ok)
        throw LwError(label + " \"" + field.text().toStdString() + "\" is not a whole number");
    return value;
}

// The time label through one run: "Calculating..." (with the energy and its
// place in a series) while it runs, the final text when it ends, "Failed"
// when it ends by an error; never the previous run's time.
class RunStatus
{
public:
    explicit RunStatus(QLabel& label) : label_(label) { Show("Calculating..."); }
    ~RunStatus()
    {
        if (!ended_)
            label_.setText("Failed");
    }
    RunStatus(const RunStatus&) = delete;
    RunStatus& operator=(const RunStatus&) = delete;

    // Painted by the polling loop's first round of events.
    void Show(const QString& text) { label_.setText(text); }
    void End(const QString& text)
    {
        ended_ = true;
        label_.setText(text);
    }

private:
    QLabel& label_;
    bool ended_ = false;
};

// "Max angle=" and "Image pix size=" of a tab into a document with a view
// angle and an image size, checked first.
template <class Document>
void ReadAngleAndSize(Document& document, const QLineEdit& angleField, const QLineEdit& sizeField,
                      LwProjection projection, double maxAngleDeg)
{
    const std::string name = projection.GetName();
    const double angle = FieldDouble(angleField, "Max angle of " + name);
    const int size = FieldInt(sizeField, "Image pix size of " + name);
    CheckViewAngle(projection, angle, maxAngleDeg);
    CheckSizeGrid(projection, size);
    document.ViewAngle_deg_ = angle;
    document.ImageSize_ = size;
}

// The projection tabs in tab order: the projection each one calculates and
// the fields it reads (none where a tab has no such field).
struct ProjectionTab
{
    LwProjection Projection;
    QLineEdit* Ui_DlgHologram::*Resolution;  // "Degree/ Pix ="
    QLineEdit* Ui_DlgHologram::*Angle;  // "Max angle=", below MaxAngleDeg
    QLineEdit* Ui_DlgHologram::*Size;  // "Image pix size="
    double MaxAngleDeg;
};
const ProjectionTab kProjectionTabs[] = {
    {LwProjection::AzimuthalEquidistant, &Ui_DlgHologram::lineEdit_2, nullptr, nullptr, 0.0},
    {LwProjection::Gnomonic, nullptr, &Ui_DlgHologram::lineEdit_3, &Ui_DlgHologram::lineEdit_6, 90.0},
    {LwProjection::Stereographic, nullptr, &Ui_DlgHologram::lineEdit_4, &Ui_DlgHologram::lineEdit_7, 180.0},
    {LwProjection::Orthographic, nullptr, nullptr, &Ui_DlgHologram::lineEdit_8, 0.0},
    {LwProjection::EquidistantCylindrical, &Ui_DlgHologram::lineEdit, nullptr, nullptr, 0.0},
};

// "10, 12 keV": energies in six digits, as the time label shows them.
std::string EnergiesText(const std::vector<double>& energies_keV)
{
    std::string text;
    for (double e : energies_keV)
        text += (text.empty() ? "" : ", ") + QString::number(e, 'g', 6).toStdString();
    return text + " keV";
}

constexpr const char* kKeptQuestion = "The computed hologram is kept. Send it to the image viewer again?";

// The words that end a run (`end`), with what it left in the viewer.
std::string RunEndText(const char* end, const std::string& left)
{
    return left.empty() ? std::string(end) : std::string(end) + "\n" + left;
}

}  // namespace

const char* const kIniNotKeptAddendum = "\nThe settings are not kept for the next start.";

void WriteIniReportingOnce(LwIniWriteReporter& reporter, QWidget* parent)
{
    reporter.Write(parent, [] { GetSimulationSettings().WriteIni(); });
}

DlgHologram::DlgHologram(QWidget* parent, LwIniWriteReporter& iniWrites)
    : QDialog(parent), Form_(std::make_unique<Ui_DlgHologram>()), IniWrites_(iniWrites)
{
    Form_->setupUi(this);
    SimulationSettings& s = GetSimulationSettings();
    s.IsCalculating_ = false;
    Form_->tabWidget->setCurrentIndex(s.CurrentMapTabIndex_);
}

DlgHologram::~DlgHologram() = default;

int DlgHologram::Exec()
{
    FillStructureList();
    return exec();
}

void DlgHologram::FillStructureList()
{
    QListWidget& list = *Form_->listWidget;
    list.clear();
    const std::size_t n = GetSimulationSettings().Cluster_.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto* item = new QListWidgetItem("Structure:" + QString::number(i), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

std::vector<QPushButton*> DlgHologram::CalculateButtons() const
{
    return {Form_->pushButton_5, Form_->pushButton_6, Form_->pushButton_7, Form_->pushButton_8,
            Form_->pushButton_2};
}

void DlgHologram::on_pushButton_5_clicked()
{
    CalculateOnTab(0);
}
void DlgHologram::on_pushButton_6_clicked()
{
    CalculateOnTab(1);
}
void DlgHologram::on_pushButton_7_clicked()
{
    CalculateOnTab(2);
}
void DlgHologram::on_pushButton_8_clicked()
{
    CalculateOnTab(3);
}
void DlgHologram::on_pushButton_2_clicked()
{
    CalculateOnTab(4);
}

void DlgHologram::on_pushButton_4_clicked()
{
    close();
}

void DlgHologram::on_pushButton_3_clicked()
{
    GetSimulationSettings().IsTerminateRequest_ = true;
}

void DlgHologram::on_pushButton_clicked()
{
    for (int i = 0; i < Form_->listWidget->count(); ++i)
        Form_->listWidget->item(i)->setCheckState(Qt::Checked);
}

void DlgHologram::on_pushButton_9_clicked()
{
    for (int i = 0; i < Form_->listWidget->count(); ++i)
        Form_->listWidget->item(i)->setCheckState(Qt::Unchecked);
}

bool DlgHologram::MayClose()
{
    if (!GetSimulationSettings().IsCalculating_)
        return true;
    ShowInformationBox("Caution", "Hologram is calculating. Please terminate", this);
    return false;
}

void DlgHologram::closeEvent(QCloseEvent* event)
{
    if (MayClose())
        event->accept();
    else
        event->ignore();
}

void DlgHologram::reject()
{
    if (MayClose())
        QDialog::reject();
}

void DlgHologram::CalculateOnTab(int tab)
{
    // One calculation at a time: every Calculate button stays locked until
    // this one has ended.
    const std::vector<QPushButton*> buttons = CalculateButtons();
    for (QPushButton* b : buttons)
        b->setEnabled(false);
    RunShowingErrorsQuietOn<LwCancelled>(this, [this, tab] {
        SimulationSettings& s = GetSimulationSettings();
        RunOutcome outcome = RunOutcome::NotRun;
        try {
            // Checked before anything else changes.
            CheckPhotonEnergies(s.PhotonEnergyList_keV);
            CheckElementTerms(s.Calculation_.ElementMap, s.Calculation_.Temperature_K);
            s.CurrentDoc_ = &s.Document(kProjectionTabs[tab].Projection);
            TakeStructureSelection();
            ReadTabParameters(tab);
            s.CurrentDoc_->InitSphericalMap();
            RunLeft_.clear();
            outcome = CalculateHologram();
        } catch (...) {
            // A refused run is a failed one, not the previous run's time.
            Form_->label_3->setText("Failed");
            throw;
        }
        switch (outcome) {
        case RunOutcome::Complete:
            ShowInformationBox("Information", RunEndText("Finished", RunLeft_), this);
            break;
        case RunOutcome::Terminated:
            ShowInformationBox("Information", RunEndText("Terminated", RunLeft_), this);
            break;
        case RunOutcome::Failed:  // the worker's error has been shown
        case RunOutcome::Quit:  // the program ends
        case RunOutcome::NotRun: break;
        }
    });
    GetSimulationSettings().IsCalculating_ = false;
    for (QPushButton* b : buttons)
        b->setEnabled(true);
}

void DlgHologram::TakeStructureSelection()
{
    QListWidget& list = *Form_->listWidget;
    std::vector<bool> bits;
    for (int i = 0; i < list.count(); ++i)
        bits.push_back(list.item(i)->checkState() == Qt::Checked);
    if (bits.empty() || std::find(bits.begin(), bits.end(), true) == bits.end())
        throw LwError("List of Structure is not selected");
    LwDocPattern& doc = *GetSimulationSettings().CurrentDoc_;
    doc.SetRecordSelection(static_cast<int>(bits.size()), false);
    for (std::size_t i = 0; i < bits.size(); ++i)
        doc.SelectRecord(static_cast<int>(i), bits[i]);
    // The box decides every run: unchecked is no limit (0), also when an
    // earlier run of this document had one. The box keeps what was typed
    // (LwDoubleSpinBox): a text it cannot take (below 1 A, above 100000 A,
    // beyond any cluster the program can hold) is refused here in words,
    // never replaced by the box's previous value.
    const LwDoubleSpinBox& box = *Form_->doubleSpinBox;
    const bool limited = Form_->checkBox->isChecked();
    if (limited && !box.hasAcceptableInput())
        throw LwError(LwBoxRefusal(box, "Use Cluster Size limit(A)"));
    doc.ClusterSizeLimit_m_ = limited ? box.value() * LwConst::Angstrom_m : 0.0;
}

void DlgHologram::ReadTabParameters(int tab)
{
    SimulationSettings& s = GetSimulationSettings();
    Ui_DlgHologram& f = *Form_;
    const ProjectionTab& t = kProjectionTabs[tab];
    switch (t.Projection.GetKind()) {
    case LwProjection::AzimuthalEquidistant: {
        const double resolution = FieldDouble(*(f.*t.Resolution), "Degree/ Pix =");
        CheckResolutionGrid(t.Projection, resolution, (f.*t.Resolution)->text().trimmed().toStdString());
        s.DocAzimuthalEquidistant_.Resolution_deg_ = resolution;
        break;
    }
    case LwProjection::Gnomonic:
        ReadAngleAndSize(s.DocDiana_, *(f.*t.Angle), *(f.*t.Size), t.Projection, t.MaxAngleDeg);
        break;
    case LwProjection::Stereographic:
        ReadAngleAndSize(s.DocStereoProjection_, *(f.*t.Angle), *(f.*t.Size), t.Projection, t.MaxAngleDeg);
        break;
    case LwProjection::Orthographic: {
        const int size = FieldInt(*(f.*t.Size), std::string("Image pix size of ") + t.Projection.GetName());
        CheckSizeGrid(t.Projection, size);
        s.DocOrthographic_.ImageSize_ = size;
        break;
    }
    case LwProjection::EquidistantCylindrical: {
        // The typed number is checked before it is rounded to single
        // precision, which would make a tiny one 0 and a huge one inf.
        const double typed = FieldDouble(*(f.*t.Resolution), "Degree/ Pix =");
        CheckResolutionGrid(t.Projection, typed, (f.*t.Resolution)->text().trimmed().toStdString());
        const double resolution = static_cast<double>(static_cast<float>(typed));
        CheckResolutionGrid(t.Projection, resolution);
        s.DocEquidistantCylindrical_.Resolution_deg_ = resolution;
        break;
    }
    }
}

DlgHologram::RunOutcome DlgHologram::CalculateHologram()
{
    SimulationSettings& s = GetSimulationSettings();
    s.CurrentMapTabIndex_ = Form_->tabWidget->currentIndex();
    WriteIniReportingOnce(IniWrites_, this);
    return s.PhotonEnergyList_keV.size() == 1 ? RunSingleEnergy() : RunEnergySeries();
}

DlgHologram::RunOutcome DlgHologram::RunSingleEnergy()
{
    SimulationSettings& s = GetSimulationSettings();
    CalculatingFlag calculating;
    RunStatus status(*Form_->label_3);
    LwADateTime t0, t1;
    t0.SetNow();
    LwViewerWindow window;
    LwResultMark mark(kVelmoraPartialKey);
    const LwSendEnding ending =
        LwMarkedEnding("velmora", "The hologram", "The hologram was not sent to the image viewer", mark);
    LwPluginFuncZyvra& client = HologramViewerClient();
    const RunOutcome outcome = RunOneEnergy(s.PhotonEnergyList_keV.front() * 1000.0, [&] {
        // A progress image that a quit signal cut short (the viewer silent)
        // is a result left not whole, as the closing image would be.
        LwSendProgress(
            client, mark, [&] { SendToImageWindow(window, CurrentHologramImage(true), mark); }, ending);
    });
    if (outcome == RunOutcome::Complete || outcome == RunOutcome::Terminated) {
        // The computed hologram stays in the document while the user decides.
        const HologramImage image = CurrentHologramImage(outcome != RunOutcome::Complete);
        LwSendResultWhole(client, this, kKeptQuestion, &mark,
                          {[&] { SendToImageWindow(window, image, mark); }, !image.Partial, nullptr}, ending);
        // The hologram went whole into a window of its own; a window the
        // viewer may have made for it (a progress image's) while its
        // replies were out of step is known to nobody, and left empty.
        RunLeft_ = LwMarkEmptyText(mark);
    }
    t1.SetNow();
    const QString time = "TIME=" + QString::number(t1.DiffSeconds(t0), 'g', 6);
    status.End(outcome == RunOutcome::Complete ? time
               : outcome == RunOutcome::Failed ? "Failed"
                                               : "Terminated");
    return outcome;
}

DlgHologram::RunOutcome DlgHologram::RunEnergySeries()
{
    SimulationSettings& s = GetSimulationSettings();
    CheckSeriesImageNames(s.PhotonEnergyList_keV);
    const std::string path =
        SelectSaveFileName(this, "Input SeriesOfImages file name", "xmlsrs(*.xmlsrs)", "xfh.xmlsrs");
    if (path.empty())
        return RunOutcome::NotRun;
    CalculatingFlag calculating;
    RunStatus status(*Form_->label_3);
    LwADateTime t0, t1;
    t0.SetNow();
    EnergySeries series(path);
    LwPluginFuncZyvra& client = HologramViewerClient();
    try {
        SendAsOneResult(client, [&series] { series.EnsureWindow(); });
    } catch (const LwError& e) {
        // The run fails before any energy; a series window the viewer made
        // for it (or may have made, its answer lost among replies out of
        // step) is left empty, and said so after the error.
        const std::string empty = series.EmptyText();
        if (empty.empty())
            throw;
        throw LwError(e.Message() + "\n" + empty);
    }
    const std::vector<double> energies = s.PhotonEnergyList_keV;
    for (std::size_t i = 0; i < energies.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        status.Show("Calculating " + QString::number(i + 1) + "/" + QString::number(energies.size()) + ": " +
                    QString::number(energies[i], 'g', 6) + " keV");
        // The images of the running energy go to its entry; a viewer that
        // cannot take them costs only these images, never the energy.
        bool showProgress = true;
        try {
            SendAsOneResult(client, [&series, index] { series.Select(index); });
        } catch (const LwError& e) {
            qWarning().noquote() << QString::fromStdString(e.Message());
            showProgress = false;
        }
        // What an energy given up on leaves saved is told by both endings
        // below (not as an error, the user chose it), and the run ends
        // without a further box.
        const std::vector<double> lost(energies.begin() + static_cast<std::ptrdiff_t>(i), energies.end());
        const std::vector<double> kept(energies.begin(), energies.begin() + static_cast<std::ptrdiff_t>(i));
        const std::string unsaved =
            "The series stopped before every energy was saved: " + EnergiesText(lost) + " not saved" +
            (kept.empty() ? std::string() : " (" + EnergiesText(kept) + " saved in " + path + ")");
        // A progress image that a quit signal cut short (the viewer silent)
        // leaves the running energy's entry not whole: told with what is
        // saved, as the energy's closing send would be.
        const auto left = [&series] { return series.LeftText(); };
        const auto empty = [&series] { return series.EmptyText(); };
        const std::string cancelled = LwNotSentWholeText("The series");
        const LwSendEnding progressEnding = LwUnsentEnding("velmora", unsaved, cancelled, left, empty, false);
        const RunOutcome outcome = RunOneEnergy(
            energies[i] * 1000.0,
            [&] {
                LwSendProgress(
                    client, series.Mark(), [&series] { series.ShowProgress(CurrentHologramImage(true)); },
                    progressEnding);
            },
            showProgress);
        // A failed energy ends the series: the energies before it stay saved.
        if (outcome == RunOutcome::Failed || outcome == RunOutcome::Quit) {
            status.End(outcome == RunOutcome::Failed ? "Failed" : "Terminated");
            return outcome;
        }
        // A complete energy is saved, a stopped one only shown (not as if it
        // were complete), in a series window that holds every saved energy.
        const HologramImage image = CurrentHologramImage(outcome != RunOutcome::Complete);
        // Given up on, it names the series window and entry left marked, as
        // a progress image's ending does, and says what is not saved in any case.
        LwSendEnding ending = LwUnsentEnding("velmora", unsaved, cancelled, left, empty, true);
        // Once its save went out, replies out of step leave unknown whether
        // the energy is saved: the words say so instead of "not saved".
        bool saveAsked = false;
        const std::vector<double> after(lost.begin() + 1, lost.end());
        const LwSendEnding unknown = LwUnsentEnding(
            "velmora",
            "The series stopped before every energy was known to be saved: the image viewer's replies were "
            "out of step with the requests, so whether " +
                EnergiesText({energies[i]}) + " is saved in " + path + " is not known" +
                (after.empty() ? std::string() : "; " + EnergiesText(after) + " not saved") +
                (kept.empty() ? std::string() : " (" + EnergiesText(kept) + " saved in " + path + ")"),
            cancelled, left, empty, true);
        ending.Unsent = [&client, &saveAsked, plain = ending.Unsent, unknown = unknown.Unsent] {
            return saveAsked && client.WasOutOfStepInSend() ? unknown() : plain();
        };
        const bool complete = outcome == RunOutcome::Complete;
        LwSendResultWhole(client, this, kKeptQuestion, &series.Mark(),
                          {[&] { series.Show(index, image); }, complete,
                           complete ? std::function<void()>([&] {
                               saveAsked = true;
                               series.SaveEntry(index, image);
                           })
                                    : nullptr},
                          ending);
        // The energy went whole into the series window; a series window
        // the viewer may have made for the run while its replies were out
        // of step is known to nobody, and left empty.
        RunLeft_ = series.EmptyText();
        if (outcome == RunOutcome::Terminated) {
            status.End("Terminated");
            return outcome;
        }
    }
    t1.SetNow();
    status.End("TIME=" + QString::number(t1.DiffSeconds(t0), 'g', 6));
    return RunOutcome::Complete;
}

DlgHologram::RunOutcome DlgHologram::RunOneEnergy(double energy_eV, const std::function<void()>& sendProgress,
                                                  bool showProgress)
{
    SimulationSettings& s = GetSimulationSettings();
    HologramCalculation& calc = s.Calculation_;
    calc.SetPhotonEnergy_eV(energy_eV);
    // Until the worker has prepared the scatterers plane 0 holds the last
    // run's image, which must not go out under this run's keys.
    calc.ColumnsDone.store(-1);
    QThreadCalc thread;
    thread.start(QThread::InheritPriority);
    // A failed or cancelled intermediate send (a viewer that does not
    // answer) must not cost the calculation: the intermediate sends stop and
    // the result goes out at the end. A quit signal stops the calculation,
    // and nothing more is sent. An image due before the worker has one goes
    // out at the first poll after it has, however long the worker takes to
    // start.
    bool imageDue = false;
    for (int i = 0;; ++i) {
        if (thread.isFinished())
            break;
        const bool quit = LwQuitOnSignals::IsQuitRequested();
        if (s.IsTerminateRequest_ || quit)
            calc.IsTerminate.store(true);
        QCoreApplication::processEvents();
        QThread::msleep(kPollMs);
        imageDue = imageDue || i % kPollsPerImage == 0;
        if (showProgress && !quit && imageDue && calc.ColumnsDone.load() >= 0) {
            imageDue = false;
            try {
                sendProgress();
            } catch (const LwError& e) {
                qWarning().noquote() << QString::fromStdString(e.Message());
                showProgress = false;
            }
        }
    }
    thread.wait();
    if (LwQuitOnSignals::IsQuitRequested())
        return RunOutcome::Quit;
    if (!thread.ErrorText().isEmpty()) {
        ShowInformationBox("Warning", QStringToStdString(thread.ErrorText()), this);
        return RunOutcome::Failed;
    }
    const bool complete = !s.CurrentDoc_->Grid.Planes.empty() &&
                          calc.ColumnsDone.load() >= s.CurrentDoc_->Grid.Planes[0].ColSize;
    return complete ? RunOutcome::Complete : RunOutcome::Terminated;
}
