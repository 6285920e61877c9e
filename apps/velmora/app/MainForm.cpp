/*
 * Moves values between the main form's widgets and the shared SimulationSettings record, in the
 * direction that a kToForm or kToSettings argument picks. Six element rows are split over two
 * widget groups: the anomalous group holds f1 and f2, and the Debye group holds the symbol, the
 * listed temperatures, TD(K) and the vibration amplitudes. The Fill functions build these rows
 * from the sorted set that CollectClusterElements derives from the cluster. Before the record
 * takes any form value, every number field is checked, so a refusal changes nothing.
 * RememberFormElementValues keeps the typed per-element values so that they can be shown again
 * after the cluster changes.
 */
#include "apps/velmora/app/MainForm.h"

#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "physics/LwAtomName.h"
#include "apps/velmora/app/SimulationSettings.h"
#include "apps/velmora/engine/DebyeTemperatureTable.h"
#include "apps/velmora/engine/HologramRequest.h"

#include "ui_MainWindow.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// Both widget groups have exactly six line edits per column, so every loop over rows is bounded by
// this count, and cluster elements beyond the sixth get no row.
constexpr int kRows = 6;

// Exchange of a check state: to the form a true field checks the button and
// a false one leaves it alone (the group keeps its own choice).
void ExchangeChecked(int direction, QAbstractButton& button, bool& value)
{
    if (direction == kToSettings)
        value = button.isChecked();
    else if (value)
        button.setChecked(true);
}

// Row k of the form (the Debye group's element, f1, f2, TD(K)) and `row`.
void ExchangeElementRow(int direction, Ui_MainWindow& form, int k, ElementRow& row)
{
    // Only the Debye group's element field is read or written here. The anomalous group's element
    // list is fetched only because GetAnomalousRowWidgets fills all three lists together.
    QList<QLineEdit*> anomalousElements, f1, f2, elements, examples, debye, amplitudes;
    GetAnomalousRowWidgets(form, anomalousElements, f1, f2);
    GetDebyeRowWidgets(form, elements, examples, debye, amplitudes);
    ExchangeLineEditString(direction, *elements[k], row.Element);
    ExchangeLineEditDouble(direction, *f1[k], row.F1);
    ExchangeLineEditDouble(direction, *f2[k], row.F2);
    ExchangeLineEditDouble(direction, *debye[k], row.Debye_K_);
}

// The number fields of the form that the record keeps, in form order, each
// named as its refusal names it.
struct NumberField
{
    QLineEdit* Edit;
    std::string What;  // "f2 of Fe", "TD(K) of row 3"
    bool Kelvin;  // a temperature: 0 or more
};

// The order of the list decides which refusal CheckFormNumbers reports first: the temperature,
// then each row's f1, f2 and TD(K) before the next row.
std::vector<NumberField> NumberFields(Ui_MainWindow& form)
{
    QList<QLineEdit*> anomalousElements, f1, f2, elements, examples, debye, amplitudes;
    GetAnomalousRowWidgets(form, anomalousElements, f1, f2);
    GetDebyeRowWidgets(form, elements, examples, debye, amplitudes);
    // The sample temperature is refused below 0 K only where it is used.
    std::vector<NumberField> fields{{form.le_temp_K, "Temperature of Sample (K)", false}};
    for (int k = 0; k < kRows; ++k) {
        const std::string symbol = elements[k]->text().toUtf8().toStdString();
        // The label names the row by the symbol in the Debye group's element field, or by its
        // 1-based number when that field is empty. For example, an empty row index 2 gives "TD(K)
        // of row 3".
        const std::string of = symbol.empty() ? " of row " + std::to_string(k + 1) : " of " + symbol;
        fields.push_back({f1[k], "f1" + of, false});
        fields.push_back({f2[k], "f2" + of, false});
        // Only the TD(K) fields carry the Kelvin flag, so CheckTerm also refuses a negative value
        // there.
        fields.push_back({debye[k], "TD(K)" + of, true});
    }
    return fields;
}

}  // namespace

double ReadFormNumber(const QLineEdit& edit, const std::string& what)
{
    const std::string typed = edit.text().trimmed().toUtf8().toStdString();
    double value = 0;
    std::string refusal;
    // An empty or blank text is not parsed and keeps the value 0. Only a non-empty text that
    // ReadWholeNumber rejects throws, with the parser's own refusal appended after the field's
    // name.
    if (!typed.empty() && !ReadWholeNumber(typed, value, refusal))
        throw LwError(what + ": " + refusal);
    return value;
}

double ReadFiniteFormNumber(const QLineEdit& edit, const std::string& what)
{
    const double value = ReadFormNumber(edit, what);
    // The kelvin argument is false, so a negative value passes here. Only a non-finite one is
    // refused.
    CheckTerm(what, value, false, edit.text().trimmed().toUtf8().toStdString());
    return value;
}

void CheckFormNumbers(Ui_MainWindow& form)
{
    // Every field is checked whether or not its row or switch is in use, and the loop stops at the
    // first throw.
    for (const NumberField& field : NumberFields(form))
        CheckTerm(field.What, ReadFormNumber(*field.Edit, field.What), field.Kelvin,
                  field.Edit->text().trimmed().toUtf8().toStdString());
}

void GetAnomalousRowWidgets(Ui_MainWindow& form, QList<QLineEdit*>& elements, QList<QLineEdit*>& f1,
                            QList<QLineEdit*>& f2)
{
    // Index k of each list is row k of the form, and every caller relies on the lists having the
    // same length.
    elements = {form.le_el_0, form.le_el_1, form.le_el_2, form.le_el_3, form.le_el_4, form.le_el_5};
    f1 = {form.le_f1_0, form.le_f1_1, form.le_f1_2, form.le_f1_3, form.le_f1_4, form.le_f1_5};
    f2 = {form.le_f2_0, form.le_f2_1, form.le_f2_2, form.le_f2_3, form.le_f2_4, form.le_f2_5};
}

void GetDebyeRowWidgets(Ui_MainWindow& form, QList<QLineEdit*>& elements, QList<QLineEdit*>& examples,
                        QList<QLineEdit*>& debye, QList<QLineEdit*>& amplitudes)
{
    elements = {form.le_el_1_0, form.le_el_1_1, form.le_el_1_2,
                form.le_el_1_3, form.le_el_1_4, form.le_el_1_5};
    examples = {form.le_TDE_0, form.le_TDE_1, form.le_TDE_2, form.le_TDE_3, form.le_TDE_4, form.le_TDE_5};
    debye = {form.le_TD_0, form.le_TD_1, form.le_TD_2, form.le_TD_3, form.le_TD_4, form.le_TD_5};
    amplitudes = {form.le_amp_0, form.le_amp_1, form.le_amp_2, form.le_amp_3, form.le_amp_4, form.le_amp_5};
}

void ExchangeLineEditDouble(int direction, QLineEdit& edit, double& value)
{
    if (direction == kToSettings) {
        // The parser of the input documents; a text that is no number is no
        // value, never another number.
        const QString typed = edit.text().trimmed();
        // Whitespace alone counts as empty and gives 0. An unparsable text gives NaN rather than
        // 0, so a later IsUsableTerm or CheckTerm can tell it apart from a typed zero.
        if (typed.isEmpty())
            value = 0;
        else if (!ParseWrittenNumber(typed.toUtf8().toStdString(), value))
            value = std::numeric_limits<double>::quiet_NaN();
    } else
        edit.setText(QString::number(value, 'g', 6));
}

void ExchangeLineEditString(int direction, QLineEdit& edit, std::string& value)
{
    if (direction == kToSettings)
        value = edit.text().toUtf8().toStdString();
    else
        edit.setText(QString::fromUtf8(value.c_str()));
}

void ExchangeFormSettings(int direction, Ui_MainWindow& form)
{
    SimulationSettings& s = GetSimulationSettings();
    // The check runs before any field is written, so a refusal leaves the whole record as it was.
    if (direction == kToSettings)
        CheckFormNumbers(form);
    ExchangeChecked(direction, *form.rb_use_anomalous, s.IsUseAnomalous_);
    ExchangeChecked(direction, *form.rb_use_debye, s.IsUseDebye_);
    ExchangeLineEditDouble(direction, *form.le_temp_K, s.Temperature_K_);
    ExchangeChecked(direction, *form.cb_dumping, s.IsDrawDampingFunction_);
    ExchangeChecked(direction, *form.checkBox, s.IsNotUseEmitterVibration_);
    ExchangeChecked(direction, *form.rb_use_uiso, s.IsUseUiso_);

    // Toward the form, the loop is also bounded by the record's own row count. A record holding
    // fewer than six rows leaves the remaining rows of the form untouched.
    if (direction == kToSettings)
        s.ListElementRow_.resize(kRows);
    for (int k = 0; k < kRows && k < static_cast<int>(s.ListElementRow_.size()); ++k)
        ExchangeElementRow(direction, form, k, s.ListElementRow_[static_cast<std::size_t>(k)]);
    // This runs only after all six rows have been copied in, so the remembered values match the
    // complete new rows.
    if (direction == kToSettings)
        s.RememberElementValues();
}

void RememberFormElementValues(Ui_MainWindow& form)
{
    SimulationSettings& s = GetSimulationSettings();
    // The rows are read into a local vector and not into ListElementRow_, which keeps the rest of
    // the record unchanged.
    std::vector<ElementRow> rows(kRows);
    for (int k = 0; k < kRows; ++k) {
        ElementRow& row = rows[static_cast<std::size_t>(k)];
        ExchangeElementRow(kToSettings, form, k, row);
        // A row without a symbol has nothing to be remembered under, so its NaN or typed terms are
        // not patched. It still stays in the vector that is handed on.
        if (row.Element.empty())
            continue;
        // A number that cannot be kept leaves the one last given.
        const ElementRow last = s.ElementValues(row.Element, 0);
        // Example: f2 typed as "abc" reads as NaN, fails IsUsableTerm, and the element's
        // previously remembered f2 is kept in its place.
        if (!IsUsableTerm(row.F1, false))
            row.F1 = last.F1;
        if (!IsUsableTerm(row.F2, false))
            row.F2 = last.F2;
        if (!IsUsableTerm(row.Debye_K_, true))
            row.Debye_K_ = last.Debye_K_;
    }
    s.RememberElementValues(rows);
}

void ShowEnergyList(Ui_MainWindow& form)
{
    const SimulationSettings& s = GetSimulationSettings();
    // The box is cleared first, so the energies shown are only the record's, each formatted with
    // six significant digits.
    form.plainTextEdit->clear();
    for (std::size_t i = 0; i < s.PhotonEnergyList_keV.size(); ++i) {
        qDebug() << "show" << i;
        form.plainTextEdit->appendPlainText(QString::number(s.PhotonEnergyList_keV[i], 'g', 6));
    }
}

void ReadEnergyList(Ui_MainWindow& form)
{
    SimulationSettings& s = GetSimulationSettings();
    const QStringList lines = form.plainTextEdit->toPlainText().split('\n', Qt::KeepEmptyParts);
    std::vector<double> energies;
    for (const QString& line : lines) {
        // QString::toDouble: the C locale's form without group separators,
        // so "1,000" is no number rather than 1000.
        bool ok = false;
        const double energy = line.toDouble(&ok);
        if (ok && !std::isfinite(energy))
            throw LwError("Illegal photon energy: " + line.trimmed().toUtf8().toStdString() +
                          " keV (the energy should be a number above 0)");
        if (ok)
            energies.push_back(energy);
    }
    // The record's list is replaced only after every line has been read, so a throw part way
    // through leaves the old list in place.
    s.PhotonEnergyList_keV.swap(energies);
}

void CollectClusterElements(SimulationSettings& settings)
{
    // Because std::set is ordered and unique, each symbol appears once, in sorted order, however
    // many atoms share it. That order becomes the row order of both groups.
    std::set<std::string> symbols;
    for (const LwStructure& structure : settings.Cluster_)
        for (const LwClusterAtom& atom : structure)
            symbols.insert(atom.Atom_);
    settings.ClusterElements_.swap(symbols);
}

void FillAnomalousRows(Ui_MainWindow& form)
{
    const SimulationSettings& s = GetSimulationSettings();
    QList<QLineEdit*> elements, f1, f2;
    GetAnomalousRowWidgets(form, elements, f1, f2);
    // The iterator advances only on a filled row. Once it reaches the end, every later row is
    // emptied and disabled.
    auto symbol = s.ClusterElements_.begin();
    for (int i = 0; i < kRows; ++i) {
        const bool filled = symbol != s.ClusterElements_.end();
        elements[i]->setText(filled ? QString::fromLatin1(symbol->c_str()) : QString());
        f1[i]->setEnabled(filled);
        f2[i]->setEnabled(filled);
        // The terms of this row's own element (remembered or 0), never those
        // that the row showed for the former cluster's element.
        ElementRow values = filled ? s.ElementValues(*symbol, 0) : ElementRow();
        ExchangeLineEditDouble(kToForm, *f1[i], values.F1);
        ExchangeLineEditDouble(kToForm, *f2[i], values.F2);
        if (filled)
            ++symbol;
    }
}

void FillDebyeRows(Ui_MainWindow& form)
{
    // The Debye temperature table is read through s.Calculation_, which onInitTimer loads.
    SimulationSettings& s = GetSimulationSettings();
    QList<QLineEdit*> elements, examples, debye, amplitudes;
    GetDebyeRowWidgets(form, elements, examples, debye, amplitudes);
    auto symbol = s.ClusterElements_.begin();
    for (int k = 0; k < kRows; ++k) {
        // The symbol, example and amplitude fields are always disabled, whatever the row holds.
        // Only TD(K) becomes editable, and only for a row that holds an element.
        elements[k]->setEnabled(false);
        examples[k]->setEnabled(false);
        amplitudes[k]->setEnabled(false);
        if (symbol != s.ClusterElements_.end()) {
            elements[k]->setText(QString::fromLatin1(symbol->c_str()));
            debye[k]->setEnabled(true);
            LwAtomName element;
            element.SetAtomName(*symbol);
            const int z = element.GetAtomicNumber();
            examples[k]->setText(
                QString::fromStdString(DebyeTemperatureText(s.Calculation_.DebyeTemperatures, z)));
            // Unlike the anomalous rows, this call passes the atomic number instead of 0.
            ElementRow values = s.ElementValues(*symbol, z);
            ExchangeLineEditDouble(kToForm, *debye[k], values.Debye_K_);
            ++symbol;
        } else {
            elements[k]->clear();
            examples[k]->clear();
            // A row without an element shows "0" directly, not an empty text, so it reads back as
            // 0.
            debye[k]->setText("0");
            debye[k]->setEnabled(false);
        }
    }
}
